// dump, decode, playlist and convert: the catalogue core seen from outside.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/drives.h"
#include "audio/filekind.h"
#include "audio/genres.h"
#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "catalogue/presentfiles.h"
#include "cli.h"
#include "find/query.h"
#include "util/bytes.h"
#include "util/bytesource.h"
#include "util/bytewords.h"
#include "util/fileio.h"
#include "util/stringb.h"
#include "util/textcodec.h"

namespace qnlv::cli {

// One sentence naming the file and what is wrong with it.
std::string readFailure(const std::string& file, int result, const TDatafileHeader& h)
{
    if (result == kResultBadSize)
        return file + " is damaged: the space after its header is not a whole number of entries";
    // What kept the file from being opened comes first: a folder or a
    // locked file is no damaged catalogue.
    if (const std::string problem = inputProblem(file); !problem.empty())
        return "cannot read " + file + ": " + problem;
    if (!h.Version) return file + " is not a catalogue datafile (no \"MP3DATA\" signature)";
    if (!h.HeaderData) return file + " is damaged: it ends inside its header";
    const int v = *h.Version;
    if (v != 256 && v != 257 && v != 258)
        return file + " has entries of version " + std::to_string(v) +
               ", which this program does not know";
    return "cannot read " + file + ": the file could not be read to its end";
}

TMPEGAudioList& viewerDefaults(TMPEGAudioList& list)
{
    list.DefaultArtist.assign("Unknown Artist");
    list.DefaultTitle.assign("Unknown Title");
    return list;
}

namespace {

using json = nlohmann::ordered_json;

void appendHex(std::string& out, const std::uint8_t* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
}

std::string hex(const std::uint8_t* data, std::size_t size)
{
    std::string out;
    out.reserve(size * 2);
    appendHex(out, data, size);
    return out;
}

std::string hex(const std::string& bytes)
{
    return hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string utf8(TTextEncoding encoding, std::string_view text)
{
    return asUtf8(encoding, text);
}

json contactJson(const TContactData& c, bool owner, TTextEncoding e)
{
    json j;
    if (owner) j["Title"] = utf8(e, c.Title);
    j["Name"] = utf8(e, c.Name);
    j["City"] = utf8(e, c.City);
    j["ZIP"] = utf8(e, c.ZIP);
    j["Country"] = utf8(e, c.Country);
    j["Address"] = utf8(e, c.Address);
    j["Phone"] = utf8(e, c.Phone);
    j["Fax"] = utf8(e, c.Fax);
    j["EMail"] = utf8(e, c.EMail);
    if (owner) j["WEB"] = utf8(e, c.WEB);
    return j;
}

// Rows and items written straight into a chunk's text through a pointer,
// with room for the largest one made before it starts.
class TBlockOutput {
public:
    TBlockOutput(TTextChunk& into, TTextEncoding encoding) : m_into(into), m_encoding(encoding) {}

protected:
    // More than any one row or item takes: every text byte of a record shown
    // as at most six bytes (a control character as \u00XX, or \xNN and a
    // column's padding), and its names and numbers.
    static constexpr std::size_t kEntryRoom = 32 * 1024;

    char* begin() { return m_into.room(kEntryRoom); }
    void end(const char* p) { m_into.written(p); }

    static char* put(char* p, std::string_view text)
    {
        std::memcpy(p, text.data(), text.size());
        return p + text.size();
    }
    // Most of a record's numbers are flags and small counts, written here
    // without a call.
    static char* putNumber(char* p, long long value)
    {
        if (value >= 0 && value < 100) {
            if (value >= 10) *p++ = static_cast<char>('0' + value / 10);
            *p++ = static_cast<char>('0' + value % 10);
            return p;
        }
        if (value < 0) return std::to_chars(p, p + 24, value).ptr;
        // Sizes, dates, rates: their digits two at a time from the last,
        // their count known first.
        static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324"
                                         "25262728293031323334353637383940414243444546474849"
                                         "50515253545556575859606162636465666768697071727374"
                                         "75767778798081828384858687888990919293949596979899";
        auto v = static_cast<unsigned long long>(value);
        // The count of digits from the count of bits, corrected by one power of ten.
        static constexpr auto kPowers = [] {
            std::array<unsigned long long, 20> powers{1};
            for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
            return powers;
        }();
        const int log10 = (63 - std::countl_zero(v)) * 1233 >> 12;
        const int digits = log10 + 1 + (v >= kPowers[static_cast<std::size_t>(log10) + 1] ? 1 : 0);
        char* const end = p + digits;
        char* q = end;
        while (v >= 100) {
            q -= 2;
            std::memcpy(q, kPairs + 2 * (v % 100), 2);
            v /= 100;
        }
        if (v >= 10) {
            q -= 2;
            std::memcpy(q, kPairs + 2 * v, 2);
        } else {
            *--q = static_cast<char>('0' + v);
        }
        return end;
    }

    TTextChunk& m_into;
    TTextEncoding m_encoding;
};

// The items of `dump --json`, written one by one as nlohmann's dump(2) would
// write them inside the document, so that a million entries never stand in
// memory as one document. Texts are escaped as nlohmann escapes them.
class TItemJsonWriter : public TBlockOutput {
public:
    using TBlockOutput::TBlockOutput;

    void item(const TMPEGAudio& item, bool first)
    {
        const TMPEGAudioRecord& r = item.Record;
        char* p = begin();
        p = put(p, first ? "    {" : ",\n    {");
        p = text(p, "\n      \"TagMarker\": ", r.TagMarker.view());
        p = text(p, ",\n      \"Title\": ", r.Title.view());
        p = text(p, ",\n      \"Artist\": ", r.Artist.view());
        p = text(p, ",\n      \"Album\": ", r.Album.view());
        p = text(p, ",\n      \"Year\": ", r.Year.view());
        p = text(p, ",\n      \"Comment\": ", r.Comment.view());
        p = number(p, ",\n      \"Genre\": ", r.Genre);
        p = number(p, ",\n      \"Track\": ", r.Track);
        p = number(p, ",\n      \"Duration\": ", r.Duration.get());
        p = number(p, ",\n      \"FileLength\": ", r.FileLength.get());
        p = number(p, ",\n      \"Version\": ", r.Version);
        p = number(p, ",\n      \"Layer\": ", r.Layer);
        p = number(p, ",\n      \"SampleRate\": ", r.SampleRate.get());
        p = number(p, ",\n      \"BitRate\": ", r.BitRate.get());
        p = number(p, ",\n      \"BPM\": ", r.BPM.get());
        p = number(p, ",\n      \"Mode\": ", r.Mode);
        p = number(p, ",\n      \"Copyright\": ", r.Copyright);
        p = number(p, ",\n      \"Original\": ", r.Original);
        p = number(p, ",\n      \"ErrorProtection\": ", r.ErrorProtection);
        p = number(p, ",\n      \"Padding\": ", r.Padding);
        p = number(p, ",\n      \"FrameLength\": ", r.FrameLength.get());
        p = number(p, ",\n      \"CRC\": ", r.CRC.get());
        p = text(p, ",\n      \"FileName\": ", r.FileName.view());
        p = number(p, ",\n      \"FileDate\": ", r.FileDate.get());
        p = number(p, ",\n      \"AuxWord\": ", r.AuxWord.get());
        p = text(p, ",\n      \"VolumeLabel\": ", r.VolumeLabel.view());
        p = number(p, ",\n      \"Selection\": ", r.Selection.get());
        p = key(p, ",\n      \"Reserved\": \"");
        p = putHex(p, r.Reserved, sizeof r.Reserved);
        *p++ = '"';
        p = text(p, ",\n      \"artist\": ",
                 !r.Artist.empty() ? r.Artist.view() : item.DefaultArtist.view());
        p = text(p, ",\n      \"title\": ",
                 !r.Title.empty() ? r.Title.view() : item.DefaultTitle.view());
        // These three are plain ASCII, passed on as they are.
        p = utf8Text(p, ",\n      \"genreText\": ", genreText(r.Genre));
        p = utf8Text(p, ",\n      \"layerText\": ", layerText(r.Layer));
        p = utf8Text(p, ",\n      \"modeText\": ", modeText(r.Mode));
        p = item.IsValid() ? key(p, ",\n      \"valid\": true\n    }")
                           : key(p, ",\n      \"valid\": false\n    }");
        end(p);
    }

private:
    // Keys are literals: their lengths are known here, so copying them is a
    // few moves rather than a call.
    template <std::size_t N> static char* key(char* p, const char (&key)[N])
    {
        std::memcpy(p, key, N - 1);
        return p + (N - 1);
    }

    template <std::size_t N> static char* number(char* p, const char (&name)[N], long long value)
    {
        return putNumber(key(p, name), value);
    }

    // Each byte's two digits at once; a record's reserved bytes are mostly
    // zeros, eight of which are sixteen noughts.
    static char* putHex(char* p, const std::uint8_t* data, std::size_t size)
    {
        static constexpr auto kPairs = [] {
            constexpr std::string_view digits = "0123456789abcdef";
            std::array<char, 512> pairs{};
            for (std::size_t b = 0; b < 256; ++b) {
                pairs[2 * b] = digits[b >> 4];
                pairs[2 * b + 1] = digits[b & 15];
            }
            return pairs;
        }();
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, data + i, sizeof word);
            if (word == 0) {
                std::memcpy(p, "0000000000000000", 16);
                p += 16;
                continue;
            }
            for (std::size_t k = i; k < i + 8; ++k, p += 2) std::memcpy(p, &kPairs[2 * data[k]], 2);
        }
        for (; i < size; ++i, p += 2) std::memcpy(p, &kPairs[2 * data[i]], 2);
        return p;
    }

    // Printable ASCII without a quote or a backslash, nearly every text, is
    // copied as it is; false for anything else, of which p then holds part.
    static bool plainCopy(char*& p, std::string_view bytes)
    {
        char* q = p;
        if constexpr (std::endian::native == std::endian::little) {
            // Eight bytes at a time, the last eight overlapping those before.
            if (const std::size_t n = bytes.size(); n >= 8) {
                using namespace bytewords;
                for (std::size_t i = 0;; i += 8) {
                    if (i + 8 > n) i = n - 8;
                    const std::uint64_t w = load(bytes.data() + i);
                    if (high(w) | below(w, 0x20) | equalTo(w, '"') | equalTo(w, '\\')) return false;
                    std::memcpy(q + i, &w, sizeof w);
                    if (i + 8 == n) break;
                }
                p = q + n;
                return true;
            }
        }
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b >= 0x80 || c == '"' || c == '\\') return false;
            *q++ = c;
        }
        p = q;
        return true;
    }

    // A record text, shown as UTF-8. ASCII reads the same in every encoding
    // this program reads catalogues in, so it is escaped as it is.
    template <std::size_t N> char* text(char* p, const char (&name)[N], std::string_view bytes)
    {
        char* q = key(p, name);
        *q++ = '"';
        if (plainCopy(q, bytes)) {
            *q++ = '"';
            return q;
        }
        const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        return quoted(key(p, name), ascii ? bytes : std::string_view(asUtf8(m_encoding, bytes)));
    }

    template <std::size_t N>
    static char* utf8Text(char* p, const char (&name)[N], std::string_view utf8)
    {
        p = key(p, name);
        char* q = p + 1;
        if (!plainCopy(q, utf8)) return quoted(p, utf8);
        *p = '"';
        *q++ = '"';
        return q;
    }

    // A UTF-8 text as a JSON string, escaped as nlohmann's dump escapes it.
    static char* quoted(char* p, std::string_view utf8)
    {
        static const char digits[] = "0123456789abcdef";
        *p++ = '"';
        for (const char c : utf8) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0x20 && c != '"' && c != '\\') {
                *p++ = c;
                continue;
            }
            *p++ = '\\';
            switch (c) {
            case '"':
            case '\\':
                *p++ = c;
                break;
            case '\b':
                *p++ = 'b';
                break;
            case '\f':
                *p++ = 'f';
                break;
            case '\n':
                *p++ = 'n';
                break;
            case '\r':
                *p++ = 'r';
                break;
            case '\t':
                *p++ = 't';
                break;
            default:
                p = put(p, "u00");
                *p++ = digits[b >> 4];
                *p++ = digits[b & 15];
            }
        }
        *p++ = '"';
        return p;
    }
};

// Each thread's printer of rows or items, writing into its chunk's text.
template <class Writer, class Print> class TWriterPrinter final : public TEntryPrinter {
public:
    TWriterPrinter(TTextChunk& into, TTextEncoding encoding, Print print)
        : m_writer(into, encoding), m_print(print)
    {
    }
    void entry(std::uint64_t position, const TMPEGAudio& item) override
    {
        m_print(m_writer, position, item);
    }
    // The writer keeps nothing back from the chunk.
    void flush() override {}

private:
    Writer m_writer;
    Print m_print;
};

template <class Writer, class Print>
TEntryPrinterMaker writerPrinter(TTextEncoding encoding, Print print)
{
    return [encoding, print](TTextChunk& into) -> std::unique_ptr<TEntryPrinter> {
        return std::make_unique<TWriterPrinter<Writer, Print>>(into, encoding, print);
    };
}

json headerJson(const std::string& file, int result, const TDatafileHeader& h, TTextEncoding e)
{
    json j;
    j["file"] = file;
    j["result"] = result;
    j["version"] = h.Version ? json(*h.Version) : json(nullptr);
    j["appId"] = h.AppId ? json(hex(*h.AppId)) : json(nullptr);
    j["appIdText"] =
        h.AppId ? json(utf8(e, h.AppId->empty() ? "" : h.AppId->substr(1))) : json(nullptr);
    j["encoding"] = std::string(e.name());
    j["headerKind"] = h.HeaderKind ? json(*h.HeaderKind) : json(nullptr);
    j["headerKindName"] = h.HeaderKind ? json(headerKindName(*h.HeaderKind)) : json(nullptr);
    j["headerSize"] = h.HeaderSize ? json(*h.HeaderSize) : json(nullptr);
    j["headerData"] =
        h.HeaderData ? json(hex(h.HeaderData->data(), h.HeaderData->size())) : json(nullptr);
    j["header"] = nullptr;
    if (h.HeaderKind && h.HeaderData) {
        if (*h.HeaderKind == hkCatalogue)
            j["header"] = contactJson(parseOwnerBlock(*h.HeaderData), true, e);
        else if (*h.HeaderKind == hkOrderForm)
            j["header"] = contactJson(parseOrderFormBlock(*h.HeaderData), false, e);
    }
    return j;
}

// A catalogue's text as the table shows it: control characters, which a
// terminal would act on, written out as \xNN.
std::string shown(TTextEncoding e, std::string_view text)
{
    return terminalText(utf8(e, text));
}

// Columns count the characters shown, escapes included, so that a cut never
// splits one and a column after an escaped control character stays in line.
std::string padRight(TTextEncoding e, std::string_view text, std::size_t width)
{
    const TTextEncoding utf8(TEncodingId::Utf8);
    std::string s = shown(e, text);
    s.resize(bytesOfCharacters(utf8, s, width));
    s.append(width - characterCount(utf8, s), ' ');
    return s;
}

// The table's rows, made in one block and written a block at a time rather
// than a field at a time through the stream.
class TTableWriter : public TBlockOutput {
public:
    using TBlockOutput::TBlockOutput;

    void row(std::uint64_t n, const TMPEGAudio& item)
    {
        const auto& r = item.Record;
        char* p = begin();
        char digits[32];
        const char* last = std::to_chars(digits, digits + sizeof digits, n).ptr;
        p = right(p, std::string_view(digits, static_cast<std::size_t>(last - digits)), 6);
        p = put(p, r.Selection ? " [x] " : " [ ] ");
        p = right(p, duration(digits, r.Duration.get()), 8);
        p = right(p, grouped(digits, r.FileLength.get()), 14);
        p = put(p, "  ");
        p = column(p, r.VolumeLabel.view(), 20);
        p = put(p, "  ");
        p = column(p, shownText(r.Artist, item.DefaultArtist), 30);
        p = put(p, "  ");
        p = column(p, shownText(r.Title, item.DefaultTitle), 30);
        p = put(p, "  ");
        if (printable(r.FileName.view()))
            p = put(p, r.FileName.view());
        else
            p = put(p, shown(m_encoding, r.FileName.view()));
        *p++ = '\n';
        end(p);
    }

private:
    // H:MM:SS, as SecondsToHMS writes it.
    static std::string_view duration(char* out, unsigned seconds)
    {
        char* p = std::to_chars(out, out + 12, seconds / 3600).ptr;
        const unsigned m = seconds % 3600 / 60, s = seconds % 60;
        *p++ = ':';
        *p++ = static_cast<char>('0' + m / 10);
        *p++ = static_cast<char>('0' + m % 10);
        *p++ = ':';
        *p++ = static_cast<char>('0' + s / 10);
        *p++ = static_cast<char>('0' + s % 10);
        return {out, static_cast<std::size_t>(p - out)};
    }

    // 1234567 as "1,234,567", as groupDigits writes it.
    static std::string_view grouped(char* out, long long v)
    {
        char plain[24];
        const auto magnitude =
            v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        const char* last = std::to_chars(plain, plain + sizeof plain, magnitude).ptr;
        const auto size = static_cast<std::size_t>(last - plain);
        char* p = out;
        if (v < 0) *p++ = '-';
        for (std::size_t i = 0; i < size; ++i) {
            if (i > 0 && (size - i) % 3 == 0) *p++ = ',';
            *p++ = plain[i];
        }
        return {out, static_cast<std::size_t>(p - out)};
    }

    template <std::size_t Cap>
    static std::string_view shownText(const TShortString<Cap>& tag,
                                      const TShortString<Cap>& fallback)
    {
        return !tag.empty() ? tag.view() : fallback.view();
    }

    // Printable ASCII reads the same in every encoding and needs no escape.
    static bool printable(std::string_view text)
    {
        return std::all_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
        });
    }

    static char* right(char* p, std::string_view text, std::size_t width)
    {
        if (text.size() < width) {
            std::memset(p, ' ', width - text.size());
            p += width - text.size();
        }
        return put(p, text);
    }

    char* column(char* p, std::string_view text, std::size_t width)
    {
        if (!printable(text)) return put(p, padRight(m_encoding, text, width));
        text = text.substr(0, width);
        p = put(p, text);
        std::memset(p, ' ', width - text.size());
        return p + (width - text.size());
    }
};

// The totals the table shows above its rows, from a first pass over the
// entries; count is how many whole entries could be read.
struct TEntryTotals {
    std::uint64_t count = 0;
    long long seconds = 0, bytes = 0;
};

// The totals of a current-version file, whose two numbers are read where
// they lie: the file is read in as many parts as there are cores, since
// reading it is all this pass does. False when it stops reading before its
// end; totals then count the entries before that.
bool currentTotals(const TEntryStream& stream, TEntryTotals& totals)
{
    constexpr std::size_t kChunk = 1024;
    const std::uint64_t entries = stream.entries();
    const auto parts = static_cast<std::size_t>(
        std::min<std::uint64_t>(sharedThreads(), entries / (4 * kChunk) + 1));
    struct TPart {
        TEntryTotals totals;
        bool cut = false;
        bool done = false;
        std::exception_ptr error;
    };
    std::vector<TPart> part(parts);
    const auto read = [&](std::size_t p) {
        TPart& mine = part[p];
        try {
            std::vector<std::uint8_t> bytes(kChunk * kRecordSize);
            const std::uint64_t from = entries * p / parts, to = entries * (p + 1) / parts;
            for (std::uint64_t at = from; at < to && !mine.cut; at += kChunk) {
                const auto want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, to - at));
                const std::size_t got = stream.readAt(at, want, bytes.data());
                for (std::size_t k = 0; k < got; ++k) {
                    const std::uint8_t* entry = bytes.data() + k * kRecordSize;
                    mine.totals.seconds += getLE16(entry + offsetof(TMPEGAudioRecord, Duration));
                    mine.totals.bytes += static_cast<std::int32_t>(
                        getLE32(entry + offsetof(TMPEGAudioRecord, FileLength)));
                }
                mine.totals.count += got;
                mine.cut = got < want;
            }
        } catch (...) {
            mine.error = std::current_exception();
        }
        mine.done = true;
    };
    {
        std::vector<std::jthread> threads;
        try {
            for (std::size_t p = 1; p < parts; ++p) threads.emplace_back(read, p);
        } catch (const std::system_error&) {
            // No more threads to be had: the parts left are read below.
        }
        read(0);
    }
    for (std::size_t p = 1; p < parts; ++p)
        if (!part[p].done) read(p);
    for (const TPart& p : part) {
        if (p.error) std::rethrow_exception(p.error);
        totals.count += p.totals.count;
        totals.seconds += p.totals.seconds;
        totals.bytes += p.totals.bytes;
        if (p.cut) return false;
    }
    return true;
}

// False when the file stops reading before the entries the totals counted.
bool printTable(std::ostream& out, const std::string& file, const TDatafileHeader& h,
                const TEntryStream& stream, const TEntryTotals& totals, TTextEncoding e)
{
    out << "File        " << terminalText(file) << "\n";
    out << "Version     " << *h.Version << "\n";
    if (h.AppId)
        out << "Identifier  " << shown(e, h.AppId->empty() ? "" : h.AppId->substr(1)) << "\n";
    out << "Encoding    " << e.name() << "\n";
    if (h.HeaderKind) {
        out << "Kind        " << int(*h.HeaderKind) << " " << headerKindName(*h.HeaderKind);
        if (h.HeaderSize) out << " (" << *h.HeaderSize << " bytes of header data)";
        out << "\n";
    }
    if (h.HeaderKind && h.HeaderData &&
        (*h.HeaderKind == hkCatalogue || *h.HeaderKind == hkOrderForm)) {
        const bool owner = *h.HeaderKind == hkCatalogue;
        const TContactData c =
            owner ? parseOwnerBlock(*h.HeaderData) : parseOrderFormBlock(*h.HeaderData);
        const std::pair<const char*, const std::string*> rows[] = {
            {"Title", &c.Title},     {"Name", &c.Name},       {"City", &c.City},   {"ZIP", &c.ZIP},
            {"Country", &c.Country}, {"Address", &c.Address}, {"Phone", &c.Phone}, {"Fax", &c.Fax},
            {"EMail", &c.EMail},     {"WEB", &c.WEB}};
        for (const auto& [label, value] : rows) {
            if (!owner && (std::string_view(label) == "Title" || std::string_view(label) == "WEB"))
                continue;
            if (!value->empty())
                out << "  " << std::left << std::setw(10) << label << shown(e, *value) << "\n";
        }
    }
    out << "Entries     " << totals.count << ", "
        << SecondsToHMS(static_cast<int>(std::min<long long>(totals.seconds, INT32_MAX))) << ", "
        << groupDigits(totals.bytes) << " bytes\n";
    if (totals.count == 0) return true;
    out << "\n     # Chk     Time          Size  Volume                Artist                      "
           "    "
           "Title                           File\n";
    return printEntriesInOrder(
        stream, totals.count, out,
        writerPrinter<TTableWriter>(e, [](TTableWriter& table, std::uint64_t n,
                                          const TMPEGAudio& item) { table.row(n, item); }));
}

int cmdDump(TCommandContext& ctx)
{
    const auto a = parseArgs(ctx.args, {"--json"}, {"--encoding"});
    if (!a.error.empty()) return usageError(ctx, "dump", a.error);
    if (a.positional.size() != 1) return usageError(ctx, "dump", "dump takes one catalogue file");
    TEncodingChoice choice;
    if (!encodingOption(ctx, "dump", a, choice)) return kExitUsage;
    const std::string& file = a.positional[0];
    if (refuseOutputIntoInput(ctx, file)) return kExitError;
    // The entries are read twice rather than held: once for the count and the
    // totals (and whether the file reads to its end), which come first, then
    // to write them. A damaged file shows what it still holds, and then says
    // it is damaged.
    TEntryStream stream(file);
    TDatafileHeader h;
    int result = stream.open(h);
    if (stream.unknownVersion()) result = kResultFailed;
    TEntryTotals totals;
    if (result == kResultOk || result == kResultBadSize) {
        if (a.has("--json")) {
            // The document's result comes before its items, which need no
            // totals: the file need only be found readable to their end.
            totals.count = stream.readableEntries();
            if (totals.count < stream.entries()) result = kResultFailed;
        } else if (stream.version() == kDatafileVersionCurrent) {
            if (!currentTotals(stream, totals)) result = kResultFailed;
        } else {
            for (auto block = stream.next(); !block.empty(); block = stream.next()) {
                for (const TMPEGAudio& item : block) {
                    totals.seconds += item.Record.Duration;
                    totals.bytes += item.Record.FileLength;
                }
                totals.count += block.size();
            }
        }
        if (stream.failed()) result = kResultFailed;
        stream.rewind();
    }
    const TTextEncoding encoding = choice.forCatalogue(h);
    if (a.has("--json")) {
        json j = headerJson(file, result, h, encoding);
        j["items"] = json::array();
        // A file name that is not UTF-8 comes out with replacement characters
        // rather than ending the program.
        const std::string document = j.dump(2, ' ', false, json::error_handler_t::replace);
        if (totals.count == 0) {
            ctx.out << document << "\n";
        } else {
            // The items go in place of the empty array that ends the document.
            constexpr std::string_view kEmptyEnd = "[]\n}";
            ctx.out.write(document.data(),
                          static_cast<std::streamsize>(document.size() - kEmptyEnd.size()));
            ctx.out << "[\n";
            if (!printEntriesInOrder(
                    stream, totals.count, ctx.out,
                    writerPrinter<TItemJsonWriter>(
                        encoding, [](TItemJsonWriter& writer, std::uint64_t n,
                                     const TMPEGAudio& item) { writer.item(item, n == 1); })))
                result = kResultFailed;
            ctx.out << "\n  ]\n}\n";
        }
    } else if (h.Version) {
        if (!printTable(ctx.out, file, h, stream, totals, encoding)) result = kResultFailed;
    }
    if (result != kResultOk) {
        std::string failure = readFailure(file, result, h);
        if (result == kResultBadSize)
            failure += totals.count == 0 ? "; no whole entry comes before the damage"
                                         : "; the " + std::to_string(totals.count) +
                                               " whole entries before it are shown";
        reportError(ctx.err, failure);
        return kExitError;
    }
    return kExitOk;
}

int cmdDecode(TCommandContext& ctx)
{
    const auto a = parseArgs(ctx.args, {"--json"}, {"--length"});
    if (!a.error.empty()) return usageError(ctx, "decode", a.error);
    if (a.positional.size() != 1) return usageError(ctx, "decode", "decode takes one frame header");
    std::string text = a.positional[0];
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text = text.substr(2);
    std::uint32_t header = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), header, 16);
    if (text.size() != 8 || ec != std::errc() || end != text.data() + text.size())
        return usageError(ctx, "decode",
                          "the frame header must be 8 hexadecimal digits, e.g. FFFB9064");
    if (!a.has("--length"))
        return usageError(ctx, "decode", "decode needs --length N, the file size in bytes");
    std::int32_t length = 0;
    const std::string lv = a.value("--length");
    const auto [lend, lec] = std::from_chars(lv.data(), lv.data() + lv.size(), length);
    if (lec != std::errc() || lend != lv.data() + lv.size())
        return usageError(ctx, "decode", "--length must be a whole number of bytes");

    TMPEGAudio item; // a fresh record: all zero
    item.Record.FileLength = length;
    const bool valid = item.DecodeHeader(header);
    const auto& r = item.Record;
    if (a.has("--json")) {
        json j;
        j["header"] = text;
        j["valid"] = valid;
        j["Version"] = r.Version;
        j["Layer"] = r.Layer;
        j["SampleRate"] = r.SampleRate.get();
        j["BitRate"] = r.BitRate.get();
        j["Mode"] = r.Mode;
        j["Copyright"] = r.Copyright;
        j["Original"] = r.Original;
        j["ErrorProtection"] = r.ErrorProtection;
        j["Padding"] = r.Padding;
        j["FrameLength"] = r.FrameLength.get();
        j["Duration"] = r.Duration.get();
        ctx.out << j.dump(2) << "\n";
    } else {
        ctx.out << "valid            " << (valid ? "yes" : "no") << "\n"
                << "Version          " << int(r.Version) << " (" << versionText(r.Version) << ")\n"
                << "Layer            " << int(r.Layer) << " (" << item.GetLayerText() << ")\n"
                << "SampleRate       " << r.SampleRate << "\n"
                << "BitRate          " << r.BitRate << "\n"
                << "Mode             " << int(r.Mode) << " (" << item.GetModeText() << ")\n"
                << "Copyright        " << int(r.Copyright) << "\n"
                << "Original         " << int(r.Original) << "\n"
                << "ErrorProtection  " << int(r.ErrorProtection) << "\n"
                << "Padding          " << int(r.Padding) << "\n"
                << "FrameLength      " << r.FrameLength << "\n"
                << "Duration         " << r.Duration << "\n";
    }
    return kExitOk;
}

// Entries appended to a catalogue must be in its encoding: one in UTF-8 takes
// only entries in UTF-8, one in a code page only entries in a code page (which
// one cannot be told from the file). False, after saying why, otherwise.
bool sameMark(TCommandContext& ctx, const std::string& outFile, const TDatafileHeader& in)
{
    TFileByteSource src(outFile);
    TDatafileHeader out;
    TDatafileLayout layout;
    if (!src.isOpen() || ReadDatafileHeader(src, out, layout) != kResultOk) return true;
    const bool inUtf8 = markedEncoding(in.AppId).has_value();
    if (markedEncoding(out.AppId).has_value() == inUtf8) return true;
    reportError(ctx.err, "cannot append to " + outFile + ": it is written in " +
                             (inUtf8 ? "a code page" : "UTF-8") + ", the input in " +
                             (inUtf8 ? "UTF-8" : "a code page"));
    return false;
}

// Whether a playlist --here may append to file: it is not there, is empty,
// or starts as such a playlist does.
bool isHerePlaylist(const std::string& file)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) || std::filesystem::file_size(file, ec) == 0)
        return true;
    std::ifstream in(file, std::ios::binary);
    std::string head(10, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (head.rfind("\xEF\xBB\xBF", 0) == 0) head.erase(0, 3);
    return head.rfind("#EXTM3U", 0) == 0;
}

// playlist --here: the files where they are on this computer, for a player here.
int writeHerePlaylist(TCommandContext& ctx, const TParsedArgs& a, TMPEGAudioList& list,
                      TVolumeSnapshot& volumes, TTextEncoding encoding)
{
    namespace fs = std::filesystem;
    const std::string& in = a.positional[0];
    const std::string& outFile = a.positional[1];
    std::vector<const TMPEGAudio*> entries;
    for (const TMPEGAudio* item : list.items()) {
        if (a.has("--checked-only") && !item->isChecked()) continue;
        if (a.has("--valid-only") && !item->IsValid()) continue;
        entries.push_back(item);
    }
    std::error_code ec;
    fs::path catalogue = fs::absolute(in, ec);
    if (ec) catalogue = in;
    TPresentPlaylistOptions options;
    options.encoding = encoding;
    options.append = a.has("--append");
    if (options.append && !isHerePlaylist(outFile)) {
        reportError(ctx.err, "cannot append to " + outFile +
                                 ": it is no UTF-8 playlist of this computer (no #EXTM3U first), "
                                 "and lines added to it would mix two encodings and line ends");
        return kExitError;
    }
    if (a.has("--relative")) {
        fs::path out = fs::absolute(outFile, ec);
        options.relativeTo = ec ? fs::path() : out.parent_path();
    }
    const std::atomic<bool> cancel{false};
    std::atomic<int> done{0};
    const TPresentPlaylist r = WritePresentPlaylist(entries, outFile, catalogue.parent_path(),
                                                    volumes, cancel, done, options);
    if (!r.ok) {
        reportError(ctx.err,
                    "cannot write " + outFile + (r.errorText.empty() ? "" : ": " + r.errorText));
        return kExitError;
    }
    for (const std::string& text : LeftOutTexts(r)) reportError(ctx.err, terminalText(text));
    if (r.written == 0) {
        reportError(ctx.err,
                    "nothing written to " + outFile +
                        (entries.empty() ? ": no entry to write"
                                         : ": no file of these entries is on this computer"));
        return kExitError;
    }
    ctx.out << r.written << (r.written == 1 ? " entry" : " entries") << " written to " << outFile
            << "\n";
    return kExitOk;
}

int cmdWrite(TCommandContext& ctx, const std::string& name, bool datafile)
{
    std::vector<std::string> switches = {"--append", "--checked-only", "--valid-only",
                                         "--relative"};
    if (!datafile) switches.push_back("--here");
    const auto a = parseArgs(ctx.args, switches, {"--query", "--encoding"});
    if (!a.error.empty()) return usageError(ctx, name, a.error);
    if (a.positional.size() != 2)
        return usageError(ctx, name, name + " takes an input and an output file");
    std::optional<find::TQuery> query;
    if (!queryOption(ctx, a, query)) return kExitUsage;
    const std::string& in = a.positional[0];
    const std::string& outFile = a.positional[1];
    std::error_code ec;
    if (a.has("--append") && std::filesystem::exists(outFile, ec)) {
        // Entries added to anything but their own kind of file would make it
        // unreadable, old content included.
        std::string why;
        if (datafile && !appendableCatalogue(outFile, why)) {
            reportError(ctx.err, why);
            return kExitError;
        }
        // 2: a catalogue datafile, by its signature alone.
        if (!datafile && DetectDatafileKind(outFile) == 2) {
            reportError(ctx.err, "cannot append to " + outFile +
                                     ": it is a catalogue datafile, not a playlist");
            return kExitError;
        }
    }
    TEncodingChoice choice;
    if (!encodingOption(ctx, name, a, choice)) return kExitUsage;
    if (refuseOwnInput(ctx, outFile, {in})) return kExitUsage;
    TMPEGAudioList whole;
    TDatafileHeader h;
    TTextEncoding encoding;
    if (!readCatalogueInput(ctx, in, whole, h, choice, encoding)) return kExitError;
    if (query) query->setEncoding(encoding);
    if (datafile && a.has("--append") && !sameMark(ctx, outFile, h)) return kExitError;
    // The writers take a list; the entries a query selects become one of
    // their own, in catalogue order.
    TMPEGAudioList selected;
    // One look at the volumes serves both the query and the playlist for
    // this computer.
    std::optional<TVolumeSnapshot> volumes;
    if (a.has("--here") || (query && query->needsPresence())) volumes.emplace();
    if (query) {
        viewerDefaults(selected);
        const std::vector<std::uint8_t> chosen =
            selectedEntries(*query, whole, in, volumes ? &*volumes : nullptr);
        for (std::size_t i = 0; i < whole.items().size(); ++i)
            if (chosen[i]) selected.Add(whole.items()[i]->Record);
    }
    TMPEGAudioList& list = query ? selected : whole;
    list.TextEncoding = encoding;
    if (a.has("--here")) return writeHerePlaylist(ctx, a, list, *volumes, encoding);
    int written = 0;
    list.OnSaveProgress = [&written](const TMPEGAudio&, int) {
        ++written;
        return true;
    };
    int result;
    if (datafile) {
        const auto& data = *h.HeaderData;
        result = list.WriteDatafile(outFile, a.has("--append"), a.has("--relative"),
                                    a.has("--valid-only"), a.has("--checked-only"), *h.AppId,
                                    *h.HeaderKind, *h.HeaderSize, data);
    } else {
        result = list.WritePlaylist(outFile, a.has("--append"), a.has("--checked-only"),
                                    a.has("--valid-only"), a.has("--relative"));
    }
    if (result != kResultOk) {
        std::string reason = list.lastErrorText();
        reportError(ctx.err, "cannot write " + outFile + (reason.empty() ? "" : ": " + reason));
        return kExitError;
    }
    if (!datafile) {
        // Named, so that nobody takes the playlist for the whole selection;
        // a hostile catalogue may hold many, and the count says the rest.
        constexpr std::size_t kNamed = 20;
        const std::vector<int>& leftOut = list.playlistLeftOut();
        for (std::size_t k = 0; k < leftOut.size() && k < kNamed; ++k)
            reportError(ctx.err, "left out " +
                                     terminalText(asUtf8(
                                         encoding, list.Items(leftOut[k]).Record.FileName.view())) +
                                     ": its path holds a control character");
        if (leftOut.size() > kNamed)
            reportError(ctx.err, "left out " + std::to_string(leftOut.size() - kNamed) +
                                     " more entries whose paths hold a control character");
    }
    ctx.out << written << (written == 1 ? " entry" : " entries") << " written to " << outFile
            << "\n";
    return kExitOk;
}

} // namespace

void registerCatalogueCommands()
{
    auto& t = commandTable();
    t.push_back(
        {"dump", "dump FILE [--json] [--encoding NAME]",
         "Reads a catalogue datafile (any entry version) and prints its header and entries,\n"
         "as a table or, with --json, as one JSON object with every record field; texts\n"
         "as UTF-8.\n"
         "  --encoding NAME  the code page the catalogue's texts are in: windows-1250 to\n"
         "                   windows-1258, windows-874, 932, 936, 949, 950 or utf-8\n"
         "                   (default: UTF-8 for a catalogue marked so, else the\n"
         "                   setting Encoding=, else windows-1252)\n\n"
         "Example:\n  qnlv-cli dump examples/demo.m3d --json\n",
         cmdDump});
    t.push_back(
        {"decode", "decode HEX --length N [--json]",
         "Decodes an MPEG audio frame header (8 hexadecimal digits, first byte first) for\n"
         "a file of N bytes and prints the technical fields a catalogue entry would get.\n\n"
         "Example:\n  qnlv-cli decode FFFB9064 --length 16000\n",
         cmdDecode});
    t.push_back({"playlist",
                 "playlist IN.m3d OUT.m3u [--here] [--append] [--checked-only] [--valid-only] "
                 "[--relative] [--query Q] [--encoding NAME]",
                 "Writes the entries of a catalogue as an .m3u playlist, one path per line as\n"
                 "the catalogue stores it (in its encoding, CR LF). An entry whose path holds a\n"
                 "line break or another control character is left out and named on stderr.\n"
                 "  --here          an M3U8 playlist for this computer instead: UTF-8, #EXTM3U,\n"
                 "                  then per entry #EXTINF (duration, Artist - Title) and the\n"
                 "                  path of its file where it is found now (by its disc's\n"
                 "                  label, as locate finds it). Entries whose file is not\n"
                 "                  there are left out and their discs named on stderr; exits\n"
                 "                  1 when no file at all was found\n"
                 "  --append        add to OUT's end when it exists\n"
                 "  --checked-only  only checked entries\n"
                 "  --valid-only    only entries with a complete header and a file date\n"
                 "  --query Q       only entries that query Q selects (see 'help find')\n"
                 "  --relative      paths inside OUT's folder are written relative to it\n"
                 "  --encoding NAME the catalogue's code page (see 'help dump')\n\n"
                 "Examples:\n  qnlv-cli playlist examples/demo.m3d demo.m3u --checked-only\n"
                 "  qnlv-cli playlist examples/demo.m3d demo.m3u8 --here\n",
                 [](TCommandContext& c) { return cmdWrite(c, "playlist", false); }});
    t.push_back({"convert",
                 "convert IN.m3d OUT.m3d [--append] [--checked-only] [--valid-only] [--relative] "
                 "[--query Q] [--encoding NAME]",
                 "Writes the entries of a catalogue as a current-version datafile with IN's\n"
                 "identifier, header kind and header data; old catalogues come out upgraded,\n"
                 "in IN's encoding. Entries are appended only to a catalogue in the same kind\n"
                 "of encoding (UTF-8 or a code page).\n"
                 "The options are those of 'playlist'.\n\n"
                 "Example:\n  qnlv-cli convert old.m3d new.m3d\n",
                 [](TCommandContext& c) { return cmdWrite(c, "convert", true); }});
}

} // namespace qnlv::cli
