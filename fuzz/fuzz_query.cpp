// Any bytes as a query: compiling never fails but with one sentence that ends
// in a position inside the query, and evaluation over a few entries (one of
// them overwritten by the bytes after a NUL) never misbehaves; the search
// index answers for every entry as the query's own evaluation does.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "find/query.h"
#include "find/searchindex.h"

namespace {

qnlv::TMPEGAudio entry(const char* artist, const char* title, const char* year, const char* path,
                       const char* label, std::uint16_t duration)
{
    qnlv::TMPEGAudio item;
    item.Reset();
    auto& r = item.Record;
    r.Artist.assign(artist);
    r.Title.assign(title);
    r.Year.assign(year);
    r.FileName.assign(path);
    r.VolumeLabel.assign(label);
    r.Duration = duration;
    r.FileLength = 4 * 1048576;
    r.BitRate = 128;
    r.SampleRate = 44100;
    r.Version = 1;
    r.Layer = 3;
    r.FileDate = 0x2AB164C5;
    item.DefaultArtist.assign("Unknown Artist");
    item.DefaultTitle.assign("Unknown Title");
    return item;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qnlv;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nul = input.find('\0');
    const std::string_view text = input.substr(0, nul);

    TMPEGAudio items[] = {
        entry("Bj\xF6rk", "J\xF3ga", "1997", "D:\\Music\\Joga.mp3", "CD1", 305),
        entry("",
              "Stra\xDF"
              "e",
              "19x9", "E:\\\xC6sir - \x80.mp3", "D:\\\xD8-DISC", 3725),
        entry("Harbour Lights", "", "    ", "/media/cd/Paper Boats.mp3", "", 0),
    };
    if (nul != std::string_view::npos) {
        std::uint8_t bytes[kRecordSize];
        recordToBytes(items[2].Record, bytes);
        const std::string_view rest = input.substr(nul + 1);
        std::memcpy(bytes, rest.data(), std::min(rest.size(), kRecordSize));
        recordFromBytes(items[2].Record, bytes);
    }

    const find::TCompiled c = find::compileQuery(text);
    if (!c.ok()) {
        const auto at = c.error.rfind(" at ");
        if (at == std::string::npos || !c.query.selectsAll()) std::abort();
        const long position = std::strtol(c.error.c_str() + at + 4, nullptr, 10);
        if (position < 1 || static_cast<std::size_t>(position) > text.size() + 1) std::abort();
        return 0;
    }
    // The entries many times over with two of them checked, so that after an
    // is:checked term few are left and the index looks at entries one by
    // one, while other queries search all its bytes at once.
    constexpr std::size_t kCopies = 32;
    std::vector<const TMPEGAudio*> many;
    std::vector<std::uint8_t> checks;
    std::vector<std::uint8_t> here;
    for (std::size_t i = 0; i < 3 * kCopies; ++i) {
        many.push_back(&items[i % 3]);
        checks.push_back(i == 1 || i == 5 ? 1 : 0);
        here.push_back(i % 4 == 2 ? 1 : 0);
    }
    find::TSearchIndex index(many);
    if (!index.extend()) std::abort();
    const auto selected = index.select(c.query, checks, here);
    if (!selected || selected->size() != many.size()) std::abort();
    for (std::size_t i = 0; i < many.size(); ++i)
        if (((*selected)[i] != 0) != c.query.matches(*many[i], checks[i] != 0, here[i] != 0))
            std::abort();

    for (const TMPEGAudio& item : items) {
        const bool checked = c.query.matches(item, true);
        const bool unchecked = c.query.matches(item, false);
        // The check state is only ever read through is: terms.
        if (text.find("is:") == std::string_view::npos &&
            text.find("IS:") == std::string_view::npos &&
            text.find("Is:") == std::string_view::npos &&
            text.find("iS:") == std::string_view::npos && checked != unchecked)
            std::abort();
    }
    return 0;
}
