/*
 * Keeps a table of named rows, each reached case-insensitively by name or alias, and expands
 * templates in which a token between two Delimiter characters is replaced by a row's value or by a
 * built-in character. A token holds up to five comma-separated fields: key, alignment, width, fill
 * and letter case. Each value is first cased and then padded or cut. ExpandByScanning parses and
 * evaluates each token as it reads the template. Compile parses a template once into text steps
 * and row steps, so that TCompiledTemplate can run it for many entries. Output goes to a sink as
 * bounded text pieces and row-tagged values, or into a string.
 */
#include "macrodefs.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "builtinmacros.h"
#include "util/bytewords.h"
#include "util/stringb.h"

namespace qnlv {
namespace {

using macrolayout::trimmed;

// The n-th comma-separated field of text (from 1); empty when it does not exist.
std::string_view field(std::string_view text, int n)
{
    // Skips n-1 commas. For example, field("ARTIST,R,10", 3) returns "10", and field 5 of the same
    // text is empty because no fourth comma exists.
    for (int i = 1; i < n; ++i) {
        const auto comma = text.find(',');
        if (comma == std::string_view::npos) return {};
        text = text.substr(comma + 1);
    }
    return text.substr(0, text.find(','));
}

// The whole text must be one int32. from_chars takes a minus but not a plus, so a leading '+' is
// stripped here and "+-5" is refused. "12a", empty text and values beyond int32 give nullopt.
std::optional<std::int32_t> wholeNumber(std::string_view text)
{
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-') return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool isCharCodeKey(std::string_view key)
{
    // The key may hold only digits and dots, so "1.5" qualifies here, then fails wholeNumber and
    // falls back to byte 1.
    return key.find_first_not_of("0123456789.") == std::string_view::npos;
}

char charCode(std::string_view key)
{
    const auto n = wholeNumber(key);
    // For example, "300" gives 300 % 256 = 44. "256" gives 0 and an unparsable key gives 1, and
    // both end as byte 1, so a char-code token never yields a NUL byte. A key of digits and dots
    // has no sign, so n is never negative.
    const int code = n ? *n % 256 : 1;
    return static_cast<char>(code == 0 ? 1 : code);
}

void applyLetterCase(std::string& v, char letterCase)
{
    switch (letterCase) {
    // Upper-cases the first character and each character that follows one from the separator list.
    // startsWord is tested on the character after it has been changed.
    case 'C': {
        bool startsWord = true;
        for (char& c : v) {
            if (startsWord) c = asciiUpper(c);
            startsWord = std::string_view(" !(),./:;<>?").find(c) != std::string_view::npos;
        }
        break;
    }
    case 'F':
        if (!v.empty()) v[0] = asciiUpper(v[0]);
        break;
    case 'L':
        for (char& c : v) c = asciiLower(c);
        break;
    case 'U':
        for (char& c : v) c = asciiUpper(c);
        break;
    // 'N' and any other letter leave the text unchanged.
    default:
        break;
    }
}

void layOutInPlace(std::string& v, std::int32_t width, std::int32_t natural, char align, char fill,
                   TTextEncoding encoding)
{
    // A negative width means no layout at all, so the text is neither cut nor padded. Width 0
    // takes the natural width. If that is negative too, or the alignment is 'T' or anything other
    // than L, R or C, the text also stays as it is.
    if (width < 0) return;
    if (width == 0) width = natural;
    if (width < 0 || (align != 'L' && align != 'R' && align != 'C')) return;
    const auto w = static_cast<std::size_t>(std::min(width, TMacroDefinitions::kMaxFieldWidth));
    std::size_t characters = v.size();
    if (encoding.isSingleByte()) {
        if (v.size() > w) v.resize(w);
        characters = v.size();
    } else {
        // A width counts characters, and a cut never leaves half of one.
        v.resize(bytesOfCharacters(encoding, v, w));
        characters = characterCount(encoding, v);
    }
    // For example, "abc" at width 6 and 'C' gives rest 3, before 1 and after 2, so the result is "
    // abc  ": an odd remainder goes to the right. At width 2 the text is first cut to "ab", and
    // rest becomes 0.
    const std::size_t rest = w - characters;
    const std::size_t before = align == 'L' ? 0 : align == 'R' ? rest : rest / 2;
    v.insert(0, before, fill);
    v.append(rest - before, fill);
}

// The layout of layOutInPlace for a text in a single-byte encoding, made into
// out at once rather than moved about in it.
void layOutSingleByte(std::string& out, std::string_view v, std::int32_t width,
                      std::int32_t natural, char align, char fill)
{
    // Gives the same result as layOutInPlace for single-byte text. A negative width skips the
    // natural-width step and reaches the plain copy below. out is overwritten, not appended to.
    if (width == 0) width = natural;
    if (width < 0 || (align != 'L' && align != 'R' && align != 'C')) {
        out.assign(v);
        return;
    }
    const auto w = static_cast<std::size_t>(std::min(width, TMacroDefinitions::kMaxFieldWidth));
    if (v.size() > w) v = v.substr(0, w);
    const std::size_t rest = w - v.size();
    const std::size_t before = align == 'L' ? 0 : align == 'R' ? rest : rest / 2;
    out.assign(before, fill);
    out.append(v);
    out.append(rest - before, fill);
}

// Text of any length to sink in pieces of a bounded size.
void emitText(TExpansionSink& sink, std::string_view text)
{
    // sink.text never receives more than kMaxPiece bytes at once, and empty text sends nothing.
    while (text.size() > TMacroDefinitions::kMaxPiece) {
        sink.text(text.substr(0, TMacroDefinitions::kMaxPiece));
        text.remove_prefix(TMacroDefinitions::kMaxPiece);
    }
    if (!text.empty()) sink.text(text);
}

} // namespace

int TMacroDefinitions::Add(std::string alias, std::string name, std::int32_t width, char align,
                           char letterCase, std::string description, std::string category,
                           TMacroKind kind, TMacroHandler handler, std::string tmpl,
                           TFieldReader reader)
{
    // The index is taken before push_back, so it is the new row's position. A later row that
    // reuses a name or alias takes that key over, while the earlier row stays reachable by its
    // other key.
    const int index = Count();
    m_index[asciiUpper(name)] = index;
    m_index[asciiUpper(alias)] = index;
    m_rows.push_back(TMacro{std::move(alias), std::move(name), width, align, letterCase,
                            std::move(description), std::move(category), kind, std::move(handler),
                            std::move(tmpl), reader});
    return index;
}

const TMacro& TMacroDefinitions::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return m_rows[static_cast<std::size_t>(index)];
}

int TMacroDefinitions::Find(std::string_view key) const
{
    return findUpper(asciiUpper(key));
}

int TMacroDefinitions::findUpper(const std::string& upperKey) const
{
    const auto it = m_index.find(upperKey);
    return it == m_index.end() ? -1 : it->second;
}

std::string TMacroDefinitions::Expand(std::string_view tmpl, const TMPEGAudio* item,
                                      const void* listContext) const
{
    // Compiles the template anew on every call. A caller expanding one template for many entries
    // can Compile once and run the result repeatedly.
    return Compile(tmpl).run(item, listContext);
}

void TMacroDefinitions::Expand(std::string_view tmpl, const TMPEGAudio* item,
                               const void* listContext, TExpansionSink& sink) const
{
    Compile(tmpl).run(item, listContext, sink);
}

std::string TMacroDefinitions::ExpandByScanning(std::string_view tmpl, const TMPEGAudio* item,
                                                const void* listContext) const
{
    TStringSink sink;
    expandInto(sink, tmpl, item, listContext, 0);
    return std::move(sink.out);
}

void TMacroDefinitions::ExpandByScanning(std::string_view tmpl, const TMPEGAudio* item,
                                         const void* listContext, TExpansionSink& sink) const
{
    expandInto(sink, tmpl, item, listContext, 0);
}

std::string TMacroDefinitions::ExpandToken(std::string_view token, const TMPEGAudio* item,
                                           const void* listContext) const
{
    TStringSink sink;
    expandTokenInto(sink, token, item, listContext, 0);
    return std::move(sink.out);
}

void TMacroDefinitions::ExpandToken(std::string_view token, const TMPEGAudio* item,
                                    const void* listContext, TExpansionSink& sink) const
{
    expandTokenInto(sink, token, item, listContext, 0);
}

void TMacroDefinitions::expandInto(TExpansionSink& sink, std::string_view tmpl,
                                   const TMPEGAudio* item, const void* listContext, int depth) const
{
    std::size_t p = 0;
    while (p < tmpl.size()) {
        // An opening Delimiter without a closing one ends the expansion with the error text, and
        // the rest of the template is dropped.
        const auto open = tmpl.find(Delimiter, p);
        if (open == std::string_view::npos) {
            emitText(sink, tmpl.substr(p));
            return;
        }
        emitText(sink, tmpl.substr(p, open - p));
        const auto close = tmpl.find(Delimiter, open + 1);
        if (close == std::string_view::npos) {
            sink.text("<<<ERROR!!! No end of item definition!>>>");
            return;
        }
        expandTokenInto(sink, tmpl.substr(open, close - open + 1), item, listContext, depth);
        // Scanning resumes after the closing delimiter, so that character never opens the next
        // token.
        p = close + 1;
    }
}

void TMacroDefinitions::expandTokenInto(TExpansionSink& sink, std::string_view token,
                                        const TMPEGAudio* item, const void* listContext,
                                        int depth) const
{
    // Drops the first and last characters, whatever they are. Two adjacent delimiters therefore
    // give an empty key, which writes one Delimiter: the template's way to write it literally.
    const std::string_view inner =
        token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string_view();
    const std::string key = asciiUpper(trimmed(field(inner, 1)));
    if (key.empty()) return sink.text(std::string_view(&Delimiter, 1));

    // Used for unknown keys and for rows that cannot run here, so the token reappears unchanged in
    // the output.
    const auto copyToken = [&] {
        if (token.front() == Delimiter && token.back() == Delimiter) return emitText(sink, token);
        // A caller of ExpandToken may hand a token in other marks.
        sink.text(std::string_view(&Delimiter, 1));
        emitText(sink, inner);
        sink.text(std::string_view(&Delimiter, 1));
    };

    std::string value;
    std::int32_t natural;
    char align = 'L';
    char letterCase = 'N';
    int valueRow = -1; // the row whose value this is, for a sink
    // Built-in keys are tested before the table, so a row named or aliased NEWLINE, NL,
    // SOFTNEWLINE, #, TAB, TB, or all digits and dots, is never reached.
    if (isCharCodeKey(key)) {
        value.assign(1, charCode(key));
        natural = 1;
    } else if (key == "NEWLINE" || key == "NL") {
        value = "\r\n";
        natural = 2;
    } else if (key == "SOFTNEWLINE" || key == "#") {
        natural = 0;
    } else if (key == "TAB" || key == "TB") {
        value = "\t";
        natural = 1;
    } else {
        const int r = findUpper(key);
        if (r < 0) return copyToken();
        const TMacro& row = m_rows[static_cast<std::size_t>(r)];
        // An item row without an item, or a list row without a list context, leaves its token in
        // place rather than producing an error.
        if ((row.Kind == mkItem && !item) || (row.Kind == mkList && !listContext))
            return copyToken();

        const bool hasHandler =
            (row.Kind == mkItem && std::holds_alternative<TItemFunction>(row.Handler) &&
             std::get<TItemFunction>(row.Handler)) ||
            (row.Kind == mkSystem && std::holds_alternative<TSystemFunction>(row.Handler) &&
             std::get<TSystemFunction>(row.Handler)) ||
            (row.Kind == mkList && std::holds_alternative<TListFunction>(row.Handler) &&
             std::get<TListFunction>(row.Handler));
        // A row of a callable kind whose handler is empty, or holds another variant alternative,
        // yields a message sized to its own length. valueRow stays -1, so the message reaches the
        // sink as plain text.
        if (!hasHandler && (row.Kind == mkItem || row.Kind == mkSystem || row.Kind == mkList)) {
            value = key + " association error!!! ";
            natural = static_cast<std::int32_t>(value.size());
        } else {
            natural = row.Width;
            align = row.Align;
            letterCase = row.LetterCase;
            // NoExec messages also go out as plain text, not as row values.
            if (row.Kind != mkNoExec) valueRow = r;
            switch (row.Kind) {
            case mkItem:
                value = trimmed(std::get<TItemFunction>(row.Handler)(*item));
                break;
            case mkSystem:
                value = trimmed(std::get<TSystemFunction>(row.Handler)());
                break;
            case mkList:
                value = trimmed(std::get<TListFunction>(row.Handler)(listContext));
                break;
            case mkNoExec:
                value = key + "is NoExec Item!";
                natural = static_cast<std::int32_t>(value.size());
                break;
            case mkTemplate:
                // At kMaxTemplateDepth the token is copied instead, so a template row that names
                // itself stops after that many levels.
                if (depth >= kMaxTemplateDepth) return copyToken();
                {
                    // A row's template is the program's own, not a user's:
                    // its expansion is bounded.
                    TStringSink nested;
                    // The nested sink gathers the whole expansion, so it is cased and laid out as
                    // one value, like a handler's result.
                    expandInto(nested, row.Template, item, listContext, depth + 1);
                    value = std::move(nested.out);
                }
                break;
            default:
                return copyToken();
            }
        }
    }

    // Width is -1 when field 3 is absent or not a number, which means no layout. An alignment
    // other than C, L, R or T, empty included, resets width to 0, giving the row's natural width
    // and default alignment. For example, "key" alone uses the natural width, "key,R,10"
    // right-aligns to 10, "key,R" is left untouched, and 'T' is never padded.
    std::int32_t width = wholeNumber(trimmed(field(inner, 3))).value_or(-1);
    const std::string_view alignField = trimmed(field(inner, 2));
    const char a = alignField.empty() ? '\0' : asciiUpper(alignField[0]);
    if (a == 'C' || a == 'L' || a == 'R' || a == 'T') {
        align = a;
    } else {
        width = 0;
    }
    const std::string_view fillField = trimmed(field(inner, 4));
    // The field is trimmed, so a space fill comes only from the default, and only the first
    // character counts.
    const char fill = fillField.empty() ? ' ' : fillField[0];
    const std::string_view caseField = trimmed(field(inner, 5));
    const char k = caseField.empty() ? '\0' : asciiUpper(caseField[0]);
    // A letter outside CFLNU keeps the row's default case.
    if (k != '\0' && std::string_view("CFLNU").find(k) != std::string_view::npos) letterCase = k;

    // Casing comes before layout, so fill characters are never re-cased.
    applyLetterCase(value, letterCase);
    layOutInPlace(value, width, natural, align, fill, Encoding);
    // Row values go out whole with their row index, while built-ins, messages and template-less
    // text go out in bounded pieces.
    if (valueRow >= 0)
        sink.value(value, valueRow);
    else
        emitText(sink, value);
}

namespace {

bool hasHandler(const TMacro& row)
{
    // This is the same test as in expandTokenInto: the handler must be the variant alternative
    // that matches the kind, and it must not be empty.
    return (row.Kind == mkItem && std::holds_alternative<TItemFunction>(row.Handler) &&
            std::get<TItemFunction>(row.Handler)) ||
           (row.Kind == mkSystem && std::holds_alternative<TSystemFunction>(row.Handler) &&
            std::get<TSystemFunction>(row.Handler)) ||
           (row.Kind == mkList && std::holds_alternative<TListFunction>(row.Handler) &&
            std::get<TListFunction>(row.Handler));
}

} // namespace

TCompiledTemplate TMacroDefinitions::Compile(std::string_view tmpl, bool readers) const
{
    TCompiledTemplate c;
    // readsList reads rows through m_table, so this table must outlive the compiled template.
    c.m_table = this;
    const TFormatSettings& fs = FormatSettings();
    // The separators are read from FormatSettings at compile time, not when the template runs.
    c.m_format = {fs.DecimalSeparator, fs.ThousandSeparator, fs.TimeSeparator};
    using TToken = TCompiledTemplate::TToken;
    using TStep = TCompiledTemplate::TStep;
    // Stores an offset and a length rather than a view, so later appends that reallocate m_text
    // leave earlier steps valid.
    const auto keep = [&](std::string_view text) {
        const auto begin = static_cast<std::uint32_t>(c.m_text.size());
        c.m_text.append(text);
        return std::pair(begin, static_cast<std::uint32_t>(text.size()));
    };
    const auto textStep = [&](std::string_view text) {
        if (text.empty()) return;
        TToken t;
        std::tie(t.begin, t.size) = keep(text);
        c.m_steps.push_back(t);
    };

    std::size_t p = 0;
    while (p < tmpl.size()) {
        const auto open = tmpl.find(Delimiter, p);
        if (open == std::string_view::npos) {
            textStep(tmpl.substr(p));
            break;
        }
        textStep(tmpl.substr(p, open - p));
        const auto close = tmpl.find(Delimiter, open + 1);
        // The Unmatched step ends compilation, just as the scanning expander writes its error
        // there and ignores the rest.
        if (close == std::string_view::npos) {
            TToken t;
            t.step = TStep::Unmatched;
            c.m_steps.push_back(t);
            break;
        }
        p = close + 1;
        const std::string_view token = tmpl.substr(open, close - open + 1);
        const std::string_view inner = token.substr(1, token.size() - 2);
        const std::string key = asciiUpper(trimmed(field(inner, 1)));
        if (key.empty()) {
            // Two adjacent delimiters compile to one literal Delimiter.
            textStep(std::string_view(&Delimiter, 1));
            continue;
        }

        std::string value;
        std::int32_t natural;
        char align = 'L';
        char letterCase = 'N';
        int r = -1;
        if (isCharCodeKey(key)) {
            value.assign(1, charCode(key));
            natural = 1;
        } else if (key == "NEWLINE" || key == "NL") {
            value = "\r\n";
            natural = 2;
        } else if (key == "SOFTNEWLINE" || key == "#") {
            natural = 0;
        } else if (key == "TAB" || key == "TB") {
            value = "\t";
            natural = 1;
        } else {
            r = findUpper(key);
            if (r < 0) {
                // An unknown key stays in the output as literal text.
                textStep(token);
                continue;
            }
            const TMacro& row = m_rows[static_cast<std::size_t>(r)];
            const bool callable = hasHandler(row);
            if (!callable && (row.Kind == mkItem || row.Kind == mkSystem || row.Kind == mkList)) {
                value = key + " association error!!! ";
                natural = static_cast<std::int32_t>(value.size());
                // Still yields the token where the row cannot run at all.
                if (row.Kind == mkSystem) r = -1;
            } else if (row.Kind == mkNoExec) {
                value = key + "is NoExec Item!";
                natural = static_cast<std::int32_t>(value.size());
                align = row.Align;
                letterCase = row.LetterCase;
                // The message is laid out once with the row's default alignment and case, as
                // expandTokenInto does.
                r = -1;
            } else if (row.Kind == mkItem || row.Kind == mkSystem || row.Kind == mkList ||
                       row.Kind == mkTemplate) {
                natural = row.Width;
                align = row.Align;
                letterCase = row.LetterCase;
            } else {
                // Rows of any other kind keep their token literally, as copyToken does when
                // scanning.
                textStep(token);
                continue;
            }
        }

        // Applies the same field rules as expandTokenInto: field 2 is alignment, 3 is width, 4 is
        // fill and 5 is case.
        std::int32_t width = wholeNumber(trimmed(field(inner, 3))).value_or(-1);
        const std::string_view alignField = trimmed(field(inner, 2));
        const char a = alignField.empty() ? '\0' : asciiUpper(alignField[0]);
        if (a == 'C' || a == 'L' || a == 'R' || a == 'T')
            align = a;
        else
            width = 0;
        const std::string_view fillField = trimmed(field(inner, 4));
        const char fill = fillField.empty() ? ' ' : fillField[0];
        const std::string_view caseField = trimmed(field(inner, 5));
        const char k = caseField.empty() ? '\0' : asciiUpper(caseField[0]);
        if (k != '\0' && std::string_view("CFLNU").find(k) != std::string_view::npos)
            letterCase = k;

        if (r < 0) {
            // Nothing in it depends on the entry: laid out once, here.
            applyLetterCase(value, letterCase);
            layOutInPlace(value, width, natural, align, fill, Encoding);
            textStep(value);
            continue;
        }
        const TMacro& row = m_rows[static_cast<std::size_t>(r)];
        TToken t;
        t.step = TStep::Row;
        t.row = r;
        std::tie(t.tokenBegin, t.tokenSize) = keep(token);
        if (!hasHandler(row) && row.Kind != mkTemplate) {
            // The association error of an item or list row: fixed text, but
            // only where the row could run.
            applyLetterCase(value, letterCase);
            layOutInPlace(value, width, natural, align, fill, Encoding);
            std::tie(t.begin, t.size) = keep(value);
            t.natural = -1;
        } else {
            // The value depends on the entry, so only the layout choices are stored now, to be
            // applied to each run's value.
            t.width = width;
            t.natural = natural;
            t.align = align;
            t.fill = fill;
            t.letterCase = letterCase;
            // The reader is used only when the caller asked for readers and an item row has one
            // set.
            t.useReader = readers && row.Kind == mkItem && row.Reader;
            // Flags the case where the limit allows no nesting at all, in which expandTokenInto at
            // depth 0 copies the token instead.
            t.tooDeep = row.Kind == mkTemplate && kMaxTemplateDepth <= 0;
        }
        c.m_steps.push_back(t);
    }
    return c;
}

namespace {

// Hands a compiled template's pieces to a sink as the scanning expander does.
struct TSinkOut {
    TExpansionSink& sink;
    // Splits text into bounded pieces and hands row values whole, the same way expandTokenInto
    // feeds a sink.
    void text(std::string_view piece) { emitText(sink, piece); }
    void value(std::string_view laidOut, int row) { sink.value(laidOut, row); }
};

struct TAppendOut {
    std::string& out;
    // Concatenates everything and drops the row index, so callers that need plain text skip the
    // sink.
    void text(std::string_view piece) { out.append(piece); }
    void value(std::string_view laidOut, int) { out.append(laidOut); }
};

} // namespace

bool TCompiledTemplate::readsList() const
{
    return std::any_of(m_steps.begin(), m_steps.end(), [&](const TToken& t) {
        if (t.step != TStep::Row) return false;
        const TMacroKind kind = m_table->m_rows[static_cast<std::size_t>(t.row)].Kind;
        // Template rows count as well, because their own templates may name list rows.
        return kind == mkList || kind == mkTemplate;
    });
}

std::vector<int> TCompiledTemplate::rows() const
{
    // Lists one index per Row step, in template order and with repeats kept. Built-ins and fixed
    // text are not listed.
    std::vector<int> named;
    for (const TToken& t : m_steps)
        if (t.step == TStep::Row) named.push_back(t.row);
    return named;
}

void TCompiledTemplate::run(const TMPEGAudio* item, const void* listContext,
                            TExpansionSink& sink) const
{
    // A default-constructed template without a table produces nothing.
    if (!m_table) return;
    TSinkOut out{sink};
    runInto(out, item, listContext);
}

void TCompiledTemplate::appendTo(std::string& out, const TMPEGAudio* item,
                                 const void* listContext) const
{
    // Appends to out without clearing it, so several templates can build one string.
    if (!m_table) return;
    TAppendOut o{out};
    runInto(o, item, listContext);
}

std::string TCompiledTemplate::run(const TMPEGAudio* item, const void* listContext) const
{
    std::string out;
    appendTo(out, item, listContext);
    return out;
}

namespace macrolayout {

void applyLetterCase(std::string& v, char letterCase)
{
    // Qualified with qnlv:: so the call reaches the helper in the unnamed namespace, not this
    // wrapper, which an unqualified call inside macrolayout would find and recurse into.
    qnlv::applyLetterCase(v, letterCase);
}

void layOutInPlace(std::string& v, std::int32_t width, std::int32_t natural, char align, char fill,
                   TTextEncoding encoding)
{
    qnlv::layOutInPlace(v, width, natural, align, fill, encoding);
}

void layOutSingleByte(std::string& out, std::string_view v, std::int32_t width,
                      std::int32_t natural, char align, char fill)
{
    qnlv::layOutSingleByte(out, v, width, natural, align, fill);
}

} // namespace macrolayout

TMacroDefinitions& MacroDefinitions()
{
    // Built once, on the first call, with the built-in rows. Every call returns the same table, so
    // rows added later are visible to later calls.
    static TMacroDefinitions table = [] {
        TMacroDefinitions t;
        addBuiltinMacros(t);
        return t;
    }();
    return table;
}

TCompiledTemplate CompileMacros(std::string_view tmpl)
{
    return MacroDefinitions().Compile(tmpl);
}

std::string ExpandMacros(const TMPEGAudio* item, std::string_view tmpl)
{
    // No list context is passed here, so list rows get none.
    return MacroDefinitions().Expand(tmpl, item, nullptr);
}

void ExpandMacros(const TMPEGAudio* item, std::string_view tmpl, TExpansionSink& sink)
{
    MacroDefinitions().Expand(tmpl, item, nullptr, sink);
}

} // namespace qnlv
