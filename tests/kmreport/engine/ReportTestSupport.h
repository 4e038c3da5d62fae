#pragma once
// What the report model tests share: a small report object class that prints a text (the text
// objects of the engine replace it in later tests), readable output of texts, and a report in
// design mode with a few objects.
#include "KMReport.h"
#include "KMReport_Setters.h"
#include "kmComponentStreams.h"
#include "kmException.h"
#include "kmRtlErrors.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <clocale>
#include <ostream>
#include <string>

inline void PrintTo(const QString& S, std::ostream* Os)
{
    *Os << '"' << S.toStdString() << '"';
}

// A report object with one text of its own, stored and undoable like every property.
class TKMTestObject : public TKMPrintable {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    explicit TKMTestObject(QObject* AOwner = nullptr) : TKMPrintable(AOwner, false, &staticMetaObject) {}
    QString Text() const { return FText; }
    void SetText(const QString& Value)
    {
        kmReportSetters::SetString(OwnReport(), this, FText, Value, QStringLiteral("Text"));
    }
    bool GetSearchText(QString& T) const override
    {
        T = FText;
        return true;
    }
    void Assign(const TKMPersistent* Source) override
    {
        TKMPrintable::Assign(Source);
        if (const auto* S = qobject_cast<const TKMTestObject*>(Source))
            FText = S->FText;
    }

private:
    QString FText;
};

// Registers the test class once, so that texts and copies can name it.
inline void RegisterTestObjects()
{
    InitReportEngine();
    RegisterClasses<TKMTestObject>();
}

// A new object with its text on Owner (a band or the report).
inline TKMTestObject* AddObject(TKMComponent* Owner, const QString& Text = QString())
{
    auto* Obj = new TKMTestObject(Owner);
    Obj->SetText(Text);
    return Obj;
}

// The names of an owner's objects in component order, joined by blanks.
inline QString ObjectNames(const TKMComponent* Owner)
{
    QStringList Names;
    for (int K = 0; K < Owner->ComponentCount(); ++K)
        Names << Owner->Components(K)->Name();
    return Names.join(u' ');
}

// The message of what F raises (empty when it raises nothing).
template <class F>
QString RaisedMessage(F Run)
{
    try {
        Run();
    } catch (const Exception& E) {
        return E.Message();
    } catch (const EStreamError& E) {
        return E.Message();
    } catch (const ERtlError& E) {
        return E.Message();
    } catch (const std::exception& E) {
        return QString::fromUtf8(E.what());
    }
    return QString();
}

// What a run of some tests of this program under another locale gave.
struct TLocaleRun {
    bool Available = false;  // the locale is installed
    int ExitCode = -1;
    QByteArray Output;
};

// Runs the tests Filter (a gtest filter) of this test program in a child process under the
// comma-decimal locale de_DE.UTF-8; nothing runs when that locale is not installed.
inline TLocaleRun RunTestsUnderGermanLocale(const QString& Filter)
{
    TLocaleRun Run;
    const std::string Saved = std::setlocale(LC_ALL, nullptr);
    Run.Available = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::setlocale(LC_ALL, Saved.c_str());
    if (!Run.Available)
        return Run;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    Env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    Env.remove(QStringLiteral("LANGUAGE"));
    QProcess Child;
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + Filter});
    if (Child.waitForFinished(120000))
        Run.ExitCode = Child.exitCode();
    Run.Output = Child.readAll();
    return Run;
}

// Runs Filter under the German locale into `var`; skips the test when the locale is missing
// (fails instead in CI).
#define KM_RUN_UNDER_GERMAN_LOCALE(var, filter)                                              \
    const TLocaleRun var = RunTestsUnderGermanLocale(filter);                                \
    if (!var.Available) {                                                                    \
        if (qEnvironmentVariableIsSet("CI"))                                                 \
            FAIL() << "locale de_DE.UTF-8 is not installed";                                 \
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";                               \
    }                                                                                        \
    EXPECT_EQ(var.ExitCode, 0) << var.Output.toStdString()
