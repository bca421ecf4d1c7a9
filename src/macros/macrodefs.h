#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "audio/mpegaudio.h"
#include "util/bytewords.h"
#include "util/textencoding.h"

namespace qnlv {

// Where a row's value comes from; stored as one byte.
enum TMacroKind : std::uint8_t {
    mkItem = 0,     // item function: audio item in, text out
    mkNoExec = 1,   // documents syntax the expander handles itself
    mkSystem = 2,   // system function: no input
    mkList = 3,     // list function: the caller's list context in
    mkTemplate = 4, // the row's own template, expanded with the same item and context
};

using TItemFunction = std::function<std::string(const TMPEGAudio& item)>;
using TSystemFunction = std::function<std::string()>;
// The list context is whatever the caller of an expansion hands through.
using TListFunction = std::function<std::string(const void* listContext)>;
// A handler whose form does not suit the row's kind counts as no handler.
using TMacroHandler = std::variant<std::monostate, TItemFunction, TSystemFunction, TListFunction>;

// The separators the value functions write numbers with, taken from
// FormatSettings once for a compiled template rather than once per value.
struct TNumberFormat {
    std::string DecimalSeparator;
    std::string ThousandSeparator;
    std::string TimeSeparator;
};

// Room a reader may write its value into; text keeps its capacity from one
// entry to the next, so a run over a catalogue allocates only at its start.
struct TReaderScratch {
    const TNumberFormat* format = nullptr;
    char digits[128];
    std::string text;
};

// The same text as an item row's handler, read without a std::function call
// or a string of its own: a view into the record, into scratch.digits or
// into scratch.text.
using TFieldReader = std::string_view (*)(const TMPEGAudio& item, TReaderScratch& scratch);

struct TMacro {
    std::string Alias;
    std::string Name;
    std::int32_t Width = 0;
    char Align = 'L';
    char LetterCase = 'N';
    std::string Description; // for the catalogue only; expansion never reads it
    std::string Category;    // likewise
    TMacroKind Kind = mkItem;
    TMacroHandler Handler;
    std::string Template; // mkTemplate rows only
    // For an item row whose handler has a faster twin; compiled templates use it.
    TFieldReader Reader = nullptr;
};

// Takes an expansion piece by piece as it is made, for a caller that writes
// the pieces in a form of its own (a document escapes what the catalogue
// says, never what its template says) and as they come: however wide a
// template's fields, no piece is larger than kMaxPiece bytes but a value
// (which its layout holds to kMaxFieldWidth, unless the token asks for the
// value as it is), so an expansion never needs to stand whole in memory.
class TExpansionSink {
public:
    virtual ~TExpansionSink() = default;
    // The template's own text between tokens, and what the expander makes by
    // itself: character codes, line breaks, tabs, the delimiter, the words of
    // a row that documents syntax, and tokens it leaves as they are written.
    virtual void text(std::string_view text) = 0;
    // What the row at index row yields, after the token's layout.
    virtual void value(std::string_view laidOut, int row) = 0;
};

// Gathers an expansion into one string, for callers whose templates are
// bounded.
class TStringSink final : public TExpansionSink {
public:
    std::string out;
    void text(std::string_view text) override { out.append(text); }
    void value(std::string_view laidOut, int) override { out.append(laidOut); }
};

class TMacroDefinitions;

// A template parsed once against a table: its literal text and, for each
// token, what it resolved to and its layout, so that running it on an entry
// parses nothing, looks nothing up and, for the rows with readers, makes no
// string per value. The output is byte for byte what the table's Expand
// makes. The table must outlive it and stay unchanged; FormatSettings'
// separators are taken when it is compiled. A run keeps scratch space in the
// object: one compiled template serves one thread.
class TCompiledTemplate {
public:
    TCompiledTemplate() = default;

    void run(const TMPEGAudio* item, const void* listContext, TExpansionSink& sink) const;
    std::string run(const TMPEGAudio* item, const void* listContext = nullptr) const;
    // Appends the expansion to out, for keys made one after another in one block.
    void appendTo(std::string& out, const TMPEGAudio* item,
                  const void* listContext = nullptr) const;
    bool empty() const { return m_steps.empty(); }
    // Whether a run may read the list context: a list row, or a template
    // row, which may hold one.
    bool readsList() const;
    // The rows its tokens name, in the order they come, for a caller that
    // prepares only what a run may read.
    std::vector<int> rows() const;

    // The same run handing its pieces to out's text(piece) and value(laidOut,
    // row), for a caller whose sink the compiler may see through: a document
    // writes millions of values, each a call or two through a vtable else.
    // Text comes in the pieces the template holds, however long.
    template <class Out>
    void runInto(Out& out, const TMPEGAudio* item, const void* listContext) const;

private:
    friend class TMacroDefinitions;

    enum class TStep : std::uint8_t {
        Text,     // literal text (or a fixed result), handed on in bounded pieces
        Row,      // a row's value through its layout
        Unmatched // the error text; nothing follows it
    };
    struct TToken {
        TStep step = TStep::Text;
        std::uint32_t begin = 0, size = 0; // of text in m_text
        int row = -1;
        // The token as written, for a row that cannot run without an item
        // or a list context the run does not have, or a template row too deep.
        std::uint32_t tokenBegin = 0, tokenSize = 0;
        std::int32_t width = -1;
        std::int32_t natural = 0;
        char align = 'L';
        char fill = ' ';
        char letterCase = 'N';
        bool useReader = false;
        bool tooDeep = false; // a template row at the depth limit
        int depth = 0;
    };

    const TMacroDefinitions* m_table = nullptr;
    std::string m_text;
    std::vector<TToken> m_steps;
    TNumberFormat m_format;
    mutable TReaderScratch m_scratch;
    mutable std::string m_value;
};

// An append-only table of macro rows and the template expander over it.
// Expansion never fails and never throws: every problem shows as text.
class TMacroDefinitions {
public:
    // Wider fields are laid out at this width; a template cannot make one
    // token allocate gigabytes.
    static constexpr std::int32_t kMaxFieldWidth = 65535;
    // Template rows that refer to each other stop expanding at this depth; the
    // token that would go deeper yields itself.
    static constexpr int kMaxTemplateDepth = 16;
    // The template's own text reaches a sink in pieces no larger than this.
    static constexpr std::size_t kMaxPiece = 64 * 1024;

    char Delimiter = '%';
    // The encoding of the texts expanded: fields are laid out in its
    // characters. Whoever opens a catalogue sets it before any expansion of
    // its entries starts; a window and a command work on one catalogue at a
    // time.
    TTextEncoding Encoding;

    int Add(std::string alias, std::string name, std::int32_t width, char align, char letterCase,
            std::string description, std::string category, TMacroKind kind,
            TMacroHandler handler = {}, std::string tmpl = {}, TFieldReader reader = nullptr);
    int Count() const { return static_cast<int>(m_rows.size()); }
    // Throws std::out_of_range for a bad index.
    const TMacro& Items(int index) const;
    // The last row whose Name or Alias equals key, A..Z folded; -1 when none.
    int Find(std::string_view key) const;

    // tmpl parsed once, to run on many entries. With readers false, item
    // rows always go through their handlers: for a caller whose handlers
    // answer for an item of their own (a document's header has none).
    TCompiledTemplate Compile(std::string_view tmpl, bool readers = true) const;

    // Compiles tmpl and runs it once.
    std::string Expand(std::string_view tmpl, const TMPEGAudio* item,
                       const void* listContext = nullptr) const;
    // The expander that scans the template token by token at every call:
    // the plain reading of the rules, which compiled templates must match.
    std::string ExpandByScanning(std::string_view tmpl, const TMPEGAudio* item,
                                 const void* listContext = nullptr) const;
    void ExpandByScanning(std::string_view tmpl, const TMPEGAudio* item, const void* listContext,
                          TExpansionSink& sink) const;
    // The same expansion handed to sink piece by piece as it is made.
    void Expand(std::string_view tmpl, const TMPEGAudio* item, const void* listContext,
                TExpansionSink& sink) const;
    // token includes its two delimiters.
    std::string ExpandToken(std::string_view token, const TMPEGAudio* item,
                            const void* listContext = nullptr) const;
    // The same token's expansion handed to sink piece by piece.
    void ExpandToken(std::string_view token, const TMPEGAudio* item, const void* listContext,
                     TExpansionSink& sink) const;

private:
    friend class TCompiledTemplate;
    void expandInto(TExpansionSink& sink, std::string_view tmpl, const TMPEGAudio* item,
                    const void* listContext, int depth) const;
    void expandTokenInto(TExpansionSink& sink, std::string_view token, const TMPEGAudio* item,
                         const void* listContext, int depth) const;
    int findUpper(const std::string& upperKey) const;

    std::vector<TMacro> m_rows;
    // Upper-cased names and aliases to the last row carrying them.
    std::unordered_map<std::string, int> m_index;
};

namespace macrolayout {
// What a run does to a value: its NUL and blanks off, its letter case, its
// width and alignment (see TMacroDefinitions::Expand).

// Where text's first NUL is, or its size. Values are a few dozen bytes, too
// few for the library's search to win back its start: eight bytes at a time,
// the last eight overlapping those before them.
inline std::size_t nulOrEnd(std::string_view text)
{
    const std::size_t n = text.size();
    if (std::endian::native != std::endian::little || n < 8) {
        std::size_t i = 0;
        while (i < n && text[i] != '\0') ++i;
        return i;
    }
    for (std::size_t i = 0;; i += 8) {
        if (i + 8 > n) i = n - 8;
        if (const std::uint64_t nul = bytewords::zeros(bytewords::load(text.data() + i)))
            return i + static_cast<std::size_t>(std::countr_zero(nul)) / 8;
        if (i + 8 == n) return n;
    }
}

// Values and parameters end at a NUL (a record's text may carry one) and lose
// their surrounding blanks; tabs stay. Run for every value of every entry.
inline std::string_view trimmed(std::string_view text)
{
    std::size_t end = nulOrEnd(text);
    std::size_t first = 0;
    while (first < end && text[first] == ' ') ++first;
    // Fixed-width fields come padded with blanks to their width: eight at a
    // time are passed over first.
    for (; end >= first + 8; end -= 8)
        if (bytewords::load(text.data() + end - 8) != bytewords::kOnes * ' ') break;
    while (end > first && text[end - 1] == ' ') --end;
    return {text.data() + first, end - first};
}

void applyLetterCase(std::string& v, char letterCase);
void layOutInPlace(std::string& v, std::int32_t width, std::int32_t natural, char align, char fill,
                   TTextEncoding encoding);
void layOutSingleByte(std::string& out, std::string_view v, std::int32_t width,
                      std::int32_t natural, char align, char fill);
} // namespace macrolayout

template <class Out>
inline void TCompiledTemplate::runInto(Out& out, const TMPEGAudio* item,
                                       const void* listContext) const
{
    if (!m_table) return;
    const TMacroDefinitions& table = *m_table;
    const std::string_view text(m_text);
    for (const TToken& t : m_steps) {
        switch (t.step) {
        case TStep::Text:
            out.text({text.data() + t.begin, t.size});
            continue;
        case TStep::Unmatched:
            out.text("<<<ERROR!!! No end of item definition!>>>");
            return;
        case TStep::Row:
            break;
        }
        const TMacro& row = table.m_rows[static_cast<std::size_t>(t.row)];
        if ((row.Kind == mkItem && !item) || (row.Kind == mkList && !listContext) || t.tooDeep) {
            out.text({text.data() + t.tokenBegin, t.tokenSize});
            continue;
        }
        if (t.natural < 0) {
            out.text({text.data() + t.begin, t.size});
            continue;
        }
        std::string_view raw;
        switch (row.Kind) {
        case mkItem:
            if (t.useReader) {
                m_scratch.format = &m_format;
                raw = row.Reader(*item, m_scratch);
            } else {
                m_scratch.text = std::get<TItemFunction>(row.Handler)(*item);
                raw = m_scratch.text;
            }
            break;
        case mkSystem:
            m_scratch.text = std::get<TSystemFunction>(row.Handler)();
            raw = m_scratch.text;
            break;
        case mkList:
            m_scratch.text = std::get<TListFunction>(row.Handler)(listContext);
            raw = m_scratch.text;
            break;
        default: {
            TStringSink nested;
            table.expandInto(nested, row.Template, item, listContext, 1);
            m_scratch.text = std::move(nested.out);
            raw = m_scratch.text;
            break;
        }
        }
        if (row.Kind != mkTemplate) raw = macrolayout::trimmed(raw);
        const std::int32_t width = t.width == 0 ? t.natural : t.width;
        const bool laidOut = width >= 0 && (t.align == 'L' || t.align == 'R' || t.align == 'C');
        if (t.letterCase == 'N' && !laidOut) {
            // Nothing to change: the value goes on from where it was read.
            out.value(raw, t.row);
            continue;
        }
        if constexpr (requires(std::size_t n) { out.paddedValue(raw, n, n, t.fill, t.row); }) {
            if (t.letterCase == 'N' && table.Encoding.isSingleByte()) {
                // As layOutSingleByte lays it out, the padding left to the sink.
                const auto w =
                    static_cast<std::size_t>(std::min(width, TMacroDefinitions::kMaxFieldWidth));
                if (raw.size() > w) raw = {raw.data(), w};
                const std::size_t rest = w - raw.size();
                const std::size_t before = t.align == 'L' ? 0 : t.align == 'R' ? rest : rest / 2;
                out.paddedValue(raw, before, rest - before, t.fill, t.row);
                continue;
            }
        }
        if (t.letterCase == 'N' && table.Encoding.isSingleByte()) {
            macrolayout::layOutSingleByte(m_value, raw, t.width, t.natural, t.align, t.fill);
        } else {
            m_value.assign(raw);
            macrolayout::applyLetterCase(m_value, t.letterCase);
            macrolayout::layOutInPlace(m_value, t.width, t.natural, t.align, t.fill,
                                       table.Encoding);
        }
        out.value(m_value, t.row);
    }
}

// The program-wide table: the built-in rows in catalogue order, made on first use.
TMacroDefinitions& MacroDefinitions();

// Every expansion of the program: the program-wide table, no list context.
// The string form is for templates of a bounded size (sort keys); output
// made from a user's template goes through a sink.
std::string ExpandMacros(const TMPEGAudio* item, std::string_view tmpl);
void ExpandMacros(const TMPEGAudio* item, std::string_view tmpl, TExpansionSink& sink);
inline std::string ExpandMacros(const TMPEGAudio& item, std::string_view tmpl)
{
    return ExpandMacros(&item, tmpl);
}
// A template of the program-wide table compiled once, for a run over many entries.
TCompiledTemplate CompileMacros(std::string_view tmpl);

// Positions 0 to n-1 in the order of their entries' expansions of compiled
// (itemAt gives the entry at a position), compared as unsigned bytes; equal
// keys keep their order. Each key is made once, all into one block of text
// rather than a string each.
template <class ItemAt>
std::vector<std::uint32_t> sortedByKeys(const TCompiledTemplate& compiled, std::size_t n,
                                        ItemAt itemAt, bool descending)
{
    std::string keys;
    std::vector<std::size_t> ends(n);
    for (std::size_t i = 0; i < n; ++i) {
        compiled.appendTo(keys, itemAt(i));
        ends[i] = keys.size();
    }
    const auto key = [&](std::uint32_t i) {
        const std::size_t start = i == 0 ? 0 : ends[i - 1];
        return std::string_view(keys).substr(start, ends[i] - start);
    };
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    if (descending)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return key(b) < key(a); });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    return order;
}

} // namespace qnlv
