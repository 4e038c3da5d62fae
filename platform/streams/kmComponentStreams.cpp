/*
 * Moves a whole component tree between memory and a device, a byte array or text. The binary
 * functions hand the work to TWriter or TReader, and the text functions go through the binary form
 * in both directions. Writing builds the complete image in memory before the device is touched, so
 * a component that cannot be written leaves the device as it was. Reading from a device takes in
 * the bytes ahead and then moves the device back to where the image ended.
 */
#include "kmComponentStreams.h"

#include "kmStreamText.h"

#include <algorithm>

namespace {

// A short write counts as a failure as well, since a partly written image could not be read back.
void WriteAll(QIODevice& Stream, const QByteArray& Bytes)
{
    if (Stream.write(Bytes) != Bytes.size())
        throw EWriteError(QStringLiteral("Stream write error: %1").arg(Stream.errorString()));
}

TKMComponent* ReadFromDevice(QIODevice& Stream, TKMComponent* Component, QObject* Owner,
                             const TReadErrorHandler& OnError, bool WithSignature)
{
    TReader Reader(Stream);
    Reader.OnError = OnError;
    try {
        TKMComponent* Result = WithSignature ? Reader.ReadRootComponent(Component, Owner)
                                             : Reader.ReadComponent(Component, Owner);
        Reader.SeekDevice();
        return Result;
    } catch (...) {
        // Also after a failure the device must not stay at the end of the data read ahead; it is
        // left where parsing stopped.
        Reader.SeekDevice();
        throw;
    }
}

} // namespace

void WriteComponent(QIODevice& Stream, TKMComponent* Component)
{
    WriteAll(Stream, WriteComponent(Component));
}

QByteArray WriteComponent(TKMComponent* Component)
{
    QByteArray Result;
    TWriter Writer(Result);
    Writer.WriteRootComponent(Component);
    return Result;
}

void WriteComponentImage(QIODevice& Stream, TKMComponent* Component)
{
    QByteArray Bytes;
    TWriter Writer(Bytes);
    Writer.WriteComponent(Component);
    WriteAll(Stream, Bytes);
}

TKMComponent* ReadComponent(QIODevice& Stream, TKMComponent* Component, QObject* Owner,
                            const TReadErrorHandler& OnError)
{
    return ReadFromDevice(Stream, Component, Owner, OnError, true);
}

TKMComponent* ReadComponent(const QByteArray& Data, TKMComponent* Component, QObject* Owner,
                            const TReadErrorHandler& OnError)
{
    TReader Reader(Data);
    Reader.OnError = OnError;
    return Reader.ReadRootComponent(Component, Owner);
}

TKMComponent* ReadComponentImage(QIODevice& Stream, TKMComponent* Component, QObject* Owner,
                                 const TReadErrorHandler& OnError)
{
    return ReadFromDevice(Stream, Component, Owner, OnError, false);
}

QString ComponentToDfmText(TKMComponent* Component)
{
    return ObjectBinaryToText(WriteComponent(Component));
}

TKMComponent* DfmTextToComponent(const QString& Text, TKMComponent* Component, QObject* Owner,
                                 const TReadErrorHandler& OnError)
{
    QList<TKMTextLine> Lines;
    const QByteArray Binary = ObjectTextToBinary(Text, &Lines);
    // The line of the property or object whose binary form starts at or before Offset.
    auto AddLine = [&Lines](EReadError& E) {
        if (E.Offset < 0 || E.Message().contains(QLatin1String(" on line ")))
            return;
        // With Lines at offsets 4, 20 and 35 and an error at 27, upper_bound finds 35 and the
        // entry before it, 20, gives the line.
        auto It = std::upper_bound(Lines.cbegin(), Lines.cend(), E.Offset,
                                   [](qint64 Offset, const TKMTextLine& L) { return Offset < L.Offset; });
        if (It != Lines.cbegin())
            E.SetMessage(QStringLiteral("%1 on line %2").arg(E.Message()).arg((It - 1)->Line));
    };
    TReader Reader(Binary);
    if (OnError)
        Reader.OnError = [&OnError, &AddLine](const EReadError& E) {
            // The handler gets a copy with the line added; the reader's own error stays unchanged
            // and gets its line in the catch below if it is thrown.
            EReadError WithLine(E);
            AddLine(WithLine);
            return OnError(WithLine);
        };
    try {
        return Reader.ReadRootComponent(Component, Owner);
    } catch (EReadError& E) {
        AddLine(E);
        throw;
    }
}
