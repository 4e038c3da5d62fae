#include "KMReport_PageFileView.h"

#include "kmStreamErrors.h"

#include <QFileDevice>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// The window starts on a block boundary and spans two blocks, so that the records of a page
// read out of stored order (a page is much smaller than a block) stay inside one window.
constexpr qint64 WindowBlock = 64 * 1024;
constexpr qint64 WindowSize = 2 * WindowBlock;

const QString CutShortMsg = QStringLiteral("The page file was cut short while it was read");

} // namespace

TkmPageFileView::TkmPageFileView(QFileDevice& File) : FHandle(File.handle()), FSize(File.size())
{
    if (FHandle >= 0 && FSize >= 0)
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

TkmPageFileView::TkmPageFileView(std::unique_ptr<QFileDevice> File) : TkmPageFileView(*File)
{
    FOwnedFile = std::move(File);
}

TkmPageFileView::~TkmPageFileView() = default;

qint64 TkmPageFileView::ReadAt(char* Data, qint64 Position, qint64 Length)
{
    qint64 Done = 0;
    while (Done < Length) {
        const ssize_t N = ::pread(FHandle, Data + Done, size_t(Length - Done), off_t(Position + Done));
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0) {
            setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
            return -1;
        }
        if (N == 0)
            break;
        Done += N;
    }
    return Done;
}

bool TkmPageFileView::Fill(qint64 Position, qint64 Count)
{
    const qint64 Start = Position - Position % WindowBlock;
    const qint64 End = std::min(FSize, std::max(Start + WindowSize, Position + Count));
    if (FWindow.size() < End - Start)
        FWindow.resize(qsizetype(End - Start));
    FWindowStart = FWindowEnd = 0;
    const qint64 Done = ReadAt(FWindow.data(), Start, End - Start);
    if (Done < 0)
        return false;
    if (Done < Position + Count - Start) {
        // Fewer bytes than when the view was made: the file was truncated.
        setErrorString(CutShortMsg);
        return false;
    }
    FWindowStart = Start;
    FWindowEnd = Start + Done;
    return true;
}

const char* TkmPageFileView::Span(qint64 Position, qint64 Count)
{
    if (Position >= FWindowStart && Count >= 0 && Position + Count <= FWindowEnd)
        return FWindow.constData() + (Position - FWindowStart);
    if (Position < 0 || Count < 0 || Count > FSize - Position)
        throw EReadError(QStringLiteral("Stream read error"));
    if (!Fill(Position, Count))
        throw EReadError(errorString());
    return FWindow.constData() + (Position - FWindowStart);
}

qint64 TkmPageFileView::readData(char* Data, qint64 MaxSize)
{
    const qint64 Position = pos();
    const qint64 Count = std::min(MaxSize, FSize - Position);
    if (Count <= 0)
        return 0;
    if (Position >= FWindowStart && Position + Count <= FWindowEnd) {
        std::memcpy(Data, FWindow.constData() + (Position - FWindowStart), size_t(Count));
        return Count;
    }
    // A large read goes straight to the caller's memory; the window keeps its size.
    if (Count > WindowBlock) {
        const qint64 Done = ReadAt(Data, Position, Count);
        if (Done >= 0 && Done < Count)
            setErrorString(CutShortMsg);
        return Done == Count ? Count : -1;
    }
    if (!Fill(Position, Count))
        return -1;
    std::memcpy(Data, FWindow.constData() + (Position - FWindowStart), size_t(Count));
    return Count;
}
