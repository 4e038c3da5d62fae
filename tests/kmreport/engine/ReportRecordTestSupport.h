#pragma once
// What the page record tests of report objects share: a report whose page stream is a buffer,
// writing one object's record into it, reading it back with a fresh object, and drawing an
// object's content into an image.
#include "ReportTestSupport.h"

#include "KMReport_Routines.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <memory>

class ReportRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitReportEngine();
        auto Buffer = std::make_unique<QBuffer>();
        Buffer->open(QIODevice::ReadWrite);
        Stream = Buffer.get();
        Report.SetStream(std::move(Buffer));
    }
    // Replaces the stream's content by Obj's record for Rect (visible) and moves to its start.
    void Write(TKMPrintable* Obj, QRect Rect)
    {
        Stream->buffer().clear();
        Stream->seek(0);
        Obj->SetObjectState(osWriting);
        bool Visible = true;
        Obj->Draw(nullptr, Rect, Visible);
        Obj->SetObjectState(osInactive);
        Stream->seek(0);
    }
    // A fresh object of class T of the report that reads (or draws on Canvas) the next record.
    template <class T>
    std::unique_ptr<T> ReadAs(QRect& Rect, bool& Visible, TKMObjectState State = osReading, QPainter* Canvas = nullptr)
    {
        auto Obj = std::make_unique<T>(&Report);
        Obj->SetObjectState(State);
        Obj->Draw(Canvas, Rect, Visible);
        return Obj;
    }

    // Obj's content (DrawForeGround, as the bitmap of an object is drawn) in Rect on an image of
    // W x H filled with Background.
    static QImage DrawnContent(TKMPrintable* Obj, QRect Rect, int W, int H, QRgb Background)
    {
        QImage Image(W, H, QImage::Format_RGB32);
        Image.fill(Background);
        QPainter P(&Image);
        Obj->SetObjectState(osLiteDrawing);
        Obj->DrawForeGround(&P, Rect);
        return Image;
    }

    TKMReport Report;
    QBuffer* Stream = nullptr;
};
