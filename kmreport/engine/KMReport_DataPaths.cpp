// The folder of a file-listing data source, the file of a text-file data source and the other
// files a report names, found from the name the report stores. Templates move between
// machines, so a name may use placeholders and Windows separators, and a relative name counts
// from the template's folder, never from the current folder: the program, a harness or an
// unattended run may start anywhere, and a file of the same name there is not the report's.
// A name found that way is returned without "." and ".." steps.
#include "KMReport.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Stored names may use Windows separators.
QString ToSlashes(const QString& Path)
{
    QString Result = Path;
    Result.replace(u'\\', u'/');
    return Result;
}

// The folder part of the report's template file name, absolute; empty for none. A bare file
// name was opened from the current folder, so that is its folder.
QString TemplateFolder(const QString& TemplateFileName)
{
    const QString Name = ToSlashes(TemplateFileName.trimmed());
    if (Name.isEmpty())
        return QString();
    const qsizetype Slash = Name.lastIndexOf(u'/');
    if (Slash < 0)
        return QDir::currentPath();
    const QString Folder = Slash == 0 ? QStringLiteral("/") : Name.left(Slash);
    return QDir::cleanPath(QDir::current().absoluteFilePath(Folder));
}

// The placeholders replaced and doubled backslashes made single, letter case ignored.
QString ReplacePlaceholders(const QString& Path, const QString& Folder)
{
    QString Result = Path;
    Result.replace(QLatin1String("<CURRENT_DIR>"), QDir::currentPath(), Qt::CaseInsensitive);
    Result.replace(QLatin1String("<TEMPLATE_DIR>"), Folder, Qt::CaseInsensitive);
    Result.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return Result;
}

} // namespace

QString TKMReport::PlaceholderFolder() const
{
    if (FTemplateFileName.trimmed().isEmpty())
        return ToSlashes(FStoredInFile.trimmed());
    return TemplateFolder(FTemplateFileName);
}

QString TKMReport::TemplatePath(const QString& Path) const
{
    // SQLite's own names (":memory:", "file:" addresses) name no file.
    const QString Trimmed = Path.trimmed();
    if (Trimmed.startsWith(u':') || Trimmed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return Path;
    const QString Folder = PlaceholderFolder();
    // Without a folder "<TEMPLATE_DIR>" stands for nothing, and a relative name for itself.
    if (Folder.isEmpty() && Path.contains(QLatin1String("<TEMPLATE_DIR>"), Qt::CaseInsensitive))
        return Path;
    const QString Name = ToSlashes(ReplacePlaceholders(Path.trimmed(), Folder));
    if (Name.isEmpty())
        return Path;
    if (QFileInfo(Name).isAbsolute())
        return QDir::cleanPath(Name);
    // "." and ".." steps are taken by name: a report stored in a database file has that file
    // as its folder, and "..\" then names the folder that holds the database.
    if (!Folder.isEmpty())
        return QDir::cleanPath(Folder + u'/' + Name);
    return Path;
}

QString TKMReport::ResolveFolderPath(const QString& Path) const { return TemplatePath(Path); }

QString TKMReport::ResolveFilePath(const QString& Path) const { return TemplatePath(Path); }
