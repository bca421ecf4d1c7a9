// Any template for any item: expansion never fails, never throws and stays
// within what the template can ask for. The input is the template, optionally
// followed by a NUL and bytes that overwrite a sample item's record.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "macros/macrodefs.h"

namespace {

// The pieces a sink is handed: none larger than a field or a piece of the
// template's text.
struct TPieceSizes : qnlv::TExpansionSink {
    std::size_t largest = 0, total = 0;
    void text(std::string_view t) override { take(t.size()); }
    void value(std::string_view v, int) override { take(v.size()); }
    void take(std::size_t n)
    {
        largest = std::max(largest, n);
        total += n;
    }
};

qnlv::TMPEGAudio sampleItem()
{
    qnlv::TMPEGAudio item;
    item.Reset();
    auto& r = item.Record;
    r.Title.assign("Song");
    r.Artist.assign("");
    r.FileName.assign("D:\\Music\\Artist - Song.name.mp3");
    r.VolumeLabel.assign("CD1");
    r.Duration = 245;
    r.FileLength = 4 * 1048576;
    r.SampleRate = 44100;
    r.FileDate = 0x2AB164C5;
    item.DefaultArtist.assign("Unknown Artist");
    return item;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qnlv;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nul = input.find('\0');
    const std::string_view tmpl = input.substr(0, nul);

    TMPEGAudio item = sampleItem();
    if (nul != std::string_view::npos) {
        std::uint8_t bytes[kRecordSize];
        recordToBytes(item.Record, bytes);
        const std::string_view rest = input.substr(nul + 1);
        std::memcpy(bytes, rest.data(), std::min(rest.size(), kRecordSize));
        recordFromBytes(item.Record, bytes);
    }

    const std::string text = ExpandMacros(item, tmpl);
    // Every token yields at most a capped field or itself; the longest fixed
    // text is the error message.
    const std::size_t bound = (tmpl.size() + 1) * (TMacroDefinitions::kMaxFieldWidth + 64) + 64;
    if (text.size() > bound) __builtin_trap();
    if (tmpl.find('%') == std::string_view::npos && text != tmpl) __builtin_trap();
    TPieceSizes pieces;
    ExpandMacros(&item, tmpl, pieces);
    if (pieces.total != text.size()) __builtin_trap();
    // Values of item rows are record fields, far below a field's cap.
    if (pieces.largest >
        std::max<std::size_t>(TMacroDefinitions::kMaxFieldWidth, TMacroDefinitions::kMaxPiece))
        __builtin_trap();
    (void)ExpandMacros(nullptr, tmpl);
    (void)MacroDefinitions().ExpandToken(tmpl, &item);
    return 0;
}
