#include "kmMasks.h"

#include <utility>
#include <vector>

namespace {

// One mask element that stands for exactly one character of the text, or a star.
struct TMaskItem {
    enum Kind { Literal, AnyChar, Set, Star } kind = Literal;
    char16_t ch = 0;                                   // Literal
    bool negated = false;                              // Set
    std::vector<std::pair<char16_t, char16_t>> ranges; // Set: inclusive code ranges

    bool Accepts(char16_t c) const
    {
        switch (kind) {
        case Literal: return c == ch;
        case AnyChar: return true;
        case Set: {
            bool inSet = false;
            for (const auto& [lo, hi] : ranges) {
                if (c >= lo && c <= hi) {
                    inSet = true;
                    break;
                }
            }
            return inSet != negated;
        }
        case Star: break;
        }
        return false;
    }
};

// Parses the mask; false when it holds a set that can never match.
bool ParseMask(const QString& Mask, std::vector<TMaskItem>& Items)
{
    const qsizetype n = Mask.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = Mask.at(i).unicode();
        TMaskItem item;
        if (c == u'*') {
            item.kind = TMaskItem::Star;
            ++i;
        } else if (c == u'?') {
            item.kind = TMaskItem::AnyChar;
            ++i;
        } else if (c == u'[') {
            ++i;
            if (i >= n || Mask.at(i) == u']' || Mask.at(i) == u'[')
                return false;
            item.kind = TMaskItem::Set;
            if (Mask.at(i) == u'^') {
                item.negated = true;
                ++i;
            }
            // Items up to the next "]"; "x-y" is a range unless the "-" is followed by the
            // closing bracket, in which case "x" and "-" are single characters.
            while (i < n && Mask.at(i) != u']') {
                const char16_t lo = Mask.at(i).unicode();
                if (i + 2 < n && Mask.at(i + 1) == u'-' && Mask.at(i + 2) != u']') {
                    item.ranges.emplace_back(lo, Mask.at(i + 2).unicode());
                    i += 3;
                } else {
                    item.ranges.emplace_back(lo, lo);
                    ++i;
                }
            }
            if (i >= n)
                return false;  // not closed
            ++i;               // the "]"
        } else {
            item.ch = c;
            ++i;
        }
        Items.push_back(std::move(item));
    }
    return true;
}

// Whether the star-free items [b, e) match Text from position pos on, one character each.
bool SegmentMatchesAt(const std::vector<TMaskItem>& Items, size_t b, size_t e,
                      const QString& Text, qsizetype pos)
{
    for (size_t k = b; k < e; ++k, ++pos) {
        if (!Items[k].Accepts(Text.at(pos).unicode()))
            return false;
    }
    return true;
}

} // namespace

bool MatchesWildcard(const QString& Text, const QString& Mask)
{
    std::vector<TMaskItem> items;
    if (!ParseMask(Mask, items))
        return false;

    // Split at the stars into segments of fixed length. Without a star the mask must cover the
    // text one to one; with stars the first segment is anchored at the start, the last at the
    // end, and each middle segment is taken at its leftmost place after the previous one
    // (an earlier place never leaves less room for the segments that follow).
    std::vector<std::pair<size_t, size_t>> segments;  // [begin, end) into items
    size_t start = 0;
    for (size_t k = 0; k <= items.size(); ++k) {
        if (k == items.size() || items[k].kind == TMaskItem::Star) {
            segments.emplace_back(start, k);
            start = k + 1;
        }
    }
    const qsizetype textLen = Text.size();
    if (segments.size() == 1) {
        const auto [b, e] = segments.front();
        return static_cast<qsizetype>(e - b) == textLen && SegmentMatchesAt(items, b, e, Text, 0);
    }

    const auto [firstB, firstE] = segments.front();
    const auto [lastB, lastE] = segments.back();
    const auto firstLen = static_cast<qsizetype>(firstE - firstB);
    const auto lastLen = static_cast<qsizetype>(lastE - lastB);
    if (firstLen + lastLen > textLen)
        return false;
    if (!SegmentMatchesAt(items, firstB, firstE, Text, 0))
        return false;
    const qsizetype tailStart = textLen - lastLen;
    if (!SegmentMatchesAt(items, lastB, lastE, Text, tailStart))
        return false;

    qsizetype pos = firstLen;
    for (size_t s = 1; s + 1 < segments.size(); ++s) {
        const auto [b, e] = segments[s];
        const auto len = static_cast<qsizetype>(e - b);
        bool found = false;
        for (; pos + len <= tailStart; ++pos) {
            if (SegmentMatchesAt(items, b, e, Text, pos)) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
        pos += len;
    }
    return true;
}
