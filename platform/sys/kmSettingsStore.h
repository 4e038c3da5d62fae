#pragma once
// The program's settings store: one INI file per user, written through Qt's settings class
// (organization "Kexvorant", application "Kestrimund"), with sections and named values.
//
// Every value is stored as text. The one reader here applies the same rules to every caller:
// an integer that is missing or not a whole number gives the caller's default; a Boolean is
// written as "1" or "0" and read as true for any whole number other than 0, as the default when
// missing or not a number; a text is taken as stored. A store whose file cannot be read or
// written never raises: reading gives the defaults, Flush reports false.
#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

class TkmSettingsStore {
public:
    // Opens the program's store (the file need not exist yet).
    TkmSettingsStore();
    // Opens an INI file of the caller's choice (tests, imports).
    explicit TkmSettingsStore(const QString& FileName);
    ~TkmSettingsStore();
    TkmSettingsStore(const TkmSettingsStore&) = delete;
    TkmSettingsStore& operator=(const TkmSettingsStore&) = delete;

    // The file behind the store.
    QString FileName() const;

    bool ValueExists(const QString& Section, const QString& Name) const;
    qint32 ReadInteger(const QString& Section, const QString& Name, qint32 Default) const;
    bool ReadBool(const QString& Section, const QString& Name, bool Default) const;
    QString ReadString(const QString& Section, const QString& Name, const QString& Default) const;
    QStringList ReadSection(const QString& Section) const;

    void WriteInteger(const QString& Section, const QString& Name, qint32 Value);
    void WriteBool(const QString& Section, const QString& Name, bool Value);
    void WriteString(const QString& Section, const QString& Name, const QString& Value);
    void EraseSection(const QString& Section);
    void DeleteValue(const QString& Section, const QString& Name);

    // Writes pending changes to the file; false when the file could not be written.
    bool Flush();

    // The parsing rules, for callers that hold a stored text already.
    static bool ParseInteger(const QString& Text, qint32& Value);
    static qint32 IntegerOf(const QString& Text, qint32 Default);
    static bool BoolOf(const QString& Text, bool Default);

private:
    // The stored text, or a null string when the value is missing.
    QString RawValue(const QString& Section, const QString& Name) const;
    std::unique_ptr<QSettings> FSettings;
};
