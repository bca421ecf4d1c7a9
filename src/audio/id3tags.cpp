#include "id3tags.h"

#include <string_view>

#include "util/textcodec.h"

namespace qnlv {
namespace {

// ID3v1 pads its fixed fields with zeros, some taggers with blanks; neither
// belongs to the text.
std::string_view id3v1Text(std::span<const std::uint8_t> field)
{
    std::string_view text(reinterpret_cast<const char*>(field.data()), field.size());
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

} // namespace

bool applyID3v1(std::span<const std::uint8_t, kID3v1Size> tag, TMPEGAudioRecord& rec)
{
    if (tag[0] != 'T' || tag[1] != 'A' || tag[2] != 'G') return false;
    rec.TagMarker.assignZeroFilled("TAG");
    rec.Title.assignZeroFilled(id3v1Text(tag.subspan(3, 30)));
    rec.Artist.assignZeroFilled(id3v1Text(tag.subspan(33, 30)));
    rec.Album.assignZeroFilled(id3v1Text(tag.subspan(63, 30)));
    rec.Year.assignZeroFilled(id3v1Text(tag.subspan(93, 4)));
    // Revision 1.1 gives the last two comment bytes to a zero and the track.
    const bool hasTrack = tag[125] == 0 && tag[126] != 0;
    rec.Comment.assignZeroFilled(id3v1Text(tag.subspan(97, hasTrack ? 28 : 30)));
    rec.Track = hasTrack ? tag[126] : 0;
    rec.Genre = tag[127];
    return true;
}

std::optional<std::uint64_t> id3v2TagSize(std::span<const std::uint8_t> head)
{
    if (head.size() < kID3v2HeaderSize) return std::nullopt;
    if (head[0] != 'I' || head[1] != 'D' || head[2] != '3') return std::nullopt;
    if (head[3] == 0xFF || head[4] == 0xFF) return std::nullopt;
    std::uint64_t body = 0;
    for (std::size_t i = 6; i < 10; ++i) {
        if (head[i] & 0x80) return std::nullopt; // not a sync-safe size
        body = body << 7 | head[i];
    }
    const bool footer = head[3] >= 4 && (head[5] & 0x10) != 0;
    return kID3v2HeaderSize + body + (footer ? kID3v2HeaderSize : 0);
}

std::string TTextLoss::convert(std::string_view utf8)
{
    std::size_t lost = 0;
    std::string out = utf8ToCp1252(utf8, &lost);
    if (lost) {
        ++Texts;
        Chars += lost;
    }
    return out;
}

void applyTagTexts(const TTagTexts& texts, TMPEGAudioRecord& rec, TTextLoss& loss)
{
    rec.TagMarker.assignZeroFilled("ID3");
    rec.Title.assignZeroFilled(loss.convert(texts.Title));
    rec.Artist.assignZeroFilled(loss.convert(texts.Artist));
    rec.Album.assignZeroFilled(loss.convert(texts.Album));
    rec.Year.assignZeroFilled(loss.convert(texts.Year));
    rec.Comment.assignZeroFilled(loss.convert(texts.Comment));
    rec.Genre = texts.Genre;
    rec.Track = texts.Track;
}

} // namespace qnlv
