#pragma once
// Writing and reading whole components in both forms.
//
// Binary form: WriteComponent writes the signature "TPF0" and the component; ReadComponent
// reads it back. The ...Image variants write and read one component without signature (the
// records of the binary report template hold such images). To read many images from one
// buffer, use a TReader (kmFiler.h) and SetPosition.
//
// Text form: ComponentToDfmText writes the component in binary form and converts it to text;
// DfmTextToComponent converts text to binary and reads it. A syntax error raises EParserError
// ("... on line <n>"); reading errors (EReadError: unknown class, a name the owner already has,
// unknown property, invalid value) get " on line <n>" added for the line of the property or
// object that failed.
//
// Reading into a given component fills it; reading with no component creates one of the
// streamed class (it must be registered) with Owner as its owner. A component created here is
// freed again when reading fails; with no owner, the caller owns the result.
#include "kmFiler.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>

using TReadErrorHandler = std::function<bool(const EReadError&)>;

void WriteComponent(QIODevice& Stream, TKMComponent* Component);
QByteArray WriteComponent(TKMComponent* Component);
void WriteComponentImage(QIODevice& Stream, TKMComponent* Component);

// Reads from the stream's current position and leaves the position after the component.
// OnError: see TReader::OnError.
TKMComponent* ReadComponent(QIODevice& Stream, TKMComponent* Component = nullptr, QObject* Owner = nullptr,
                            const TReadErrorHandler& OnError = {});
TKMComponent* ReadComponent(const QByteArray& Data, TKMComponent* Component = nullptr, QObject* Owner = nullptr,
                            const TReadErrorHandler& OnError = {});
TKMComponent* ReadComponentImage(QIODevice& Stream, TKMComponent* Component = nullptr, QObject* Owner = nullptr,
                                 const TReadErrorHandler& OnError = {});

QString ComponentToDfmText(TKMComponent* Component);
TKMComponent* DfmTextToComponent(const QString& Text, TKMComponent* Component = nullptr, QObject* Owner = nullptr,
                                 const TReadErrorHandler& OnError = {});
