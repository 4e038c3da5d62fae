/*
 * Gives each arithmetic fault its fixed message on construction, while conversion failures go
 * through one function that first puts the offending text into the message.
 */
#include "kmRtlErrors.h"

EInvalidOp::EInvalidOp() : EMathError(QString::fromLatin1(kmRtlMessages::InvalidOp)) {}
EZeroDivide::EZeroDivide() : EMathError(QString::fromLatin1(kmRtlMessages::ZeroDivide)) {}
EOverflow::EOverflow() : EMathError(QString::fromLatin1(kmRtlMessages::Overflow)) {}
EDivByZero::EDivByZero() : ERtlError(QString::fromLatin1(kmRtlMessages::DivByZero)) {}

void RaiseConvertError(const char* message, const QString& text)
{
    throw EConvertError(QString::fromLatin1(message).arg(text));
}
