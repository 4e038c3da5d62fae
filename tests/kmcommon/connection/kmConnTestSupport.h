#pragma once
// Helpers of the connection description tests: a scratch folder for the per-user key file and
// for the program's settings, so that no test touches the user's own.
#include "kmCrypt.h"
#include "kmTestSupport.h"

#include <QByteArray>
#include <QSettings>
#include <initializer_list>

namespace kmconntest {

// While it lives, the key file and the settings of organization "Kexvorant" are kept in a
// scratch folder of their own.
class ScratchSettings {
public:
    ScratchSettings()
    {
        SetProtectionKeyFolder(FDir.file(QStringLiteral("config")));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FDir.path());
    }
    ~ScratchSettings() { SetProtectionKeyFolder(QString()); }
    ScratchSettings(const ScratchSettings&) = delete;
    ScratchSettings& operator=(const ScratchSettings&) = delete;

    QString path() const { return FDir.path(); }
    QString file(const QString& Name) const { return FDir.file(Name); }
    QString keyFile() const { return ProtectionKeyFileName(); }

private:
    kmtest::ScratchDir FDir;
};

// Pieces of a binary component stream, for streams built by hand.
inline QByteArray Short(const char* Utf8)
{
    const QByteArray B(Utf8);
    return char(B.size()) + B;
}

inline QByteArray Bytes(std::initializer_list<int> L)
{
    QByteArray B;
    for (int V : L)
        B.append(char(V));
    return B;
}

// A TDateTime value (vaDate).
inline QByteArray Date(double V)
{
    QByteArray B(1, char(17));
    B.append(reinterpret_cast<const char*>(&V), 8);
    return B;
}

} // namespace kmconntest
