/*
 * Keeps named values, grouped in sections, in a QSettings store and reads them back as text,
 * integers or booleans. The typed readers go through RawValue, which gives a null string for a
 * missing value and an empty one for a value present but empty; the parsers rely on that
 * difference to choose the caller's default. Writers store plain text that the same parsers
 * accept, and Flush reports whether it reached the file.
 */
#include "kmSettingsStore.h"

#include <QSettings>

namespace {

// The key of a value inside its section.
QString Key(const QString& Section, const QString& Name)
{
    // "Main" and "Width" give "Main/Width". Without a section there must be no leading slash, so
    // the name stands alone.
    return Section.isEmpty() ? Name : Section + QLatin1Char('/') + Name;
}

} // namespace

// The libraries read their values through the same organization and application names, so on
// Linux this is the one INI file ~/.config/Kexvorant/Kestrimund.conf (the native format there).
TkmSettingsStore::TkmSettingsStore()
    : FSettings(std::make_unique<QSettings>(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund")))
{
}

TkmSettingsStore::TkmSettingsStore(const QString& FileName)
    : FSettings(std::make_unique<QSettings>(FileName, QSettings::IniFormat))
{
}

// Destroying the QSettings writes out changes not yet saved, but reports no failure; Flush does.
TkmSettingsStore::~TkmSettingsStore() = default;

QString TkmSettingsStore::FileName() const
{
    return FSettings->fileName();
}

QString TkmSettingsStore::RawValue(const QString& Section, const QString& Name) const
{
    const QVariant V = FSettings->value(Key(Section, Name));
    if (!V.isValid())
        return QString();
    // An unquoted comma in a file edited by hand makes the INI reader split the text; such a
    // value is taken back as it was written.
    if (V.typeId() == QMetaType::QStringList)
        return V.toStringList().join(QLatin1Char(','));
    // A null string here would read as a missing value, so it is turned into an empty one.
    QString S = V.toString();
    if (S.isNull())
        S = QStringLiteral("");
    return S;
}

bool TkmSettingsStore::ValueExists(const QString& Section, const QString& Name) const
{
    return FSettings->contains(Key(Section, Name));
}

// Value is changed only on success. Blanks around the number are allowed; "0x10", an empty text
// and 3000000000, which exceeds qint32, all fail.
bool TkmSettingsStore::ParseInteger(const QString& Text, qint32& Value)
{
    bool Ok = false;
    const qint32 V = Text.trimmed().toInt(&Ok, 10);
    if (Ok)
        Value = V;
    return Ok;
}

qint32 TkmSettingsStore::IntegerOf(const QString& Text, qint32 Default)
{
    qint32 V = Default;
    return !Text.isNull() && ParseInteger(Text, V) ? V : Default;
}

// Booleans are numbers here: any integer but 0 is true, while the word "true" does not parse and
// gives Default.
bool TkmSettingsStore::BoolOf(const QString& Text, bool Default)
{
    qint32 V = 0;
    if (Text.isNull() || !ParseInteger(Text, V))
        return Default;
    return V != 0;
}

qint32 TkmSettingsStore::ReadInteger(const QString& Section, const QString& Name, qint32 Default) const
{
    return IntegerOf(RawValue(Section, Name), Default);
}

bool TkmSettingsStore::ReadBool(const QString& Section, const QString& Name, bool Default) const
{
    return BoolOf(RawValue(Section, Name), Default);
}

QString TkmSettingsStore::ReadString(const QString& Section, const QString& Name, const QString& Default) const
{
    const QString S = RawValue(Section, Name);
    // A value stored as empty text is returned as such; Default stands in only for a missing one.
    return S.isNull() ? Default : S;
}

QStringList TkmSettingsStore::ReadSection(const QString& Section) const
{
    // The group prefixes every later key until endGroup, so the two calls must stay paired.
    // childKeys lists direct values only, not those of nested groups.
    FSettings->beginGroup(Section);
    const QStringList Keys = FSettings->childKeys();
    FSettings->endGroup();
    return Keys;
}

void TkmSettingsStore::WriteInteger(const QString& Section, const QString& Name, qint32 Value)
{
    FSettings->setValue(Key(Section, Name), QString::number(Value));
}

void TkmSettingsStore::WriteBool(const QString& Section, const QString& Name, bool Value)
{
    // Written as digits because BoolOf parses a number.
    FSettings->setValue(Key(Section, Name), Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TkmSettingsStore::WriteString(const QString& Section, const QString& Name, const QString& Value)
{
    FSettings->setValue(Key(Section, Name), Value);
}

void TkmSettingsStore::EraseSection(const QString& Section)
{
    FSettings->remove(Section);
}

void TkmSettingsStore::DeleteValue(const QString& Section, const QString& Name)
{
    FSettings->remove(Key(Section, Name));
}

bool TkmSettingsStore::Flush()
{
    // sync also takes in changes other processes have made to the file.
    FSettings->sync();
    return FSettings->status() == QSettings::NoError && FSettings->isWritable();
}
