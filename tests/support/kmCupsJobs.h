#pragma once
// What the printing tests read back from the test CUPS server: a job's attributes through
// ipptool, its end state, the document file the server keeps for it, and the pages and text of a
// PDF through qpdf and pdftotext.
#include "kmTestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QThread>

#include <cups/cups.h>

namespace kmtest {

// The "name (type) = value" lines of an ipptool listing as a map of names to values.
inline QMap<QString, QString> IpptoolAttributes(const QByteArray& Listing)
{
    QMap<QString, QString> Out;
    static const QRegularExpression Line(QStringLiteral("^\\s+([a-zA-Z-]+) \\([^)]*\\) = (.*)$"));
    for (const QString& L : QString::fromUtf8(Listing).split(u'\n')) {
        const QRegularExpressionMatch M = Line.match(L);
        if (M.hasMatch())
            Out[M.captured(1)] = M.captured(2).trimmed();
    }
    return Out;
}

// The attributes of a job as ipptool shows them ("copies" -> "2", "job-state" -> "completed").
inline QMap<QString, QString> CupsJobAttributes(const QString& Queue, int Job)
{
    QTemporaryFile Test(QDir::tempPath() + QStringLiteral("/kmjob-XXXXXX.test"));
    if (!Test.open())
        return {};
    Test.write("{\n NAME \"job\"\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
               " ATTR charset attributes-charset utf-8\n ATTR naturalLanguage attributes-natural-language en\n"
               " ATTR uri printer-uri $uri\n ATTR name requesting-user-name $user\n ATTR integer job-id $job_id\n ATTR keyword requested-attributes all\n"
               " STATUS successful-ok\n DISPLAY job-state\n DISPLAY copies\n DISPLAY multiple-document-handling\n"
               " DISPLAY sides\n DISPLAY job-name\n DISPLAY InputSlot\n DISPLAY PageSize\n DISPLAY media\n}\n");
    Test.close();
    const QString Uri = QStringLiteral("ipp://%1/printers/%2").arg(qEnvironmentVariable("CUPS_SERVER"), Queue);
    const ProcessResult P = RunProcess(QStringLiteral("ipptool"),
                                       {QStringLiteral("-t"), QStringLiteral("-d"), QStringLiteral("job_id=%1").arg(Job),
                                        Uri, Test.fileName()});
    return IpptoolAttributes(P.out);
}

// The attributes of a queue as ipptool's standard printer request shows them
// ("copies-supported" -> "1-9999").
inline QMap<QString, QString> CupsPrinterAttributes(const QString& Queue)
{
    const QString Uri = QStringLiteral("ipp://%1/printers/%2").arg(qEnvironmentVariable("CUPS_SERVER"), Queue);
    const ProcessResult P =
        RunProcess(QStringLiteral("ipptool"), {QStringLiteral("-tv"), Uri, QStringLiteral("get-printer-attributes.test")});
    return IpptoolAttributes(P.out);
}

// The highest job id CUPS has given on a queue so far (0 before the first job).
inline int LastCupsJobId(const QString& Queue)
{
    const ProcessResult P =
        RunProcess(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), Queue});
    int Last = 0;
    static const QRegularExpression Id(QStringLiteral("^\\S+-(\\d+)\\s"), QRegularExpression::MultilineOption);
    for (auto It = Id.globalMatch(QString::fromUtf8(P.out)); It.hasNext();)
        Last = std::max(Last, It.next().captured(1).toInt());
    return Last;
}

// The first job on Queue after Before that is named Title, waiting up to Seconds for it to
// appear; 0 when none does. Other test programs print to the same queues at the same time, so
// "the newest job" may be theirs: a test finds its own job by its name.
inline int NewCupsJobNamed(const QString& Queue, int Before, const QString& Title, int Seconds = 30)
{
    for (int I = 0; I <= Seconds * 10; ++I) {
        const int Last = LastCupsJobId(Queue);
        for (int Job = Before + 1; Job <= Last; ++Job)
            if (CupsJobAttributes(Queue, Job).value(QStringLiteral("job-name")) == Title)
                return Job;
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
    return 0;
}

// Waits until the job has ended; its last state ("completed", "canceled", "aborted"), or the
// state it still has after the time.
inline QString WaitCupsJobEnd(const QString& Queue, int Job, int Seconds = 60)
{
    QString State;
    for (int I = 0; I < Seconds * 10; ++I) {
        State = CupsJobAttributes(Queue, Job).value(QStringLiteral("job-state"));
        if (State == u"completed" || State == u"canceled" || State == u"aborted")
            break;
        QThread::msleep(100);
    }
    return State;
}

// The document the test server keeps for a job: the file in the spool folder when the test setup
// names it (KM_TEST_CUPS_SPOOL), else a copy fetched from the server (CUPS-Get-Document) into a
// folder of the test program; empty when neither is had.
inline QString CupsJobFile(int Job)
{
    const QString Spool = qEnvironmentVariable("KM_TEST_CUPS_SPOOL");
    if (!Spool.isEmpty())
        return Spool + QStringLiteral("/d%1-001").arg(Job, 5, 10, QLatin1Char('0'));
    static QTemporaryDir Copies;
    if (!Copies.isValid() || Job <= 0)
        return QString();
    const QString Target = Copies.filePath(QStringLiteral("job-%1").arg(Job));
    if (QFile::exists(Target))
        return Target;
    ipp_t* Request = ippNewRequest(IPP_OP_CUPS_GET_DOCUMENT);
    const QByteArray Uri = QStringLiteral("ipp://localhost/jobs/%1").arg(Job).toUtf8();
    ippAddString(Request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, Uri.constData());
    ippAddInteger(Request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "document-number", 1);
    ippAddString(Request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    QFile Out(Target);
    if (!Out.open(QIODevice::WriteOnly)) {
        ippDelete(Request);
        return QString();
    }
    ipp_t* Response = cupsDoIORequest(CUPS_HTTP_DEFAULT, Request, "/", -1, Out.handle());
    Out.close();
    const bool Ok = Response && ippGetStatusCode(Response) <= IPP_STATUS_OK_CONFLICTING;
    ippDelete(Response);
    if (!Ok)
        QFile::remove(Target);
    return Ok ? Target : QString();
}

inline QByteArray ReadAll(const QString& File)
{
    QFile F(File);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// The page count qpdf reads; -1 when it cannot.
inline int QpdfPageCount(const QString& File)
{
    const ProcessResult P = RunProcess(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), File});
    bool Ok = false;
    const int N = QString::fromUtf8(P.out).trimmed().toInt(&Ok);
    return Ok ? N : -1;
}

// The text of one page as pdftotext reads it.
inline QString PdfPageText(const QString& File, int Page)
{
    const QString N = QString::number(Page);
    return QString::fromUtf8(RunProcess(QStringLiteral("pdftotext"),
                                        {QStringLiteral("-f"), N, QStringLiteral("-l"), N, File, QStringLiteral("-")})
                                 .out);
}

} // namespace kmtest
