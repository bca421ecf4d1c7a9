/*
 * Registers the built-in macros and holds the formatting helpers behind their texts. Each item row
 * pairs a function that returns its own string with an optional reader that writes into a caller's
 * scratch or returns a view into the record, and addBuiltinMacros turns those rows, a few system
 * and special rows and the host-supplied list rows into table entries. Numbers go through
 * appendQuotient, which rounds in integer arithmetic; formatQuotient and quotientInto wrap it. The
 * shared state is the FormatSettings() object and the clock chosen with setMacroClock(), which
 * macroNow() and so the current-date macro read.
 */
#include "builtinmacros.h"

#include "audio/genres.h"
#include "macrodefs.h"
#include "util/stringb.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>

namespace qnlv {

// A single function-local static shared by every formatter here; a change to its separators or
// formats shows in the next text made, and the language makes its first construction happen once
// even with several threads.
TFormatSettings& FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

namespace {

// Right-aligns by prepending spaces; a text already width long or longer comes back unchanged,
// never cut, so "3.4" at width 20 gets 17 spaces.
std::string padLeft(std::string text, std::size_t width)
{
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

// Pads a one-character number with a leading zero: 7 gives "07", 12 stays "12".
std::string twoDigits(int v)
{
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

} // namespace

// In exact integer arithmetic, so that 44150 Hz reads 44.2 kHz and not 44.1.
void appendQuotient(std::string& out, std::int64_t num, std::int64_t den, int decimals,
                    bool grouped, std::string_view decimalSeparator,
                    std::string_view thousandSeparator)
{
    // scale is 10 to the power decimals, so the division yields the result in units of the last
    // shown decimal: 44150 over 1000 with one decimal gives n = 441500, d = 1000 and q = 884000 /
    // 2000 = 442, read as 44.2.
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // The sign is settled apart and only magnitudes are divided, so rounding goes half away from
    // zero for negative values too.
    const bool negative = (num < 0) != (den < 0);
    const std::int64_t n = (num < 0 ? -num : num) * scale;
    const std::int64_t d = den < 0 ? -den : den;
    // Adding half the divisor before dividing rounds to nearest with halves up: n = 5, d = 2 gives
    // 12 / 4 = 3.
    const std::int64_t q = (2 * n + d) / (2 * d);

    char digits[24];
    // Only the whole part q / scale is written here; 24 characters hold any 64-bit value.
    const char* end = std::to_chars(digits, digits + sizeof digits, q / scale).ptr;
    const auto count = static_cast<std::size_t>(end - digits);
    // A result that rounds to zero gets no sign: -4 over 100 with one decimal gives q = 0 and
    // prints "0.0", not "-0.0".
    if (negative && q != 0) out += '-';
    if (grouped && !thousandSeparator.empty()) {
        // The first group takes the leftover digits, or three when the count divides by three:
        // 1234567 gives "1", then "234" and "567", each after the separator.
        std::size_t first = count % 3 == 0 ? 3 : count % 3;
        out.append(digits, first);
        for (std::size_t i = first; i < count; i += 3) {
            out.append(thousandSeparator);
            out.append(digits + i, 3);
        }
    } else {
        out.append(digits, count);
    }
    if (decimals > 0) {
        out.append(decimalSeparator);
        // The fraction is q % scale, left-padded with zeros to decimals places: with two decimals
        // a remainder of 5 becomes "05".
        const char* fracEnd = std::to_chars(digits, digits + sizeof digits, q % scale).ptr;
        const auto fracCount = static_cast<std::size_t>(fracEnd - digits);
        out.append(static_cast<std::size_t>(decimals) - fracCount, '0');
        out.append(digits, fracCount);
    }
}

// The string-returning form, with the separators of the shared FormatSettings().
std::string formatQuotient(std::int64_t num, std::int64_t den, int decimals, bool grouped)
{
    const TFormatSettings& fs = FormatSettings();
    std::string out;
    appendQuotient(out, num, den, decimals, grouped, fs.DecimalSeparator, fs.ThousandSeparator);
    return out;
}

// Expands a pattern letter by letter: d, m, h, n and s are day, month, hour, minute and second, so
// minutes are n, never m. A value that does not decode is shown as the decoding of 0.
std::string formatDateTime(std::string_view pattern, TDateTime value)
{
    const TDateTimeParts p = TryDecodeDateTime(value).value_or(*TryDecodeDateTime(0));
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        // Text in single or double quotes is copied as it stands; an unclosed quote runs to the
        // end of the pattern, and i then passes the end, ending the loop.
        if (c == '\'' || c == '"') {
            const auto close = pattern.find(c, i + 1);
            const auto end = close == std::string_view::npos ? pattern.size() : close;
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // run counts how many times the letter repeats, since the run's length picks the form.
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        int field;
        switch (c) {
        case 'd':
            field = p.Day;
            break;
        case 'm':
            field = p.Month;
            break;
        case 'h':
            field = p.Hour;
            break;
        case 'n':
            field = p.Minute;
            break;
        case 's':
            field = p.Second;
            break;
        case 'y':
            // Three or more y give the whole year; one or two give its last two digits,
            // zero-padded.
            out += run >= 3 ? std::to_string(p.Year) : twoDigits(p.Year % 100);
            i += run;
            continue;
        default:
            // Any character that is no pattern letter is copied as it is, one at a time.
            out += c;
            ++i;
            continue;
        }
        // One letter gives the number as it is, two or more give two digits: day 5 reads "5" for d
        // and "05" for dd or ddd.
        out += run >= 2 ? twoDigits(field) : std::to_string(field);
        i += run;
    }
    return out;
}

namespace {

// Reads the local wall-clock time; a time that cannot be encoded becomes 0.
TDateTime systemNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    TDateTimeParts p;
    p.Year = local.tm_year + 1900;
    p.Month = local.tm_mon + 1;
    p.Day = local.tm_mday;
    p.Hour = local.tm_hour;
    p.Minute = local.tm_min;
    p.Second = std::min(local.tm_sec, 59); // a leap second is no valid time of day
    return TryEncodeDateTime(p).value_or(0);
}

// The clock set through setMacroClock; null selects the system clock.
TClockFunction g_clock = nullptr;

} // namespace

// Passing nullptr goes back to the system clock.
void setMacroClock(TClockFunction clock)
{
    g_clock = clock;
}

// The time every date macro here shows, so a clock set above decides what CurrentDate prints.
TDateTime macroNow()
{
    return g_clock ? g_clock() : systemNow();
}

namespace {

// Where the file-name part of a stored path begins; the directory part is
// everything before it. Catalogues from Windows split after the last backslash
// or colon. A file scanned here from a folder without a volume label keeps its
// whole POSIX path, with no backslash in it: there only "/" separates, and a
// colon belongs to the name.
std::size_t fileNameStart(std::string_view path)
{
    // A path is a system's own one when it begins with a slash and holds no
    // backslash; it then ends at its last slash. Every other path ends at its
    // last backslash or colon, found from the end: for most, a file name's
    // length away.
    const bool posix = path.starts_with('/') && path.find('\\') == std::string_view::npos;
    // Scans from the end for the first separator of the chosen kind: "C:\Music\a.mp3" splits after
    // the last backslash, "/home/x:y.mp3" after the last slash with the colon kept in the name,
    // and a path with no separator gives 0, all of it name.
    for (std::size_t i = path.size(); i-- > 0;) {
        const char c = path[i];
        if (posix ? c == '/' : c == '\\' || c == ':') return i + 1;
    }
    return 0;
}

} // namespace

namespace macrofn {

// Minutes are taken after whole hours are removed, so hours are dropped: 3725 seconds gives 125 %
// 3600... that is 3725 % 3600 = 125, 125 / 60 = 2 and "2" plus the time separator plus "05".
std::string DurationForm(const TMPEGAudio& item)
{
    const int seconds = item.Record.Duration;
    return std::to_string(seconds % 3600 / 60) + FormatSettings().TimeSeparator +
           twoDigits(seconds % 60);
}

std::string LengthMB(const TMPEGAudio& item)
{
    // Bytes over 1048576, rounded to one decimal with no grouping, right-aligned in 20: 5242880
    // reads "5.0".
    return padLeft(formatQuotient(item.Record.FileLength, 1048576, 1, false), 20);
}

// A view into the stored path itself, valid only as long as that text is.
std::string_view fileNamePart(std::string_view storedPath)
{
    return storedPath.substr(fileNameStart(storedPath));
}

std::string_view volumeLabelPart(std::string_view storedLabel)
{
    // Keeps what follows the last backslash or colon; a label with neither is returned whole, and
    // one ending in a separator gives an empty view.
    std::size_t start = storedLabel.size();
    while (start > 0 && storedLabel[start - 1] != '\\' && storedLabel[start - 1] != ':') --start;
    return storedLabel.substr(start);
}

std::string FileName(const TMPEGAudio& item)
{
    // Copies the file-name part so the result outlives the record.
    return std::string(fileNamePart(item.Record.FileName.view()));
}

} // namespace macrofn

namespace {

std::string_view dirPart(std::string_view path)
{
    // Everything up to and including the last separator, the counterpart of fileNamePart; empty
    // when the path has no separator.
    return path.substr(0, fileNameStart(path));
}

// "Artist - Song.mp3": the two sides of the first "-"; nothing when there is none.
std::string extractedArtist(const TMPEGAudio& item)
{
    // Splits the file name at its first dash and trims the left side: "Artist - Song.mp3" gives
    // "Artist", and a name with no dash gives an empty text.
    const std::string name = macrofn::FileName(item);
    const auto dash = name.find('-');
    return dash == std::string::npos ? std::string() : StrTrim(name.substr(0, dash));
}

std::string extractedTitle(const TMPEGAudio& item)
{
    // Uses the text after the first dash, trimmed and cut at its last dot: "A - B - C.mp3" gives
    // "B - C".
    const std::string name = macrofn::FileName(item);
    const auto dash = name.find('-');
    if (dash == std::string::npos) return std::string();
    std::string title = StrTrim(name.substr(dash + 1));
    // A title without an extension keeps all of its text.
    if (const auto dot = title.rfind('.'); dot != std::string::npos) title.resize(dot);
    return title;
}

std::string volumeLabel(const TMPEGAudio& item)
{
    return std::string(macrofn::volumeLabelPart(item.Record.VolumeLabel.view()));
}

std::string whole(std::int64_t v)
{
    return std::to_string(v);
}

// Rounded to a whole number with thousands grouping, right-aligned in 20: 1536 bytes over 1024
// gives (3072 + 1024) / 2048 = 2.
std::string grouped0(std::int64_t num, std::int64_t den)
{
    return padLeft(formatQuotient(num, den, 0, true), 20);
}

// Formats macroNow() with the short date format of the shared settings.
std::string currentDate()
{
    return formatDateTime(FormatSettings().ShortDateFormat, macroNow());
}

using TItemFn = std::string (*)(const TMPEGAudio&);

// One item macro: fn makes an owned string; reader, when set, returns a view that lives until its
// scratch or the record changes. Rows without a reader leave it null.
struct TItemRow {
    const char* name;
    const char* alias;
    std::int32_t width;
    char align;
    const char* description;
    TItemFn fn;
    TFieldReader reader = nullptr;
};

// Readers: the handlers' texts without a string of their own.

std::string_view wholeInto(TReaderScratch& s, std::int64_t v)
{
    // Writes into the scratch's digit buffer, so the view is valid only until the next number
    // written into the same scratch.
    const char* end = std::to_chars(s.digits, s.digits + sizeof s.digits, v).ptr;
    return std::string_view(s.digits, static_cast<std::size_t>(end - s.digits));
}

std::string_view quotientInto(TReaderScratch& s, std::int64_t num, std::int64_t den, int decimals,
                              bool grouped)
{
    // Clears and refills the scratch text with the separators of the scratch's own settings, so a
    // reader follows s.format rather than the shared settings.
    s.text.clear();
    appendQuotient(s.text, num, den, decimals, grouped, s.format->DecimalSeparator,
                   s.format->ThousandSeparator);
    return s.text;
}

template <std::size_t Cap>
std::string_view shownText(const TShortString<Cap>& tag, const TShortString<Cap>& fallback)
{
    // The record's own tag when it has one, else the entry's default for it.
    return !tag.empty() ? tag.view() : fallback.view();
}

std::string_view flagText(bool set, std::string_view yes, std::string_view no)
{
    return set ? yes : no;
}

// Rows 1 to 40, in catalogue order.
const TItemRow kItemRows[] = {
    {"FileName", "FN", 40, 'L', "Mpeg audio file name", macrofn::FileName,
     [](const TMPEGAudio& i, TReaderScratch&) {
         // Readers that return a part of a record text point into the record and copy nothing.
         return macrofn::fileNamePart(i.Record.FileName.view());
     }},
    {"FilePath", "FP", 40, 'L', "MPEG audio file path (without file name)",
     [](const TMPEGAudio& i) { return std::string(dirPart(i.Record.FileName.view())); },
     [](const TMPEGAudio& i, TReaderScratch&) { return dirPart(i.Record.FileName.view()); }},
    {"VolumeLabel", "VL", 11, 'L', "Volume label", volumeLabel,
     [](const TMPEGAudio& i, TReaderScratch&) {
         return macrofn::volumeLabelPart(i.Record.VolumeLabel.view());
     }},
    {"Title", "T", 30, 'L', "Title", [](const TMPEGAudio& i) { return i.GetTitle(); },
     [](const TMPEGAudio& i, TReaderScratch&) {
         return shownText(i.Record.Title, i.DefaultTitle);
     }},
    {"ExtractedTitle", "ET", 30, 'L', "Title extracted from file name", extractedTitle},
    {"FileDate", "FD", 10, 'L', "Date of last file change",
     [](const TMPEGAudio& i) {
         return formatDateTime(FormatSettings().ShortDateFormat, i.GetFileDateTime());
     },
     [](const TMPEGAudio& i, TReaderScratch& s) {
         // A formatted date has no storage in the record, so it is built in the scratch text and
         // viewed from there.
         s.text = formatDateTime(FormatSettings().ShortDateFormat, i.GetFileDateTime());
         return std::string_view(s.text);
     }},
    {"FileDateTimeForSort", "FDTFS", 14, 'L',
     "File Date time formated for sorting (yyyymmddhhmmss).",
     [](const TMPEGAudio& i) { return formatDateTime("yyyymmddhhnnss", i.GetFileDateTime()); }},
    {"FileTime", "FT", 11, 'L', "Time of last file change",
     [](const TMPEGAudio& i) {
         return formatDateTime(FormatSettings().LongTimeFormat, i.GetFileDateTime());
     }},
    {"Artist", "A", 30, 'L', "Artist", [](const TMPEGAudio& i) { return i.GetArtist(); },
     [](const TMPEGAudio& i, TReaderScratch&) {
         return shownText(i.Record.Artist, i.DefaultArtist);
     }},
    {"ExtractedArtist", "EA", 30, 'L', "Artist extracted from file name", extractedArtist},
    {"Album", "ALB", 35, 'L', "Album", [](const TMPEGAudio& i) { return i.Record.Album.str(); },
     [](const TMPEGAudio& i, TReaderScratch&) { return i.Record.Album.view(); }},
    {"Year", "Y", 4, 'L', "Year", [](const TMPEGAudio& i) { return i.Record.Year.str(); },
     [](const TMPEGAudio& i, TReaderScratch&) { return i.Record.Year.view(); }},
    {"Comment", "CMNT", 30, 'L', "Comment",
     [](const TMPEGAudio& i) { return i.Record.Comment.str(); },
     [](const TMPEGAudio& i, TReaderScratch&) { return i.Record.Comment.view(); }},
    {"Genre", "G", 25, 'L', "Genre description",
     [](const TMPEGAudio& i) { return i.GetGenreText(); },
     [](const TMPEGAudio& i, TReaderScratch&) { return genreText(i.Record.Genre); }},
    {"GenreNr", "GNR", 3, 'R', "Genre code",
     [](const TMPEGAudio& i) { return whole(i.Record.Genre); },
     [](const TMPEGAudio& i, TReaderScratch& s) { return wholeInto(s, i.Record.Genre); }},
    {"Track", "TR", 3, 'R', "Album track number",
     [](const TMPEGAudio& i) { return whole(i.Record.Track); },
     [](const TMPEGAudio& i, TReaderScratch& s) { return wholeInto(s, i.Record.Track); }},
    {"Duration", "D", 8, 'R', "Duration (seconds)",
     [](const TMPEGAudio& i) { return whole(i.Record.Duration); },
     [](const TMPEGAudio& i, TReaderScratch& s) { return wholeInto(s, i.Record.Duration); }},
    {"DurationComma", "DC", 10, 'R', "Duration, thousands comma delimited (seconds)",
     [](const TMPEGAudio& i) { return grouped0(i.Record.Duration, 1); },
     [](const TMPEGAudio& i, TReaderScratch& s) {
         return quotientInto(s, i.Record.Duration, 1, 0, true);
     }},
    {"DurationMinutes", "DM", 7, 'R', "Duration (minutes)",
     [](const TMPEGAudio& i) {
         return padLeft(formatQuotient(i.Record.Duration, 60, 1, true), 20);
     },
     [](const TMPEGAudio& i, TReaderScratch& s) {
         return quotientInto(s, i.Record.Duration, 60, 1, true);
     }},
    {"DurationMinutesComma", "DMC", 9, 'R', "Duration, thousands comma delimited (minutes)",
     [](const TMPEGAudio& i) {
         return padLeft(formatQuotient(i.Record.Duration, 60, 1, true), 20);
     },
     [](const TMPEGAudio& i, TReaderScratch& s) {
         return quotientInto(s, i.Record.Duration, 60, 1, true);
     }},
    {"DurationForm", "DF", 8, 'R', "Duration (formated as MM:SS)", macrofn::DurationForm,
     [](const TMPEGAudio& i, TReaderScratch& s) {
         // Builds the same text as DurationForm without a new string: the seconds come out as two
         // digits, tens then units, so 125 seconds ends in "05".
         const int seconds = i.Record.Duration;
         s.text.clear();
         s.text.append(wholeInto(s, seconds % 3600 / 60));
         s.text.append(s.format->TimeSeparator);
         s.text += static_cast<char>('0' + seconds % 60 / 10);
         s.text += static_cast<char>('0' + seconds % 10);
         return std::string_view(s.text);
     }},
    {"Length", "L", 12, 'R', "File length in bytes",
     [](const TMPEGAudio& i) { return whole(i.Record.FileLength); },
     [](const TMPEGAudio& i, TReaderScratch& s) { return wholeInto(s, i.Record.FileLength); }},
    {"LengthComma", "LC", 15, 'R', "File length in bytes, thousands comma delimited",
     [](const TMPEGAudio& i) { return grouped0(i.Record.FileLength, 1); },
     [](const TMPEGAudio& i, TReaderScratch& s) {
         return quotientInto(s, i.Record.FileLength, 1, 0, true);
     }},
    {"LengthKB", "LK", 9, 'R', "File length in kilobytes",
     [](const TMPEGAudio& i) { return whole(i.Record.FileLength / 1024); },
     [](const TMPEGAudio& i, TReaderScratch& s) {
         // Truncates, while LengthKBComma rounds through appendQuotient: 1536 bytes read "1" here
         // and "2" there.
         return wholeInto(s, i.Record.FileLength / 1024);
     }},
    {"LengthKBComma", "LKC", 11, 'R', "File length in kilobytes, thousands comma delimited",
     [](const TMPEGAudio& i) { return grouped0(i.Record.FileLength, 1024); },
     [](const TMPEGAudio& i, TReaderScratch& s) {
         return quotientInto(s, i.Record.FileLength, 1024, 0, true);
     }},
    {"LengthMB", "LM", 9, 'R', "File length in megabytes (one decimal place)", macrofn::LengthMB,
     [](const TMPEGAudio& i, TReaderScratch& s) {
         // Bytes over 1048576 to one decimal without grouping, as LengthMB shows them but
         // unpadded.
         return quotientInto(s, i.Record.FileLength, 1048576, 1, false);
     }},
    {"Version", "V", 3, 'L', "MPEG Audio version.",
     [](const TMPEGAudio& i) { return std::string(versionText(i.Record.Version)); },
     [](const TMPEGAudio& i, TReaderScratch&) { return versionText(i.Record.Version); }},
    {"Layer", "LY", 3, 'L', "MPEG Audio Layer Type (I, II, III or else for unknown)",
     [](const TMPEGAudio& i) { return i.GetLayerText(); },
     [](const TMPEGAudio& i, TReaderScratch&) { return layerText(i.Record.Layer); }},
    {"LayerNr", "LYN", 1, 'L', "MPEG Audio Layer Type (1, 2, 3 or else for unknown)",
     [](const TMPEGAudio& i) { return whole(i.Record.Layer); },
     [](const TMPEGAudio& i, TReaderScratch& s) { return wholeInto(s, i.Record.Layer); }},
    {"SampleRate", "SR", 5, 'R', "Sample rate",
     [](const TMPEGAudio& i) { return whole(i.Record.SampleRate); },
     [](const TMPEGAudio& i, TReaderScratch& s) { return wholeInto(s, i.Record.SampleRate); }},
    {"SampleRateKHz", "SRK", 4, 'R', "Sample rate in kilobytes",
     [](const TMPEGAudio& i) {
         // 44100 over 1000 with one decimal gives (882000 + 1000) / 2000 = 441, read as "44.1",
         // already four characters wide.
         return padLeft(formatQuotient(i.Record.SampleRate, 1000, 1, false), 4);
     },
     [](const TMPEGAudio& i, TReaderScratch& s) {
         return quotientInto(s, i.Record.SampleRate, 1000, 1, false);
     }},
    {"BitRate", "BR", 3, 'R', "BitRate in kilobytes",
     [](const TMPEGAudio& i) { return whole(i.Record.BitRate); },
     [](const TMPEGAudio& i, TReaderScratch& s) { return wholeInto(s, i.Record.BitRate); }},
    {"ErrorProt", "EP", 3, 'L', "Error protection ('Yes'/'No')",
     [](const TMPEGAudio& i) { return i.GetErrorProtectionText("Yes", "No"); },
     [](const TMPEGAudio& i, TReaderScratch&) {
         return flagText(i.Record.ErrorProtection != 0, "Yes", "No");
     }},
    {"ErrorProt*", "EP*", 1, 'L', "Error Protection ('*'/' ')",
     [](const TMPEGAudio& i) { return i.GetErrorProtectionText("*", " "); }},
    {"Copyright", "C", 3, 'L', "Copyrighted ('Yes'/'No')",
     [](const TMPEGAudio& i) { return i.GetCopyrightText("Yes", "No"); },
     [](const TMPEGAudio& i, TReaderScratch&) {
         return flagText(i.Record.Copyright != 0, "Yes", "No");
     }},
    {"Copyright*", "C*", 1, 'L', "Copyrighted ('*'/' ')",
     [](const TMPEGAudio& i) { return i.GetCopyrightText("*", " "); }},
    {"Original", "O", 3, 'L', "Original ('Yes'/'No')",
     [](const TMPEGAudio& i) { return i.GetOriginalText("Yes", "No"); },
     [](const TMPEGAudio& i, TReaderScratch&) {
         return flagText(i.Record.Original != 0, "Yes", "No");
     }},
    {"Original*", "O*", 3, 'L', "Original ('*'/' ')",
     [](const TMPEGAudio& i) { return i.GetOriginalText("*", " "); }},
    {"Mode", "M", 12, 'L', "Channel mode ('Stereo'/'Joint-Stereo'/'Dual-Channel'/'Mono')",
     [](const TMPEGAudio& i) { return i.GetModeText(); },
     [](const TMPEGAudio& i, TReaderScratch&) { return modeText(i.Record.Mode); }},
    {"Stereo", "S", 6, 'L', "Stereo mode ('Stereo'/'Mono')",
     [](const TMPEGAudio& i) { return std::string(i.Record.Mode == 3 ? "Mono" : "Stereo"); },
     [](const TMPEGAudio& i, TReaderScratch&) {
         // Mode 3 reads Mono and every other value Stereo.
         return flagText(i.Record.Mode == 3, "Mono", "Stereo");
     }},
};

// A macro with no function of its own: only its name, width, alignment and texts are registered.
struct TListRow {
    const char* name;
    const char* alias;
    std::int32_t width;
    char align;
    const char* category;
    const char* description;
};

// Rows 49 to 81: values a host that writes list documents would supply.
const TListRow kListRows[] = {
    {"FilePathRelative", "FPR", 40, 'L', "List data",
     "MPEG audio file path relative to output document (without file name)"},
    {"No", "N", 6, 'R', "List data", "Order No of file in list"},
    {"FileCount", "FC", 6, 'R', "List data", "Total number of files in list"},
    {"FileCountComma", "FCC", 7, 'R', "List data",
     "Total number of files in list, thousands comma separated"},
    {"GroupNo", "GN", 6, 'R', "Group Data", "Order No of group"},
    {"GroupFileNo", "GFN", 6, 'R', "Group Data", "Order No of file in group"},
    {"GroupFileCount", "GFC", 6, 'R', "Group Data", "Total number of files in group"},
    {"GroupFileCountComma", "GFCC", 7, 'R', "Group Data",
     "Total number of files in group, thousands comma separated"},
    {"ArtistCount", "AC", 6, 'R', "List data", "Total number of artists in whole list"},
    {"GroupCount", "GC", 6, 'R', "List data", "Total number of groups in whole list"},
    {"GroupDuration", "GD", 8, 'R', "Group Data", "Total duration in seconds for group"},
    {"GroupDurationComma", "GDC", 10, 'R', "Group Data",
     "Total duration in seconds for group, thousands comma separated"},
    {"GroupDurationMnutes", "GDM", 7, 'R', "GroupData", "Total duration in minutes for group"},
    {"GroupDurationMinutesComma", "GDMC", 9, 'R', "Group Data",
     "Total duration in minutes for group, thousands comma separated"},
    {"GroupDurationForm", "GDF", 8, 'R', "Group Data",
     "Total duration for group, formated as HH:MM:SS"},
    {"GroupLength", "GL", 12, 'R', "Group Data", "Total length in bytes for group"},
    {"GroupLengthComma", "GLC", 15, 'R', "Group Data",
     "Total length in bytes for group, thousands comma separated"},
    {"GroupLengthKB", "GLK", 9, 'R', "Group Data", "Total length in KB for group"},
    {"GroupLengthKBComma", "GLK", 11, 'R', "Group Data",
     "Total length in KB for group, thousands comma separated"},
    {"GroupLengthMB", "GLM", 9, 'R', "Group Data", "Total length in MB for group"},
    {"DurationSum", "DS", 8, 'R', "List data", "Total duration in seconds for whole list"},
    {"DurationSumComma", "DSC", 10, 'R', "List data",
     "Total duration in seconds for whole list,thousands comma separated"},
    {"DurationSumMinutes", "DSM", 7, 'R', "List data", "Total duration in minutes for whole list"},
    {"DurationSumMinutesComma", "DSMC", 9, 'R', "List data",
     "Total duration in minutes for whole list, thousands comma separated"},
    {"DurationSumForm", "DSF", 8, 'R', "List data",
     "Total duration for whole list formated as HH:MM:SS"},
    {"LengthSum", "LS", 12, 'R', "List data", "Total length in bytes for all files in list"},
    {"LengthSumComma", "LSC", 15, 'R', "List data",
     "Total length in bytes for all files in list, thousands comma separated"},
    {"LengthKBSum", "LKS", 9, 'R', "List data", "Total length in KB for all files in list"},
    {"LengthKBSumComma", "LKSC", 11, 'R', "List data",
     "Total length in KB for all files in list, thousands comma separated"},
    {"LengthMBSum", "LMS", 9, 'R', "List data", "Total length in MB for all files in list"},
    {"OutputDoc", "OD", 40, 'L', "Output document", "Output document file name"},
    {"OutputPath", "OP", 40, 'L', "Output document", "Output document path (without filename)"},
    {"TemplateName", "TN", 40, 'L', "Output document", "Template name"},
};

// The text the ProgramVersion macro returns; its length also sets that macro's width.
constexpr const char* kProgramVersion = "Sonavex 1.7.4";

} // namespace

void addBuiltinMacros(TMacroDefinitions& table)
{
    // Each item row's function is wrapped as a TItemFunction and its reader passed along, null
    // where the row has none.
    for (const auto& r : kItemRows)
        table.Add(r.alias, r.name, r.width, r.align, 'N', r.description, "Mpeg audio file", mkItem,
                  TItemFunction(r.fn), {}, r.reader);

    // The width is the exact length of the version text, so the column never pads or cuts it.
    const auto pvWidth = static_cast<std::int32_t>(std::string_view(kProgramVersion).size());
    table.Add("PV", "ProgramVersion", pvWidth, 'L', 'N', "Program version number", "System",
              mkSystem, TSystemFunction([] { return std::string(kProgramVersion); }));
    table.Add("CD", "CurrentDate", 10, 'R', 'N', "Current system date", "System", mkSystem,
              TSystemFunction(currentDate));
    // The current-time row has always shown the date.
    table.Add("CT", "CurrentTime", 8, 'R', 'N', "Current system time", "System", mkSystem,
              TSystemFunction(currentDate));

    // These rows are added with mkNoExec and no function.
    table.Add("NL", "NewLine", 2, 'L', 'N', "New line (CRLF)", "Special", mkNoExec);
    table.Add("#", "SoftNewLine", 2, 'L', 'N', "Soft Newline, not used in output document",
              "Special", mkNoExec);
    table.Add("TB", "Tab", 1, 'L', 'N', "Tabulator", "Special", mkNoExec);
    table.Add("nnn", "nnn", 1, 'L', 'N', "Character ASCII code (enter decimal value)", "Special",
              mkNoExec);
    // This row has an empty alias and name; its description is the percent sign.
    table.Add("", "", 1, 'L', 'N', "Percent sign (%)", "Special", mkNoExec);

    // The list rows are added with mkList and no function, under each row's own category.
    for (const auto& r : kListRows)
        table.Add(r.alias, r.name, r.width, r.align, 'N', r.description, r.category, mkList);
}

} // namespace qnlv
