#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "util/encodingguess.h"
#include "util/textencoding.h"

using namespace qnlv;

namespace {

// A few titles and names of a catalogue, typed here in UTF-8 and stored in
// the code page the catalogue was made in.
struct TFixture {
    const char* language;
    TEncodingId madeIn;
    TEncodingId expected; // what the guess should settle on when read as Windows-1252
    std::vector<std::string> texts;
};

const TFixture kFixtures[] = {
    {"Russian",
     TEncodingId::Windows1251,
     TEncodingId::Windows1251,
     {"Кино", "Группа крови", "Звезда по имени Солнце", "Алла Пугачёва", "Миллион алых роз", "Любэ",
      "Комбат", "Мумий Тролль", "Утекай", "ДДТ", "Осень"}},
    {"Polish",
     TEncodingId::Windows1250,
     TEncodingId::Windows1250,
     {"Czesław Niemen", "Dziwny jest ten świat", "Maryla Rodowicz", "Małgośka", "Budka Suflera",
      "Jolka, Jolka pamiętasz", "Lady Pank", "Mniej niż zero", "Wszystko się może zdarzyć",
      "Łódź"}},
    {"Czech",
     TEncodingId::Windows1250,
     TEncodingId::Windows1250,
     {"Karel Gott", "Jaroslav Uhlíř", "Hřebík", "Žluťoučký kůň", "Jasná zpráva", "Marta Kubišová",
      "Modlitba pro Martu", "Čechomor", "Proměny", "Dvořák: Novosvětská"}},
    {"Greek",
     TEncodingId::Windows1253,
     TEncodingId::Windows1253,
     {"Μίκης Θεοδωράκης", "Ζορμπάς", "Νίκος Ξυλούρης", "Ήταν ένα μικρό καράβι", "Σωκράτης Μάλαμας",
      "Άννα Βίσση", "Δώδεκα", "Αθήνα"}},
    {"Turkish",
     TEncodingId::Windows1254,
     TEncodingId::Windows1254,
     {"Tarkan", "Şımarık", "Sezen Aksu", "Gülümse", "Barış Manço", "Düşler Sokağı", "Müslüm Gürses",
      "İstanbul", "Çığlık", "Küçüğüm", "Ölürüm Sana"}},
    {"Hebrew",
     TEncodingId::Windows1255,
     TEncodingId::Windows1255,
     {"שלום חברים", "אריק איינשטיין", "שלמה ארצי", "עוף גוזל", "ירושלים של זהב", "נעמי שמר",
      "הכבש השישה עשר"}},
    {"Arabic",
     TEncodingId::Windows1256,
     TEncodingId::Windows1256,
     {"أم كلثوم", "فيروز", "عبد الحليم حافظ", "محمد عبد الوهاب", "الأطلال", "زهرة المدائن"}},
    {"Thai",
     TEncodingId::Windows874,
     TEncodingId::Windows874,
     {"เบิร์ด ธงไชย", "คาราบาว", "สบายดี", "ประเทศไทย", "รักนะ", "เพลงไทย"}},
    {"Vietnamese",
     TEncodingId::Windows1258,
     TEncodingId::Windows1258,
     {"Trịnh Công Sơn", "Diễm xưa", "Hà Nội", "Sài Gòn", "Khánh Ly", "Mưa hồng", "Người ơi"}},
    {"French",
     TEncodingId::Windows1252,
     TEncodingId::Windows1252,
     {"Édith Piaf", "Non, je ne regrette rien", "La Vie en rose", "Françoise Hardy",
      "Tous les garçons et les filles", "Être ou ne pas être", "Les Misérables", "Noël",
      "Cœur de pirate", "Où est la fête", "À bientôt", "Déjà vu", "L’été indien"}},
    {"English",
     TEncodingId::Windows1252,
     TEncodingId::Windows1252,
     {"The Beatles", "Let It Be", "Motörhead", "Mötley Crüe", "Beyoncé", "Sinéad O’Connor",
      "Don’t Stop Me Now", "Live – 1979", "Naïve Song"}},
};

std::vector<std::string> storedTexts(const TFixture& f)
{
    std::vector<std::string> stored;
    for (const std::string& t : f.texts) {
        const TConverted c = fromUtf8(TTextEncoding(f.madeIn), t);
        EXPECT_EQ(c.lost, 0u) << t;
        stored.push_back(c.text);
    }
    return stored;
}

const TFixture& fixture(std::string_view language)
{
    for (const TFixture& f : kFixtures)
        if (f.language == language) return f;
    throw std::logic_error("no fixture");
}

TEncodingGuess guess(const std::vector<std::string>& texts, TTextEncoding current)
{
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    return guessEncoding(views, current);
}

} // namespace

// A catalogue opened as Windows-1252 that was made elsewhere shows accented
// capitals and symbols where its letters are; the guess finds its code page
// and says it is worth offering. Western texts stay where they are.
TEST(EncodingGuess, FindsTheCodePageACatalogueWasMadeIn)
{
    for (const TFixture& f : kFixtures) {
        SCOPED_TRACE(f.language);
        const std::vector<std::string> texts = storedTexts(f);
        const TEncodingGuess asWestern = guess(texts, TTextEncoding());
        EXPECT_EQ(asWestern.best, TTextEncoding(f.expected)) << asWestern.best.name();
        EXPECT_EQ(asWestern.clearlyBetter, f.expected != TEncodingId::Windows1252);

        // Once shown in its own code page, nothing else is offered.
        const TEncodingGuess asMade = guess(texts, TTextEncoding(f.madeIn));
        EXPECT_EQ(asMade.best, TTextEncoding(f.madeIn)) << asMade.best.name();
        EXPECT_FALSE(asMade.clearlyBetter);
    }
}

// Opened in a wrong page that also has letters there (Greek read as
// Cyrillic, Russian as Greek, Polish as Baltic), the texts still read best
// in their own. Whether that is worth offering is judged from Windows-1252,
// where every catalogue starts, above.
TEST(EncodingGuess, PointsHomeFromEveryOtherCodePage)
{
    for (const TFixture& f : kFixtures) {
        if (f.madeIn == TEncodingId::Windows1252) continue;
        const std::vector<std::string> texts = storedTexts(f);
        for (const TTextEncoding current : TTextEncoding::all()) {
            if (!current.isSingleByte() || current == TTextEncoding(f.madeIn)) continue;
            SCOPED_TRACE(std::string(f.language) + " opened as " + std::string(current.name()));
            const TEncodingGuess g = guess(texts, current);
            EXPECT_EQ(g.best, TTextEncoding(f.madeIn)) << g.best.name();
        }
    }
}

// A Western catalogue with one Polish name in it reads a little better as
// Central European, but not so much better that it should change.
TEST(EncodingGuess, OneStrayWordIsNoReasonToSwitch)
{
    std::vector<std::string> texts = storedTexts(fixture("French"));
    texts.push_back(fromUtf8(TTextEncoding(TEncodingId::Windows1250), "Łódź Kaliska").text);
    const TEncodingGuess g = guess(texts, TTextEncoding());
    EXPECT_EQ(g.best, TTextEncoding(TEncodingId::Windows1250));
    EXPECT_FALSE(g.clearlyBetter);
}

// A byte the page leaves undefined is in no word of it, even at the end
// where punctuation would be let go: "Песня" in the Greek page is "Οερν"
// and a hole, not a plausible Greek word.
TEST(EncodingGuess, AnUndefinedByteRulesAWordOut)
{
    const std::vector<std::string> texts = {"\xCF\xE5\xF1\xED\xFF"};
    const TEncodingGuess g = guess(texts, TTextEncoding(TEncodingId::Windows1253));
    EXPECT_EQ(g.best, TTextEncoding(TEncodingId::Windows1251));
    EXPECT_TRUE(g.clearlyBetter);
    EXPECT_LT(g.currentScore, 0);
}

// The same texts saved as UTF-8 already read well; no code page is offered
// over it, though their bytes read as plausible-looking junk in several.
TEST(EncodingGuess, Utf8CataloguesAreLeftAlone)
{
    for (const TFixture& f : kFixtures) {
        SCOPED_TRACE(f.language);
        const TEncodingGuess g = guess(f.texts, TTextEncoding(TEncodingId::Utf8));
        EXPECT_FALSE(g.clearlyBetter) << g.best.name();
    }
}

TEST(EncodingGuess, PlainTextGivesNoReasonToSwitch)
{
    const std::vector<std::string> cases[] = {
        {},
        {"", "Abbey Road", "Come Together", "1969"},
        {"\xA9 2001", "Track 1 \xB7 Live"}, // symbols only, no word to judge
    };
    for (const auto& texts : cases) {
        const TEncodingGuess g = guess(texts, TTextEncoding());
        EXPECT_EQ(g.best, TTextEncoding());
        EXPECT_FALSE(g.clearlyBetter);
        EXPECT_EQ(g.scores.size(), 10u);
    }
}
