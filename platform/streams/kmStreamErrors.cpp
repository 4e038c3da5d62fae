/*
 * Composes the message texts for unregistered classes and text syntax errors, and stores the kind,
 * class name or line that handlers examine afterwards.
 */
#include "kmStreamErrors.h"

EReadError::EReadError(const QString& Message, TReadErrorKind Kind) : EFilerError(Message), FKind(Kind) {}

EClassNotFound::EClassNotFound(const QString& AClassName)
    : EReadError(QStringLiteral("Class %1 not found").arg(AClassName), TReadErrorKind::ClassNotFound)
{
    ClassName = AClassName;
}

EParserError::EParserError(const QString& Message, int Line)
    : EStreamError(QStringLiteral("%1 on line %2").arg(Message).arg(Line)), FLine(Line)
{
}
