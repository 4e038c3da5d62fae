#pragma once
// Protection of stored secrets (database passwords) for the current user.
//
// A text is protected with libsodium's crypto_secretbox (XSalsa20-Poly1305) under a key derived
// from a random per-user key file and an entropy text. The key file lives in the program's
// settings folder (created with mode 0600 on first use); without that file, or under another
// entropy, a protected text cannot be read back. The protected form travels as a text: its bytes
// taken two at a time, low byte first, padded so that a block of any length comes back whole.
#include "kmException.h"

#include <QByteArray>
#include <QString>

// A text could not be protected or unprotected. ErrorCode is the system error number where one
// applies (ENOENT: no key file, EBADMSG: damaged or foreign data, EIO, EACCES ...).
class EProtectionError : public Exception {
public:
    EProtectionError(const QString& Message, int ErrorCode) : Exception(Message), FErrorCode(ErrorCode) {}
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

// S protected for the current user; an empty S is protected too. Creates the key file when
// there is none. Raises EProtectionError when the key file cannot be created or read.
QString ProtectString(const QString& S, const QString& Entropy);
// The text that ProtectString was given. Raises EProtectionError when S is no protected text,
// was protected with another key or entropy, or when the key file is missing.
QString UnprotectString(const QString& S, const QString& Entropy);
// As UnprotectString, without raising: false when S cannot be unprotected.
bool TryUnprotectString(const QString& S, const QString& Entropy, QString& Result);
// Whether S has the form of a text made by ProtectString (under any key): a received file may
// hold a password in the clear where a protected one belongs. Needs no key file.
bool IsProtectedText(const QString& S);

// A byte block as a text of 16-bit units (two bytes each, low byte first) and back. The block is
// padded (ISO/IEC 7816-4: 0x80, then zeros) to an even length, so no byte is lost; TextToBytes
// returns false for a text that holds no such padding.
QString ProtectedBytesToText(const QByteArray& Bytes);
bool ProtectedTextToBytes(const QString& Text, QByteArray& Bytes);

// Password checks without storing the password: a salted, slow hash (Argon2id through
// libsodium's crypto_pwhash_str with its interactive limits) as an ASCII text of at most 127
// characters beginning with "$argon2". The password is hashed as UTF-8. HashPassword raises
// EProtectionError when the library cannot work (out of memory).
QString HashPassword(const QString& Password);
// True when Hash is such a text, made with those limits, and Password is the one it was made
// from. A hash with other limits is refused unchecked: a stored text cannot make the check
// take any amount of memory or time.
bool VerifyPasswordHash(const QString& Hash, const QString& Password);
// Whether a text has the form of a password hash (it begins with "$argon2").
bool IsPasswordHash(const QString& Text);
// Compares two texts in a time that does not depend on where they differ.
bool SecretsEqual(const QString& A, const QString& B);

// The folder of the per-user key file: the environment variable KESTRIMUND_CONFIG_DIR when set,
// else the user's configuration folder of organization "Kexvorant", application "Kestrimund"
// (~/.config/Kexvorant/Kestrimund). SetProtectionKeyFolder overrides both (tests use a scratch
// folder); an empty text restores the default.
QString ProtectionKeyFolder();
void SetProtectionKeyFolder(const QString& Folder);
// The full path of the key file.
QString ProtectionKeyFileName();
