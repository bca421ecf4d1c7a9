#include "document.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "audio/drives.h"
#include "audio/filekind.h"
#include "audio/id3tags.h"
#include "macros/builtinmacros.h"
#include "macros/macrodefs.h"
#include "util/datetime.h"
#include "util/fileio.h"
#include "util/orderedtext.h"
#include "util/stringb.h"
#include "util/textcodec.h"

namespace qnlv::exportdoc {
namespace fs = std::filesystem;

namespace {

// Stands for "no item" in the header and footer, where item rows yield
// empty texts: the expander itself would leave their tokens as written.
const TMPEGAudio& noItem()
{
    static const TMPEGAudio item;
    return item;
}

// Where the writing is and what the list, group and document rows read.
struct TContext {
    std::string outputName, outputFolder, templateName, catalogueTitle; // UTF-8
    TContactData owner;
    TTextEncoding encoding; // of the records and the owner data
    fs::path outputDir, catalogueFolder;
    TVolumeSnapshot* volumes = nullptr;
    mutable std::shared_ptr<TVolumeSnapshot> ownVolumes;

    TEntrySource* source = nullptr;
    std::size_t entryCount = 0;
    std::size_t groupCount = 0;
    std::int64_t durationSum = 0, lengthSum = 0;
    mutable std::optional<std::size_t> artistCount;

    bool inGroup = false; // group header, item or group footer
    bool inItem = false;
    std::size_t position = 0; // of the item in the document, from 0
    std::size_t groupNo = 0, groupFileNo = 0, groupFiles = 0;
    std::int64_t groupDuration = 0, groupLength = 0;
    const TMPEGAudio* item = nullptr; // the item, or a group's first; null outside groups

    TVolumeSnapshot& volumeView() const
    {
        if (volumes) return *volumes;
        if (!ownVolumes) ownVolumes = std::make_shared<TVolumeSnapshot>();
        return *ownVolumes;
    }
};

const TContext& ctxOf(const void* listContext)
{
    return *static_cast<const TContext*>(listContext);
}

std::string whole(std::int64_t v)
{
    return std::to_string(v);
}

std::string grouped(std::int64_t num, std::int64_t den = 1)
{
    return formatQuotient(num, den, 0, true);
}

std::string minutes(std::int64_t seconds)
{
    return formatQuotient(seconds, 60, 1, true);
}

std::string megabytes(std::int64_t bytes)
{
    return formatQuotient(bytes, 1048576, 1, false);
}

// Hours without a leading zero, however many, then minutes and seconds.
std::string hoursForm(std::int64_t seconds)
{
    if (seconds < 0) seconds = 0;
    const std::string& sep = FormatSettings().TimeSeparator;
    const auto two = [](std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return std::to_string(seconds / 3600) + sep + two(seconds % 3600 / 60) + sep +
           two(seconds % 60);
}

// Artists as the list shows them, A..Z folded, tallied as the entries come
// in their order. Hashes sort quickly; entries whose hashes meet are read
// again and told apart by their texts, so the count is exact.
class TArtistTally {
public:
    void reserve(std::size_t n) { m_hashes.reserve(n); }

    void add(const TMPEGAudio& item)
    {
        m_hashes.emplace_back(hash(item), static_cast<std::uint32_t>(m_hashes.size()));
    }
    // Room for n entries, told one by one with put(), in any order and from
    // any thread, each position once.
    void resize(std::size_t n) { m_hashes.resize(n); }
    void put(const TMPEGAudio& item, std::uint32_t position)
    {
        m_hashes[position] = {hash(item), position};
    }

    static std::uint64_t hash(const TMPEGAudio& item)
    {
        const TMPEGAudioRecord& r = item.Record;
        const std::string_view artist =
            !r.Artist.empty() ? r.Artist.view() : item.DefaultArtist.view();
        std::uint64_t h = 14695981039346656037ULL;
        for (const char c : artist)
            h = (h ^ static_cast<unsigned char>(asciiUpper(c))) * 1099511628211ULL;
        return h;
    }

    std::size_t count(TEntrySource& entries)
    {
        std::vector<std::pair<std::uint64_t, std::uint32_t>>& hashes = m_hashes;
        std::sort(hashes.begin(), hashes.end());
        std::size_t count = 0;
        std::vector<std::uint32_t> met;
        for (std::size_t run = 0; run < hashes.size();) {
            std::size_t end = run + 1;
            while (end < hashes.size() && hashes[end].first == hashes[run].first) ++end;
            if (end - run == 1) {
                ++count;
            } else {
                met.clear();
                for (std::size_t k = run; k < end; ++k) met.push_back(hashes[k].second);
                std::vector<std::string> distinct;
                entries.visit(met, [&](const TMPEGAudio& item) {
                    std::string text = asciiUpper(item.GetArtist());
                    if (std::find(distinct.begin(), distinct.end(), text) == distinct.end())
                        distinct.push_back(std::move(text));
                    return true;
                });
                count += distinct.size();
            }
            run = end;
        }
        return count;
    }

private:
    std::vector<std::pair<std::uint64_t, std::uint32_t>> m_hashes; // hash, position
};

std::size_t countArtists(TEntrySource& entries)
{
    TArtistTally tally;
    tally.reserve(entries.size());
    entries.visitAll([&](const TMPEGAudio& item) {
        tally.add(item);
        return true;
    });
    return tally.count(entries);
}

// The item's folder where this computer has its file, relative to the
// document's folder; the stored folder when the file is not here.
std::string relativeFolder(const TContext& c)
{
    if (!c.item || c.item == &noItem()) return {};
    const TLocatedFile found = LocateFile(*c.item, c.catalogueFolder, c.volumeView(), c.encoding);
    if (found.state == TFileState::Present) {
        std::error_code ec;
        fs::path folder = fs::absolute(found.path, ec).lexically_normal().parent_path();
        if (ec) folder = found.path.parent_path();
        const fs::path relative = folder.lexically_relative(c.outputDir);
        std::string text = relative.empty() ? folder.generic_string() : relative.generic_string();
        if (text == ".") return {};
        if (!text.ends_with('/')) text += '/';
        return text;
    }
    static const int filePathRow = MacroDefinitions().Find("FilePath");
    const TMacro& row = MacroDefinitions().Items(filePathRow);
    return asUtf8(c.encoding, std::get<TItemFunction>(row.Handler)(*c.item));
}

using TValue = std::string (*)(const TContext&);

struct TListValue {
    const char* name;
    TValue value;
};

// Values of the list, group and output-document rows, by the rows' names.
const TListValue kListValues[] = {
    {"FilePathRelative", relativeFolder},
    {"No", [](const TContext& c) { return c.inItem ? whole(c.position + 1) : std::string(); }},
    {"FileCount", [](const TContext& c) { return whole(c.entryCount); }},
    {"FileCountComma",
     [](const TContext& c) { return grouped(static_cast<std::int64_t>(c.entryCount)); }},
    {"GroupNo", [](const TContext& c) { return c.inGroup ? whole(c.groupNo) : std::string(); }},
    {"GroupFileNo",
     [](const TContext& c) { return c.inItem ? whole(c.groupFileNo) : std::string(); }},
    {"GroupFileCount",
     [](const TContext& c) { return c.inGroup ? whole(c.groupFiles) : std::string(); }},
    {"GroupFileCountComma",
     [](const TContext& c) {
         return c.inGroup ? grouped(static_cast<std::int64_t>(c.groupFiles)) : std::string();
     }},
    {"ArtistCount",
     [](const TContext& c) {
         if (!c.artistCount) c.artistCount = countArtists(*c.source);
         return whole(static_cast<std::int64_t>(*c.artistCount));
     }},
    {"GroupCount", [](const TContext& c) { return whole(c.groupCount); }},
    {"GroupDuration",
     [](const TContext& c) { return c.inGroup ? whole(c.groupDuration) : std::string(); }},
    {"GroupDurationComma",
     [](const TContext& c) { return c.inGroup ? grouped(c.groupDuration) : std::string(); }},
    {"GroupDurationMnutes",
     [](const TContext& c) { return c.inGroup ? minutes(c.groupDuration) : std::string(); }},
    {"GroupDurationMinutesComma",
     [](const TContext& c) { return c.inGroup ? minutes(c.groupDuration) : std::string(); }},
    {"GroupDurationForm",
     [](const TContext& c) { return c.inGroup ? hoursForm(c.groupDuration) : std::string(); }},
    {"GroupLength",
     [](const TContext& c) { return c.inGroup ? whole(c.groupLength) : std::string(); }},
    {"GroupLengthComma",
     [](const TContext& c) { return c.inGroup ? grouped(c.groupLength) : std::string(); }},
    {"GroupLengthKB",
     [](const TContext& c) { return c.inGroup ? whole(c.groupLength / 1024) : std::string(); }},
    {"GroupLengthKBComma",
     [](const TContext& c) { return c.inGroup ? grouped(c.groupLength, 1024) : std::string(); }},
    {"GroupLengthMB",
     [](const TContext& c) { return c.inGroup ? megabytes(c.groupLength) : std::string(); }},
    {"DurationSum", [](const TContext& c) { return whole(c.durationSum); }},
    {"DurationSumComma", [](const TContext& c) { return grouped(c.durationSum); }},
    {"DurationSumMinutes", [](const TContext& c) { return minutes(c.durationSum); }},
    {"DurationSumMinutesComma", [](const TContext& c) { return minutes(c.durationSum); }},
    {"DurationSumForm", [](const TContext& c) { return hoursForm(c.durationSum); }},
    {"LengthSum", [](const TContext& c) { return whole(c.lengthSum); }},
    {"LengthSumComma", [](const TContext& c) { return grouped(c.lengthSum); }},
    {"LengthKBSum", [](const TContext& c) { return whole(c.lengthSum / 1024); }},
    {"LengthKBSumComma", [](const TContext& c) { return grouped(c.lengthSum, 1024); }},
    {"LengthMBSum", [](const TContext& c) { return megabytes(c.lengthSum); }},
    {"OutputDoc", [](const TContext& c) { return c.outputName; }},
    {"OutputPath", [](const TContext& c) { return c.outputFolder; }},
    {"TemplateName", [](const TContext& c) { return c.templateName; }},
};

// Rows whose values are UTF-8 already: names of files and folders here, and
// the template's own words. Every other value is in the catalogue's encoding.
constexpr std::string_view kUtf8Rows[] = {"FilePathRelative", "OutputDoc", "OutputPath",
                                          "TemplateName", "CatalogueTitle"};

// Rows whose values need the durations and sizes of every entry, which
// take a pass over the entries of their own before anything is written.
constexpr std::string_view kSumRows[] = {"GroupDuration",       "GroupDurationComma",
                                         "GroupDurationMnutes", "GroupDurationMinutesComma",
                                         "GroupDurationForm",   "GroupLength",
                                         "GroupLengthComma",    "GroupLengthKB",
                                         "GroupLengthKBComma",  "GroupLengthMB",
                                         "DurationSum",         "DurationSumComma",
                                         "DurationSumMinutes",  "DurationSumMinutesComma",
                                         "DurationSumForm",     "LengthSum",
                                         "LengthSumComma",      "LengthKBSum",
                                         "LengthKBSumComma",    "LengthMBSum"};

struct TExtraRow {
    const char* alias;
    const char* name;
    std::int32_t width;
    const char* description;
    TValue value;
};

// The locale's short date with its year in four digits: a document outlives
// the century a two-digit year leaves open.
std::string fullYearDate(TDateTime value)
{
    std::string pattern = FormatSettings().ShortDateFormat;
    if (pattern.find("yyyy") == std::string::npos)
        if (const auto yy = pattern.find("yy"); yy != std::string::npos) pattern.insert(yy, "yy");
    return formatDateTime(pattern, value);
}

// The file date as YYYY-MM-DD straight from its packed fields: the date a
// valid packed value holds is the one a full conversion would print, and
// every other value takes that conversion to print what it makes of it.
std::string isoFileDate(const TMPEGAudio& item)
{
    const std::uint32_t packed = item.Record.FileDate;
    const int year = static_cast<int>(packed >> 25) + 1980;
    const int month = static_cast<int>((packed >> 21) & 15);
    const int day = static_cast<int>((packed >> 16) & 31);
    const std::uint32_t time = packed & 0xFFFF;
    const bool valid = packed != 0 && IsValidDate(year, month, day) && (time >> 11) <= 23 &&
                       ((time >> 5) & 63) <= 59 && (time & 31) <= 29;
    if (!valid) return formatDateTime("yyyy-mm-dd", item.GetFileDateTime());
    // The packed year is 1980 to 2107: always four digits.
    const char text[] = {static_cast<char>('0' + year / 1000),
                         static_cast<char>('0' + year / 100 % 10),
                         static_cast<char>('0' + year / 10 % 10),
                         static_cast<char>('0' + year % 10),
                         '-',
                         static_cast<char>('0' + month / 10),
                         static_cast<char>('0' + month % 10),
                         '-',
                         static_cast<char>('0' + day / 10),
                         static_cast<char>('0' + day % 10)};
    return std::string(text, sizeof text);
}

// "file" or "files" after a count, as plain text reads.
std::string plural(std::size_t count, const char* one, const char* more)
{
    return count == 1 ? one : more;
}

// What a document may say of the catalogue beside its entries.
const TExtraRow kExtraRows[] = {
    {"FW", "FilesWord", 5, "\"file\" or \"files\", by the file count",
     [](const TContext& c) { return plural(c.entryCount, "file", "files"); }},
    {"GFW", "GroupFilesWord", 5, "\"file\" or \"files\", by the group's file count",
     [](const TContext& c) {
         return c.inGroup ? plural(c.groupFiles, "file", "files") : std::string();
     }},
    {"DW", "DiscsWord", 5, "\"disc\" or \"discs\", by the group count",
     [](const TContext& c) { return plural(c.groupCount, "disc", "discs"); }},
    {"AW", "ArtistsWord", 7, "\"artist\" or \"artists\", by the artist count",
     [](const TContext& c) {
         if (!c.artistCount) c.artistCount = countArtists(*c.source);
         return plural(*c.artistCount, "artist", "artists");
     }},
    {"GLB", "GroupLabel", 20, "The group's volume label, or \"(no label)\"",
     [](const TContext& c) {
         if (!c.inGroup || !c.item) return std::string();
         const std::string_view label = macrofn::volumeLabelPart(c.item->Record.VolumeLabel.view());
         return label.empty() ? std::string("(no label)") : std::string(label);
     }},
    {"CDY", "CurrentDateFullYear", 10, "Current system date, its year in four digits",
     [](const TContext&) { return fullYearDate(macroNow()); }},
    {"FDI", "FileDateISO", 10, "Date of last file change as YYYY-MM-DD, in every locale",
     [](const TContext& c) { return c.item ? isoFileDate(*c.item) : std::string(); }},
    {"DL", "DocumentLanguage", 5, "Language of the locale the document is written in (BCP 47)",
     [](const TContext&) { return FormatSettings().Language; }},
    {"CTI", "CatalogueTitle", 40, "Catalogue title, or the catalogue file's name without one",
     [](const TContext& c) { return c.catalogueTitle; }},
    {"ON", "OwnerName", 30, "Catalogue owner's name",
     [](const TContext& c) { return c.owner.Name; }},
    {"OA", "OwnerAddress", 30, "Catalogue owner's address",
     [](const TContext& c) { return c.owner.Address; }},
    {"OZ", "OwnerZIP", 10, "Catalogue owner's ZIP code",
     [](const TContext& c) { return c.owner.ZIP; }},
    {"OC", "OwnerCity", 30, "Catalogue owner's city",
     [](const TContext& c) { return c.owner.City; }},
    {"OCO", "OwnerCountry", 20, "Catalogue owner's country",
     [](const TContext& c) { return c.owner.Country; }},
    {"OPH", "OwnerPhone", 15, "Catalogue owner's phone number",
     [](const TContext& c) { return c.owner.Phone; }},
    {"OFX", "OwnerFax", 15, "Catalogue owner's fax number",
     [](const TContext& c) { return c.owner.Fax; }},
    {"OE", "OwnerEMail", 30, "Catalogue owner's e-mail address",
     [](const TContext& c) { return c.owner.EMail; }},
    {"OW", "OwnerWEB", 30, "Catalogue owner's web address",
     [](const TContext& c) { return c.owner.WEB; }},
};

TListFunction listFunction(TValue value)
{
    return [value](const void* listContext) { return value(ctxOf(listContext)); };
}

struct TDocumentTable {
    TMacroDefinitions table;
    std::vector<bool> utf8;    // by row
    std::vector<bool> sums;    // by row: reads the sums over all entries
    std::vector<bool> artists; // by row: may read the artist count
    // by row: may read what the writing finds out once and keeps (the
    // artist count, the volumes mounted here), which one thread's writing
    // alone may ask for
    std::vector<bool> kept;
};

const TDocumentTable& documentTable()
{
    static const TDocumentTable built = [] {
        TDocumentTable d;
        const TMacroDefinitions& program = MacroDefinitions();
        d.table.Delimiter = program.Delimiter;
        for (int i = 0; i < program.Count(); ++i) {
            const TMacro& r = program.Items(i);
            TMacroHandler handler = r.Handler;
            if (r.Kind == mkItem && std::holds_alternative<TItemFunction>(r.Handler)) {
                handler = TItemFunction(
                    [fn = std::get<TItemFunction>(r.Handler)](const TMPEGAudio& item) {
                        return &item == &noItem() ? std::string() : fn(item);
                    });
            } else if (r.Kind == mkList) {
                for (const TListValue& v : kListValues)
                    if (r.Name == v.name) handler = listFunction(v.value);
            }
            // A reader answers for a real item only; sections without one
            // compile without readers.
            d.table.Add(r.Alias, r.Name, r.Width, r.Align, r.LetterCase, r.Description, r.Category,
                        r.Kind, std::move(handler), r.Template, r.Reader);
        }
        for (const TExtraRow& r : kExtraRows)
            d.table.Add(r.alias, r.name, r.width, 'L', 'N', r.description, "Catalogue", mkList,
                        listFunction(r.value));
        d.utf8.assign(static_cast<std::size_t>(d.table.Count()), false);
        for (const std::string_view name : kUtf8Rows)
            d.utf8[static_cast<std::size_t>(d.table.Find(name))] = true;
        // A template row may hold any other row.
        d.sums.assign(static_cast<std::size_t>(d.table.Count()), false);
        for (int i = 0; i < d.table.Count(); ++i)
            d.sums[static_cast<std::size_t>(i)] = d.table.Items(i).Kind == mkTemplate;
        for (const std::string_view name : kSumRows)
            d.sums[static_cast<std::size_t>(d.table.Find(name))] = true;
        d.artists.assign(static_cast<std::size_t>(d.table.Count()), false);
        for (int i = 0; i < d.table.Count(); ++i)
            d.artists[static_cast<std::size_t>(i)] = d.table.Items(i).Kind == mkTemplate;
        for (const std::string_view name : {"ArtistCount", "ArtistsWord"})
            d.artists[static_cast<std::size_t>(d.table.Find(name))] = true;
        d.kept = d.artists;
        d.kept[static_cast<std::size_t>(d.table.Find("FilePathRelative"))] = true;
        return d;
    }();
    return built;
}

// --- Writing values ---------------------------------------------------------

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// A value cut inside a character by its layout loses the broken character.
void appendValidUtf8(std::string& out, std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = 0;
        decodeUtf8At(bytes, i, n);
        if (n == 0) {
            ++i;
            continue;
        }
        out.append(bytes.substr(i, n));
        i += n;
    }
}

void appendHtml(std::string& out, std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        switch (c) {
        case '&':
            out += "&amp;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case '"':
            out += "&quot;";
            continue;
        case '\'':
            out += "&#39;";
            continue;
        default:
            break;
        }
        // Control characters are no text in HTML, not even as references.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F) {
            out += kReplacement;
        } else if (c == 0xC2 && i + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            out += kReplacement;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
}

// A spreadsheet runs a cell that starts like a formula; a tag is no formula.
// Signed numbers stay numbers.
bool startsLikeFormula(std::string_view v)
{
    const auto first = v.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    const char c = v[first];
    if (c == '=' || c == '@' || c == '\t' || c == '\r') return true;
    if (c != '+' && c != '-') return false;
    return v.substr(first + 1).find_first_of(
               "!\"#$%&()*+-/:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"
               "\t\r\n") != std::string_view::npos;
}

void appendCsv(std::string& out, std::string_view utf8)
{
    const bool formula = startsLikeFormula(utf8);
    // A spreadsheet that splits at semicolons would see a field's middle as
    // the start of a cell.
    const bool plain = std::none_of(utf8.begin(), utf8.end(), [](char c) {
        return c == ',' || c == ';' || c == '"' || c == '\r' || c == '\n';
    });
    if (!formula && plain) {
        out += utf8;
        return;
    }
    out += '"';
    if (formula) out += '\'';
    for (const char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// Control characters and DEL, and the C1 controls U+0080 to U+009F, would
// act on a terminal or a printer that shows a plain-text list; a line break
// or tab inside a value would break its columns, so those become a space.
void appendText(std::string& out, std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\t' || c == '\r' || c == '\n') {
            out += ' ';
        } else if (c < 0x20 || c == 0x7F) {
            out += kReplacement;
        } else if (c == 0xC2 && i + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            out += kReplacement;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
}

// Writes the document as its pieces come, handing it on a chunk at a time:
// a section with thousands of wide fields never stands whole in memory.
class TDocSink final : public TExpansionSink {
public:
    static constexpr std::size_t kChunk = 64 * 1024;

    // With into, the text goes there and is handed on by whoever holds it;
    // else to out, a chunk at a time.
    TDocSink(TEscape escape, const std::vector<bool>& utf8, const TDocumentOut& out,
             TTextEncoding encoding, TTextChunk* into = nullptr)
        : m_escape(escape), m_utf8(utf8), m_encoding(encoding), m_out(out),
          m_text(into ? into : &m_own), m_handsOn(!into)
    {
        if (m_handsOn) m_own.room(kChunk + 4096);
    }

    void text(std::string_view text) override { putText(text); }
    void value(std::string_view laidOut, int row) override { putValue(laidOut, row); }

    // What a run hands on most: a piece of the template's own punctuation or
    // markup between values, and a value that needs no escaping. Each is
    // copied while its bytes are looked at and kept when they pass; the
    // others go the longer way.
    void putText(std::string_view text)
    {
        if (text.size() <= kChunk) {
            char* to = room(text.size());
            std::uint8_t high = 0;
            for (std::size_t i = 0; i < text.size(); ++i) {
                to[i] = text[i];
                high |= static_cast<std::uint8_t>(text[i]);
            }
            if (high < 0x80) {
                m_text->advance(text.size());
                return written();
            }
        }
        convertedText(text);
    }

    void putValue(std::string_view laidOut, int row)
    {
        char* to = room(laidOut.size());
        std::uint8_t special = 0;
        for (std::size_t i = 0; i < laidOut.size(); ++i) {
            to[i] = laidOut[i];
            special |= m_specialBytes[static_cast<unsigned char>(laidOut[i])];
        }
        if (!(special & kEscaped) && !mayBeFormula(laidOut)) {
            m_text->advance(laidOut.size());
            return written();
        }
        escapedValue(laidOut, row);
    }

    // The template's own text, UTF-8 already.
    void literal(std::string_view utf8)
    {
        while (!utf8.empty()) {
            const std::size_t n = std::min(utf8.size(), kChunk);
            put(utf8.substr(0, n));
            utf8.remove_prefix(n);
            written();
        }
    }

    bool flush()
    {
        if (!m_handsOn) return !m_failed;
        if (!m_own.view().empty() && !m_failed) m_failed = !m_out(m_own.view());
        m_own.clear();
        return !m_failed;
    }

    bool failed() const { return m_failed; }

private:
    // Text in the records' encoding, or longer than a chunk.
    void convertedText(std::string_view text)
    {
        while (!text.empty()) {
            const std::string_view piece(text.data(), std::min(text.size(), kChunk));
            text.remove_prefix(piece.size());
            m_scratch.clear();
            appendAsUtf8(m_encoding, m_scratch, piece);
            put(m_scratch);
            written();
        }
    }

    void escapedValue(std::string_view laidOut, int row)
    {
        const bool utf8 = m_utf8[static_cast<std::size_t>(row)];
        m_scratch.clear();
        if (utf8)
            appendValidUtf8(m_scratch, laidOut);
        else
            appendAsUtf8(m_encoding, m_scratch, laidOut);
        if (m_escape == TEscape::None) {
            put(m_scratch);
            return written();
        }
        m_escaped.clear();
        switch (m_escape) {
        case TEscape::None:
            break;
        case TEscape::Html:
            appendHtml(m_escaped, m_scratch);
            break;
        case TEscape::Csv:
            appendCsv(m_escaped, m_scratch);
            break;
        case TEscape::Text:
            appendText(m_escaped, m_scratch);
            break;
        }
        put(m_escaped);
        written();
    }

    void written()
    {
        if (m_handsOn && m_own.view().size() >= kChunk) flush();
    }

    bool mayBeFormula(std::string_view v) const
    {
        return !v.empty() && (m_specialBytes[static_cast<unsigned char>(v[0])] & kFormulaStart) &&
               startsLikeFormula(v);
    }

    // Where n more bytes go; they count once the text is advanced past them.
    char* room(std::size_t n) { return m_text->room(n); }

    void put(std::string_view bytes) { m_text->append(bytes); }

    static constexpr std::uint8_t kEscaped = 1;      // written otherwise than as it is
    static constexpr std::uint8_t kFormulaStart = 2; // may make a spreadsheet cell a formula

    static std::array<std::uint8_t, 256> specialBytes(TEscape escape)
    {
        std::array<std::uint8_t, 256> bytes{};
        for (std::size_t b = 0; b < bytes.size(); ++b)
            if (b < 0x20 || b >= 0x7F) bytes[b] = kEscaped;
        const std::string_view escaped = escape == TEscape::Html  ? "&<>\"'"
                                         : escape == TEscape::Csv ? ",;\""
                                                                  : "";
        for (const char c : escaped) bytes[static_cast<unsigned char>(c)] = kEscaped;
        if (escape == TEscape::Csv)
            for (const char c : std::string_view(" =@+-"))
                bytes[static_cast<unsigned char>(c)] |= kFormulaStart;
        return bytes;
    }

    TEscape m_escape;
    std::array<std::uint8_t, 256> m_specialBytes = specialBytes(m_escape);
    const std::vector<bool>& m_utf8;
    TTextEncoding m_encoding;
    const TDocumentOut& m_out;
    TTextChunk m_own;
    TTextChunk* m_text;
    bool m_handsOn;
    std::string m_scratch, m_escaped;
    bool m_failed = false;
};

// Hands a run's pieces to the document's sink, whose calls the compiler sees.
struct TDocOut {
    TDocSink& sink;
    void text(std::string_view piece) { sink.putText(piece); }
    void value(std::string_view laidOut, int row) { sink.putValue(laidOut, row); }
};

// A group's key as the expander makes it, kept short: a key longer than
// kPrefix bytes keeps its first kPrefix bytes and a hash of the whole, so a
// group template of thousands of wide fields costs no more per entry than a
// label does. Keys of that length share their first kPrefix bytes only when
// a template makes them so, and such groups then follow in the order of
// their hashes instead of their bytes.
class TKeySink final : public TExpansionSink {
public:
    static constexpr std::size_t kPrefix = 512;

    void text(std::string_view text) override { add(text); }
    void value(std::string_view laidOut, int) override { add(laidOut); }

    std::string key()
    {
        if (m_size <= kPrefix) return std::move(m_key);
        std::string key = std::move(m_key);
        for (int shift = 56; shift >= 0; shift -= 8)
            key += static_cast<char>((m_hash >> shift) & 0xFF);
        return key;
    }

private:
    void add(std::string_view bytes)
    {
        // A key that stays within kPrefix needs no hash, which most keys do.
        if (m_size + bytes.size() <= kPrefix) {
            m_key.append(bytes);
            m_size += bytes.size();
            return;
        }
        if (m_size <= kPrefix) hash(m_key);
        if (m_key.size() < kPrefix) m_key.append(bytes.substr(0, kPrefix - m_key.size()));
        m_size += bytes.size();
        hash(bytes);
    }

    void hash(std::string_view bytes)
    {
        for (const char c : bytes)
            m_hash = (m_hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }

    std::string m_key;
    std::size_t m_size = 0;
    std::uint64_t m_hash = 14695981039346656037ULL;
};

// --- Sections ----------------------------------------------------------------

struct TPart {
    bool token;
    std::string text; // a token in the records' encoding with its delimiters, else UTF-8 text
    TCompiledTemplate compiled; // the token's, once the table is known
};

// A section split once into its text and its tokens, paired as the expander
// pairs them. The template is UTF-8 and the records in their own encoding: a
// token goes to the expander in that encoding, and one that cannot be
// written so names no macro and stays as written.
std::vector<TPart> compileSection(std::string_view utf8, char delimiter, TTextEncoding encoding)
{
    std::vector<TPart> parts;
    const auto literal = [&](std::string_view s) {
        if (s.empty()) return;
        if (!parts.empty() && !parts.back().token)
            parts.back().text += s;
        else
            parts.push_back({false, std::string(s), {}});
    };
    std::size_t p = 0;
    while (p < utf8.size()) {
        const auto open = utf8.find(delimiter, p);
        if (open == std::string_view::npos) {
            literal(utf8.substr(p));
            break;
        }
        literal(utf8.substr(p, open - p));
        const auto close = utf8.find(delimiter, open + 1);
        if (close == std::string_view::npos) {
            literal("<<<ERROR!!! No end of item definition!>>>");
            break;
        }
        const std::string_view token = utf8.substr(open, close - open + 1);
        TConverted converted = fromUtf8(encoding, token);
        if (converted.lost > 0)
            literal(token);
        else
            parts.push_back({true, std::move(converted.text), {}});
        p = close + 1;
    }
    return parts;
}

// Whether the template's own text, UTF-8, goes through the expander as text
// in the records' encoding and comes out of the sink as it was: ASCII does in
// every encoding a catalogue may have, and without the delimiter it holds no
// token.
bool passesAsItIs(std::string_view text, char delimiter)
{
    return std::all_of(text.begin(), text.end(), [delimiter](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != delimiter;
    });
}

// Keys of entries in one block of text, not one string each, and the
// entries' positions in the order of their keys, compared as bytes; equal
// keys keep their order.
struct TKeyedOrder {
    std::string keys;
    std::vector<std::size_t> ends;
    std::vector<std::uint32_t> order;

    std::string_view key(std::uint32_t i) const
    {
        const std::size_t start = i == 0 ? 0 : ends[i - 1];
        return std::string_view(keys).substr(start, ends[i] - start);
    }
};

// Runs of entries (first, end) in the order of their keys, equal keys in
// the order they come. A document has few groups as a rule: their distinct
// keys are sorted once and the runs placed by them, so keys are compared
// only when there are many of them.
template <class KeyOf>
void sortRuns(std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs, KeyOf keyOf)
{
    constexpr std::size_t kMaxDistinct = 4096;
    std::unordered_map<std::string_view, std::uint32_t> ids;
    std::vector<std::uint32_t> idOfRun(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const auto [at, added] =
            ids.try_emplace(keyOf(runs[r].first), static_cast<std::uint32_t>(ids.size()));
        if (ids.size() > kMaxDistinct) {
            std::stable_sort(runs.begin(), runs.end(), [&](const auto& a, const auto& b) {
                return keyOf(a.first) < keyOf(b.first);
            });
            return;
        }
        idOfRun[r] = at->second;
    }
    std::vector<std::string_view> keys(ids.size());
    for (const auto& [key, id] : ids) keys[id] = key;
    std::vector<std::uint32_t> byKey(ids.size());
    std::iota(byKey.begin(), byKey.end(), 0u);
    std::sort(byKey.begin(), byKey.end(),
              [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    // Where each key's runs start in the sorted runs.
    std::vector<std::size_t> start(ids.size() + 1, 0);
    std::vector<std::uint32_t> rank(ids.size());
    for (std::uint32_t j = 0; j < byKey.size(); ++j) rank[byKey[j]] = j;
    for (const std::uint32_t id : idOfRun) ++start[rank[id] + 1];
    for (std::size_t j = 1; j < start.size(); ++j) start[j] += start[j - 1];
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sorted(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) sorted[start[rank[idOfRun[r]]]++] = runs[r];
    runs = std::move(sorted);
}

class TWriter {
public:
    TWriter(const TDocTemplate& tmpl, const TDocumentOut& out, const TExportControl& control,
            TTextEncoding encoding, TTextChunk* into = nullptr)
        : m_table(documentTable()), m_macros(m_table.table), m_control(control),
          m_sink(tmpl.escape, m_table.utf8, out, encoding, into)
    {
        // A table of its own lays fields out in this document's encoding,
        // whatever another document on another thread is made in.
        m_macros.Encoding = encoding;
        for (int s = 0; s < kSectionCount; ++s) {
            m_parts[s] = compileSection(tmpl.sections[s], m_macros.Delimiter, encoding);
            // The header and the footer have no item of their own: their item
            // rows go through the handlers, which answer for noItem.
            const bool readers = s != secHeader && s != secFooter;
            std::string whole;
            bool asOne = true;
            for (TPart& part : m_parts[s]) {
                if (part.token)
                    part.compiled = m_macros.Compile(part.text, readers);
                else
                    asOne = asOne && passesAsItIs(part.text, m_macros.Delimiter);
                whole += part.text;
            }
            // A section whose own text reads the same in the records' encoding
            // runs as one template: the expander hands that text on unchanged,
            // and a run per token cost more than the values it wrote.
            if (asOne) m_whole[s] = m_macros.Compile(whole, readers);
            m_asOne[s] = asOne;
        }
    }

    TContext ctx;

    bool cancelled() const
    {
        return m_control.cancel && m_control.cancel->load(std::memory_order_relaxed);
    }

    bool section(int s, const TMPEGAudio& item)
    {
        TDocOut out{m_sink};
        if (m_asOne[s]) {
            m_whole[s].runInto(out, &item, &ctx);
            return !m_sink.failed();
        }
        for (const TPart& part : m_parts[s]) {
            if (part.token)
                part.compiled.runInto(out, &item, &ctx);
            else
                m_sink.literal(part.text);
            if (m_sink.failed()) return false;
        }
        return true;
    }

    bool flush() { return m_sink.flush(); }

    void setGroupTemplate(std::string_view groupTemplate)
    {
        m_group = m_macros.Compile(groupTemplate);
    }

    bool groupReadsList() const { return m_group.readsList(); }

    bool sectionsReadSums() const { return sectionsRead(m_table.sums); }

    // Whether the groups' and the items' sections read only the entry, its
    // place and what is known before they are written: their text may then
    // be made in parts on several threads.
    bool entriesWriteApart() const
    {
        for (const int s : {secGroupHeader, secItem, secGroupFooter})
            for (const TPart& part : m_parts[s])
                for (const int row : part.compiled.rows())
                    if (m_table.kept[static_cast<std::size_t>(row)]) return false;
        return true;
    }

    bool readsArtistCount() const
    {
        for (const int row : m_group.rows())
            if (m_table.artists[static_cast<std::size_t>(row)]) return true;
        return sectionsRead(m_table.artists);
    }

    std::string groupKey(const TMPEGAudio& item) const { return groupKey(m_group, item); }
    // With a copy of the group template, for another thread.
    std::string groupKey(const TCompiledTemplate& group, const TMPEGAudio& item) const
    {
        TKeySink key;
        group.runInto(key, &item, &ctx);
        return key.key();
    }
    const TCompiledTemplate& groupTemplate() const { return m_group; }

private:
    bool sectionsRead(const std::vector<bool>& rows) const
    {
        for (const std::vector<TPart>& parts : m_parts)
            for (const TPart& part : parts)
                for (const int row : part.compiled.rows())
                    if (rows[static_cast<std::size_t>(row)]) return true;
        return false;
    }

    const TDocumentTable& m_table;
    TMacroDefinitions m_macros;
    const TExportControl& m_control;
    TDocSink m_sink;
    std::vector<TPart> m_parts[kSectionCount];
    TCompiledTemplate m_whole[kSectionCount];
    bool m_asOne[kSectionCount] = {};
    TCompiledTemplate m_group;
};

} // namespace

const TMacroDefinitions& documentMacros()
{
    return documentTable().table;
}

std::vector<std::string> documentOnlyMacroNames()
{
    std::vector<std::string> names;
    for (const TExtraRow& r : kExtraRows) names.emplace_back(r.name);
    return names;
}

std::string keptFileKind(const fs::path& file)
{
    // Far enough for a frame and the one after it at any bit rate; a file
    // whose frames start later carries a tag, which the signatures tell.
    constexpr std::int32_t kScanLimit = 64 * 1024;
    switch (DetectFileKind(file, kScanLimit)) {
    case fkDatafile:
        return "a catalogue";
    case fkMpegAudio:
        return "an audio file";
    case fkUnreadable:
        return {};
    default:
        break;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(openInputFile(file), &std::fclose);
    if (!in) return {};
    std::uint8_t head[12] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, in.get());
    const std::string_view start(reinterpret_cast<const char*>(head), got);
    const auto at = [&](std::size_t offset, std::string_view text) {
        return got >= offset + text.size() && start.substr(offset, text.size()) == text;
    };
    const bool audio = (got >= kID3v2HeaderSize && head[3] >= 2 && head[3] <= 4 &&
                        id3v2TagSize(std::span(head, kID3v2HeaderSize))) ||
                       at(0, "OggS") || at(0, "fLaC") || (at(0, "RIFF") && at(8, "WAVE")) ||
                       (at(0, "FORM") && at(8, "AIF")) || at(4, "ftyp");
    return audio ? "an audio file" : std::string();
}

void orderByTemplate(std::vector<const TMPEGAudio*>& entries, std::string_view sortTemplate,
                     bool descending)
{
    const std::vector<std::uint32_t> order = sortedByKeys(
        CompileMacros(sortTemplate), entries.size(), [&](std::size_t i) { return entries[i]; },
        descending);
    std::vector<const TMPEGAudio*> sorted;
    sorted.reserve(entries.size());
    for (const std::uint32_t i : order) sorted.push_back(entries[i]);
    entries = std::move(sorted);
}

bool TEntrySource::visitAll(const std::function<bool(const TMPEGAudio&)>& visit)
{
    constexpr std::size_t kRun = 4096;
    std::vector<std::uint32_t> positions;
    for (std::size_t from = 0; from < size(); from += kRun) {
        positions.resize(std::min(kRun, size() - from));
        std::iota(positions.begin(), positions.end(), static_cast<std::uint32_t>(from));
        if (!this->visit(positions, visit)) return false;
    }
    return true;
}

namespace {

// Entries the caller holds, by pointer.
class THeldEntries final : public TEntrySource {
public:
    explicit THeldEntries(std::vector<const TMPEGAudio*> entries) : m_entries(std::move(entries)) {}
    std::size_t size() const override { return m_entries.size(); }
    bool visit(std::span<const std::uint32_t> positions,
               const std::function<bool(const TMPEGAudio&)>& visit) override
    {
        for (const std::uint32_t i : positions)
            if (!visit(*m_entries[i])) return false;
        return true;
    }
    bool visitAll(const std::function<bool(const TMPEGAudio&)>& visit) override
    {
        for (const TMPEGAudio* e : m_entries)
            if (!visit(*e)) return false;
        return true;
    }
    bool visitsConcurrently() const override { return true; }

private:
    std::vector<const TMPEGAudio*> m_entries;
};

} // namespace

TExportStatus writeDocument(const TDocTemplate& tmpl, std::vector<const TMPEGAudio*> entries,
                            const TDocumentInfo& info, const TDocumentOut& out,
                            const TExportControl& control)
{
    THeldEntries held(std::move(entries));
    return writeDocument(tmpl, held, info, out, control);
}

TExportStatus writeDocument(const TDocTemplate& tmpl, TEntrySource& entries,
                            const TDocumentInfo& info, const TDocumentOut& out,
                            const TExportControl& control)
{
    TWriter w(tmpl, out, control, info.encoding);
    TContext& c = w.ctx;
    std::error_code ec;
    const fs::path output = fs::absolute(info.output, ec).lexically_normal();
    c.outputName = output.filename().string();
    c.outputDir = output.parent_path();
    c.outputFolder = c.outputDir.generic_string();
    if (!c.outputFolder.ends_with('/')) c.outputFolder += '/';
    c.templateName = tmpl.name;
    c.catalogueTitle = info.catalogueTitle.empty() ? info.catalogueName
                                                   : asUtf8(info.encoding, info.catalogueTitle);
    c.owner = info.owner;
    c.encoding = info.encoding;
    c.catalogueFolder = info.catalogueFolder;
    c.volumes = control.volumes;
    c.source = &entries;
    const std::size_t n = entries.size();
    c.entryCount = n;

    // One pass before anything is written: the sums, and with groups each
    // entry's key, duration and size, so that the groups' order and sums are
    // known without holding the entries.
    const bool grouped = tmpl.grouped && n > 0;
    if (grouped) w.setGroupTemplate(fromUtf8(info.encoding, tmpl.groupTemplate).text);
    TKeyedOrder k;
    std::vector<std::uint16_t> durations;
    std::vector<std::int32_t> lengths;
    // A group template that reads the list's rows sees the whole list's sums,
    // made in a pass of their own.
    const bool sumsFirst = grouped && w.groupReadsList();
    const bool readFirst = grouped || w.sectionsReadSums();
    // The first pass over the entries tallies their artists too, when the
    // document may ask for their count, rather than a pass of its own.
    std::optional<TArtistTally> artists;
    if ((sumsFirst || readFirst) && w.readsArtistCount()) {
        artists.emplace();
        if (sumsFirst) artists->reserve(n);
    }
    const auto artistsTallied = [&] {
        if (artists) c.artistCount = artists->count(entries);
        artists.reset();
    };
    std::size_t seen = 0;
    if (sumsFirst && !entries.visitAll([&](const TMPEGAudio& e) {
            if (++seen % 4096 == 0 && w.cancelled()) return false;
            c.durationSum += e.Record.Duration;
            c.lengthSum += e.Record.FileLength;
            if (artists) artists->add(e);
            return true;
        })) {
        return w.cancelled() ? TExportStatus::Cancelled : TExportStatus::OutputFailed;
    }
    if (sumsFirst) artistsTallied();
    // What the pass gathers: each entry's figures where they belong in the
    // whole, the sums and the keys by part. On several threads, each takes
    // a part of the entries, and the keys are joined in order.
    struct TGathered {
        std::int64_t durationSum = 0, lengthSum = 0;
        std::string keys;
    };
    const auto gather = [&](TGathered& part, const TCompiledTemplate& group, std::size_t from,
                            std::size_t to) {
        std::vector<std::uint32_t> positions;
        constexpr std::size_t kRun = 4096;
        for (std::size_t at = from; at < to; at += kRun) {
            if (w.cancelled()) return false;
            positions.resize(std::min(kRun, to - at));
            std::iota(positions.begin(), positions.end(), static_cast<std::uint32_t>(at));
            std::size_t i = at;
            if (!entries.visit(positions, [&](const TMPEGAudio& e) {
                    part.durationSum += e.Record.Duration;
                    part.lengthSum += e.Record.FileLength;
                    if (artists) artists->put(e, static_cast<std::uint32_t>(i));
                    if (grouped) {
                        part.keys += w.groupKey(group, e);
                        k.ends[i] = part.keys.size();
                        durations[i] = e.Record.Duration;
                        lengths[i] = e.Record.FileLength;
                    }
                    ++i;
                    return true;
                }))
                return false;
        }
        return true;
    };
    // Without groups or sums to know first, the entries are read only as
    // they are written.
    bool read = true;
    if (readFirst) {
        if (artists) artists->resize(n);
        if (grouped) {
            k.ends.resize(n);
            durations.resize(n);
            lengths.resize(n);
        }
        // A group template that reads the list's rows reads what this pass
        // makes, and goes on one thread.
        const std::size_t parts =
            entries.visitsConcurrently() && !sumsFirst && n >= 8192 ? sharedThreads() : 1;
        std::vector<TGathered> gathered(parts);
        std::vector<TCompiledTemplate> groups(parts - 1, w.groupTemplate());
        std::vector<char> ok(parts, 0);
        const auto bound = [&](std::size_t t) { return n * t / parts; };
        {
            std::vector<std::jthread> threads;
            for (std::size_t t = 0; t < parts; ++t) {
                const auto run = [&, t] {
                    ok[t] = gather(gathered[t], t == 0 ? w.groupTemplate() : groups[t - 1],
                                   bound(t), bound(t + 1));
                };
                if (t + 1 < parts) {
                    try {
                        threads.emplace_back(run);
                        continue;
                    } catch (const std::system_error&) {
                        // No thread to be had: this part is gathered here.
                    }
                }
                run();
            }
        }
        for (std::size_t t = 0; t < parts; ++t) {
            TGathered& part = gathered[t];
            read = read && ok[t];
            if (!sumsFirst) {
                c.durationSum += part.durationSum;
                c.lengthSum += part.lengthSum;
            }
            if (!grouped) continue;
            if (t == 0) {
                k.keys = std::move(part.keys);
                continue;
            }
            const std::size_t offset = k.keys.size();
            k.keys += part.keys;
            part.keys = {};
            for (std::size_t i = bound(t); i < bound(t + 1); ++i) k.ends[i] += offset;
        }
    }
    if (w.cancelled()) return TExportStatus::Cancelled;
    if (!read) return TExportStatus::OutputFailed;
    artistsTallied();

    // Group boundaries: the positions in order where each group starts, then the end.
    std::vector<std::size_t> bounds;
    std::vector<std::uint32_t> order;
    if (grouped) {
        // The entries of a group mostly follow one another: sorting the runs
        // of equal keys instead of the entries compares far fewer keys and
        // keeps equal keys in their order all the same.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> runs; // first, end
        for (std::uint32_t i = 0; i < n; ++i) {
            if (i == 0 || k.key(i) != k.key(i - 1))
                runs.emplace_back(i, i + 1);
            else
                runs.back().second = i + 1;
        }
        sortRuns(runs, [&](std::uint32_t i) { return k.key(i); });
        k.order.reserve(n);
        for (std::size_t r = 0; r < runs.size(); ++r) {
            if (r == 0 || k.key(runs[r].first) != k.key(runs[r - 1].first))
                bounds.push_back(k.order.size());
            for (std::uint32_t i = runs[r].first; i < runs[r].second; ++i) k.order.push_back(i);
        }
        order = std::move(k.order);
        k = TKeyedOrder();
    } else if (n > 0) {
        bounds.push_back(0);
        order.resize(n);
        std::iota(order.begin(), order.end(), 0u);
    }
    c.groupCount = bounds.size();
    bounds.push_back(n);

    const auto finish = [&](bool ok) {
        if (!ok) return TExportStatus::OutputFailed;
        return w.flush() ? TExportStatus::Written : TExportStatus::OutputFailed;
    };
    if (!w.section(secHeader, noItem())) return finish(false);

    // Each group's durations and sizes summed once, for whichever thread
    // writes its header or footer.
    std::vector<std::int64_t> groupDurations(c.groupCount), groupLengths(c.groupCount);
    for (std::size_t g = 0; g < c.groupCount; ++g) {
        if (!grouped) {
            groupDurations[g] = c.durationSum;
            groupLengths[g] = c.lengthSum;
            continue;
        }
        for (std::size_t i = bounds[g]; i < bounds[g + 1]; ++i) {
            groupDurations[g] += durations[order[i]];
            groupLengths[g] += lengths[order[i]];
        }
    }
    durations = {};
    lengths = {};

    // The entries go out a chunk at a time, each with its group's header
    // before it and its footer after it where a group begins or ends. Where
    // the sections read nothing that the writing finds out as it goes, the
    // chunks are made on several threads, each with a writer and a context
    // of its own.
    constexpr std::size_t kChunk = 1024;
    const std::uint64_t chunks = (n + kChunk - 1) / kChunk;
    const bool apart = chunks > 1 && entries.visitsConcurrently() && w.entriesWriteApart();
    const unsigned threads = apart ? sharedThreads() : 1;
    if (threads > 1 && !w.flush()) return TExportStatus::OutputFailed;
    std::atomic<bool> unread{false}, unwritten{false};

    struct TThreadWriting {
        std::optional<TWriter> own;
        TWriter* w = nullptr;
        TMPEGAudio first;               // the group's first entry, which stands for it
        std::size_t firstOf = SIZE_MAX; // the group first is of
    };
    const auto fill = [&](TThreadWriting& t, std::uint64_t k) {
        TWriter& tw = *t.w;
        TContext& tc = tw.ctx;
        const std::size_t from = static_cast<std::size_t>(k) * kChunk;
        const std::size_t to = std::min(n, from + kChunk);
        std::size_t g = static_cast<std::size_t>(
            std::upper_bound(bounds.begin(), bounds.end(), from) - bounds.begin() - 1);
        const auto enterGroup = [&] {
            tc.inGroup = true;
            tc.inItem = from > bounds[g];
            tc.groupNo = g + 1;
            tc.groupFiles = bounds[g + 1] - bounds[g];
            tc.groupDuration = groupDurations[g];
            tc.groupLength = groupLengths[g];
        };
        enterGroup();
        // A group begun in an earlier chunk and ending in this one needs its
        // first entry for its footer.
        if (from > bounds[g] && bounds[g + 1] <= to && t.firstOf != g &&
            !entries.visit(std::span(order).subspan(bounds[g], 1), [&](const TMPEGAudio& e) {
                t.first = e;
                t.firstOf = g;
                return true;
            })) {
            unread = true;
            return false;
        }
        std::size_t i = from;
        const bool visited =
            entries.visit(std::span(order).subspan(from, to - from), [&](const TMPEGAudio& e) {
                if (i == bounds[g]) {
                    enterGroup();
                    tc.inItem = false;
                    t.first = e;
                    t.firstOf = g;
                    tc.item = &t.first;
                    if (!tw.section(secGroupHeader, t.first)) return false;
                    tc.inItem = true;
                }
                if (tw.cancelled()) return false;
                tc.position = i;
                tc.groupFileNo = i - bounds[g] + 1;
                tc.item = &e;
                if (!tw.section(secItem, e)) return false;
                ++i;
                if (i == bounds[g + 1]) {
                    tc.inItem = false;
                    tc.item = &t.first;
                    if (!tw.section(secGroupFooter, t.first)) return false;
                    ++g;
                }
                return true;
            });
        if (control.done) control.done->fetch_add(i - from, std::memory_order_relaxed);
        if (!tw.flush()) unwritten = true;
        if (!visited && !tw.cancelled() && !unwritten) unread = true;
        return visited && !unwritten;
    };
    const bool written = writeChunksInOrder(
        chunks,
        [&](TTextChunk& into) -> TChunkFiller {
            auto t = std::make_shared<TThreadWriting>();
            if (threads == 1) {
                t->w = &w;
            } else {
                // Its sink writes into the chunk only: the chunks reach out in order.
                t->own.emplace(tmpl, out, control, info.encoding, &into);
                t->own->ctx = c;
                t->w = &*t->own;
            }
            return [&fill, t](std::uint64_t k) { return fill(*t, k); };
        },
        [&](std::string_view text) {
            // Handed on in the pieces the sink hands on, whatever a chunk holds.
            for (; !text.empty(); text.remove_prefix(std::min(text.size(), TDocSink::kChunk)))
                if (!out(text.substr(0, TDocSink::kChunk))) return false;
            return true;
        },
        threads);
    if (!written && !unread && !unwritten && !w.cancelled()) unwritten = true;
    if (unwritten) return TExportStatus::OutputFailed;
    if (w.cancelled()) return TExportStatus::Cancelled;
    if (unread) return TExportStatus::OutputFailed;
    c.inGroup = false;
    c.inItem = false;
    c.item = nullptr;
    if (!w.section(secFooter, noItem())) return finish(false);
    if (control.done) control.done->store(n, std::memory_order_relaxed);
    return finish(true);
}

} // namespace qnlv::exportdoc
