#pragma once
// The shared start of the preview tests: a main window on a scratch settings folder with the
// build's English pack, the preview embedded and no warnings dialog, message boxes answered by
// a script that each test reads; the window and its preview are gone when the test ends.
#include "../main/AppTestSupport.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "repview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace apptest {

class TPreviewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnterBuildProgramInEnglish();
        TPreviewFrm::PlacementChecked = false;
        // The warnings dialog asks only in the tests of the warnings.
        Settings.ShowReportWarnings = false;
        Settings.IntegratedPreview = true;
        NewPrompts();
    }
    void TearDown() override
    {
        if (Form)
            Form->ClosePreview();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete Form;
        Form1 = nullptr;
        CloseAllHelp();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A test that chose another language from the menu leaves the English pack.
        if (LanguageIndex != 0) {
            qint32 English = 0;
            LoadLanguagePack(false, English);
            LanguageIndex = 0;
        }
        SetProgramFolder(QString());
    }
    // The main window, shown at 1000 x 760.
    void OpenWindow()
    {
        Form = new TForm1();
        Form1 = Form;
        Form->resize(1000, 760);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    }
    // Selects an example template in the main window.
    void Select(const char* Name)
    {
        const QString File = QDir::cleanPath(ExampleReport(Name));
        Form->SetDirectory(QFileInfo(File).absolutePath());
        ASSERT_TRUE(Form->SearchFile(QFileInfo(File).fileName())) << File.toStdString();
    }
    // A fresh script of message box answers (the previous one ends first: scripts nest).
    void NewPrompts()
    {
        Prompts.reset();
        Prompts = std::make_unique<TPromptScript>();
    }
    // The messages shown, one line each.
    QString Messages() const
    {
        QStringList L;
        for (const TPromptScript::TShown& S : Prompts->Shown())
            L << S.Message;
        return L.join(u'\n');
    }

    TForm1* Form = nullptr;
    // The settings folder of the test (XDG_CONFIG_HOME while the fixture lives).
    TConfigDir FConfig;
    std::unique_ptr<TPromptScript> Prompts;
};

} // namespace apptest
