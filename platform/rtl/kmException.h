#pragma once
// The root of every error this program raises: a message text, shown to the user as it stands.
// Errors of a component begin with its code ("KMR-10001: ..."). EAbort is the silent abort of a
// cancelled operation: handlers at the event-loop boundary swallow it without a message.
#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString Message) : FMessage(std::move(Message)), FUtf8(FMessage.toUtf8()) {}
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

protected:
    // Replaces the message (loaders add or shift a line number before rethrowing).
    void SetMessage(QString Message)
    {
        FMessage = std::move(Message);
        FUtf8 = FMessage.toUtf8();
    }

private:
    QString FMessage;
    QByteArray FUtf8;
};

class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};
