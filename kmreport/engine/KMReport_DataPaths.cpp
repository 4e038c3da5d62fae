// The folder of a file-listing data source and the file of a text-file data source, found from
// the name the report stores: templates move between machines, so a name is also tried with
// its placeholders replaced, under the template's folder and climbing from it. A name found
// that way is returned without "." and ".." steps.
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

// "." and ".." steps are taken by name: a report stored in a database file has that file as its
// folder, and "<TEMPLATE_DIR>\..\" then names the folder that holds the database.
bool FolderExists(const QString& Path) { return !Path.isEmpty() && QFileInfo(QDir::cleanPath(ToSlashes(Path))).isDir(); }

bool FileExists(const QString& Path)
{
    if (Path.isEmpty())
        return false;
    const QFileInfo Info(QDir::cleanPath(ToSlashes(Path)));
    return Info.exists() && !Info.isDir();
}

bool StartsWithParentStep(const QString& Path)
{
    return Path.startsWith(QLatin1String("..\\")) || Path.startsWith(QLatin1String("../"));
}

// The folder part of the report's template file name; empty for none. A bare file name was
// opened from the current folder, so that is its folder.
QString TemplateFolder(const QString& TemplateFileName)
{
    const QString Name = ToSlashes(TemplateFileName.trimmed());
    if (Name.isEmpty())
        return QString();
    const qsizetype Slash = Name.lastIndexOf(u'/');
    if (Slash < 0)
        return QDir::currentPath();
    return Slash == 0 ? QStringLiteral("/") : Name.left(Slash);
}

QString JoinPath(const QString& Folder, const QString& Name)
{
    return Folder.endsWith(u'/') ? Folder + Name : Folder + u'/' + Name;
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

// Each leading "..\" of Path climbs one folder up from Folder; the rest is appended.
QString ClimbFrom(const QString& Folder, const QString& Path)
{
    QString Current = Folder;
    QString Rest = Path;
    while (StartsWithParentStep(Rest)) {
        Rest = Rest.mid(3);
        QString Trimmed = Current;
        while (Trimmed.size() > 1 && Trimmed.endsWith(u'/'))
            Trimmed.chop(1);
        Current = QFileInfo(Trimmed).path();
    }
    return QDir::cleanPath(JoinPath(Current, ToSlashes(Rest)));
}

} // namespace

QString TKMReport::PlaceholderFolder() const
{
    if (FTemplateFileName.trimmed().isEmpty())
        return ToSlashes(FStoredInFile.trimmed());
    return TemplateFolder(FTemplateFileName);
}

QString TKMReport::ResolveFolderPath(const QString& Path) const
{
    const QString Folder = PlaceholderFolder();
    if (!StartsWithParentStep(Path)) {
        if (FolderExists(Path))
            return Path;
        const QString Replaced = ReplacePlaceholders(Path, Folder);
        if (FolderExists(Replaced))
            return QDir::cleanPath(ToSlashes(Replaced));
        if (!Folder.isEmpty()) {
            const QString Under = JoinPath(Folder, ToSlashes(Replaced));
            if (FolderExists(Under))
                return QDir::cleanPath(Under);
        }
        return Path;
    }
    if (!Folder.isEmpty()) {
        const QString Climbed = ClimbFrom(Folder, Path);
        if (FolderExists(Climbed))
            return Climbed;
    }
    return Path;
}

QString TKMReport::ResolveFilePath(const QString& Path) const
{
    if (FileExists(Path))
        return Path;
    const QString Folder = PlaceholderFolder();
    const QString Replaced = ReplacePlaceholders(Path, Folder);
    if (FileExists(Replaced))
        return QDir::cleanPath(ToSlashes(Replaced));
    if (!Folder.isEmpty()) {
        const QString Under = JoinPath(Folder, ToSlashes(Replaced));
        if (FileExists(Under))
            return QDir::cleanPath(Under);
        if (StartsWithParentStep(Path)) {
            const QString Climbed = ClimbFrom(Folder, Path);
            if (FileExists(Climbed))
                return Climbed;
        }
    }
    return Path;
}
