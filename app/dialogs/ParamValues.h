#pragma once
// What the two query parameter dialogs share: the list of data types a value can be given in,
// the suggestions offered for a type, the key filter of the value box, the preset entries that
// stand for a moment ("today", "now", ...) and whether a value reads as its type.
#include "kmTypes_Fields.h"

#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QEvent;
class QObject;
class QWidget;

// "Boolean", "Currency", "Date", "DateTime", "Float", "Integer", "SmallInt", "String", "Time",
// "Word", in list order.
const QStringList& ParamTypeNames();

// The suggestions for a type name: Boolean "True", "False"; Date the first and last day of this
// and of the previous month and the "today", "yesterday", "tomorrow" entries; DateTime the same
// days as date-times and the "now", "yesterday", "tomorrow" entries; Time the "now" entry;
// nothing for other types. Dates and times in the user's format settings.
QStringList ParamValueSuggestions(const QString& TypeName);

// The key filter of a value box holding Text: for Float, Integer, SmallInt and Word only
// digits, one "-" (not for Word) and, for Float, one decimal separator of the user's format
// settings pass; control keys (below a blank) and keys of other types always pass.
bool ParamKeyAccepted(const QString& TypeName, const QString& Text, QChar Key);

// The concrete value of a preset entry of the suggestions of TypeName (the current date, time
// or date-time, or a day before or after), or an empty text when Entry is no preset.
QString ParamPresetValue(const QString& TypeName, const QString& Entry);
// Whether Entry is one of the preset language entries of TypeName.
bool IsParamPresetEntry(const QString& TypeName, const QString& Entry);

// Whether a non-null Value of DataType is one the query can take: text types always, other types
// when the value reads as the type (as the database layer or in the user's format).
bool ParamValueReadsAsType(TFieldType DataType, const QString& Value);

// Shows whether a value box takes a value: enabled with the window colour and its parent's
// font, or disabled with its parent's colour and the text in that colour so it cannot be read.
void SetValueBoxEnabled(QComboBox* Box, bool Enabled);
// The key filter of a value box: true when Event is a character key typed into Value's edit
// that the dialog's key handler KeyPress refuses (the caller then swallows the event).
bool ParamValueKeyRefused(QObject* Watched, QEvent* Event, QComboBox* Value,
                          const std::function<void(QChar Key, bool& Accept)>& KeyPress);
// The null box was clicked: the value box is usable only for a value that is not null, and
// gets the focus when it becomes usable.
void ParamNullToggled(QCheckBox* Null, QComboBox* Value);
