/*
 * Classifies a code point by script and letter case and gives its lower-case form, using range
 * tests over a fixed set of blocks. letterOf checks the ranges in ascending order and hands the
 * Latin Extended, Greek and Cyrillic blocks to helpers. The helpers build their results through
 * upper, lower and caseless, and upper takes the lower-case partner as its argument. A code point
 * that matches no range gets a default TLetter with script None, which isLetterOrMark reads as no
 * letter.
 */
#include "letters.h"

namespace qnlv {
namespace {

// The argument is the lower-case partner, not the capital: the result never keeps the capital's
// own code point.
TLetter upper(TScript s, char32_t lower)
{
    return {s, TLetterCase::Upper, lower};
}

TLetter lower(TScript s, char32_t cp)
{
    return {s, TLetterCase::Lower, cp};
}

TLetter caseless(TScript s, char32_t cp)
{
    return {s, TLetterCase::None, cp};
}

// Blocks where capitals sit at even code points and their small letters
// right after them.
TLetter evenUpper(TScript s, char32_t cp)
{
    // Example: 0x100 is even, so it is a capital whose lower form is 0x101; 0x101 is odd and is
    // its own lower form. Every code point handed here comes out cased.
    return cp % 2 == 0 ? upper(s, cp + 1) : lower(s, cp);
}

TLetter latinExtendedA(char32_t cp)
{
    constexpr TScript L = TScript::Latin;
    if (cp == 0x130) return upper(L, U'i'); // dotted capital I of Turkish
    // These are taken as lower case and as their own lower form before the parity pairing below
    // can pair them.
    if (cp == 0x131 || cp == 0x138 || cp == 0x149 || cp == 0x17F) return lower(L, cp);
    // Its lower form lies back in the Latin-1 block, outside any pairing here.
    if (cp == 0x178) return upper(L, 0xFF);
    // The capitals move to odd code points between the two runs of pairs.
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E))
        return cp % 2 == 1 ? upper(L, cp + 1) : lower(L, cp);
    // Outside the two odd-capital runs, pairs have even capitals: 0x14A is upper with lower form
    // 0x14B.
    return evenUpper(L, cp);
}

TLetter latinExtendedB(char32_t cp)
{
    constexpr TScript L = TScript::Latin;
    // Only the listed code points carry case, and the rest of the block is caseless Latin. The
    // capital 0x191 pairs with 0x192, and each of the other four capitals is followed by its lower
    // form.
    switch (cp) {
    case 0x191:
        return upper(L, 0x192);
    case 0x1A0:
    case 0x1AF:
    case 0x218:
    case 0x21A:
        return upper(L, cp + 1);
    case 0x192:
    case 0x1A1:
    case 0x1B0:
    case 0x219:
    case 0x21B:
        return lower(L, cp);
    default:
        return caseless(L, cp);
    }
}

TLetter greek(char32_t cp)
{
    constexpr TScript G = TScript::Greek;
    if (cp == 0x386) return upper(G, 0x3AC);
    // 0x388 + 0x25 = 0x3AD, so these three capitals map to 0x3AD..0x3AF.
    if (cp >= 0x388 && cp <= 0x38A) return upper(G, cp + 0x25);
    if (cp == 0x38C) return upper(G, 0x3CC);
    // 0x38E + 0x3F = 0x3CD and 0x38F + 0x3F = 0x3CE.
    if (cp == 0x38E || cp == 0x38F) return upper(G, cp + 0x3F);
    // The main run sits 0x20 below its lower forms: 0x391 maps to 0x3B1. 0x3A2 is left out and,
    // matching no later test, is no letter.
    if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) return upper(G, cp + 0x20);
    if (cp == 0x390 || (cp >= 0x3AC && cp <= 0x3CE)) return lower(G, cp);
    // The code points here that match no test, such as 0x387, 0x38B or 0x3CF, are no letter.
    return {};
}

TLetter cyrillic(char32_t cp)
{
    constexpr TScript C = TScript::Cyrillic;
    // Only 0x400..0x4FF arrive here, so this test covers 0x400..0x40F, whose lower forms lie 0x50
    // higher.
    if (cp < 0x410) return upper(C, cp + 0x50);
    if (cp < 0x430) return upper(C, cp + 0x20);
    if (cp < 0x460) return lower(C, cp);
    if (cp >= 0x482 && cp <= 0x489) return {};
    if (cp == 0x4C0 || cp == 0x4CF) return caseless(C, cp);
    // Here the capitals sit at odd code points: 0x4C1 is upper with lower form 0x4C2.
    if (cp >= 0x4C1 && cp <= 0x4CE) return cp % 2 == 1 ? upper(C, cp + 1) : lower(C, cp);
    return evenUpper(C, cp);
}

} // namespace

TLetter letterOf(char32_t cp)
{
    constexpr TScript L = TScript::Latin;
    if (cp < 0x80) {
        // In ASCII only A..Z and a..z are letters: 'A' (0x41) maps to 0x61.
        if (cp >= 'A' && cp <= 'Z') return upper(L, cp + 0x20);
        if (cp >= 'a' && cp <= 'z') return lower(L, cp);
        return {};
    }
    if (cp < 0x100) {
        if (cp == 0xAA || cp == 0xBA) return caseless(L, cp);
        // Below 0xC0, and the two code points 0xD7 and 0xF7, are no letter.
        if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7) return {};
        // 0xC0..0xDE map 0x20 higher; 0xDF and above are their own lower forms.
        if (cp < 0xDF) return upper(L, cp + 0x20);
        return lower(L, cp);
    }
    if (cp < 0x180) return latinExtendedA(cp);
    if (cp < 0x250) return latinExtendedB(cp);
    if (cp >= 0x300 && cp < 0x370) return {TScript::Mark, TLetterCase::None, cp};
    if (cp >= 0x386 && cp < 0x3D0) return greek(cp);
    if (cp >= 0x400 && cp < 0x500) return cyrillic(cp);
    // The four excluded code points match no later test and are no letter.
    if (cp >= 0x5B0 && cp <= 0x5C7 && cp != 0x5BE && cp != 0x5C0 && cp != 0x5C3 && cp != 0x5C6)
        return {TScript::Mark, TLetterCase::None, cp};
    if ((cp >= 0x5D0 && cp <= 0x5EA) || (cp >= 0x5F0 && cp <= 0x5F2))
        return caseless(TScript::Hebrew, cp);
    if ((cp >= 0x620 && cp <= 0x64A) || (cp >= 0x671 && cp <= 0x6D3))
        return caseless(TScript::Arabic, cp);
    if ((cp >= 0x64B && cp <= 0x652) || cp == 0x670) return {TScript::Mark, TLetterCase::None, cp};
    if ((cp >= 0xE01 && cp <= 0xE3A) || (cp >= 0xE40 && cp <= 0xE4E))
        return caseless(TScript::Thai, cp);
    if (cp >= 0x1E00 && cp < 0x1F00) {
        // Parity does not hold in 0x1E96..0x1E9F: all are lower case except 0x1E9E, whose lower
        // form is 0xDF.
        if (cp >= 0x1E96 && cp <= 0x1E9F) return cp == 0x1E9E ? upper(L, 0xDF) : lower(L, cp);
        return evenUpper(L, cp);
    }
    if ((cp >= 0x3041 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x9FFF) ||
        (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
        (cp >= 0xFF66 && cp <= 0xFF9F))
        return caseless(TScript::Cjk, cp);
    // Everything else, including 0x250..0x2FF and 0x370..0x385, is no letter.
    return {};
}

} // namespace qnlv
