#pragma once
// The finished page file as drawing, search and the exporters read it: a read-only device over
// the file's bytes as they were when formatting finished, which keeps a window of the file in
// memory and lets a reader take fields from it by pointer (Span) instead of one device read
// per field.
//
// The file is read with positioned reads into the window, never mapped: a file that is cut
// short by someone else while it is read gives a read error (EReadError) on the next read that
// reaches past its new end, where a mapping would end the process with a bus error. Memory
// stays one window whatever the report's size (the system's file cache is not the process's).
//
// The device is unbuffered (the window is its buffer) and its size is the file's size when it
// was made; nothing past it is read.
#include <QByteArray>
#include <QIODevice>

#include <memory>

class QFileDevice;

class TkmPageFileView : public QIODevice {
public:
    // A view of File (open, flushed); open for reading afterwards unless the file has no
    // descriptor.
    explicit TkmPageFileView(QFileDevice& File);
    // A view that owns its file (a prepared report opened for reading) and closes it with
    // itself.
    explicit TkmPageFileView(std::unique_ptr<QFileDevice> File);
    ~TkmPageFileView() override;
    TkmPageFileView(const TkmPageFileView&) = delete;
    TkmPageFileView& operator=(const TkmPageFileView&) = delete;

    bool isSequential() const override { return false; }
    qint64 size() const override { return FSize; }

    // The Count bytes at Position, by pointer into the window; valid until the next Span or
    // read. Raises EReadError when they pass the end of the view or the file no longer holds
    // them.
    const char* Span(qint64 Position, qint64 Count);

protected:
    qint64 readData(char* Data, qint64 MaxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Fills the window so that it holds [Position, Position + Count); false (with the device's
    // error text set) when the file does not hold them any more.
    bool Fill(qint64 Position, qint64 Count);
    // Up to Length bytes at Position into Data: how many the file held, or -1 (with the error
    // text set) when reading failed.
    qint64 ReadAt(char* Data, qint64 Position, qint64 Length);

    std::unique_ptr<QFileDevice> FOwnedFile;
    int FHandle = -1;
    qint64 FSize = 0;
    QByteArray FWindow;
    qint64 FWindowStart = 0;
    qint64 FWindowEnd = 0;
};
