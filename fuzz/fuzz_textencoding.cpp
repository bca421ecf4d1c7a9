// Any bytes as a record text in any encoding (the first byte chooses it):
// reading it as UTF-8 gives valid UTF-8 and counts what it could not read,
// folding it for finding stays within the room finding gives it, cuts end
// where characters end, and a single-byte page or UTF-8 gets back the very
// bytes it read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "find/fold.h"
#include "util/textencoding.h"

namespace {

bool validUtf8(std::string_view s)
{
    const qnlv::TTextEncoding utf8(qnlv::TEncodingId::Utf8);
    return qnlv::toUtf8(utf8, s).lost == 0;
}

void check(bool ok)
{
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qnlv;
    if (size < 2) return 0;
    const auto all = TTextEncoding::all();
    const TTextEncoding e = all[data[0] % all.size()];
    const std::size_t capacity = data[1];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    const TConverted read = toUtf8(e, text);
    check(validUtf8(read.text));
    check(read.lost <= text.size());
    check((read.lost == 0) == (read.firstLost == std::string::npos));
    check(asUtf8(e, text) == read.text);

    // Exactly the room a search index gives a text, so that the sanitizer
    // sees any byte written past it.
    std::vector<char> room(text.size() * find::kMaxFoldedPerByte + 1);
    const std::size_t folded = find::foldRecordInto(e, text, room.data());
    check(folded <= text.size() * find::kMaxFoldedPerByte);

    const std::size_t fit = fitToCapacity(e, text, capacity);
    check(fit <= text.size() && fit <= capacity);
    if (e.id() == TEncodingId::Utf8 && validUtf8(text)) check(validUtf8(text.substr(0, fit)));
    check(bytesOfCharacters(e, text, characterCount(e, text)) == text.size());

    // Pages that compose letters from marks spell some texts two ways, and
    // the double-byte pages map a few characters from two places.
    const bool composes =
        e.id() == TEncodingId::Windows1258 || e.id() == TEncodingId::Windows1255;
    if (read.lost == 0 && !composes && (e.isSingleByte() || e.id() == TEncodingId::Utf8)) {
        const TConverted back = fromUtf8(e, read.text);
        check(back.lost == 0 && back.text == text);
    }
    return 0;
}
