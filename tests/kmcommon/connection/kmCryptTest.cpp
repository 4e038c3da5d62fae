// Protection of stored passwords: round trips, what makes a protected text unreadable, the key
// file, the packing of bytes into a text, and a check of the blocks with PyNaCl, an independent
// implementation of the same box.
#include "kmConnTestSupport.h"
#include "kmCrypt.h"
#include "kmSodiumLib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>

using kmconntest::ScratchSettings;

namespace {

const QString Entropy = QStringLiteral("abcdefghij");

} // namespace

TEST(ProtectString, RoundTripsEveryKindOfText)
{
    ScratchSettings Settings;
    const QString Texts[] = {
        QString(),
        QStringLiteral("x"),
        QStringLiteral("s3cr3t pass"),
        QString::fromUtf8("пароль-密码-€"),
        QString(QChar(0xD800)) + QChar(0) + QChar(0xDFFF),  // unpaired surrogates and a zero unit
        QString(5000, QLatin1Char('w')),
    };
    for (const QString& T : Texts) {
        const QString P = ProtectString(T, Entropy);
        EXPECT_EQ(UnprotectString(P, Entropy), T) << T.size();
    }
    // Each protection uses a fresh nonce: equal passwords give different protected texts.
    EXPECT_NE(ProtectString(QStringLiteral("same"), Entropy), ProtectString(QStringLiteral("same"), Entropy));
}

TEST(ProtectString, UnreadableUnderOtherEntropyKeyOrDamage)
{
    ScratchSettings Settings;
    const QString P = ProtectString(QStringLiteral("pw"), Entropy);
    QString Out;
    EXPECT_FALSE(TryUnprotectString(P, QStringLiteral("abcdefghik"), Out));
    EXPECT_FALSE(TryUnprotectString(QStringLiteral("pw"), Entropy, Out));  // plain text
    EXPECT_FALSE(TryUnprotectString(QString(), Entropy, Out));
    for (qsizetype I : {qsizetype(0), qsizetype(5), P.size() / 2, P.size() - 2}) {
        QString Damaged = P;
        Damaged[I] = QChar(char16_t(Damaged.at(I).unicode() ^ 0x0101));
        EXPECT_FALSE(TryUnprotectString(Damaged, Entropy, Out)) << I;
    }
    EXPECT_FALSE(TryUnprotectString(P.left(P.size() - 1), Entropy, Out));

    // Another user's key.
    const QByteArray Key = [&] {
        QFile F(ProtectionKeyFileName());
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }();
    ASSERT_EQ(Key.size(), 32);
    {
        QFile F(ProtectionKeyFileName());
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        QByteArray Other = Key;
        Other[0] = char(Other[0] ^ 1);
        F.write(Other);
    }
    try {
        UnprotectString(P, Entropy);
        FAIL() << "no error";
    } catch (const EProtectionError& E) {
        EXPECT_EQ(E.ErrorCode(), EBADMSG);
    }

    // No key file at all: reading fails without creating one.
    ASSERT_TRUE(QFile::remove(ProtectionKeyFileName()));
    try {
        UnprotectString(P, Entropy);
        FAIL() << "no error";
    } catch (const EProtectionError& E) {
        EXPECT_EQ(E.ErrorCode(), ENOENT);
    }
    EXPECT_FALSE(QFileInfo::exists(ProtectionKeyFileName()));

    // A damaged key file is refused, never replaced.
    {
        QFile F(ProtectionKeyFileName());
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("short");
    }
    EXPECT_THROW(ProtectString(QStringLiteral("pw"), Entropy), EProtectionError);
    QFile F(ProtectionKeyFileName());
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), QByteArray("short"));
}

TEST(ProtectString, KeyFileIsPrivateToTheUser)
{
    ScratchSettings Settings;
    EXPECT_FALSE(QFileInfo::exists(ProtectionKeyFileName()));
    ProtectString(QStringLiteral("pw"), Entropy);
    const QFileInfo Info(ProtectionKeyFileName());
    ASSERT_TRUE(Info.exists());
    EXPECT_EQ(Info.size(), 32);
    EXPECT_EQ(Info.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                     | QFileDevice::WriteUser),
              QFileDevice::Permissions());
    const QFileInfo Folder(Info.absolutePath());
    EXPECT_EQ(Folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    // The key stays the same once made.
    const QString P = ProtectString(QStringLiteral("pw"), Entropy);
    EXPECT_EQ(UnprotectString(P, Entropy), QStringLiteral("pw"));
    EXPECT_EQ(QFileInfo(ProtectionKeyFileName()).lastModified(), Info.lastModified());
}

// A key file that someone else could have planted or read is refused, not used: a symbolic link
// to a good key, a key readable or writable by others, a folder in its place.
TEST(ProtectString, UntrustedKeyFilesAreRefused)
{
    ScratchSettings Settings;
    const QString P = ProtectString(QStringLiteral("pw"), Entropy);
    const QString KeyPath = ProtectionKeyFileName();
    const QString Good = Settings.file(QStringLiteral("good.key"));
    ASSERT_TRUE(QFile::copy(KeyPath, Good));
    ASSERT_TRUE(QFile::setPermissions(Good, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    struct TCase {
        const char* Label;
        std::function<bool()> Plant;
    };
    const auto Copy = [&](QFileDevice::Permissions Mode) {
        return QFile::copy(Good, KeyPath) && QFile::setPermissions(KeyPath, Mode);
    };
    const QFileDevice::Permissions Owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const TCase Cases[] = {
        {"symbolic link to a private key", [&] { return QFile::link(Good, KeyPath); }},
        {"mode 0666", [&] { return Copy(Owner | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                         | QFileDevice::ReadOther | QFileDevice::WriteOther); }},
        {"mode 0640", [&] { return Copy(Owner | QFileDevice::ReadGroup); }},
        {"mode 0602", [&] { return Copy(Owner | QFileDevice::WriteOther); }},
        {"a folder", [&] { return QDir().mkdir(KeyPath); }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        QFile::remove(KeyPath);
        QDir().rmdir(KeyPath);
        ASSERT_TRUE(C.Plant());
        QString Out;
        EXPECT_FALSE(TryUnprotectString(P, Entropy, Out));
        EXPECT_THROW(UnprotectString(P, Entropy), EProtectionError);
        EXPECT_THROW(ProtectString(QStringLiteral("pw"), Entropy), EProtectionError);
    }
    // The private regular file with the same bytes is used.
    QDir().rmdir(KeyPath);
    QFile::remove(KeyPath);
    ASSERT_TRUE(Copy(Owner));
    EXPECT_EQ(UnprotectString(P, Entropy), QStringLiteral("pw"));
}

// Folders that the key's creation makes are private all the way, not only the last one.
TEST(ProtectString, CreatedSettingsFoldersArePrivate)
{
    ScratchSettings Settings;
    const QString Base = Settings.file(QStringLiteral("home"));
    SetProtectionKeyFolder(Base + QStringLiteral("/.config/Vendor/Program"));
    ProtectString(QStringLiteral("pw"), Entropy);
    for (const char* Sub : {"", "/.config", "/.config/Vendor", "/.config/Vendor/Program"}) {
        const QFileInfo Info(Base + QLatin1String(Sub));
        ASSERT_TRUE(Info.isDir()) << Sub;
        EXPECT_EQ(Info.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                  QFileDevice::Permissions())
            << Sub;
    }
}

TEST(ProtectedBytes, EveryLengthComesBackWhole)
{
    for (int N = 0; N <= 7; ++N) {
        for (const char Fill : {'\0', '\x80', 'a'}) {
            const QByteArray Bytes(N, Fill);
            const QString Text = ProtectedBytesToText(Bytes);
            EXPECT_EQ(Text.size(), N / 2 + 1) << N;
            QByteArray Back;
            ASSERT_TRUE(ProtectedTextToBytes(Text, Back)) << N;
            EXPECT_EQ(Back, Bytes) << N << int(Fill);
        }
    }
    // Low byte first: "AB" and the padding 0x80 0x00.
    EXPECT_EQ(ProtectedBytesToText("AB"), QString(QChar(0x4241)) + QChar(0x0080));
    EXPECT_EQ(ProtectedBytesToText("ABC"), QString(QChar(0x4241)) + QChar(0x8043));
    QByteArray Back;
    EXPECT_FALSE(ProtectedTextToBytes(QString(), Back));
    EXPECT_FALSE(ProtectedTextToBytes(QStringLiteral("ab"), Back));
}

TEST(ProtectString, PyNaClOpensTheBox)
{
    KM_REQUIRE(kmtest::RunPython(QStringLiteral("import nacl.secret")).exitCode == 0,
               "PyNaCl (python3-nacl) is not installed");
    ScratchSettings Settings;
    const QString Plain = QString::fromUtf8("Grüße €") + QChar(0xD834);
    const QString P = ProtectString(Plain, Entropy);
    QByteArray Block;
    ASSERT_TRUE(ProtectedTextToBytes(P, Block));
    // The block: "KMP" and version 1, the 24-byte nonce, the box; the key: BLAKE2b-256 of the
    // entropy's UTF-16 bytes keyed with the key file.
    const kmtest::ProcessResult R = kmtest::RunPython(
        QStringLiteral("import sys, hashlib, nacl.secret\n"
                       "key = open(sys.argv[1], 'rb').read()\n"
                       "block = bytes.fromhex(sys.stdin.read())\n"
                       "assert block[:4] == b'KMP\\x01'\n"
                       "box_key = hashlib.blake2b(sys.argv[2].encode('utf-16-le'), digest_size=32, key=key).digest()\n"
                       "plain = nacl.secret.SecretBox(box_key).decrypt(block[28:], block[4:28])\n"
                       "sys.stdout.write(plain.hex())\n"),
        {ProtectionKeyFileName(), Entropy}, Block.toHex());
    ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
    const QByteArray PlainBytes = QByteArray::fromHex(R.out);
    ASSERT_EQ(PlainBytes.size(), Plain.size() * 2);
    for (qsizetype I = 0; I < Plain.size(); ++I)
        EXPECT_EQ(uchar(PlainBytes[2 * I]) | (uchar(PlainBytes[2 * I + 1]) << 8), Plain.at(I).unicode());
}

TEST(PasswordHash, ChecksThePasswordWithoutKeepingIt)
{
    const QString Password = QString::fromUtf8("Geheim-42 пароль");
    const QString Hash = HashPassword(Password);
    EXPECT_TRUE(IsPasswordHash(Hash));
    EXPECT_TRUE(Hash.startsWith(QLatin1String("$argon2id$")));
    EXPECT_FALSE(Hash.contains(QStringLiteral("Geheim")));
    EXPECT_TRUE(VerifyPasswordHash(Hash, Password));
    EXPECT_FALSE(VerifyPasswordHash(Hash, QStringLiteral("Geheim-42")));
    EXPECT_FALSE(VerifyPasswordHash(Hash, QString()));
    // Salted: the same password hashes differently each time.
    EXPECT_NE(HashPassword(Password), Hash);
    // Damaged or foreign texts are no match.
    EXPECT_FALSE(VerifyPasswordHash(Hash.left(Hash.size() - 3), Password));
    EXPECT_FALSE(VerifyPasswordHash(QStringLiteral("Geheim-42 пароль"), Password));
    EXPECT_FALSE(VerifyPasswordHash(Hash + QChar(0x263A), Password));
}

TEST(PasswordHash, RefusesHashesOfOtherLimits)
{
    // A stored text names its own memory and time limits; a check never runs under limits that
    // a file chose, so a hash with other limits does not match even with the right password.
    ASSERT_GE(sodium_init(), 0);
    char Cheap[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str(Cheap, "pw", 2, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN), 0);
    EXPECT_TRUE(IsPasswordHash(QString::fromLatin1(Cheap)));
    EXPECT_FALSE(VerifyPasswordHash(QString::fromLatin1(Cheap), QStringLiteral("pw")));
    EXPECT_TRUE(SecretsEqual(QStringLiteral("abc"), QStringLiteral("abc")));
    EXPECT_FALSE(SecretsEqual(QStringLiteral("abc"), QStringLiteral("abd")));
    EXPECT_FALSE(SecretsEqual(QStringLiteral("abc"), QStringLiteral("abcd")));
}

TEST(ProtectString, CryptographyLibraryLoadedAtFirstUseAndAMissingOneNamed)
{
    // libsodium is loaded when a password is first protected, read, hashed or compared; where it
    // cannot be loaded each of them raises a message naming it, and nothing is taken for equal.
    ScratchSettings Settings;
    const QString Protected = ProtectString(QStringLiteral("pw"), Entropy);
    const QString Hash = HashPassword(QStringLiteral("pw"));
    struct TRestore {
        ~TRestore() { SodiumLib().SetNamesForTest({}); }
    } Restore;
    SodiumLib().SetNamesForTest({QByteArrayLiteral("libkm-no-such-sodium.so.9")});
    const std::function<void()> Uses[] = {
        [] { ProtectString(QStringLiteral("pw"), Entropy); },
        [&] { UnprotectString(Protected, Entropy); },
        [] { HashPassword(QStringLiteral("pw")); },
        [&] { EXPECT_FALSE(VerifyPasswordHash(Hash, QStringLiteral("pw"))); },
        [] { EXPECT_FALSE(SecretsEqual(QStringLiteral("abc"), QStringLiteral("abc"))); },
    };
    for (size_t I = 0; I < std::size(Uses); ++I) {
        SCOPED_TRACE(I);
        try {
            Uses[I]();
            ADD_FAILURE() << "done without libsodium";
        } catch (const EProtectionError& E) {
            EXPECT_TRUE(E.Message().contains(QLatin1String("libkm-no-such-sodium.so.9"))) << E.Message().toStdString();
        }
    }
    EXPECT_FALSE(SodiumLib().IsLoaded());
    SodiumLib().SetNamesForTest({});
    EXPECT_EQ(UnprotectString(Protected, Entropy), QStringLiteral("pw"));
    EXPECT_TRUE(SodiumLib().IsLoaded());
    EXPECT_TRUE(VerifyPasswordHash(Hash, QStringLiteral("pw")));
}
