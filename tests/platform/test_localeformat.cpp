#include <gtest/gtest.h>

#include "platform/localeformat.h"

using namespace qnlv;
using qnlv::platform::formatSettingsFor;
using qnlv::platform::patternFromQt;

TEST(LocaleFormat, QtPatternsInTheCoresLetters)
{
    const struct {
        const char* qt;
        const char* core;
    } cases[] = {
        {"M/d/yy", "m/d/yy"},
        {"dd.MM.yyyy", "dd.mm.yyyy"},
        {"yy. M. d.", "yy. m. d."},
        {"d MMM yyyy", "d mm yyyy"}, // month names become numbers
        {"dddd, d.M.yy", "d.m.yy"},  // weekday names drop out with their separator
        {"h:mm:ss AP t", "h:nn:ss"}, // so do AM/PM and the time zone
        {"AP h:mm", "h:nn"},
        {"HH:mm:ss.zzz", "hh:nn:ss"},
        {"H.mm.ss t", "h.nn.ss"},
        {"HH 'h' mm", "hh 'h' nn"}, // quoted letters stay literal
        {"H'''o''clock'", "h\"'\"o\"'\"clock"},
        {"d.MM.yy '\u0433'.", "d.mm.yy"},  // text Windows-1252 lacks, at the edge
        {"H\u6642mm\u5206ss\u79d2 t", ""}, // ...or between two fields: unusable
        {"'only text'", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qt);
        EXPECT_EQ(patternFromQt(QString::fromUtf8(c.qt)), c.core);
    }
}

TEST(LocaleFormat, SettingsOfLocales)
{
    const TFormatSettings core;
    const TFormatSettings c = formatSettingsFor(QLocale::c());
    EXPECT_EQ(c.DecimalSeparator, core.DecimalSeparator);
    EXPECT_EQ(c.ThousandSeparator, core.ThousandSeparator);
    EXPECT_EQ(c.TimeSeparator, core.TimeSeparator);
    EXPECT_EQ(c.ShortDateFormat, core.ShortDateFormat);
    EXPECT_EQ(c.LongTimeFormat, core.LongTimeFormat);

    const TFormatSettings de = formatSettingsFor(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.DecimalSeparator, ",");
    EXPECT_EQ(de.ThousandSeparator, ".");
    EXPECT_EQ(de.TimeSeparator, ":");
    EXPECT_EQ(de.ShortDateFormat, "dd.mm.yy");
    EXPECT_EQ(de.LongTimeFormat, "hh:nn:ss");

    // A narrow no-break space groups French digits; Windows-1252 has the wide one.
    const TFormatSettings fr = formatSettingsFor(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(fr.ThousandSeparator, "\xA0");
    EXPECT_EQ(fr.ShortDateFormat, "dd/mm/yyyy");

    const TFormatSettings fi = formatSettingsFor(QLocale(QLocale::Finnish, QLocale::Finland));
    EXPECT_EQ(fi.TimeSeparator, ".");

    // Arabic digits' separators do not exist in Windows-1252.
    const TFormatSettings ar = formatSettingsFor(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(ar.DecimalSeparator, ".");
    EXPECT_EQ(ar.ThousandSeparator, ",");
}
