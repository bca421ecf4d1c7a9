#include <gtest/gtest.h>

#include <string>

#include "find/fold.h"
#include "util/textcodec.h"
#include "util/textencoding.h"

using namespace qnlv;
using namespace qnlv::find;

// Catalogues read as Windows-1252 find exactly what they found before the
// other scripts were taught to fold: query side and record side alike.
TEST(Fold, Windows1252FoldsAsBefore)
{
    const TTextEncoding cp1252;
    std::string all;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        const std::string folded = foldCp1252(byte);
        EXPECT_EQ(foldUtf8(cp1252ToUtf8(byte)), folded);
        EXPECT_EQ(foldRecord(cp1252, byte), folded);
        all += byte;
        all += "Ab";
    }
    EXPECT_EQ(foldRecord(cp1252, all), foldCp1252(all));
}

// A needle typed in any case, with or without accents, finds the text as a
// catalogue in that encoding stores it, and the record's folded form is the
// folded form of what the user reads.
TEST(Fold, QueriesFindLettersOfEveryScript)
{
    struct Case {
        TEncodingId encoding;
        std::string stored; // as the user reads it; stored in the encoding
        std::string query;
        bool found;
    };
    const Case cases[] = {
        {TEncodingId::Windows1251, "ПЕСНЯ О ДРУГЕ", "песня", true},
        {TEncodingId::Windows1251, "Песня", "ПЕСНЯ", true},
        {TEncodingId::Windows1251, "Алла Пугачёва", "пугачева", true},
        {TEncodingId::Windows1251, "Ї Ў Ѓ Ќ", "ї ў ѓ ќ", true},
        {TEncodingId::Windows1251, "Мой", "мои", false}, // й is a letter of its own
        {TEncodingId::Windows1250, "Łódź Kaliska", "lodz", true},
        {TEncodingId::Windows1250, "ŁÓDŹ", "łódź", true},
        {TEncodingId::Windows1250, "Dvořák", "DVORAK", true},
        {TEncodingId::Windows1253, "ΑΘΗΝΑ", "αθηνα", true},
        {TEncodingId::Windows1253, "Αθήνα", "αθηνα", true},
        {TEncodingId::Windows1253, "ΣΤΗΝ ΑΘΗΝΑΣ", "αθηνας", true}, // final sigma
        {TEncodingId::Windows1253, "Ϊ ΐ ΰ", "ι ι υ", true},
        {TEncodingId::Windows1254, "İSTANBUL Işık", "istanbul isik", true},
        {TEncodingId::Windows1258, "Việt Nam", "viet", true}, // a base letter and a mark
        {TEncodingId::Windows1255, "שָׁלוֹם", "שלום", true},     // points are marks
        {TEncodingId::Windows1252, "Ørjan Æsir", "orjan aesir", true},
        {TEncodingId::Utf8, "ПЕСНЯ Ș Ț Ơ Ư Ỹ", "песня s t o u y", true},
        {TEncodingId::Windows932, "日本の歌", "日本", true},
        {TEncodingId::Windows1251, "песня", "пёсня", true},
        {TEncodingId::Windows1251, "ПЕСНЯ", "песни", false},
    };
    for (const Case& c : cases) {
        const TTextEncoding e(c.encoding);
        SCOPED_TRACE(std::string(e.name()) + ": " + c.stored + " / " + c.query);
        const TConverted stored = fromUtf8(e, c.stored);
        ASSERT_EQ(stored.lost, 0u);
        const std::string record = foldRecord(e, stored.text);
        EXPECT_EQ(record, foldUtf8(c.stored));
        EXPECT_EQ(record.find(foldUtf8(c.query)) != std::string::npos, c.found) << record;
    }
}
