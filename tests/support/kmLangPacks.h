#pragma once
// Tests that check a text in every language: Body runs once with each of the build's language
// packs loaded (its index given), and the program is back to no pack when it returns, also when
// an assertion ends the test early.
#include "kmException.h"
#include "kmLang.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <initializer_list>

namespace kmtest {

template <class TBody>
void ForEachLanguagePack(TBody Body)
{
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    struct TDropPack {
        ~TDropPack()
        {
            UnloadLanguagePack();
            LanguageIndex = 0;
            SetProgramFolder(QString());
        }
    } DropPack;
    for (qint32 Index = 0; Index < LanguageCount; ++Index) {
        SCOPED_TRACE(Index);
        qint32 I = Index;
        ASSERT_TRUE(LoadLanguagePack(false, I));
        ASSERT_EQ(I, Index);
        Body(Index);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// The message of the exception that Body raises; empty when it raises none.
inline QString RaisedBy(const std::function<void()>& Body)
{
    try {
        Body();
    } catch (const Exception& E) {
        return E.Message();
    }
    return {};
}

// A failure whose words come from the language packs: Message provokes it and gives its text,
// Expected gives the pack's words it starts with once the language is loaded.
struct TWordedCase {
    const char* Name;
    std::function<QString()> Message;
    std::function<QString()> Expected;
};

// Runs every case in each of Languages (English, index 0, first): each message starts with the
// pack's words, and outside English differs from the English one. Gives the English messages in
// the order of the cases.
template <class TCases>
QStringList ExpectWordedInEachPack(const TCases& Cases, std::initializer_list<qint32> Languages)
{
    QStringList English;
    ForEachLanguagePack([&](qint32 Index) {
        if (std::find(Languages.begin(), Languages.end(), Index) == Languages.end())
            return;
        qsizetype At = 0;
        for (const TWordedCase& Case : Cases) {
            SCOPED_TRACE(Case.Name);
            const QString Got = Case.Message();
            const QString Expected = Case.Expected();
            ASSERT_FALSE(Expected.isEmpty()) << "the pack has the text";
            EXPECT_TRUE(Got.startsWith(Expected)) << Got.toStdString() << " / " << Expected.toStdString();
            if (Index == 0)
                English << Got;
            else
                EXPECT_NE(Got, English.value(At)) << "the pack's words, not the English ones";
            ++At;
        }
    });
    return English;
}

} // namespace kmtest
