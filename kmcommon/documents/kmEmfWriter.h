#pragma once
// An enhanced metafile (EMF) writer in the form of a paint device: whatever a QPainter draws on
// it is recorded as EMF records (texts as EMR_EXTTEXTOUTW with their fonts, lines, rectangles,
// polygons and paths with pens and brushes, pictures as EMR_STRETCHDIBITS or, with transparent
// pixels, EMR_ALPHABLEND, clipping as clip regions) and written to a file that Windows and
// LibreOffice play back.
//
// The logical unit is one device pixel (MM_TEXT); the header gives the picture's size in
// pixels and, through the resolution, in hundredths of a millimetre. Records go to the file as
// they are made, so that a tall picture never sits in memory; the header is completed when
// painting ends.
//
//   TkmEmfDevice Emf(FileName, QSize(W, H));
//   QPainter P;
//   if (!P.begin(&Emf)) ... Emf.ErrorString()
//   ... draw ...
//   if (!P.end()) ... Emf.ErrorString()
#include <QPaintDevice>
#include <QSize>
#include <QString>

#include <memory>

class TkmEmfPaintEngine;

class TkmEmfDevice : public QPaintDevice {
public:
    // A picture of SizePx pixels at Dpi pixels per inch, to be written to FileName.
    TkmEmfDevice(const QString& FileName, const QSize& SizePx, double Dpi = 96.0);
    ~TkmEmfDevice() override;
    TkmEmfDevice(const TkmEmfDevice&) = delete;
    TkmEmfDevice& operator=(const TkmEmfDevice&) = delete;

    // Every colour and picture drawn from now on is turned grey
    // ((77 x red + 151 x green + 28 x blue) / 256).
    void SetGrayScale(bool Value);
    bool GrayScale() const;

    QString FileName() const { return FFileName; }
    QSize SizePx() const { return FSize; }
    double Dpi() const { return FDpi; }
    // Why beginning or ending the painting failed (the file could not be created or written);
    // empty after a successful run.
    QString ErrorString() const;

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric Metric) const override;

private:
    QString FFileName;
    QSize FSize;
    double FDpi;
    std::unique_ptr<TkmEmfPaintEngine> FEngine;
};
