// XML escaping, unescaping and the declaration.
#include "KMXml.h"

#include "kmHtml.h"

namespace {

// Without blanks and control characters at both ends.
QString TrimControls(const QString& S)
{
    qsizetype B = 0, E = S.size();
    while (B < E && S.at(B).unicode() <= 32)
        ++B;
    while (E > B && S.at(E - 1).unicode() <= 32)
        --E;
    return S.mid(B, E - B);
}

} // namespace

QString XmlEscape(const QString& Text)
{
    return HtmlEscape(Text);
}

QString XmlUnescape(const QString& Text)
{
    static const QString CDataStart = QStringLiteral("<![CDATA[");
    if (Text.startsWith(CDataStart)) {
        // Trimmed of blanks and control characters at both ends.
        const QString Inner = TrimControls(Text.mid(CDataStart.size()));
        // The section's content, without the blanks that stand inside its brackets.
        if (Inner.size() >= 3 && Inner.endsWith(QLatin1String("]]>")))
            return TrimControls(Inner.left(Inner.size() - 3));
    }
    QString R = Text;
    R.replace(QLatin1String("&lt;"), QLatin1String("<"));
    R.replace(QLatin1String("&gt;"), QLatin1String(">"));
    R.replace(QLatin1String("&quot;"), QLatin1String("\""));
    R.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return R;
}

QString XmlDeclaration(const QString& Encoding, bool Standalone)
{
    QString R = QStringLiteral("<?xml version=\"1.0\"");
    if (!Encoding.isEmpty())
        R += QStringLiteral(" encoding=\"") + Encoding + u'"';
    if (Standalone)
        R += QStringLiteral(" standalone=\"yes\"");
    return R + QStringLiteral("?>");
}
