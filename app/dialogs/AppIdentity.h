#pragma once
// The identity values that only the About box and the splash window show: the product's years,
// the maker, the rights holder and the addresses the About box links to. The product name,
// version and web site come from the build (defined in the main window unit).
#include <QString>

QString ProductName();         // "Kestrimund"
QString ProgramVersion();      // four dot-separated numbers
qint32 ProgramMajorVersion();
QString WebSiteAddress();

inline const QString ProductYears = QStringLiteral("2019-2026");
inline const QString MakerName = QStringLiteral("Kexvorant Software");
inline const QString RightsHolder = QStringLiteral("Kexvorant Software");
// The addresses the About box links to.
inline const QString ProductSiteLink = QStringLiteral("www.kestrimund.example");
inline const QString MakerSiteLink = QStringLiteral("www.kexvorant.example");
inline const QString MakerEmail = QStringLiteral("support@kexvorant.example");
// Host-name fragments of the product's and the maker's web sites: a link to one of them opens
// the page in the program's language.
inline const QString ProductHostFragment = QStringLiteral("kestrimund.");
inline const QString MakerHostFragment = QStringLiteral("kexvorant.");
