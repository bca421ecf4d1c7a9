#pragma once

// The texts and numbers a query reads from an entry, shared by the query's
// own evaluation and the search index, so both read exactly the same values.

#include <cstdint>
#include <optional>
#include <string_view>

#include "audio/genres.h"
#include "audio/mpegaudio.h"
#include "macros/builtinmacros.h"
#include "query.h"

namespace qnlv::find {

// Fields read straight from the record, so that words and the common fields
// cost no allocation per entry. The first eight are the texts a bare word
// searches, in this order.
enum TField : int {
    fArtist,
    fTitle,
    fAlbum,
    fComment,
    fYear,
    fGenre,
    fFileName,
    fVolumeLabel,
    kWordTexts,
    fOther = kWordTexts, // any other text row, through its value function
    // numbers
    fYearNr,
    fTrack,
    fDuration,
    fLength,
    fLengthKB,
    fBitRate,
    fSampleRate,
    fGenreNr,
    fLayerNr,
};

inline std::string_view trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Artist and title as the list shows them, the tag's text or else the
// list's default, which is what GetArtist and GetTitle answer.
template <std::size_t Cap>
inline std::string_view shown(const TShortString<Cap>& tag, const TShortString<Cap>& fallback)
{
    return tag.empty() ? fallback.view() : tag.view();
}

inline std::string_view recordText(const TMPEGAudio& item, int field)
{
    const TMPEGAudioRecord& r = item.Record;
    switch (field) {
    case fArtist:
        return trimmed(shown(r.Artist, item.DefaultArtist));
    case fTitle:
        return trimmed(shown(r.Title, item.DefaultTitle));
    case fAlbum:
        return trimmed(r.Album.view());
    case fComment:
        return trimmed(r.Comment.view());
    case fYear:
        return trimmed(r.Year.view());
    case fGenre:
        return genreText(r.Genre);
    case fFileName:
        return trimmed(macrofn::fileNamePart(r.FileName.view()));
    case fVolumeLabel:
        return trimmed(macrofn::volumeLabelPart(r.VolumeLabel.view()));
    default:
        return {};
    }
}

// A Year that is no whole number has no numeric value at all.
inline std::optional<std::int64_t> number(const TMPEGAudio& item, int field)
{
    const TMPEGAudioRecord& r = item.Record;
    switch (field) {
    case fYearNr: {
        const std::string_view y = trimmed(r.Year.view());
        if (y.empty()) return std::nullopt;
        std::int64_t v = 0;
        for (const char c : y) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        return v;
    }
    case fTrack:
        return r.Track;
    case fDuration:
        return r.Duration.get();
    case fLength:
        return r.FileLength.get();
    case fLengthKB:
        return r.FileLength.get() / 1024;
    case fBitRate:
        return r.BitRate.get();
    case fSampleRate:
        return r.SampleRate.get();
    case fGenreNr:
        return r.Genre;
    case fLayerNr:
        return r.Layer;
    default:
        return std::nullopt;
    }
}

// Whether a text term on a field outside the record's own texts holds: the
// row's value, trimmed and folded, holds or is the term's text.
bool otherFieldHolds(const TQuery::TTerm& t, const TMPEGAudio& item, TTextEncoding encoding);

} // namespace qnlv::find
