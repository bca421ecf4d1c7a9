#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/mpegaudio.h"
#include "util/textencoding.h"

namespace qnlv::find {

// A query compiled once and evaluated on many entries. Evaluation reads only
// the item and the values passed in and keeps no state, so one compiled query
// may run on several threads at once, each over entries of its own.
class TQuery {
public:
    // The query that selects every entry, as the empty query does.
    TQuery();

    // Whether the entry is selected; checked is its check state as the caller
    // sees it, which for the viewer may differ from the record's mark, and
    // here whether it is here (see presence.h), as the caller found out.
    bool matches(const TMPEGAudio& item, bool checked, bool here) const;
    // For a caller that has not looked at the volumes: is:here holds for no
    // entry. One whose query needsPresence() looks first.
    bool matches(const TMPEGAudio& item, bool checked) const
    {
        return matches(item, checked, false);
    }
    bool matches(const TMPEGAudio& item) const { return matches(item, item.isChecked()); }
    bool selectsAll() const { return m_alternatives.empty(); }
    // Whether a term asks is:here, so that the answer depends on the
    // volumes mounted: worth a look at them first, and a new run when they change.
    bool needsPresence() const;
    // The encoding of the record texts the query reads: given when compiled,
    // or once the catalogue's header has been read.
    TTextEncoding encoding() const { return m_encoding; }
    void setEncoding(TTextEncoding encoding);

    // One condition of a query. Texts are folded (see fold.h) when compiled.
    struct TTerm {
        enum class TKind : std::uint8_t { Words, Contains, Exact, Number, State };
        enum class TState : std::uint8_t { Checked, Unchecked, Valid, Invalid, Here };
        TKind kind = TKind::Words;
        bool negated = false;
        int field = 0; // which text or number, for Contains, Exact and Number
        TState state = TState::Checked;
        std::string needle;  // folded, for Words, Contains and Exact
        std::int64_t lo = 0; // inclusive bounds, for Number
        std::int64_t hi = 0;
        // The row's value function, for a text field not read from the record.
        std::function<std::string(const TMPEGAudio&)> value;
    };

private:
    friend struct TCompiler;
    friend class TSearchIndex;
    // Alternatives of terms that must all hold; none at all selects everything.
    std::vector<std::vector<TTerm>> m_alternatives;
    TTextEncoding m_encoding;
    bool m_asciiLowers = true; // asciiFoldsToLowerCase(m_encoding)
};

// A compiled query, or the one sentence that says what is wrong with the text
// and where: "unknown field 'artst' at 1", positions counting characters
// from 1.
struct TCompiled {
    TQuery query;
    std::string error;
    bool ok() const { return error.empty(); }
};

// utf8 is the query as typed, to be evaluated on records whose texts are in
// encoding. Never throws for any bytes.
TCompiled compileQuery(std::string_view utf8, TTextEncoding encoding = {});

} // namespace qnlv::find
