#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "audio/mpegaudio.h"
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
            TMacroHandler handler = {}, std::string tmpl = {});
    int Count() const { return static_cast<int>(m_rows.size()); }
    // Throws std::out_of_range for a bad index.
    const TMacro& Items(int index) const;
    // The last row whose Name or Alias equals key, A..Z folded; -1 when none.
    int Find(std::string_view key) const;

    std::string Expand(std::string_view tmpl, const TMPEGAudio* item,
                       const void* listContext = nullptr) const;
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
    void expandInto(TExpansionSink& sink, std::string_view tmpl, const TMPEGAudio* item,
                    const void* listContext, int depth) const;
    void expandTokenInto(TExpansionSink& sink, std::string_view token, const TMPEGAudio* item,
                         const void* listContext, int depth) const;
    int findUpper(const std::string& upperKey) const;

    std::vector<TMacro> m_rows;
    // Upper-cased names and aliases to the last row carrying them.
    std::unordered_map<std::string, int> m_index;
};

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

} // namespace qnlv
