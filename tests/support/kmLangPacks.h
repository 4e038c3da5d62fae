#pragma once
// Tests that check a text in every language: Body runs once with each of the build's language
// packs loaded (its index given), and the program is back to no pack when it returns, also when
// an assertion ends the test early.
#include "kmLang.h"

#include <gtest/gtest.h>

#include <QString>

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

} // namespace kmtest
