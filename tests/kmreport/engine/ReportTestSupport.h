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

#include <QString>
#include <ostream>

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

// Formatting is running (FormattingActive) for the lifetime of the guard.
struct TFormattingGuard {
    TFormattingGuard() { FormattingActive = true; }
    ~TFormattingGuard() { FormattingActive = false; }
    TFormattingGuard(const TFormattingGuard&) = delete;
    TFormattingGuard& operator=(const TFormattingGuard&) = delete;
};

// The screen's pixels per inch set for the lifetime of the guard.
struct TScreenGuard {
    TScreenGuard(qint32 X, qint32 Y) : FSaved(DeviceMetrics())
    {
        TKMDeviceMetrics M = FSaved;
        M.ScreenPixelsPerInchX = X;
        M.ScreenPixelsPerInchY = Y;
        SetDeviceMetrics(M);
    }
    ~TScreenGuard() { SetDeviceMetrics(FSaved); }
    TScreenGuard(const TScreenGuard&) = delete;
    TScreenGuard& operator=(const TScreenGuard&) = delete;
    TKMDeviceMetrics FSaved;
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
    } catch (const std::exception& E) {
        return QString::fromUtf8(E.what());
    }
    return QString();
}
