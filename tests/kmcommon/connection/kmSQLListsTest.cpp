// SQL history lists: bounded, duplicate-free recording, the file tie, copies and the stream of
// one list, checked byte for byte.
#include "kmConnTestSupport.h"
#include "kmDBConnection.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <gtest/gtest.h>

using kmconntest::Bytes;
using kmconntest::Date;
using kmconntest::Short;

namespace {

// Reads the statements in item order, including the empty item at the end, so one comparison
// checks count, order and text together.
QStringList Texts(const TSQLList& L)
{
    QStringList T;
    for (int I = 0; I < L.Count(); ++I)
        T << L.GetItem(I)->Text();
    return T;
}

} // namespace

TEST(SQLList, RecordsStatementsOnceAndBounded)
{
    TSQLList L;
    // A new list already holds one empty item, the current one. Add writes the statement into it
    // and appends a fresh empty item, so Count is one more than the number of recorded statements.
    EXPECT_EQ(Texts(L), QStringList{QString()});
    L.Add(QStringLiteral("select 1"), 8);
    EXPECT_EQ(Texts(L), (QStringList{QStringLiteral("select 1"), QString()}));
    // The statistics recorded on the current item stay with the statement written into it.
    L.GetItem(1)->SetExecTime(42);
    // This text differs from the recorded one only in trailing blanks, so it replaces it instead
    // of adding an entry. The 42 set on the trailing item now shows at index 0, and Add returns
    // the new empty item behind it.
    TSQL* Current = L.Add(QStringLiteral("select 1  "), 8);
    EXPECT_EQ(Current, L.GetItem(L.Count() - 1));
    EXPECT_EQ(Texts(L), (QStringList{QStringLiteral("select 1  "), QString()}));
    EXPECT_EQ(L.GetItem(0)->ExecTime(), 42);
    // Letter case does count in the comparison: two statements plus the empty item make three.
    L.Add(QStringLiteral("SELECT 1"), 8);
    EXPECT_EQ(L.Count(), 3);

    // A limit below 8 counts as 8: nine items at most, the oldest dropped first.
    TSQLList B;
    // With the limit raised from 3 to 8, the ninth statement pushes out q1, which leaves q2 to q9
    // at indexes 0 to 7 and the empty item at 8.
    for (int I = 1; I <= 9; ++I)
        B.Add(QStringLiteral("q%1").arg(I), 3);
    EXPECT_EQ(B.Count(), 9);
    EXPECT_EQ(B.GetItem(0)->Text(), QStringLiteral("q2"));
    EXPECT_EQ(B.GetItem(7)->Text(), QStringLiteral("q9"));
    EXPECT_EQ(B.GetItem(8)->Text(), QString());
    // Above 60 counts as 60.
    TSQLList C;
    // Of 70 statements the last 60 stay, q11 to q70, and the empty item brings the count to 61.
    for (int I = 1; I <= 70; ++I)
        C.Add(QStringLiteral("q%1").arg(I), 100);
    EXPECT_EQ(C.Count(), 61);
    EXPECT_EQ(C.GetItem(0)->Text(), QStringLiteral("q11"));
}

TEST(SQLList, FileNameReadsTheFileDateOnceItChanges)
{
    kmtest::ScratchDir Dir;
    const QString Name = Dir.file(QStringLiteral("history.sql"));
    {
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("select 1");
    }
    const QDateTime Stamp(QDate(2021, 3, 4), QTime(5, 6, 7));
    {
        // The file was closed first, so no buffered write can touch its time after the stamp is
        // set. ReadWrite keeps the content.
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.setFileTime(Stamp, QFileDevice::FileModificationTime));
    }
    TSQLList L;
    L.SetFileName(Name);
    EXPECT_DOUBLE_EQ(L.FileDate(), EncodeDateTime(2021, 3, 4, 5, 6, 7, 0));
    EXPECT_TRUE(L.CheckFileDate());
    {
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.setFileTime(Stamp.addDays(1), QFileDevice::FileModificationTime));
    }
    // The file is now a day newer, but setting the same name again keeps the date read before.
    // Only a different name makes the list read a date, and a missing file gives 0.
    L.SetFileName(Name);
    EXPECT_DOUBLE_EQ(L.FileDate(), EncodeDateTime(2021, 3, 4, 5, 6, 7, 0));
    L.SetFileName(Dir.file(QStringLiteral("missing.sql")));
    EXPECT_EQ(L.FileDate(), 0);
    L.SetFileName(QString());
    EXPECT_FALSE(L.CheckFileDate());
}

TEST(SQLList, CopiesKeepStatementsFileAndTagButNotStatistics)
{
    TSQLLists Lists;
    TSQLList Source;
    Source.Add(QStringLiteral("select 2"), 8);
    Source.GetItem(0)->SetStat(QStringLiteral("in memory"));
    Source.GetItem(0)->SetRowsRetrieved(QStringLiteral("7"));
    Source.SetModified(true);
    Source.SetItemIndex(1);
    Lists.Add(&Source, 5);
    TSQLLists Copy;
    // Statement, tag, modified flag and RowsRetrieved come across; the text set with SetStat does
    // not, and ItemIndex goes from 1 back to -1.
    Copy.Assign(&Lists);
    ASSERT_EQ(Copy.Count(), 1);
    const TSQLList* L = Copy.GetItem(0)->SQLList();
    EXPECT_EQ(L->Tag(), 5);
    EXPECT_TRUE(L->Modified());
    EXPECT_EQ(L->ItemIndex(), -1);
    EXPECT_EQ(L->GetItem(0)->Text(), QStringLiteral("select 2"));
    EXPECT_EQ(L->GetItem(0)->RowsRetrieved(), QStringLiteral("7"));
    EXPECT_EQ(L->GetItem(0)->Stat(), QString());
    // The entry holds a list but is not one itself, so assigning a TSQLList straight to it is
    // refused.
    EXPECT_THROW(Copy.GetItem(0)->Assign(L), EAssignError);
}

TEST(SQLList, StreamOfOneListMatchesTheFormat)
{
    kmconntest::ScratchSettings Settings;
    TSQLList L;
    L.Add(QStringLiteral("select 1"), 8);
    L.GetItem(0)->SetStartDateTime(44000.5);
    L.GetItem(0)->SetExecTime(300);
    L.GetItem(0)->SetRowsAffected(QStringLiteral("3"));
    L.SetFileName(QStringLiteral("/no/such/file.sql"));
    // Must follow SetFileName, because a new name sets the date itself, to 0 for a file that does
    // not exist.
    L.SetFileDate(44001.25);
    L.SetModified(true);

    // Delphi's binary component format: signature, class name, empty component name, then
    // properties, each a name and a type byte with its value. ExecTime 300 needs a 16-bit integer,
    // low byte first (0x2C, 0x01), while the 0 of the empty item fits in 8 bits. That item writes
    // no Text. The last three zeros close the collection, the property list and the child list.
    const QByteArray Expected = QByteArray("TPF0") + Short("TkmListWrapper") + Bytes({0})
        + Short("SQLList.FileName") + Bytes({6}) + Short("/no/such/file.sql")
        + Short("SQLList.FileDate") + Date(44001.25)
        + Short("SQLList.Modified") + Bytes({9})
        + Short("SQLList") + Bytes({14})
        + Bytes({1}) + Short("Text") + Bytes({6}) + Short("select 1") + Short("StartDateTime") + Date(44000.5)
        + Short("ExecTime") + Bytes({3, 0x2C, 0x01}) + Short("RowsAffected") + Bytes({6}) + Short("3") + Bytes({0})
        + Bytes({1}) + Short("ExecTime") + Bytes({2, 0, 0})
        + Bytes({0, 0, 0});
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    L.SaveToStream(Out);
    // Compared as hex text so that a mismatch prints readable bytes.
    EXPECT_EQ(Out.data().toHex(' ').toStdString(), Expected.toHex(' ').toStdString());

    const QString File = Settings.file(QStringLiteral("list.bin"));
    L.SaveToFile(File);
    TSQLList R;
    R.LoadFromFile(File);
    EXPECT_EQ(Texts(R), Texts(L));
    EXPECT_EQ(R.FileName(), L.FileName());
    // The named file does not exist, so this date can only have come from the stream.
    EXPECT_EQ(R.FileDate(), 44001.25);
    EXPECT_TRUE(R.Modified());
    EXPECT_EQ(R.GetItem(0)->StartDateTime(), 44000.5);
    // The whole part of 44000.5 is the day and the fraction is the time, here noon.
    EXPECT_EQ(R.GetItem(0)->StartDate(), 44000.0);
    EXPECT_EQ(R.GetItem(0)->StartTime(), 0.5);

    // Not a list stream: an error, and the list stays as it was.
    QByteArray Other = Expected;
    // The replacement has the same length, so the length bytes stay valid and only the property
    // name is unknown to the reader.
    Other.replace("SQLList.FileName", "SQLList.FileNamx");
    QBuffer In(&Other);
    In.open(QIODevice::ReadOnly);
    EXPECT_THROW(R.LoadFromStream(In), EReadError);
    EXPECT_EQ(Texts(R), Texts(L));
    EXPECT_THROW(R.LoadFromFile(Settings.file(QStringLiteral("missing.bin"))), EFOpenError);
}
