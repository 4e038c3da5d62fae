#pragma once
// Date-times of the row store taken apart and built from text by their wall-clock fields alone.
// No QDateTime in local time is made on the way: that would look up the local time zone for
// every value (the C library re-reads the zone file each time when TZ is unset), and would move
// a time that falls into the hour the clock skips in spring.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kmdb {

// The stored form of a date-time given as ISO text ("yyyy-MM-dd[ HH:MM:SS[.zzz]]", "T" allowed
// between date and time); false when the text is no date-time.
bool TextToStoredDateTime(const QString& S, qint64& V);
// The day (Julian day number) and the milliseconds since midnight of a stored date-time.
void SplitStoredDateTime(qint64 V, qint64& Day, qint64& Ms);
// TimeMsToText written into Buf (40 bytes at least); its length.
int TimeMsText(qint64 Ms, char* Buf);
// As TimeMsText, with SubMsUs (0 to 999) microseconds beyond Ms: a time with them has six
// fraction digits ("10:00:00.000001"), one without them the form of TimeMsText.
int TimeUsText(qint64 Ms, int SubMsUs, char* Buf);
// TimeMsToText appended to Out, without a buffer of its own.
void AppendTimeMsText(qint64 Ms, QByteArray& Out);

} // namespace kmdb
