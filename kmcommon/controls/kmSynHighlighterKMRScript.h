#pragma once
// The highlighter of the report expression and script language: the general highlighter set
// up with the calculator's operators and function names and the names of the objects' print
// scripts as keywords (matched regardless of letter case), and comments in braces, in
// parenthesis-asterisk pairs, after two slashes and in slash-asterisk pairs.
#include "kmSynHighlighterGeneral.h"

class TSynKMRScriptSyn : public TSynGeneralSyn {
    Q_OBJECT
public:
    explicit TSynKMRScriptSyn(QObject* AOwner = nullptr);
    const char* language() const override { return "KMRScript"; }
    // The keyword list a new highlighter starts with.
    static QString DefaultKeyWords();
};
