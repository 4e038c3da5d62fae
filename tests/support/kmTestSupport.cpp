/*
 * Runs checking tools and copies of the test program as child processes, opens database
 * connections described by environment variables, and detects what a test leaves changed in its
 * process. The process runners share one result convention: started tells whether the program came
 * up, and an exit code of -1 stands for a failed start, a crash or a timeout. A server travels
 * from its environment variable through GetServerInfo into a ServerConnection, whose empty
 * connection name marks a server that is not configured. The two listeners and ScopedEnv work
 * alike: they read the state first, and compare or restore it afterwards.
 */
#include "kmTestSupport.h"

#include <QAtomicInt>
#include <QColor>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QProcessEnvironment>
#include <QWindow>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>

namespace kmtest {

// The build must define KM_TEST_SOURCE_DIR as a quoted string, because QStringLiteral accepts only
// a literal.
QString SourceDir() { return QStringLiteral(KM_TEST_SOURCE_DIR); }

QString FixturePath(const QString& relative)
{
    return QDir(SourceDir()).filePath(QStringLiteral("tests/fixtures/") + relative);
}

// QTemporaryDir replaces the six X with random characters, so tests running at the same time get
// separate folders, and it deletes the folder with its contents on destruction.
ScratchDir::ScratchDir() : FDir(QDir::tempPath() + QStringLiteral("/kmtest-XXXXXX")) {}

ProcessResult RunProcess(const QString& program, const QStringList& args,
                         const QByteArray& input, int timeoutMs)
{
    ProcessResult r;
    QProcess p;
    p.start(program, args);
    // A program that does not start within ten seconds leaves the defaults in place: started
    // false, exit code -1, no output.
    if (!p.waitForStarted(10000))
        return r;
    r.started = true;
    if (!input.isEmpty())
        p.write(input);
    // The child sees the end of its input only once the channel is closed; a tool that reads
    // standard input to the end would otherwise wait until the timeout. Qt still delivers the data
    // written before.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        // The second wait collects the killed child, so that its exit status and the output it
        // wrote before the timeout can be read below.
        p.kill();
        p.waitForFinished();
    }
    // exitCode() means nothing after a crash or a kill, so both become -1, which no normal exit
    // gives.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

ProcessResult RunPython(const QString& script, const QStringList& args, const QByteArray& input)
{
    // With -c Python puts the script's own arguments from sys.argv[1] on, and standard input stays
    // free for the data in input.
    QStringList all{QStringLiteral("-c"), script};
    all += args;
    return RunProcess(QStringLiteral("/usr/bin/python3"), all, input);
}

std::string DescribeImageWithPillow(const QString& file, const QList<QPoint>& points)
{
    // Points travel as a flat list of numbers: (0, 0) and (12, 6) become "0 0 12 6", and the
    // script steps through them in pairs, at index 0 and 2. It takes the format from the opened
    // file, since the image that convert() returns no longer carries one.
    QStringList args{file};
    for (const QPoint& p : points)
        args << QString::number(p.x()) << QString::number(p.y());
    const ProcessResult r = RunPython(QStringLiteral("import sys\nfrom PIL import Image\n"
                                                     "f = Image.open(sys.argv[1])\nim = f.convert('RGB')\n"
                                                     "xy = [int(v) for v in sys.argv[2:]]\n"
                                                     "print(f.format, im.size[0], im.size[1], *[im.getpixel((xy[i], xy[i + 1]))"
                                                     " for i in range(0, len(xy), 2)])"),
                                      args);
    // A point outside the image ends here too: getpixel raises an exception, Python exits with 1
    // and the traceback becomes the returned text.
    if (r.exitCode != 0)
        return "Pillow failed: " + r.err.toStdString();
    return r.out.trimmed().toStdString();
}

bool HaveProgram(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QString SqliteCli(const QString& db, const QString& sql)
{
    // With -bail the tool stops at the first failing statement instead of going on to the next.
    const ProcessResult r =
        RunProcess(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), QStringLiteral("-readonly"), db, sql});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failure the caller still gets whatever output there was.
    EXPECT_TRUE(r.started) << "sqlite3 did not start";
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

bool HaveLocale(const char* name)
{
    // Calling setlocale with a null pointer only asks for the current locale. The answer is copied
    // because the next call may overwrite the C library's buffer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // The only test for a locale is to switch to it, so a success changes the whole process until
    // the next line puts the old locale back.
    const bool have = std::setlocale(LC_ALL, name) != nullptr;
    std::setlocale(LC_ALL, saved.c_str());
    return have;
}

ProcessResult RunSelfUnderLocale(const char* locale, const QString& filter,
                                 const QList<std::pair<QString, QString>>& env)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("LC_ALL"), QLatin1String(locale));
    e.insert(QStringLiteral("LANG"), QLatin1String(locale));
    // LANGUAGE takes precedence over LC_ALL when translations are chosen, so an inherited value
    // would bring the caller's language into the child.
    e.remove(QStringLiteral("LANGUAGE"));
    // Inserted last, so an entry of the caller replaces an inherited variable and even the locale
    // set above. A child entry point needs its ChildEnv pair here, or the filter finds no such
    // test.
    for (const auto& [name, value] : env)
        e.insert(name, value);
    ProcessResult r;
    QProcess child;
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    if (!child.waitForStarted(10000))
        return r;
    r.started = true;
    if (!child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished();
    }
    r.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    r.out = child.readAll();
    return r;
}

ProcessResult RunSelfUnderXvfb(const char* suite, const char* name, const char* screen)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // The same "Suite.Name" text serves twice: in the environment it makes the child register the
    // entry point, and as the filter below it makes the child run that test alone.
    const auto [childName, childValue] = ChildEnv(suite, name);
    e.insert(childName, childValue);
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Replaces inherited sanitizer options as a whole; it does not add to them.
    e.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=1"));
    // "xvfb-run -a" picks the first free display number, and two test programs starting at
    // once can pick the same one (the second server fails, or its child talks to the first
    // one's windows). Each program starts from a number of its own and takes the next one
    // when the server could not start there.
    static QAtomicInt nextOffset;
    ProcessResult r;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Each process id gets a block of eight numbers, and each attempt moves on by one within
        // it. Process 4001 gives 4001 % 3000 = 1001, so its block runs from 100 + 8008 = 8108 to
        // 8115. The counter is static, so later calls continue where earlier ones stopped.
        int display = 100 + int(QCoreApplication::applicationPid() % 3000) * 8 + (nextOffset.fetchAndAddRelaxed(1) % 8);
        // A lock file or a socket marks a number as taken, also by a server of another program,
        // and the search may then leave the block of eight.
        while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)) ||
               QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)))
            ++display;
        QProcess child;
        child.setProcessEnvironment(e);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("xvfb-run"),
                    {QStringLiteral("-n"), QString::number(display), QStringLiteral("-s"),
                     QStringLiteral("-screen 0 ") + QLatin1String(screen), QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=") + childValue});
        // Only a server that fails to come up is worth another attempt; when xvfb-run itself does
        // not start, the result goes back at once with started false.
        if (!child.waitForStarted(10000))
            return r;
        r.started = true;
        if (!child.waitForFinished(120000)) {
            child.kill();
            child.waitForFinished();
        }
        r.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        r.out = child.readAll();
        // The server's messages decide about a retry, not the exit code: a test that fails or
        // times out also gives a nonzero code, and must be reported rather than run again. After
        // the eighth attempt the last result is returned as it is.
        if (!r.out.contains("Xvfb failed to start") && !r.out.contains("Server is already active"))
            break;
    }
    return r;
}

QRect InkBox(const QImage& image)
{
    // The box starts inside out, so the first ink pixel sets all four sides, and right stays -1
    // when there is none. Ink at (2, 1) and (5, 3) gives left 2, top 1, right 5, bottom 3, and so
    // a box of 4 by 3.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    // QColor drops the alpha of a pixel value, so a transparent pixel counts by its stored colour:
    // transparent black is ink.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) != QColor(Qt::white)) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(left, top, right - left + 1, bottom - top + 1);
}

const char* ServerName(Server s)
{
    // Without a default label the compiler can warn when a new server is added to the enum but not
    // here; the return after the switch covers values outside the enum. EnvName below is built the
    // same way.
    switch (s) {
    case Server::PostgreSQL: return "PostgreSQL";
    case Server::MariaDB: return "MariaDB";
    case Server::Firebird: return "Firebird";
    case Server::OdbcSQLite: return "ODBC SQLite";
    case Server::OdbcPostgreSQL: return "ODBC PostgreSQL";
    case Server::OdbcMariaDB: return "ODBC MariaDB";
    }
    return "?";
}

static const char* EnvName(Server s)
{
    switch (s) {
    case Server::PostgreSQL: return "KM_TEST_PG_URL";
    case Server::MariaDB: return "KM_TEST_MYSQL_URL";
    case Server::Firebird: return "KM_TEST_FB_URL";
    case Server::OdbcSQLite: return "KM_TEST_ODBC_SQLITE_URL";
    case Server::OdbcPostgreSQL: return "KM_TEST_ODBC_PG_URL";
    case Server::OdbcMariaDB: return "KM_TEST_ODBC_MARIADB_URL";
    }
    return "";
}

ServerInfo GetServerInfo(Server s)
{
    ServerInfo info;
    // Filled in before the early return, because KM_OPEN_SERVER names the variable when the server
    // is not configured.
    info.envName = QString::fromLatin1(EnvName(s));
    const QString text = qEnvironmentVariable(EnvName(s));
    if (text.isEmpty())
        return info;
    const QUrl url(text);
    const QString scheme = url.scheme();
    info.configured = true;
    info.host = url.host();
    // A URL without a port gives 0, which ServerConnection takes as leaving the port to the
    // driver.
    info.port = url.port(0);
    info.user = url.userName();
    info.password = url.password();
    if (scheme == QLatin1String("psql")) {
        info.qtDriver = QStringLiteral("QPSQL");
        info.database = url.path().mid(1);
    } else if (scheme == QLatin1String("mysql")) {
        info.qtDriver = QStringLiteral("QMYSQL");
        info.database = url.path().mid(1);
    } else if (scheme == QLatin1String("ibase")) {
        info.qtDriver = QStringLiteral("QIBASE");
        info.database = url.path();  // absolute file path on the server
    } else if (scheme == QLatin1String("odbc")) {
        info.qtDriver = QStringLiteral("QODBC");
        info.database = url.path().mid(1);
    } else {
        // An unknown scheme counts as not configured, although host, user and the rest are already
        // filled in.
        info.configured = false;
    }
    return info;
}

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : FName(name), FWasSet(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name))
{
    // The old state is read in the initializer list, before this line overwrites it. FWasSet is
    // kept apart from FOld because qgetenv returns an empty text both for an unset variable and
    // for an empty one.
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (FWasSet)
        qputenv(FName.constData(), FOld);
    else
        qunsetenv(FName.constData());
}

void PasswordEnvListener::OnTestStart(const ::testing::TestInfo&)
{
    for (size_t i = 0; i < std::size(PasswordEnvNames); ++i)
        FStart[i] = {qEnvironmentVariableIsSet(PasswordEnvNames[i]), qgetenv(PasswordEnvNames[i])};
}

void PasswordEnvListener::OnTestEnd(const ::testing::TestInfo&)
{
    // GoogleTest calls end events in the reverse order of registration, and main registers this
    // listener before LeftBehindListener. That one therefore reads the environment before the
    // values are put back here.
    for (size_t i = 0; i < std::size(PasswordEnvNames); ++i) {
        const char* name = PasswordEnvNames[i];
        const Value& start = FStart[i];
        if (qEnvironmentVariableIsSet(name) == start.set && qgetenv(name) == start.text)
            continue;
        ADD_FAILURE() << "the test left " << name << (start.set ? " changed" : " set")
                      << " (kmtest::ScopedEnv gives a variable back at the end of its scope)";
        if (start.set)
            qputenv(name, start.text);
        else
            qunsetenv(name);
    }
}

LeftBehindListener::LeftBehindListener(std::vector<Probe> extra) : FProbes(std::move(extra))
{
    const QByteArray Mode = qgetenv("KM_TEST_LEFT_BEHIND");
    // The local variable hides the enum of the same name, but a name in front of :: is looked up
    // as a scope, so Mode::Fail still means the enum.
    FMode = Mode == "fail" ? Mode::Fail : Mode == "report" ? Mode::Report : Mode::Off;
    // A child entry point is the only test of its process, which ends with it.
    if (qEnvironmentVariableIsSet(ChildEnvName))
        FMode = Mode::Off;
}

QMap<QString, QString> LeftBehindListener::Read() const
{
    QMap<QString, QString> State;
    State.insert(QStringLiteral("current folder"), QDir::currentPath());
    // Values only as hashes: what changed is named, never what it holds.
    const QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // The "env:" prefix keeps variables apart from the other entries, and Changes relies on it to
    // leave their values out.
    for (const QString& Name : Env.keys())
        State.insert(QStringLiteral("env:") + Name,
                     QString::fromLatin1(QCryptographicHash::hash(Env.value(Name).toUtf8(), QCryptographicHash::Sha1).toHex()));
    if (auto* App = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QStringList Windows;
        for (QWindow* W : QGuiApplication::topLevelWindows())
            if (W->isVisible())
                Windows << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(W->metaObject()->className()), W->title());
        // Sorted, so that a different order of the same windows does not count as a change.
        Windows.sort();
        State.insert(QStringLiteral("visible top-level windows"), Windows.join(QStringLiteral(", ")));
        State.insert(QStringLiteral("application font"), QGuiApplication::font().toString());
        const QPalette P = QGuiApplication::palette();
        QStringList Colors;
        // Only the active colour group is read; a change to disabled or inactive colours alone
        // goes unnoticed.
        for (int Role = 0; Role < QPalette::NColorRoles; ++Role)
            Colors << P.color(QPalette::Active, QPalette::ColorRole(Role)).name();
        State.insert(QStringLiteral("application palette"), Colors.join(u' '));
    }
    State.insert(QStringLiteral("default locale"), QLocale().name());
    for (const Probe& P : FProbes)
        State.insert(QLatin1String(P.what), P.read());
    return State;
}

QStringList LeftBehindListener::Changes(const QMap<QString, QString>& before, const QMap<QString, QString>& after)
{
    QStringList Out;
    // The keys of both readings are needed: one found only before was unset, one found only after
    // was set. Before {env:A} and after {env:B} give "environment variable A unset" and
    // "environment variable B set".
    QStringList Keys = before.keys() + after.keys();
    Keys.removeDuplicates();
    Keys.sort();
    for (const QString& Key : Keys) {
        const bool Was = before.contains(Key), Is = after.contains(Key);
        if (Was && Is && before.value(Key) == after.value(Key))
            continue;
        if (Key.startsWith(QLatin1String("env:")))
            Out << QStringLiteral("environment variable %1 %2").arg(Key.mid(4), !Was ? QStringLiteral("set") : !Is ? QStringLiteral("unset") : QStringLiteral("changed"));
        else
            Out << QStringLiteral("%1: [%2] -> [%3]").arg(Key, before.value(Key), after.value(Key));
    }
    return Out;
}

void LeftBehindListener::OnTestStart(const ::testing::TestInfo&)
{
    if (FMode != Mode::Off)
        FStart = Read();
}

void LeftBehindListener::OnTestEnd(const ::testing::TestInfo& info)
{
    if (FMode == Mode::Off)
        return;
    // Windows closed with deleteLater go with the events still posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList Left = Changes(FStart, Read());
    if (Left.isEmpty())
        return;
    if (FMode == Mode::Fail) {
        ADD_FAILURE() << "the test left the process changed:\n  " << Left.join(QStringLiteral("\n  ")).toStdString();
    } else {
        for (const QString& Change : Left)
            printf("[ LEFT     ] %s.%s: %s\n", info.test_suite_name(), info.name(), Change.toUtf8().constData());
        // Flushed so that the lines are out even if a later test crashes the process.
        fflush(stdout);
    }
}

bool ServersRequired()
{
    // The text itself is not interpreted: an empty value counts as not set, and a value such as 0
    // counts as set.
    return !qEnvironmentVariable("CI").isEmpty() || !qEnvironmentVariable("KM_REQUIRE_SERVERS").isEmpty();
}

bool IsChild(const char* suite, const char* name)
{
    return qEnvironmentVariable(ChildEnvName) == QLatin1String(suite) + u'.' + QLatin1String(name);
}

std::pair<QString, QString> ChildEnv(const char* suite, const char* name)
{
    return {QLatin1String(ChildEnvName), QLatin1String(suite) + u'.' + QLatin1String(name)};
}

QString UniqueName(const QString& prefix)
{
    // The process id separates programs running at once on one machine, the counter the calls
    // within one program: prefix "t" in process 4001 gives t_4001_1, then t_4001_2.
    static QAtomicInt counter;
    return QStringLiteral("%1_%2_%3")
        .arg(prefix)
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1) + 1);
}

std::unique_ptr<QLockFile> LockFirebirdDdl()
{
    // The name is derived from the text of the URL, so two spellings of one server give two locks.
    // Hashing keeps the password in the URL out of the file name.
    const QByteArray Server = QCryptographicHash::hash(qgetenv("KM_TEST_FB_URL"), QCryptographicHash::Sha1).toHex().left(12);
    auto Lock = std::make_unique<QLockFile>(
        QDir::temp().filePath(QStringLiteral("kmdbtest-firebird-ddl-%1.lock").arg(QString::fromLatin1(Server))));
    // Zero stops Qt from treating the lock as stale by its age, by default after 30 seconds, so a
    // test that holds it longer keeps its turn.
    Lock->setStaleLockTime(0);
    Lock->lock();
    return Lock;
}

ServerConnection::ServerConnection(Server s) : FInfo(GetServerInfo(s))
{
    // FName stays empty here, which tells the destructor and isOpen() that no connection was
    // registered.
    if (!FInfo.configured)
        return;
    FName = UniqueName(QStringLiteral("kmtest_conn"));
    QSqlDatabase db = QSqlDatabase::addDatabase(FInfo.qtDriver, FName);
    if (!FInfo.host.isEmpty())
        db.setHostName(FInfo.host);
    if (FInfo.port)
        db.setPort(FInfo.port);
    db.setDatabaseName(FInfo.database);
    if (!FInfo.user.isEmpty())
        db.setUserName(FInfo.user);
    if (!FInfo.password.isEmpty())
        db.setPassword(FInfo.password);
    // A failed open keeps the connection registered: error() has the reason, and the destructor
    // still removes it.
    if (!db.open())
        FError = db.lastError().text();
}

ServerConnection::~ServerConnection()
{
    if (FName.isEmpty())
        return;
    {
        // The inner block destroys this handle before removeDatabase, which warns about a
        // connection still in use otherwise. Handles from db() and queries built on them must be
        // gone by then too. The false argument keeps Qt from opening a closed connection again
        // just to look it up.
        QSqlDatabase db = QSqlDatabase::database(FName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(FName);
}

bool ServerConnection::isOpen() const
{
    return !FName.isEmpty() && QSqlDatabase::database(FName, false).isOpen();
}

QSqlDatabase ServerConnection::db() const { return QSqlDatabase::database(FName, false); }

QString ServerConnection::exec(const QString& sql)
{
    QSqlQuery q(db());
    if (!q.exec(sql))
        return q.lastError().text();
    return {};
}

} // namespace kmtest
