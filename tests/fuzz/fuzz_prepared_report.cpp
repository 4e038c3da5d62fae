// Prepared reports: the file is opened and every page drawn into an image.
#include "kmFuzzSupport.h"

#include "KMReport.h"

#include <QFile>
#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    kmfuzz::InitGui();
    kmfuzz::EnterEmptyFolder();
    InitReportEngine();
    const QString FileName = QDir::current().filePath(QStringLiteral("input.stt"));
    {
        QFile F(FileName);
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        F.write(reinterpret_cast<const char*>(Data), qint64(Size));
    }
    try {
        TKMReport Report;
        Report.OpenStaticReport(FileName);
        // Drawing a page costs the same however large its numbers: a bounded number of pages.
        const qint32 Pages = std::min(Report.PageCount(), 20);
        QImage Image(200, 280, QImage::Format_RGB32);
        for (qint32 Page = 1; Page <= Pages; ++Page) {
            Image.fill(Qt::white);
            QPainter P(&Image);
            try {
                Report.DrawPageEx(&P, nullptr, false, Page, Image.width(), Image.height());
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
