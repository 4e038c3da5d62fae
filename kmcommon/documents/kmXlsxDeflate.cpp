// The compressed sheet parts of the XLSX writer: rows deflated on a worker thread while they
// are made, segments for the markup around them, and the archive source that stores them as
// they are.
#include "kmXlsxDeflate.h"

#include "kmStreamErrors.h"

#include <QFile>

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Raw deflate (no zlib header), the window and memory of zlib's defaults.
constexpr int RawWindowBits = -15;
constexpr int MemLevel = 8;
constexpr qsizetype OutChunk = 256 * 1024;

// Gives true only once the last byte is out. write() may take fewer bytes than it was given, so
// the loop moves on by what was taken. On failure errno is left as write() set it, and HandOver
// builds its error text from it.
bool WriteAll(int Fd, const char* Data, qsizetype Size)
{
    while (Size > 0) {
        const ssize_t N = ::write(Fd, Data, size_t(Size));
        if (N < 0) {
            // A signal that came before anything was written is no failure: the same bytes are
            // offered again.
            if (errno == EINTR)
                continue;
            return false;
        }
        Data += N;
        Size -= N;
    }
    return true;
}

} // namespace

// Each call starts a fresh deflate state, so a segment holds no references to data before it and
// can stand after any other flushed piece. Without Last it ends in a sync flush, which pads to a
// whole byte and sets no final-block mark. Only the piece at the very end may be made with Last,
// because a reader stops at the final block.
QByteArray XlsxDeflateSegment(const QByteArray& Text, int Level, bool Last, quint32& Crc, quint64& Size)
{
    z_stream Z{};
    if (deflateInit2(&Z, Level, Z_DEFLATED, RawWindowBits, MemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EFCreateError(QStringLiteral("Cannot compress the XLSX part: out of memory."));
    QByteArray Out;
    // There is one deflate call and no loop, so the output must fit at once. deflateBound covers a
    // finished stream; the extra 64 bytes leave room for the flush marker.
    Out.resize(qsizetype(deflateBound(&Z, uLong(Text.size()))) + 64);
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Text.constData()));
    Z.avail_in = uInt(Text.size());
    Z.next_out = reinterpret_cast<Bytef*>(Out.data());
    Z.avail_out = uInt(Out.size());
    const int R = deflate(&Z, Last ? Z_FINISH : Z_SYNC_FLUSH);
    // A finished stream reports Z_STREAM_END, a flushed one plain Z_OK; input left over is a
    // failure in both cases.
    const bool Ok = Z.avail_in == 0 && (Last ? R == Z_STREAM_END : R == Z_OK);
    Out.resize(qsizetype(Z.total_out));
    deflateEnd(&Z);
    if (!Ok)
        throw EFCreateError(QStringLiteral("Cannot compress the XLSX part."));
    // Crc and Size are touched only after success, so a throw leaves the caller's sums as they
    // were.
    XlsxCombineCrc(Crc, Size, quint32(crc32(0, reinterpret_cast<const Bytef*>(Text.constData()), uInt(Text.size()))),
                   quint64(Text.size()));
    return Out;
}

void XlsxCombineCrc(quint32& Crc, quint64& Size, quint32 PieceCrc, quint64 PieceSize)
{
    // Pieces must be added in the order they stand in the part, because combining is not
    // symmetric: crc32_combine needs the length of the second piece. The first piece, at Size 0,
    // simply gives its own checksum.
    Crc = Size == 0 ? PieceCrc : quint32(crc32_combine(Crc, PieceCrc, z_off_t(PieceSize)));
    Size += PieceSize;
}

// --- Archive source -----------------------------------------------------------------------

namespace {

// Serves libzip's commands over the three pieces as if they were one run of bytes, with Pos as the
// place in it. With a Head of 10 bytes, RowsSize 100 and a Tail of 5, the borders are 10, 110 and
// 115, and Pos 112 reads the Tail from offset 2.
zip_int64_t DeflatedPartCallback(void* State, void* Data, zip_uint64_t Len, zip_source_cmd_t Cmd)
{
    TXlsxDeflatedPart& P = *static_cast<TXlsxDeflatedPart*>(State);
    const quint64 HeadEnd = quint64(P.Head.size());
    const quint64 RowsEnd = HeadEnd + quint64(P.RowsSize);
    const quint64 End = RowsEnd + quint64(P.Tail.size());
    switch (Cmd) {
    case ZIP_SOURCE_OPEN:
        P.Pos = 0;
        // Without rows no file is opened. HeadEnd then equals RowsEnd, so the read branch that
        // needs Fd is not reached.
        if (P.RowsSize > 0) {
            P.Fd = ::open(QFile::encodeName(P.RowsFile).constData(), O_RDONLY | O_CLOEXEC);
            if (P.Fd < 0)
                return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: {
        char* Out = static_cast<char*>(Data);
        zip_uint64_t Done = 0;
        // One request may cross from Head to rows to Tail. At End the loop does not run, and the 0
        // returned tells libzip that the data is over.
        while (Done < Len && P.Pos < End) {
            if (P.Pos < HeadEnd) {
                const quint64 N = qMin<quint64>(Len - Done, HeadEnd - P.Pos);
                std::memcpy(Out + Done, P.Head.constData() + P.Pos, N);
                Done += N;
                P.Pos += N;
            } else if (P.Pos < RowsEnd) {
                const quint64 Want = qMin<quint64>(Len - Done, RowsEnd - P.Pos);
                const ssize_t N = ::read(P.Fd, Out + Done, size_t(Want));
                if (N < 0 && errno == EINTR)
                    continue;
                if (N <= 0)
                    return -1;   // an error, or the file is shorter than it was written
                Done += quint64(N);
                P.Pos += quint64(N);
            } else {
                const quint64 N = qMin<quint64>(Len - Done, End - P.Pos);
                std::memcpy(Out + Done, P.Tail.constData() + (P.Pos - RowsEnd), N);
                Done += N;
                P.Pos += N;
            }
        }
        return zip_int64_t(Done);
    }
    case ZIP_SOURCE_CLOSE:
        if (P.Fd >= 0)
            ::close(P.Fd);
        P.Fd = -1;
        return 0;
    case ZIP_SOURCE_STAT: {
        if (Len < sizeof(zip_stat_t))
            return -1;
        zip_stat_t* St = static_cast<zip_stat_t*>(Data);
        zip_stat_init(St);
        St->size = P.Size;
        St->comp_size = End;
        St->crc = P.Crc;
        St->comp_method = ZIP_CM_DEFLATE;
        St->encryption_method = ZIP_EM_NONE;
        St->mtime = std::time(nullptr);
        // libzip trusts only the fields named in valid, so a field added above must be added here
        // too.
        St->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD |
                    ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: {
        if (Len < 2 * sizeof(int))
            return -1;
        int* E = static_cast<int*>(Data);
        E[0] = ZIP_ER_READ;
        E[1] = EIO;
        return 2 * sizeof(int);
    }
    // The part belongs to the caller and is not deleted. The descriptor is closed here in case the
    // source is dropped without a close; Fd is -1 after a normal one.
    case ZIP_SOURCE_FREE:
        if (P.Fd >= 0)
            ::close(P.Fd);
        P.Fd = -1;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_SUPPORTS);
    default:
        return -1;
    }
}

} // namespace

zip_source* XlsxDeflatedPartSource(zip* Archive, TXlsxDeflatedPart& Part)
{
    return zip_source_function(Archive, DeflatedPartCallback, &Part);
}

// --- Rows -----------------------------------------------------------------------------------

TXlsxDeflateStream::TXlsxDeflateStream(const QString& FileName, int Level)
    : FFileName(FileName)
{
    // The file lies in the document's private folder.
    FFd = ::open(QFile::encodeName(FileName).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (FFd < 0)
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, QString::fromLocal8Bit(std::strerror(errno))));
    // The destructor does not run when a constructor throws, so the file is closed by hand here.
    if (deflateInit2(&FZ, Level, Z_DEFLATED, RawWindowBits, MemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        ::close(FFd);
        throw EFCreateError(QStringLiteral("Cannot compress the XLSX part: out of memory."));
    }
    FZOpen = true;
    FFill.reserve(BlockSize + 64 * 1024);
    FOut.resize(OutChunk);
}

TXlsxDeflateStream::~TXlsxDeflateStream()
{
    // The worker's job uses FZ, FFd and the buffers, so it must end before they are released. An
    // exception must not leave a destructor, hence the empty catch.
    try {
        FWorker.Wait();
    } catch (...) {
    }
    if (FZOpen)
        deflateEnd(&FZ);
    if (FFd >= 0)
        ::close(FFd);
}

bool TXlsxDeflateStream::Compress(const QByteArray& Data, int Flush)
{
    if (!Data.isEmpty()) {
        FCrc = quint32(crc32(FCrc, reinterpret_cast<const Bytef*>(Data.constData()), uInt(Data.size())));
        FSize += quint64(Data.size());
    }
    FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    FZ.avail_in = uInt(Data.size());
    do {
        FZ.next_out = reinterpret_cast<Bytef*>(FOut.data());
        FZ.avail_out = uInt(FOut.size());
        const int R = deflate(&FZ, Flush);
        // Z_BUF_ERROR only says that no progress was possible. It comes up when the round before
        // filled FOut exactly and nothing was left to put out.
        if (R != Z_OK && R != Z_BUF_ERROR)
            return false;
        const qsizetype N = FOut.size() - qsizetype(FZ.avail_out);
        if (N > 0 && !WriteAll(FFd, FOut.constData(), N))
            return false;
        FCompressed += N;
    } while (FZ.avail_out == 0 || FZ.avail_in > 0);
    return true;
}

void TXlsxDeflateStream::RaiseError()
{
    throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, FError));
}

void TXlsxDeflateStream::HandOver(bool Last)
{
    // At most one block is in work. After the wait the worker is idle, so FFailed, FError and
    // FPending can be used here without a lock.
    FWorker.Wait();
    if (FFailed)
        RaiseError();
    FPending.swap(FFill);
    FWorker.Post([this, Last] {
        if (FFailed)
            return;
        bool Ok = Compress(FPending, Z_NO_FLUSH);
        // The flush brings out what deflate still holds and ends on a whole byte without closing
        // the stream, so that a Tail segment can follow.
        if (Ok && Last)
            Ok = Compress(QByteArray(), Z_SYNC_FLUSH);
        if (!Ok) {
            FFailed = true;
            FError = QString::fromLocal8Bit(std::strerror(errno));
        }
        FPending.resize(0);   // keeps its room: no fresh pages to fault in for the next block
    });
    FFill.resize(0);
    // At the first hand-over the swap brings in an FPending that never had room. Later the two
    // buffers trade places and keep theirs. The 64 KB on top take the last piece, since Write
    // appends before it checks the size.
    if (!Last && FFill.capacity() < BlockSize)
        FFill.reserve(BlockSize + 64 * 1024);
}

void TXlsxDeflateStream::Finish()
{
    HandOver(true);
    FWorker.Wait();
    if (FFailed)
        RaiseError();
    deflateEnd(&FZ);
    FZOpen = false;
    // FFd is cleared before the close, so the destructor does not close the descriptor a second
    // time when RaiseError throws. The result of close is checked because a delayed write error
    // can show up only there.
    const int Fd = FFd;
    FFd = -1;
    if (::close(Fd) != 0) {
        FError = QString::fromLocal8Bit(std::strerror(errno));
        RaiseError();
    }
    // Only the buffers go: the checksum and both sizes stay readable for building the part.
    FFill = QByteArray();
    FPending = QByteArray();
    FOut = QByteArray();
}
