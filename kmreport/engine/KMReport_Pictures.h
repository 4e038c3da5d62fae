#pragma once
// Picture objects: TKMImage, whose picture is kept in the template, and three variants that
// load their picture at each output and release it afterwards: TKMDBImage (from a field of the
// report's data set), TKMFileImage (from a file) and TKMFileIcon (the icon of a file or
// folder).
//
// Pictures are decoded through QImage (bitmap, PNG, JPEG, GIF, icon); a metafile keeps its
// bytes and shows as an empty frame of its size. A picture is always opaque: decoded pictures
// are drawn onto white.
//
// Page record body (after the kind, the visibility byte and the common part): Byte
// Transparent, Byte Center, Byte Stretch, Byte AutoSize (absent below engine major 3), Int32
// 1 when a picture follows (0 none), then Int32 0 (a bitmap) and the picture as a complete
// bitmap file. Pages draw every picture record with a plain TKMImage.
//
// Files named by file images and icons are read through ReadReportObjectFile (size limit); a
// missing, unreadable or too large file gives no picture and adds a warning, with the
// object's name, to the report's loading errors (once per text).
#include "KMReport_Printable.h"
#include "kmGdiBitmap.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>

class TKMImage : public TKMPrintable {
    Q_OBJECT
    Q_PROPERTY(TBitmap* Bitmap READ Bitmap)
    Q_PROPERTY(qint32 SourceType READ SourceType WRITE SetSourceType)
    KM_DEFAULT(SourceType, 0)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    KM_DEFAULT(Stretch, false)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    KM_DEFAULT(AutoSize, false)
    Q_PROPERTY(qint32 StretchQuality READ StretchQuality WRITE SetStretchQuality)
    KM_DEFAULT(StretchQuality, 0)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    KM_DEFAULT(Center, false)
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    KM_DEFAULT(Transparent, false)
    Q_PROPERTY(TKMImageType ImageType READ ImageType WRITE SetImageType)
    KM_DEFAULT(ImageType, itAutoDetect)
public:
    explicit TKMImage(QObject* AOwner = nullptr);
    ~TKMImage() override;

    // The printable's properties, the picture, Source, Stretch, Center, Transparent,
    // ImageType, StretchQuality and AutoSize (not SourceType).
    void Assign(const TKMPersistent* Source) override;
    void SetToDefaults() override;
    // Writes, reads or draws the picture part of the record by ObjectState. The picture is
    // stretched onto OutRect (Stretch without AutoSize), or its top left part that fits is
    // drawn at the top left or, with Center, centred. A picture this object loads itself is
    // released afterwards.
    void DrawForeGround(QPainter* Canvas, QRect& OutRect) override;
    // Auto-sized pictures: the top plus the height of AdjustBounds; -1 otherwise.
    qint32 StretchedBottom(QPainter* Canvas) override;
    // Brings the picture the object shows into Bitmap; the embedded picture stays as it is.
    virtual void LoadPicture();

    // The picture becomes a copy of Bmp and Source its size, "(120 x 80)"; an empty image
    // empties both. Marks the report modified; no undo step.
    void AssignPicture(const QImage& Bmp);
    // With AutoSize: the object's rectangle grown to the picture (loaded for the purpose, in
    // osWriting) plus the pen width on each framed side; with NeedApply the size is applied.
    // Without AutoSize the rectangle as it is. Bmp is not used.
    QRect AdjustBounds(const QImage* Bmp, bool NeedApply);

    TBitmap* Bitmap() const { return FBitmap.get(); }
    qint32 SourceType() const { return FSourceType; }
    // Direct, without undo step or modified mark.
    void SetSourceType(qint32 Value) { FSourceType = Value; }
    bool Stretch() const { return FStretch; }
    // Setting it clears AutoSize.
    void SetStretch(bool Value);
    bool AutoSize() const { return FAutoSize; }
    // Setting it clears Stretch.
    void SetAutoSize(bool Value);
    qint32 StretchQuality() const { return FStretchQuality; }
    // Direct, then the report is marked modified.
    void SetStretchQuality(qint32 Value);
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    QString Source() const { return FSource; }
    void SetSource(const QString& Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    TKMImageType ImageType() const { return FImageType; }
    void SetImageType(TKMImageType Value);

protected:
    TKMImage(QObject* AOwner, const QMetaObject* Class, qint32 ASourceType);
    // Decodes Data (the content of a field or file) into the picture: the decoder of
    // ImageType, or for itAutoDetect the one of the content's signature (behind the 8-byte
    // header of database pictures). Undecodable or unrecognised content leaves it empty.
    void LoadPictureData(const QByteArray& Data);
    // The file (or folder) named by Source (trimmed; "=..." is an expression evaluated for this
    // object), found as the report finds its files: a relative name under the template's
    // folder, never under the current one.
    QString ResolveFileName();
    // Adds the text, with this object's name, to the report's loading errors unless it is
    // there already.
    void AddLoadingWarning(const QString& Warning);

private:
    void SetImageDefaults();
    std::unique_ptr<TBitmap> FBitmap;
    qint32 FSourceType = 0;
    bool FStretch = false;
    bool FAutoSize = false;
    qint32 FStretchQuality = 0;
    bool FCenter = false;
    QString FSource;
    bool FTransparent = false;
    TKMImageType FImageType = itAutoDetect;
};

// The picture in the field named Source of the report's data set.
class TKMDBImage : public TKMImage {
    Q_OBJECT
    Q_PROPERTY(TBitmap* Bitmap READ Bitmap STORED false)
public:
    explicit TKMDBImage(QObject* AOwner = nullptr);
    void SetToDefaults() override;
    // Empty in design. A field the data set does not have raises its error; a null field gives
    // no picture; a graphic field (or ImageType itBitmap) is read as a bitmap.
    void LoadPicture() override;
};

// The picture in the file named by Source.
class TKMFileImage : public TKMImage {
    Q_OBJECT
    Q_PROPERTY(TBitmap* Bitmap READ Bitmap STORED false)
    Q_PROPERTY(qint32 SourceType READ SourceType WRITE SetSourceType STORED false)
public:
    explicit TKMFileImage(QObject* AOwner = nullptr);
    void SetToDefaults() override;
    // Empty in design.
    void LoadPicture() override;
};

// Finds the icon of a file or folder for file icon objects: IconIndex below -1 asks for the
// small icon, -1 for the icon associated with the file, 0 or more for the icon of that index
// in the file. A null image when there is none.
using TKMFileIconProvider = std::function<QImage(const QString& FileName, qint32 IconIndex)>;
// The program may install a provider (for instance one built on the desktop's file icons);
// without one, icon files give their icon of the index, and other files and folders the icon
// of their MIME type in the icon theme (16 pixels small, 32 associated).
void SetFileIconProvider(TKMFileIconProvider Provider);

// The icon of the file or folder named by Source.
class TKMFileIcon : public TKMImage {
    Q_OBJECT
    Q_PROPERTY(TBitmap* Bitmap READ Bitmap STORED false)
    Q_PROPERTY(qint32 SourceType READ SourceType WRITE SetSourceType STORED false)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent STORED false)
    Q_PROPERTY(qint32 IconIndex READ IconIndex WRITE SetIconIndex)
    KM_DEFAULT(IconIndex, -1)
public:
    explicit TKMFileIcon(QObject* AOwner = nullptr);
    void SetToDefaults() override;
    // Empty in design.
    void LoadPicture() override;

    qint32 IconIndex() const { return FIconIndex; }
    void SetIconIndex(qint32 Value);

private:
    qint32 FIconIndex = -1;
};
