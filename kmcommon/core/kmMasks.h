#pragma once
// Wildcard matching of a whole text against a whole mask, as list boxes filter their items.
#include <QString>

// True when the whole Text matches the whole Mask. Mask characters:
//   *      any run of characters, also none
//   ?      exactly one character
//   [set]  one character of the set: single characters and ranges x-y; [^set] negates it
//   other  that character exactly (letter case counts)
// A set that is empty ("[]"), opens with "[[" or is not closed makes the mask match nothing.
// Runs in at most O(length of Text x length of Mask) steps, however many stars the mask has.
bool MatchesWildcard(const QString& Text, const QString& Mask);
