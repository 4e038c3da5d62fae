#pragma once
// Lookup fields. A lookup field of a data set shows the result field of the record of another
// data set (the lookup data set) whose key fields hold the values of this data set's key fields
// (names separated by ";"); it reads NULL when there is no such record or a key is NULL. It is
// not one of the data set's Fields (the result's columns) but FindField and FieldByName find
// it, after the data fields, and it stays while the data set is closed and reopened. It is
// read-only: a value is chosen by writing the key fields, as the data grid's lookup list does.
// The lookup data set's results are read once (through its display record, so its cursor
// stays) and read again after any change of it.
#include "kmDBDataSet.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>

struct TLookupFieldInfo {
    QString KeyFields;
    QPointer<TDataSet> LookupDataSet;
    QString LookupKeyFields;
    QString ResultField;
};

// A record of the lookup data set: its key values (as AsExactVariant gives them) and the text
// of its result.
struct TLookupItem {
    QVariantList Keys;
    QString Text;
};

// Adds a lookup field to DataSet, of the result field's type when the lookup data set is open
// (else text). Raises EDatabaseError when the name is taken or there is no lookup data set.
TField& AddLookupField(TDataSet& DataSet, const QString& Name, const QString& KeyFields, TDataSet* LookupDataSet,
                       const QString& LookupKeyFields, const QString& ResultField);
// The settings of a lookup field; nullptr for any other field.
const TLookupFieldInfo* LookupFieldInfo(const TField& Field);
// The records of a lookup field's lookup data set in its order; empty while it is closed.
QList<TLookupItem> LookupItems(const TField& Field);
// The key fields of a lookup field in its data set; empty when one of them is missing.
QList<TField*> LookupKeyFieldsOf(const TField& Field);

namespace kmdb {
// The lookup field of that name of a data set (as FindField looks for names); nullptr if none.
TField* FindLookupField(const TDataSet& DataSet, const QString& Name);
// The value of a lookup field for the record the data set's fields read now.
TCell LookupFieldCell(const TField& Field);
} // namespace kmdb
