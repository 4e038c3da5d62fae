#include "kmCrypt.h"
#include "kmSodiumLib.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Marks our protected blocks; the last byte is the format version.
const unsigned char BlockMagic[4] = {'K', 'M', 'P', 1};
constexpr size_t KeySize = crypto_secretbox_KEYBYTES;
const char KeyFileName[] = "passwords.key";

QString& FolderOverride()
{
    static QString Folder;
    return Folder;
}

void InitSodium()
{
    QString Why;
    if (!LoadSodiumLib(Why))
        throw EProtectionError(Why, ELIBACC);
    if (sodium_init() < 0)
        throw EProtectionError(QStringLiteral("The cryptography library cannot be initialised"), EIO);
}

QString SystemMessage(int Code)
{
    return QString::fromLocal8Bit(std::strerror(Code));
}

[[noreturn]] void Fail(const QString& What, int Code)
{
    throw EProtectionError(QStringLiteral("%1: %2").arg(What, SystemMessage(Code)), Code);
}

// The bytes of a text's UTF-16 code units, low byte first.
QByteArray Utf16Bytes(const QString& S)
{
    QByteArray B(S.size() * 2, '\0');
    for (qsizetype I = 0; I < S.size(); ++I) {
        const char16_t U = S.at(I).unicode();
        B[2 * I] = char(U & 0xFF);
        B[2 * I + 1] = char(U >> 8);
    }
    return B;
}

QString FromUtf16Bytes(const unsigned char* P, size_t Size)
{
    QString S(qsizetype(Size / 2), Qt::Uninitialized);
    for (size_t I = 0; I < Size / 2; ++I)
        S[qsizetype(I)] = QChar(char16_t(P[2 * I] | (P[2 * I + 1] << 8)));
    return S;
}

// A key that is wiped when it goes out of scope.
struct TKey {
    unsigned char Bytes[KeySize];
    ~TKey() { sodium_memzero(Bytes, sizeof Bytes); }
};

// Error codes of a key file that exists but cannot be trusted: a symbolic link (ELOOP), not a
// regular file of this user, or readable or writable by others (EPERM).
bool UntrustedKeyCode(int Code)
{
    return Code == ELOOP || Code == EPERM;
}

bool ReadKeyFile(const QByteArray& Path, TKey& Key, int& Code)
{
    // The key unlocks every stored password: it is used only from a regular file that belongs to
    // the user and that nobody else may read or replace. A symbolic link is not followed.
    const int Fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (Fd < 0) {
        Code = errno;
        return false;
    }
    struct stat St {};
    if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode) || St.st_uid != ::geteuid() || (St.st_mode & 077) != 0) {
        ::close(Fd);
        Code = EPERM;
        return false;
    }
    unsigned char Buf[KeySize + 1];
    size_t Got = 0;
    for (;;) {
        const ssize_t N = ::read(Fd, Buf + Got, sizeof Buf - Got);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0) {
            Code = errno;
            ::close(Fd);
            sodium_memzero(Buf, sizeof Buf);
            return false;
        }
        if (N == 0 || (Got += size_t(N)) == sizeof Buf)
            break;
    }
    ::close(Fd);
    const bool Ok = Got == KeySize;
    if (Ok)
        std::memcpy(Key.Bytes, Buf, KeySize);
    sodium_memzero(Buf, sizeof Buf);
    Code = Ok ? 0 : EBADMSG;
    return Ok;
}

// Creates the folders of Path that do not exist yet, each one private to the user (0700), so
// that no folder made here is open to others whatever the umask; 0 or the error code.
int MakePrivatePath(const QString& Path)
{
    const QString Clean = QDir::cleanPath(QDir(Path).absolutePath());
    const QStringList Parts = Clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString Sofar;
    for (const QString& Part : Parts) {
        Sofar += QLatin1Char('/') + Part;
        const QByteArray Native = QFile::encodeName(Sofar);
        if (::mkdir(Native.constData(), S_IRWXU) == 0)
            continue;
        if (errno != EEXIST)
            return errno;
        struct stat St {};
        if (::stat(Native.constData(), &St) != 0)
            return errno;
        if (!S_ISDIR(St.st_mode))
            return ENOTDIR;
    }
    return 0;
}

// Reads the key file; with Create, makes a new random key when there is none. A new key is
// written to a private temporary file and linked into place, so that concurrent starts agree on
// one key and no reader ever sees a half-written file.
void LoadKey(TKey& Key, bool Create)
{
    const QString Path = ProtectionKeyFileName();
    const QByteArray Native = QFile::encodeName(Path);
    int Code = 0;
    if (ReadKeyFile(Native, Key, Code))
        return;
    if (Code == EBADMSG)
        throw EProtectionError(QStringLiteral("The key file %1 is damaged").arg(Path), EBADMSG);
    if (UntrustedKeyCode(Code))
        throw EProtectionError(QStringLiteral("The key file %1 is refused: it must be a regular file (not a symbolic "
                                              "link) owned by this user with mode 0600")
                                   .arg(Path),
                               Code);
    if (Code != ENOENT || !Create)
        Fail(QStringLiteral("The key file %1 cannot be read").arg(Path), Code);

    const QString Folder = ProtectionKeyFolder();
    if (const int MkCode = MakePrivatePath(Folder))
        Fail(QStringLiteral("The folder %1 cannot be created").arg(Folder), MkCode);
    ::chmod(QFile::encodeName(Folder).constData(), S_IRWXU);

    QByteArray Temp = Native + ".XXXXXX";
    const int Fd = ::mkstemp(Temp.data());
    if (Fd < 0)
        Fail(QStringLiteral("The key file %1 cannot be created").arg(Path), errno);
    ::fchmod(Fd, S_IRUSR | S_IWUSR);
    randombytes_buf(Key.Bytes, KeySize);
    size_t Done = 0;
    int WriteCode = 0;
    while (Done < KeySize) {
        const ssize_t N = ::write(Fd, Key.Bytes + Done, KeySize - Done);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0) {
            WriteCode = N < 0 ? errno : EIO;
            break;
        }
        Done += size_t(N);
    }
    if (!WriteCode && ::fsync(Fd) != 0)
        WriteCode = errno;
    ::close(Fd);
    if (!WriteCode && ::link(Temp.constData(), Native.constData()) != 0)
        WriteCode = errno;
    ::unlink(Temp.constData());
    if (WriteCode == EEXIST) {
        // Another process created the key first: use that one.
        if (ReadKeyFile(Native, Key, Code))
            return;
        Fail(QStringLiteral("The key file %1 cannot be read").arg(Path), Code);
    }
    if (WriteCode)
        Fail(QStringLiteral("The key file %1 cannot be written").arg(Path), WriteCode);
}

// The box key: the file key mixed with the entropy, so that texts protected under one entropy
// cannot be read under another.
void DeriveBoxKey(const TKey& FileKey, const QString& Entropy, TKey& BoxKey)
{
    const QByteArray E = Utf16Bytes(Entropy);
    crypto_generichash(BoxKey.Bytes, KeySize, reinterpret_cast<const unsigned char*>(E.constData()),
                       size_t(E.size()), FileKey.Bytes, KeySize);
}

} // namespace

QString ProtectionKeyFolder()
{
    if (!FolderOverride().isEmpty())
        return FolderOverride();
    const QString Env = qEnvironmentVariable("KESTRIMUND_CONFIG_DIR");
    if (!Env.isEmpty())
        return Env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Kexvorant/Kestrimund");
}

void SetProtectionKeyFolder(const QString& Folder)
{
    FolderOverride() = Folder;
}

QString ProtectionKeyFileName()
{
    return ProtectionKeyFolder() + QLatin1Char('/') + QLatin1String(KeyFileName);
}

QString ProtectedBytesToText(const QByteArray& Bytes)
{
    QByteArray Padded = Bytes;
    Padded.append(char(0x80));
    if (Padded.size() % 2)
        Padded.append('\0');
    return FromUtf16Bytes(reinterpret_cast<const unsigned char*>(Padded.constData()), size_t(Padded.size()));
}

bool ProtectedTextToBytes(const QString& Text, QByteArray& Bytes)
{
    QByteArray B = Utf16Bytes(Text);
    qsizetype End = B.size();
    // At most one zero byte follows the 0x80 marker.
    if (End > 0 && B.at(End - 1) == '\0')
        --End;
    if (End == 0 || uchar(B.at(End - 1)) != 0x80)
        return false;
    B.truncate(End - 1);
    Bytes = B;
    return true;
}

QString ProtectString(const QString& S, const QString& Entropy)
{
    InitSodium();
    TKey FileKey;
    LoadKey(FileKey, true);
    TKey BoxKey;
    DeriveBoxKey(FileKey, Entropy, BoxKey);

    const QByteArray Plain = Utf16Bytes(S);
    const size_t Header = sizeof BlockMagic + crypto_secretbox_NONCEBYTES;
    QByteArray Block(qsizetype(Header + crypto_secretbox_MACBYTES) + Plain.size(), '\0');
    auto* P = reinterpret_cast<unsigned char*>(Block.data());
    std::memcpy(P, BlockMagic, sizeof BlockMagic);
    unsigned char* Nonce = P + sizeof BlockMagic;
    randombytes_buf(Nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(P + Header, reinterpret_cast<const unsigned char*>(Plain.constData()),
                          size_t(Plain.size()), Nonce, BoxKey.Bytes);
    return ProtectedBytesToText(Block);
}

bool TryUnprotectString(const QString& S, const QString& Entropy, QString& Result)
{
    try {
        Result = UnprotectString(S, Entropy);
        return true;
    } catch (const EProtectionError&) {
        return false;
    }
}

namespace {

// The block of a protected text, false when S has not the form ProtectString gives.
bool ProtectedBlock(const QString& S, QByteArray& Block)
{
    const size_t Header = sizeof BlockMagic + crypto_secretbox_NONCEBYTES;
    return ProtectedTextToBytes(S, Block) && size_t(Block.size()) >= Header + crypto_secretbox_MACBYTES
        && std::memcmp(Block.constData(), BlockMagic, sizeof BlockMagic) == 0
        && (size_t(Block.size()) - Header - crypto_secretbox_MACBYTES) % 2 == 0;
}

} // namespace

bool IsProtectedText(const QString& S)
{
    QByteArray Block;
    return ProtectedBlock(S, Block);
}

QString UnprotectString(const QString& S, const QString& Entropy)
{
    InitSodium();
    QByteArray Block;
    const size_t Header = sizeof BlockMagic + crypto_secretbox_NONCEBYTES;
    if (!ProtectedBlock(S, Block))
        throw EProtectionError(QStringLiteral("The text is not a protected text"), EBADMSG);
    TKey FileKey;
    LoadKey(FileKey, false);
    TKey BoxKey;
    DeriveBoxKey(FileKey, Entropy, BoxKey);

    const auto* P = reinterpret_cast<const unsigned char*>(Block.constData());
    const size_t CipherSize = size_t(Block.size()) - Header;
    QByteArray Plain(qsizetype(CipherSize - crypto_secretbox_MACBYTES), '\0');
    auto* Out = reinterpret_cast<unsigned char*>(Plain.data());
    if (crypto_secretbox_open_easy(Out, P + Header, CipherSize, P + sizeof BlockMagic, BoxKey.Bytes) != 0)
        throw EProtectionError(QStringLiteral("The protected text cannot be read with this user's key"), EBADMSG);
    const QString Result = FromUtf16Bytes(Out, size_t(Plain.size()));
    sodium_memzero(Plain.data(), size_t(Plain.size()));
    return Result;
}

// --- Password hashes -------------------------------------------------------------------------

QString HashPassword(const QString& Password)
{
    InitSodium();
    const QByteArray Utf8 = Password.toUtf8();
    char Hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(Hash, Utf8.constData(), quint64(Utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw EProtectionError(QStringLiteral("The password cannot be hashed"), ENOMEM);
    return QString::fromLatin1(Hash);
}

bool IsPasswordHash(const QString& Text)
{
    return Text.startsWith(QLatin1String("$argon2"));
}

bool VerifyPasswordHash(const QString& Hash, const QString& Password)
{
    if (!IsPasswordHash(Hash) || Hash.size() >= qsizetype(crypto_pwhash_STRBYTES))
        return false;
    for (const QChar C : Hash)
        if (C.unicode() < 0x20 || C.unicode() > 0x7E)
            return false;
    InitSodium();
    const QByteArray Stored = Hash.toLatin1();  // NUL-terminated
    // The hash may come from a file: only the limits this program hashes with are accepted,
    // so that a stored text cannot make the check take any amount of memory or time.
    if (crypto_pwhash_str_needs_rehash(Stored.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                       crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return false;
    const QByteArray Utf8 = Password.toUtf8();
    return crypto_pwhash_str_verify(Stored.constData(), Utf8.constData(), quint64(Utf8.size())) == 0;
}

bool SecretsEqual(const QString& A, const QString& B)
{
    if (A.size() != B.size())
        return false;
    if (A.isEmpty())
        return true;
    InitSodium();
    return sodium_memcmp(A.utf16(), B.utf16(), size_t(A.size()) * 2) == 0;
}
