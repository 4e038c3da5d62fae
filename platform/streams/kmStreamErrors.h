#pragma once
// Errors of the component streaming.
//
// Every error raised while writing, reading, converting or declaring streamable objects derives
// from EStreamError, which carries its message as a QString. Loaders that read many objects
// catch EStreamError per object, record Message() and go on with the next one.
//
//   EStreamError
//     EFilerError
//       EReadError        a stream could not be read; Kind() says why, and the names involved
//         EClassNotFound  a class name that is not registered
//       EWriteError       a property type that cannot be written
//     EParserError        a syntax error in the text form; the message ends in " on line <n>"
//     EComponentError     an invalid or duplicate component name
//     EListError          a list index out of bounds
//     EAssignError        Assign between unrelated classes
//     EFileStreamError    a file behind a stream
//       EFOpenError       could not be opened
//       EFCreateError     could not be created or written
#include "kmException.h"

#include <QString>

class EStreamError : public Exception {
public:
    using Exception::Exception;
    // Replaces the message (loaders use it to add or shift a line number before rethrowing).
    using Exception::SetMessage;
};

class EFilerError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Why a stream could not be read. InvalidStream means the bytes themselves are damaged (cut
// short, an unknown value type, nesting too deep): reading cannot go on after it. The other
// kinds concern one property or one object, which a reader can skip.
enum class TReadErrorKind {
    InvalidStream,
    UnknownProperty,
    InvalidPropertyValue,
    ClassNotFound,
    DuplicateName,
    UnresolvedReference,
};

class EReadError : public EFilerError {
public:
    explicit EReadError(const QString& Message, TReadErrorKind Kind = TReadErrorKind::InvalidStream);
    TReadErrorKind Kind() const { return FKind; }
    // True when the reader can skip what failed and go on with the rest of the stream.
    bool IsRecoverable() const { return FKind != TReadErrorKind::InvalidStream; }
    // The names involved, each empty where it does not apply: the component being read, the
    // property path inside it ("Font.Name", "Items[2].Caption"), the class name of the object,
    // and the name of the component that a reference names.
    QString ComponentName;
    QString PropertyName;
    QString ClassName;
    QString ReferenceName;
    // Byte position in the binary stream where the failing property or object starts; -1 when
    // unknown.
    qint64 Offset = -1;

private:
    TReadErrorKind FKind;
};

class EClassNotFound : public EReadError {
public:
    explicit EClassNotFound(const QString& AClassName);
};

class EWriteError : public EFilerError {
public:
    using EFilerError::EFilerError;
};

class EParserError : public EStreamError {
public:
    // Message is the bare description; the full message adds " on line <Line>".
    EParserError(const QString& Message, int Line);
    int Line() const { return FLine; }

private:
    int FLine;
};

class EComponentError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EListError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EAssignError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EFileStreamError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EFOpenError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};

class EFCreateError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};
