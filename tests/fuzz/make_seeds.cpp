// Writes the seed corpora of the fuzz targets with the project's own code: the example report
// templates in text and binary form, their components' stream images, prepared reports
// formatted from them on the example database, a registered-database list, and small SQL,
// expression and markup texts.
//   make_seeds <folder of the built example reports> <corpus folder>
#include "kmFuzzSupport.h"
#include "kmADOUtils.h"

#include "KMReport.h"
#include "kmComponentStreams.h"
#include "kmDBConnection.h"
#include "kmExportUtils.h"
#include "kmReportRepository.h"
#include "kmStreamText.h"
#include "kmSettingsStore.h"
#include "Unit1.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// The corpus root. main sets it before any seed function runs, since Put and the scratch paths are
// built on it.
QString GOut;

// Stores one seed as root/Target/Name, so Target must be the corpus folder name of a fuzz target.
// A seed of the same name from an earlier run is replaced.
void Put(const QString& Target, const QString& Name, const QByteArray& Bytes)
{
    const QString Dir = GOut + QLatin1Char('/') + Target;
    QDir().mkpath(Dir);
    QFile F(Dir + QLatin1Char('/') + Name);
    if (F.open(QIODevice::WriteOnly | QIODevice::Truncate))
        F.write(Bytes);
}

// Each template has its own try block: one that fails is reported with its file name and the loop
// goes on with the next. Seeds already written for it stay.
void ExampleSeeds(const QString& ReportsDir)
{
    // No iterator flag asks for subfolders, so only templates directly in the folder are taken.
    QDirIterator It(ReportsDir, {QStringLiteral("*.dtt")}, QDir::Files);
    while (It.hasNext()) {
        const QString File = It.next();
        // Only the last suffix is cut: "a.b.dtt" gives "a.b", which keeps the seeds of similarly
        // named templates apart.
        const QString Base = QFileInfo(File).completeBaseName();
        try {
            TKMReport R;
            R.LoadFromFile(File);
            for (const TkmReportFormat Format : {rfText, rfBinary}) {
                // The report is loaded once and saved twice; the format set here decides which
                // form SaveToStream writes, so it has to be set before each save.
                R.ReportOptions()->SetFormat(Format);
                QBuffer Out;
                Out.open(QIODevice::WriteOnly);
                R.SaveToStream(Out);
                Put(QStringLiteral("templates"), Base + (Format == rfText ? QStringLiteral(".dtt") : QStringLiteral(".bin")),
                    Out.data());
                // A row of a table repository: flags, name key, report bytes.
                Put(QStringLiteral("repository_table"),
                    Base + (Format == rfText ? QStringLiteral(".dtt") : QStringLiteral(".bin")),
                    QByteArray(1, char(Format == rfText ? 1 : 2)) + Base.toUtf8() + '\n' + Out.data());
            }
            Put(QStringLiteral("component_streams"), Base + QStringLiteral("-options"),
                WriteComponent(R.PageOptions()));
            // At most eight components for each report, numbered from 0: a report with three gives
            // -0 to -2, a larger one stops at -7.
            for (int K = 0; K < R.ComponentCount() && K < 8; ++K)
                Put(QStringLiteral("component_streams"), Base + QStringLiteral("-%1").arg(K),
                    WriteComponent(R.Components(K)));
            QString Error;
            // A prepared report needs data. If the dataset does not open, or FormatPages returns
            // false, only this part is left out; the template and component seeds are already
            // written.
            if (R.DataOptions()->OpenDataset(Error)) {
                R.LoadPreview(DeviceMetrics().ScreenPixPerMMX, DeviceMetrics().ScreenPixPerMMY, QString(),
                              nullptr);
                if (R.FormatPages(100, nullptr, nullptr, nullptr, nullptr)) {
                    // SaveStaticReport writes to a path by itself and does not go through Put, so
                    // the target folder is created here first.
                    const QString Stt = GOut + QStringLiteral("/prepared_report/") + Base + QStringLiteral(".stt");
                    QDir().mkpath(QFileInfo(Stt).path());
                    R.SaveStaticReport(Stt);
                    QFile Prepared(Stt);
                    // The finished file is read back to make a repository row in the layout used
                    // above, with the same flag byte 1 as a text template.
                    if (Prepared.open(QIODevice::ReadOnly))
                        Put(QStringLiteral("repository_table"), Base + QStringLiteral(".stt"),
                            QByteArray(1, char(1)) + Base.toUtf8() + '\n' + Prepared.readAll());
                }
            }
        } catch (const std::exception& E) {
            fprintf(stderr, "make_seeds: %s: %s\n", qPrintable(File), E.what());
        }
    }
}

void TextSeeds()
{
    // The SQL target takes the first byte as a selector: its remainder picks the database kind,
    // and bit 0x40 switches the token filter from macros to parameters. "\x0f" leaves that bit
    // clear. A hex escape swallows every hex digit after it, so the literal is split before BEGIN
    // and CREATE, whose first letters are hex digits; SELECT and INSERT need no split.
    const char* const Sql[] = {
        "SELECT c.name, SUM(o.total) FROM customers c JOIN orders o ON o.customer_id = c.id "
        "WHERE o.date >= :from GROUP BY c.name ORDER BY 2 DESC LIMIT 10",
        "\x0fSELECT * FROM \"Order Lines\" -- comment\n/* block */ WHERE x = 'it''s' ORDER BY 1",
        "\x0f" "BEGIN NULL; END; <<lbl>> SELECT 1 FROM dual",
        "\x16INSERT INTO t(a, b) VALUES (1, 'x'); UPDATE t SET a = 2 WHERE b = 'x'; DELETE FROM t",
        "\x0b" "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1 $$ LANGUAGE sql; SELECT E'\\n' FROM t",
        "\x12SELECT `a` FROM `t` WHERE b = \"q\" # comment\n UNION SELECT 1",
    };
    int K = 0;
    // Names follow the position in the array, s0 to s5, so an entry put in the middle renames
    // those after it. QByteArray(S) stops at the terminating zero, so these seeds cannot hold a
    // zero byte.
    for (const char* S : Sql)
        Put(QStringLiteral("sql"), QStringLiteral("s%1").arg(K++), QByteArray(S));
    const char* const Expressions[] = {
        "concat('Page ', to_string(1 + 2 * 3))", "iif(length(trim('  x ')) > 0, upper('a'), lower('B'))",
        "format_float('#,##0.00', power(2, 10) / 3)", "substr('Kestrimund', 2, 4) + string_replace('a-b', '-', '+')",
        "date_time_diff(date_time, add_date_time(date, 1, 'd'))", "number_to_words(1234.5, 'en', 1)",
        "extract_file_text('note.txt')", "file_exists('.') and dir_exists('..')",
    };
    K = 0;
    for (const char* S : Expressions)
        Put(QStringLiteral("calculator"), QStringLiteral("e%1").arg(K++), QByteArray(S));
    // The parentheses show that the two adjacent literals are one seed; a comma between them would
    // make two. The last two entries break off inside an attribute value and inside a comment.
    const char* const Markup[] = {
        ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>T</title></head>"
         "<body><p class=\"a\" id='b'>x &amp; y<br/></p><!-- c --><table><tr><td>1</td></tr></table></body></html>"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root a=\"1\"><![CDATA[x<y]]><item/><x:y z='w'>t</x:y></root>",
        "<p>unclosed <b attr=\"never closed", "<!-- never closed comment",
    };
    K = 0;
    for (const char* S : Markup)
        Put(QStringLiteral("markup"), QStringLiteral("m%1").arg(K++), QByteArray(S));

    // Mapping files in line form, tag form and XML, field and table mappings.
    const char* const Mappings[] = {
        "; comment\r\nID=ID\r\nNAME = Full Name\r\nkst_expr(dataset_field_val(1, 'ID') * 2)=DOUBLED\r\n",
        "<name>ID</name><type>ftInteger</type>=<name>KEY</name><type>INTEGER</type><size>4</size>\n",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<FieldMappings><Items><FieldMapping><Source>"
        "<FieldName>A</FieldName></Source><Target><FieldName>\"Say \"\"Hi\"\"\"</FieldName><FieldType>VARCHAR"
        "</FieldType><FieldSize>20</FieldSize></Target></FieldMapping></Items></FieldMappings>\r\n",
    };
    K = 0;
    for (const char* S : Mappings)
        Put(QStringLiteral("mappings"), QStringLiteral("m%1").arg(K++), QByteArray(S));
    {
        // Saved by the class itself, so this seed follows the table mapping format when that
        // changes, unlike the hand-written ones above.
        TTableMappings Tables;
        Tables.AddEx(QStringLiteral("SRC"), QStringLiteral("TRG"), QStringLiteral("out.html"), QStringLiteral("Title"),
                     QStringLiteral("Doc"), QStringLiteral("t1"), 1, QStringLiteral("Sheet"), QString(), QString());
        QBuffer B;
        B.open(QIODevice::WriteOnly);
        Tables.SaveToStream(B);
        Put(QStringLiteral("mappings"), QStringLiteral("tables.xml"), B.data());
    }

    // In the second pack "\\n" reaches the file as a backslash and an n, while "\r\n" is a real
    // line end. The third lists 65535 before 0, so its numbers are not in ascending order.
    const char* const Packs[] = {
        "# comment\n1=Cancel\n2=&Help\n28=The language file is missing:\n",
        // A byte order mark (octal escapes end after three digits) before the first line.
        "\357\273\2775=&Yes\r\n6=&No\r\n50000=6.5.0.1\r\n93=Line one\\nline two\\ttab \\\\ back\r\n",
        "40617=\xD0\x9A\xD0\xBE\xD0\xBB\xD1\x96\xD1\x80\n65535=last\n0=first\n",
    };
    K = 0;
    for (const char* S : Packs)
        Put(QStringLiteral("language_pack"), QStringLiteral("l%1").arg(K++), QByteArray(S));

    TDBConnectionInfoList List;
    List.Add();
    List.Add();
    // The same two default entries are written in both forms, binary as list.bin and text as
    // list.txt.
    for (const bool AsText : {false, true}) {
        QBuffer B;
        B.open(QIODevice::WriteOnly);
        List.SaveToStream(B, AsText);
        Put(QStringLiteral("registered_databases"), AsText ? QStringLiteral("list.txt") : QStringLiteral("list.bin"),
            B.data());
    }
    TkmReportRepositoryList Repositories;
    Repositories.Add(QStringLiteral("Examples"), QStringLiteral("Db001"), rdstQuery, QString(), QString());
    // The returned entry is kept because the key fields, the read-only flag and a parameter are
    // set on it afterwards; this has to happen before the list is saved.
    TkmReportRepository* Table =
        Repositories.Add(QStringLiteral("Reports"), QStringLiteral("Db002"), rdstTable, QStringLiteral("reports"),
                         QStringLiteral("report"));
    // Two names separated by a semicolon; the one with a blank in it is quoted.
    Table->SetKeyFieldNames(QStringLiteral("id;\"group name\""));
    Table->SetReadOnly(true);
    Table->QueryParamList()->Add(QStringLiteral("ID"), QStringLiteral("Id"), QStringLiteral("1"), false, false,
                                 ftInteger, QString());
    {
        QBuffer B;
        B.open(QIODevice::WriteOnly);
        Repositories.SaveToStream(B);
        Put(QStringLiteral("repository_list"), QStringLiteral("list.bin"), B.data());
    }
    // Five parts between the semicolons: a plain one, one quoted for its blank, one with a doubled
    // quote inside, an empty one and a plain one.
    Put(QStringLiteral("repository_list"), QStringLiteral("keys"), QByteArray("1;\"a b\";\"x\"\"y\";;z"));
    Put(QStringLiteral("registered_databases"), QStringLiteral("attrs"),
        QByteArray("Driver={PostgreSQL Unicode};Server=localhost;Port=5432;Database=db;Uid=u;Pwd=p;\r\n"
                   "Provider=MSDASQL.1;Persist Security Info=False;Data Source=dsn\r\n"));

    // The first string has a semicolon inside braces and the second one inside quotes, so cutting
    // at every semicolon would split the password. In the last, XPWD merely ends in PWD, and PWD
    // and pwd differ only in case.
    const char* const Strings[] = {
        "Provider=MSDASQL.1;Driver={SQLite3};Database=/tmp/a b.sqlite;PWD={p;w}}x}",
        "\"Provider=SQLOLEDB.1;Data Source=srv,1433;User ID=sa;Password='a;b'\"",
        "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\db\\x.accdb;Jet OLEDB:Database Password=pw;",
        "DSN=a;XPWD=x;UID=u;PWD=y;pwd=z"};
    int N = 0;
    for (const char* S : Strings) {
        Put(QStringLiteral("connection_strings"), QStringLiteral("s%1").arg(N), QByteArray(S));
        // N goes up only here, after both uses, so that s0 and u0.udl hold the same string, once
        // plain and once as a UDL file.
        Put(QStringLiteral("connection_strings"), QStringLiteral("u%1.udl").arg(N++), UDLFileBytes(QString::fromUtf8(S)));
    }
}

// The readers of the program layer: the workspace file (current form, and the old form with its
// folder lines), the settings file, command lines and update-check answers.
void ProgramSeeds()
{
    // WriteWorkspace and the settings store work on named files, so their output goes through a
    // folder under the corpus root, which is removed at the end.
    const QString Scratch = GOut + QStringLiteral("/.scratch");
    QDir().mkpath(Scratch);
    auto FileBytes = [](const QString& File) {
        QFile F(File);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    };
    {
        TDBConnectionInfoList Databases;
        TkmReportRepositoryList Repositories;
        // Databases is declared first and therefore destroyed last, which keeps this pointer valid
        // as long as Repositories exists.
        Repositories.SetConnectionInfoList(&Databases);
        TDBConnectionInfo* E = Databases.Add(QStringLiteral("Examples"), QString(), QString(), QString(), ddSQLite,
                                             dntFile, dbtFireDAC);
        E->ConnectionAttrs()->SetParamValue(cprDatabase, QStringLiteral("/tmp/kestrimund.sqlite"));
        Databases.Add(QStringLiteral("Reports folder"), QString(), QString(), QString(), ddUnknown, dntUnknown,
                      dbtFileSystem);
        // The second argument refers to the database entry by name and must stay equal to the
        // "Examples" given above.
        Repositories.Add(QStringLiteral("Stored"), QStringLiteral("Examples"), rdstQuery,
                         QStringLiteral("select id, report from reports"), QStringLiteral("report"))
            ->SetKeyFieldNames(QStringLiteral("id"));
        const QString File = Scratch + QStringLiteral("/kstmund.workspace");
        if (WriteWorkspace(File, QStringLiteral("/tmp"), Databases, Repositories))
            Put(QStringLiteral("workspace"), QStringLiteral("current.workspace"), FileBytes(File));
    }
    {
        // The old form: the frame, the legacy list (here empty) and folder lines.
        QByteArray Old;
        // Appends a number as four bytes, lowest first, whatever the byte order of the machine: 6
        // becomes 06 00 00 00. The cast to unsigned keeps the shift well defined for negative
        // values.
        auto Int = [&Old](qint32 V) {
            for (int K = 0; K < 4; ++K)
                Old += char((quint32(V) >> (8 * K)) & 0xFF);
        };
        // The length of the text that follows, as 4 is for "/tmp" below. Changing either text
        // means changing its count; no terminating zero is appended.
        Int(6);
        Old += "RPT4.0";
        Int(1);
        Int(4);
        Old += "/tmp";
        Put(QStringLiteral("workspace"), QStringLiteral("old-frame-only.dat"), Old);
    }
    {
        TProgramSettings S;
        // Right and bottom lie one past the window, as the settings target reads them: 810 - 10
        // and 620 - 20 make a window of 800 by 600.
        S.MainLeft = 10;
        S.MainTop = 20;
        S.MainRight = 810;
        S.MainBottom = 620;
        const QString File = Scratch + QStringLiteral("/kstmund.ini");
        {
            // The store is flushed and gone before FileBytes reads the file below, so the seed
            // holds everything that was written.
            TkmSettingsStore Store(File);
            WriteProgramSettings(Store, S, QRect(0, 0, 800, 600));
            Store.Flush();
        }
        Put(QStringLiteral("settings"), QStringLiteral("defaults.ini"), FileBytes(File));
    }
    // One argument stands on each line, which lets "folder/with blank" keep its blank. Lists are
    // joined with %#% and line up by position: ID goes with 1 and integer, NAME with x and string.
    const char* const CommandLines[] = {
        "/print\n/closewhendone\n/printername=Office\n/printercopies=2\n/duplexmode=vert\nreports/list.dtt",
        "/p\n/sqlparamnames=ID%#%NAME\n/sqlparamvalues=1%#%x\n/sqlparamtypes=integer%#%string\nrep",
        "/preview\n/varnames=A%#%B\n/varvalues=1%#%2\n/sqlmacronames=M\n/sqlmacrovalues=where 1=1\nx.stt",
        "-queryparam_ID=[integer][5]\n-querymacro_M=[order by 1]\n/staticpassword=pw\n/ds\nfolder/with blank",
    };
    int K = 0;
    for (const char* S : CommandLines)
        Put(QStringLiteral("command_line"), QStringLiteral("c%1").arg(K++), QByteArray(S));
    Put(QStringLiteral("update_answer"), QStringLiteral("history.html"),
        QByteArray("<html><head><meta charset=\"utf-8\"></head><body>\n<p class=\"version_descr\">6.6.0.1 (2024)</p>\n"
                   "<ul>\n<li>Faster listing</li>\n<li>New <b>export</b> form</li>\n</ul>\n"
                   "<p class=\"version_descr\">6.5.0.35 (2023)</p><ul><li>Old</li></ul></body></html>\n"));
    // The kst_ calls stand inside HTML comments, so a plain markup reader sees only comments. One
    // call sits amid other comment text, and the loops open and close in separate comments.
    Put(QStringLiteral("markup"), QStringLiteral("template.html"),
        QByteArray("<html><body>\n<p><!-- Sum: kst_expr(1+2) --></p>\n"
                   "<!--kst_loop_start(1, 'for', 1, 3)-->x<!--kst_loop_end-->\n"
                   "<ul><!--kst_loop_start(1, 'each_row_in_dataset', 0, 0)-->\n"
                   " <li><!--kst_expr(dataset_field_val(1, 'TXT'))--> "
                   "<!--kst_make_img_tag(1, 'PIC', 'png', '<auto>', 'p', '<auto>', 'a&b<c', -1, -1)--></li>"
                   "<!--kst_loop_end--></ul>\n<table><tr><td>1</td><td>2</td></tr></table></body></html>\n"));
    // Last, because the seeds above are read from this folder; left in place, it would lie among
    // the corpus folders.
    QDir(Scratch).removeRecursively();
}

} // namespace

// The order matters: the application and the report engine must exist before a report is loaded,
// and GOut must be set before the first Put. A template that fails does not change the exit code,
// which is 2 only for a wrong call.
int main(int Argc, char** Argv)
{
    // Argc counts the program name too, so 3 means exactly two folders.
    if (Argc != 3) {
        fprintf(stderr, "usage: make_seeds <built example reports folder> <corpus folder>\n");
        return 2;
    }
    kmfuzz::InitGui();
    InitReportEngine();
    GOut = QString::fromLocal8Bit(Argv[2]);
    ExampleSeeds(QString::fromLocal8Bit(Argv[1]));
    TextSeeds();
    ProgramSeeds();
    return 0;
}
