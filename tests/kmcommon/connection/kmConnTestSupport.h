#pragma once
// Helpers of the connection description tests: a scratch folder for the per-user key file and
// for the program's settings, so that no test touches the user's own.
#include "kmCrypt.h"
#include "kmTestSupport.h"

#include <QSettings>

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

} // namespace kmconntest
