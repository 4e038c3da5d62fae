#pragma once
// The main window on the example repository with the invoices template current, from which a
// test opens the designer window by the designer tab (it runs modally) and acts on it once it
// shows.
#include "../main/AppTestSupport.h"
#include "AppIdentity.h"
#include "KMReport.h"
#include "Rep.h"
#include "Unit1.h"
#include "kmDesignerHost.h"
#include "kmHelp.h"
#include "kmStringGrid.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Acts on the designer window once it has finished showing (it runs modally).
inline void WhenDesignerShown(std::function<void(TRepFrm*)> Act)
{
    auto* Timer = new QTimer(qApp);
    Timer->setInterval(5);
    QObject::connect(Timer, &QTimer::timeout, [Timer, Act, Ticks = 0]() mutable {
        if (++Ticks > 4000) {
            ADD_FAILURE() << "the designer never showed";
            Timer->stop();
            Timer->deleteLater();
            return;
        }
        if (!RepFrm || !RepFrm->isVisible() || RepFrm->Loading)
            return;
        Timer->stop();
        Timer->deleteLater();
        Act(RepFrm);
    });
    Timer->start();
}

class DesignerFromMainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
        DesignerOpenCount = 1;
        TRepFrm::ResetPlacementCheck();
        Form = new TForm1();
        Form->resize(900, 600);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 20000));
        qint32 Row = -1;
        for (qint32 R = 1; R < Form->Grid->RowCount(); ++R)
            if (Form->Grid->Cells(1, R).startsWith(QStringLiteral("invoices")))
                Row = R;
        ASSERT_GT(Row, 0);
        Form->Grid->SetRow(Row);
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return MainReport && MainReport->TemplateFileName().endsWith(QStringLiteral("invoices.dtt")); },
            10000));
    }
    void TearDown() override
    {
        delete Form;
        CloseAllHelp();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    apptest::TConfigDir FConfig;
    TForm1* Form = nullptr;
};
