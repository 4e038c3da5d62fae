#pragma once
// Errors raised by the run-time conversions: number, date and text conversions fail with the
// messages that users of the program see (and that callers may quote in their own errors).
#include "kmException.h"

#include <QString>

// Base of the run-time library's errors: a message as text.
class ERtlError : public Exception {
public:
    using Exception::Exception;
};

// A text that is no valid number, date, time or format for its argument.
class EConvertError : public ERtlError {
public:
    using ERtlError::ERtlError;
};

// Floating-point faults: an invalid operation (square root of -1, a value out of range for an
// integer or a currency), a division by zero, an overflow.
class EMathError : public ERtlError {
public:
    using ERtlError::ERtlError;
};
class EInvalidOp : public EMathError {
public:
    EInvalidOp();
    using EMathError::EMathError;
};
class EZeroDivide : public EMathError {
public:
    EZeroDivide();
};
class EOverflow : public EMathError {
public:
    EOverflow();
};

// Integer division by zero.
class EDivByZero : public ERtlError {
public:
    EDivByZero();
};

// Messages of the conversions, with %1 standing for the offending text.
namespace kmRtlMessages {
inline constexpr const char* InvalidInteger = "'%1' is not a valid integer value";
inline constexpr const char* InvalidFloat = "'%1' is not a valid floating point value";
inline constexpr const char* InvalidCurrency = "'%1' is not a valid floating point value";
inline constexpr const char* InvalidDate = "'%1' is not a valid date";
inline constexpr const char* InvalidTime = "'%1' is not a valid time";
inline constexpr const char* InvalidDateTime = "'%1' is not a valid date and time";
inline constexpr const char* DateEncodeError = "Invalid argument to date encode";
inline constexpr const char* TimeEncodeError = "Invalid argument to time encode";
inline constexpr const char* InvalidFormat = "Format '%1' invalid or incompatible with argument";
inline constexpr const char* ArgumentMissing = "No argument for format '%1'";
inline constexpr const char* InvalidOp = "Invalid floating point operation";
inline constexpr const char* ZeroDivide = "Floating point division by zero";
inline constexpr const char* Overflow = "Floating point overflow";
inline constexpr const char* DivByZero = "Division by zero";
} // namespace kmRtlMessages

// Raises EConvertError with one of the messages above and the offending text.
[[noreturn]] void RaiseConvertError(const char* message, const QString& text);
