#pragma once

// Tags and frames built byte by byte, to put in front of or behind the small
// real MPEG files of tests/data/mp3.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/testfiles.h"

namespace qnlv::test {

struct TID3v1Fields {
    std::string_view Title = {}, Artist = {}, Album = {}, Year = {}, Comment = {};
    int Track = -1; // below 0: an ID3v1.0 tag with a 30-byte comment
    std::uint8_t Genre = 255;
};

inline Bytes id3v1Tag(const TID3v1Fields& f)
{
    Bytes b(128, 0);
    auto put = [&](std::size_t at, std::string_view text, std::size_t width) {
        for (std::size_t i = 0; i < text.size() && i < width; ++i)
            b[at + i] = static_cast<std::uint8_t>(text[i]);
    };
    put(0, "TAG", 3);
    put(3, f.Title, 30);
    put(33, f.Artist, 30);
    put(63, f.Album, 30);
    put(93, f.Year, 4);
    put(97, f.Comment, f.Track >= 0 ? 28 : 30);
    if (f.Track >= 0) b[126] = static_cast<std::uint8_t>(f.Track);
    b[127] = f.Genre;
    return b;
}

inline void putSyncSafe(Bytes& b, std::size_t at, std::size_t v)
{
    for (int i = 3; i >= 0; --i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    }
}

// One ID3v2.4 frame: four-letter id, sync-safe size, no flags.
inline Bytes id3v2Frame(std::string_view id, const Bytes& payload)
{
    Bytes b;
    append(b, id);
    b.resize(b.size() + 6, 0);
    putSyncSafe(b, 4, payload.size());
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A text frame in UTF-8 (encoding byte 3).
inline Bytes id3v2Text(std::string_view id, std::string_view utf8)
{
    Bytes payload{3};
    append(payload, utf8);
    return id3v2Frame(id, payload);
}

// A comment frame: encoding, language, empty description, text.
inline Bytes id3v2Comment(std::string_view utf8)
{
    Bytes payload{3, 'e', 'n', 'g', 0};
    append(payload, utf8);
    return id3v2Frame("COMM", payload);
}

// An ID3v2.4 tag holding the frames, followed by padding zero bytes.
inline Bytes id3v2Tag(const std::vector<Bytes>& frames, std::size_t padding = 0)
{
    Bytes body;
    for (const auto& f : frames) body.insert(body.end(), f.begin(), f.end());
    body.resize(body.size() + padding, 0);
    Bytes b(10 + body.size(), 0);
    const std::uint8_t head[] = {'I', 'D', '3', 4};
    std::copy(std::begin(head), std::end(head), b.begin());
    putSyncSafe(b, 6, body.size());
    std::copy(body.begin(), body.end(), b.begin() + 10);
    return b;
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

#ifdef QNLV_TEST_DATA
inline Bytes mp3Fixture(std::string_view name)
{
    return readAll(std::string(QNLV_TEST_DATA "/mp3/") + std::string(name));
}
#endif

} // namespace qnlv::test
