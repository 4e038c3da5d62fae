#pragma once
// Shared vocabulary of the connection and data set family (kmDBConnection, kmDBDataSet):
// the field types, the error class that carries the server's own message, the data set
// states, locate options, bookmarks and macro kinds.
#include <QByteArray>
#include <QFlags>
#include <QString>
#include <exception>

#include "kmTypes_Fields.h"

// An error of the database layer. Message is the whole text shown to the user: what failed,
// followed by the server's (or driver's) own text; ServerMessage holds that text alone and
// NativeError the server's error code when it gave one. A password never appears in either.
class EDatabaseError : public std::exception {
public:
    explicit EDatabaseError(const QString& Message, const QString& ServerMessage = {},
                            const QString& NativeError = {});
    const QString& Message() const { return FMessage; }
    const QString& ServerMessage() const { return FServerMessage; }
    const QString& NativeError() const { return FNativeError; }
    const char* what() const noexcept override { return FWhat.constData(); }

private:
    QString FMessage;
    QString FServerMessage;
    QString FNativeError;
    QByteArray FWhat;
};

// The user cancelled a login prompt; nothing was opened.
class EDBLoginCancelled : public EDatabaseError {
public:
    EDBLoginCancelled();
};

// What a data set is doing: closed, browsing, editing the current record or inserting a new one.
enum TDataSetState : quint8 { dsInactive, dsBrowse, dsEdit, dsInsert };

// Options of TDataSet::Locate: compare text without regard to case; a text key matches a
// field whose value begins with it.
enum TLocateOption : quint8 { loCaseInsensitive = 1, loPartialKey = 2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

// A bookmark names one record of one opening of a data set; it stays valid while that record
// exists, across filtering and re-sorting, and becomes invalid when the data set is reopened.
using TBookmark = QByteArray;

// How a macro value enters the statement text: as written (mdRaw), as a name quoted for the
// database kind (mdIdentifier), or as a string, integer or floating-point literal made safe.
enum TMacroDataType : quint8 { mdRaw, mdIdentifier, mdString, mdInteger, mdFloat };
