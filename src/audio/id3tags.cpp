#include "id3tags.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

#include "util/bytesource.h"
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

bool readAt(TByteSource& src, std::uint64_t pos, void* dst, std::size_t n)
{
    return src.seek(pos) && src.read(dst, n) == n;
}

std::uint32_t syncSafe(const std::uint8_t* b)
{
    return std::uint32_t{b[0] & 0x7Fu} << 21 | std::uint32_t{b[1] & 0x7Fu} << 14 |
           std::uint32_t{b[2] & 0x7Fu} << 7 | (b[3] & 0x7Fu);
}

std::uint32_t bigEndian(const std::uint8_t* b, std::size_t n)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | b[i];
    return v;
}

void putSyncSafe(std::uint8_t* b, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i, v >>= 7) b[i] = static_cast<std::uint8_t>(v & 0x7F);
}

// The frames the catalogue's texts come from, and how many of each are kept:
// the library takes the first of a kind, and for the comment the first
// without a description, so a few more of those.
struct TWantedFrame {
    std::string_view id;
    int keep;
};
constexpr std::array<TWantedFrame, 8> kWanted = {{{"TIT2", 4},
                                                  {"TPE1", 4},
                                                  {"TALB", 4},
                                                  {"TYER", 4},
                                                  {"TDRC", 4},
                                                  {"COMM", 16},
                                                  {"TCON", 4},
                                                  {"TRCK", 4}}};
constexpr std::array<TWantedFrame, 7> kWanted22 = {
    {{"TT2", 4}, {"TP1", 4}, {"TAL", 4}, {"TYE", 4}, {"COM", 16}, {"TCO", 4}, {"TRK", 4}}};

bool isFrameIdChar(std::uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Walks the frames of one tag's body, from the file or from the decoded body.
class TFrameWalk {
public:
    TFrameWalk(TByteSource& in, int major, std::uint64_t end)
        : m_in(in), m_major(major), m_end(end), m_header(major == 2 ? 6 : 10)
    {
    }

    // Appends the kept frames to out; false on a read error.
    bool run(std::uint64_t pos, std::vector<std::uint8_t>& out)
    {
        const std::size_t idLen = m_major == 2 ? 3 : 4;
        std::array<int, kWanted.size()> kept{};
        std::size_t compressedUsed = 0;
        std::uint8_t h[10];
        for (std::size_t walked = 0; walked < kID3v2FrameWalkLimit && pos + m_header <= m_end;
             ++walked) {
            if (!readAt(m_in, pos, h, m_header)) return false;
            if (!std::all_of(h, h + idLen, isFrameIdChar)) break; // padding or garbage
            const std::uint64_t size = frameSize(pos, h);
            const std::uint64_t next = pos + m_header + size;
            if (next > m_end) break;
            const std::string_view id(reinterpret_cast<const char*>(h), idLen);
            const int w = wantedIndex(id);
            if (w >= 0 && kept[static_cast<std::size_t>(w)] < keepOf(w) &&
                size <= kID3v2FrameLimit && out.size() + m_header + size <= kID3v2KeptLimit) {
                const bool compressed =
                    (m_major == 3 && (h[9] & 0x80)) || (m_major == 4 && (h[9] & 0x08));
                const bool encrypted =
                    (m_major == 3 && (h[9] & 0x40)) || (m_major == 4 && (h[9] & 0x04));
                if (!encrypted &&
                    (!compressed || (size <= kID3v2CompressedLimit &&
                                     compressedUsed + size <= kID3v2CompressedBudget))) {
                    const std::size_t at = out.size();
                    out.resize(at + m_header + static_cast<std::size_t>(size));
                    std::copy(h, h + m_header, out.begin() + static_cast<std::ptrdiff_t>(at));
                    if (!readAt(m_in, pos + m_header, out.data() + at + m_header,
                                static_cast<std::size_t>(size)))
                        return false;
                    const std::span<const std::uint8_t> data(out.data() + at + m_header,
                                                             static_cast<std::size_t>(size));
                    if (compressed && !claimFits(h, data)) {
                        out.resize(at);
                    } else {
                        // Written as version 4 says, so that no guess is left to the library.
                        if (m_major == 4)
                            putSyncSafe(out.data() + at + 4, static_cast<std::uint32_t>(size));
                        ++kept[static_cast<std::size_t>(w)];
                        if (compressed) compressedUsed += static_cast<std::size_t>(size);
                    }
                }
            }
            pos = next;
        }
        return true;
    }

private:
    int wantedIndex(std::string_view id) const
    {
        if (m_major == 2) {
            for (std::size_t i = 0; i < kWanted22.size(); ++i)
                if (kWanted22[i].id == id) return static_cast<int>(i);
            return -1;
        }
        for (std::size_t i = 0; i < kWanted.size(); ++i)
            if (kWanted[i].id == id) return static_cast<int>(i);
        return -1;
    }
    int keepOf(int w) const
    {
        return m_major == 2 ? kWanted22[static_cast<std::size_t>(w)].keep
                            : kWanted[static_cast<std::size_t>(w)].keep;
    }

    // The size a compressed frame says it inflates to must be within the
    // frame limit; version 4 states it only with a data length indicator.
    bool claimFits(const std::uint8_t* h, std::span<const std::uint8_t> data) const
    {
        std::size_t at = 0;
        if (m_major == 4) {
            if (!(h[9] & 0x01)) return false;
            if (h[9] & 0x40) ++at; // group byte
            if (h[9] & 0x04) ++at; // encryption method
        }
        if (data.size() < at + 4) return false;
        const std::uint32_t claim =
            m_major == 4 ? syncSafe(data.data() + at) : bigEndian(data.data() + at, 4);
        return claim <= kID3v2FrameLimit;
    }

    // Something a frame may be followed by: the end, padding or a frame id.
    bool plausibleAt(std::uint64_t pos)
    {
        if (pos == m_end) return true;
        if (pos > m_end) return false;
        std::uint8_t id[4] = {};
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(4, m_end - pos));
        if (!readAt(m_in, pos, id, n)) return false;
        return id[0] == 0 || (n == 4 && std::all_of(id, id + 4, isFrameIdChar));
    }

    std::uint64_t frameSize(std::uint64_t pos, const std::uint8_t* h)
    {
        if (m_major == 2) return bigEndian(h + 3, 3);
        const std::uint32_t plain = bigEndian(h + 4, 4);
        if (m_major == 3) return plain;
        // Some writers put version 3's plain sizes into version 4 tags; the
        // size that lands on a next frame wins.
        if ((plain & 0x80808080u) != 0) return plain;
        const std::uint32_t safe = syncSafe(h + 4);
        if (safe < 0x80 || plausibleAt(pos + 10 + safe) || !plausibleAt(pos + 10 + plain))
            return safe;
        return plain;
    }

    TByteSource& m_in;
    int m_major;
    std::uint64_t m_end;
    std::size_t m_header;
};

} // namespace

std::vector<std::uint8_t> catalogueID3v2Tag(TByteSource& src)
{
    std::uint8_t head[kID3v2HeaderSize];
    if (!readAt(src, 0, head, sizeof head) || !id3v2TagSize(head)) return {};
    const int major = head[3];
    const std::uint8_t flags = head[5];
    // Version 2's compression was never defined: such a tag cannot be read.
    if (major < 2 || major > 4 || (major == 2 && (flags & 0x40))) return {};
    const std::uint64_t end =
        std::min<std::uint64_t>(kID3v2HeaderSize + syncSafe(head + 6), src.size());

    std::vector<std::uint8_t> out(kID3v2HeaderSize);
    std::copy(head, head + 5, out.begin());
    out[5] = major == 4 ? flags & 0x80 : 0;

    std::vector<std::uint8_t> decoded;
    std::optional<TMemoryByteSource> memory;
    TByteSource* in = &src;
    std::uint64_t pos = kID3v2HeaderSize;
    std::uint64_t bodyEnd = end;
    if (major < 4 && (flags & 0x80)) {
        const auto n = static_cast<std::size_t>(
            std::min<std::uint64_t>(end - kID3v2HeaderSize, kID3v2DecodedLimit));
        std::vector<std::uint8_t> raw(n);
        if (!readAt(src, kID3v2HeaderSize, raw.data(), n)) return {};
        decoded.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            decoded.push_back(raw[i]);
            if (raw[i] == 0xFF && i + 1 < n && raw[i + 1] == 0) ++i;
        }
        memory.emplace(decoded);
        in = &*memory;
        pos = 0;
        bodyEnd = decoded.size();
    }
    if (major >= 3 && (flags & 0x40)) {
        std::uint8_t ext[4];
        if (pos + 4 > bodyEnd || !readAt(*in, pos, ext, 4)) return {};
        // Version 3 counts the size field out, version 4 in.
        pos += major == 3 ? 4 + std::uint64_t{bigEndian(ext, 4)}
                          : std::max<std::uint64_t>(4, syncSafe(ext));
    }

    if (!TFrameWalk(*in, major, bodyEnd).run(pos, out)) return {};
    // A tag of no frames at all is still a tag, as padding makes it one.
    out.resize(out.size() + 16, 0);
    putSyncSafe(out.data() + 6, static_cast<std::uint32_t>(out.size() - kID3v2HeaderSize));
    return out;
}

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

std::string TTextLoss::convert(std::string_view utf8, TTextEncoding encoding)
{
    TConverted whole = fromUtf8(encoding, utf8);
    if (whole.lost == 0) return std::move(whole.text);
    // Rare: what lies between the characters that do not fit converts on its own.
    std::string out;
    std::size_t lost = 0;
    std::string_view rest = utf8;
    while (!rest.empty()) {
        TConverted part = fromUtf8(encoding, rest);
        if (part.lost == 0 || part.firstLost >= rest.size()) {
            out += part.text;
            break;
        }
        out += fromUtf8(encoding, rest.substr(0, part.firstLost)).text;
        std::size_t n = 0;
        decodeUtf8At(rest, part.firstLost, n);
        rest.remove_prefix(part.firstLost + std::max<std::size_t>(n, 1));
        ++lost;
    }
    ++Texts;
    Chars += lost;
    return out;
}

std::string TTextLoss::fit(std::string_view utf8, TTextEncoding encoding, std::size_t capacity)
{
    std::string text = convert(utf8, encoding);
    if (text.size() > capacity) {
        ++Cut;
        text.resize(fitToCapacity(encoding, text, capacity));
    }
    return text;
}

void applyTagTexts(const TTagTexts& texts, TMPEGAudioRecord& rec, TTextLoss& loss,
                   TTextEncoding encoding)
{
    const auto store = [&](auto& field, std::string_view text) {
        field.assignZeroFilled(
            loss.fit(text, encoding, std::remove_reference_t<decltype(field)>::Capacity));
    };
    rec.TagMarker.assignZeroFilled("ID3");
    store(rec.Title, texts.Title);
    store(rec.Artist, texts.Artist);
    store(rec.Album, texts.Album);
    store(rec.Year, texts.Year);
    store(rec.Comment, texts.Comment);
    rec.Genre = texts.Genre;
    rec.Track = texts.Track;
}

} // namespace qnlv
