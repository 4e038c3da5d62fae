#pragma once
// A web page fetched with an HTTP GET by a module of its own (kmhttpget), which the program loads
// the first time it fetches a page: Qt's network library and the libraries it pulls in (TLS,
// Kerberos, proxy discovery, compression) are mapped then, not at every start of the program.
#include <QByteArray>
#include <QString>

#include <functional>

class QObject;
class TkmSharedLib;

struct TkmHttpGetRequest {
    QString Url;
    // The User-Agent header.
    QString UserAgent;
    // The transfer is given up after this long without data.
    qint32 TimeoutMs = 0;
    // A page that grows past this many bytes is cut short and counts as failed (0: no limit).
    qint64 MaxSize = 0;
};

// Called once, on the thread that started the fetch, when the page is in (Success) or the fetch
// failed (no connection, a server error, a timeout, a page too large): Fetch is the object
// StartHttpGet returned, Url the address asked for, Content the page as it came (empty on a
// failure). The fetch object deletes itself afterwards.
using TkmHttpGetDone = std::function<void(QObject* Fetch, bool Success, const QString& Url, const QByteArray& Content)>;

// The module's entry point, "kmStartHttpGet": starts the fetch and returns the object that runs
// it, a child of Parent. Deleting that object aborts the fetch without calling Done.
using TkmStartHttpGet = QObject* (*)(QObject* Parent, const TkmHttpGetRequest* Request, const TkmHttpGetDone* Done);

// The module, looked for beside the program and then in the folder it is installed to.
TkmSharedLib& HttpGetModule();

// Starts a fetch through the module (loading it first); null, and Done is never called, when the
// module cannot be loaded.
QObject* StartHttpGet(QObject* Parent, const TkmHttpGetRequest& Request, const TkmHttpGetDone& Done);
