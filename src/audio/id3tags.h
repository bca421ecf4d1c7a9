#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/mpegaudio.h"
#include "util/textencoding.h"

namespace qnlv {

class TByteSource;

inline constexpr std::size_t kID3v1Size = 128;
inline constexpr std::size_t kID3v2HeaderSize = 10;

// Fills the record's tag fields from the 128 bytes at the end of a file when
// they hold an ID3v1 tag ("TAG"), with the track of the 1.1 revision; false,
// and the record untouched, otherwise. The texts are single bytes already,
// so they are stored as they are.
bool applyID3v1(std::span<const std::uint8_t, kID3v1Size> tag, TMPEGAudioRecord& rec);

// The whole size of an ID3v2 tag (header, body and footer) from the first ten
// bytes of a file, or nullopt when they do not start one.
std::optional<std::uint64_t> id3v2TagSize(std::span<const std::uint8_t> head);

// What of an ID3v2 tag is read for the catalogue, whatever the tag claims: a
// frame larger than kID3v2FrameLimit is passed over unread; a compressed frame
// only within kID3v2CompressedLimit stored bytes, the claimed size within
// kID3v2FrameLimit, and kID3v2CompressedBudget stored bytes for all of them
// (zlib can make a thousand bytes of each one, so this bounds what a parser
// may inflate); encrypted frames never. A tag whose frames must first be
// decoded as a whole (unsynchronised, before version 4) is read up to
// kID3v2DecodedLimit bytes. The frames kept add up to kID3v2KeptLimit at most,
// and the walk ends after kID3v2FrameWalkLimit frame headers, which is far
// more than any tagger writes and bounds the time a tag of tiny frames takes.
inline constexpr std::size_t kID3v2FrameLimit = 256 * 1024;
inline constexpr std::size_t kID3v2CompressedLimit = 4 * 1024;
inline constexpr std::size_t kID3v2CompressedBudget = 8 * 1024;
inline constexpr std::size_t kID3v2DecodedLimit = 4 * 1024 * 1024;
inline constexpr std::size_t kID3v2KeptLimit = 2 * 1024 * 1024;
inline constexpr std::size_t kID3v2FrameWalkLimit = 1 << 20;

// The ID3v2 tag at the start of src rebuilt from only the frames that give
// the catalogue's texts (title, artist, album, year, comment, genre, track),
// within the limits above: what is handed to the tag library. Empty when
// src holds no tag of version 2 to 4 or a read failed (see src.failed()).
// Reads the frames' headers and the kept frames, nothing else.
std::vector<std::uint8_t> catalogueID3v2Tag(TByteSource& src);

// An ID3v2 tag's texts as a tag library hands them out: UTF-8, Genre as an
// ID3v1 genre number (255 none), Track 0 when there is none or it does not
// fit a byte.
struct TTagTexts {
    std::string Title, Artist, Album, Year, Comment;
    std::uint8_t Genre = 255;
    std::uint8_t Track = 0;
};

// Parsing ID3v2 is left to a tag library outside the core; the scan hands
// over the tag catalogueID3v2Tag rebuilt, header included. Called from
// several threads at once.
class TID3v2Reader {
public:
    virtual ~TID3v2Reader() = default;
    // nullopt when the bytes do not hold a tag the library can read.
    virtual std::optional<TTagTexts> ReadID3v2(std::span<const std::uint8_t> tag) const = 0;
};

// How many texts lost characters on the way into a catalogue's encoding, and
// how many characters they lost in all.
struct TTextLoss {
    std::size_t Texts = 0;
    std::size_t Chars = 0;
    // Texts longer than their field, stored cut where a character ends.
    std::size_t Cut = 0;

    // Converts UTF-8 to encoding. Characters the encoding cannot hold are left
    // out, never written as "?", and counted.
    std::string convert(std::string_view utf8, TTextEncoding encoding = {});
    // The same, cut to capacity bytes where a character ends.
    std::string fit(std::string_view utf8, TTextEncoding encoding, std::size_t capacity);
    TTextLoss& operator+=(const TTextLoss& other)
    {
        Texts += other.Texts;
        Chars += other.Chars;
        Cut += other.Cut;
        return *this;
    }
};

// Stores ID3v2 texts with the marker "ID3" in encoding; fields the tag lacks
// are empty.
void applyTagTexts(const TTagTexts& texts, TMPEGAudioRecord& rec, TTextLoss& loss,
                   TTextEncoding encoding = {});

} // namespace qnlv
