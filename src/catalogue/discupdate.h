#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/mpegaudio.h"

namespace qnlv {

class TByteSink;
class TMPEGAudioList;
struct TScanSettings;

// The entries of a catalogue that stand for one disc: those with its volume
// label whose stored path is Folder or lies inside it. Both are compared
// byte for byte as the records store them (in the catalogue's encoding),
// which is how a scan with the same settings stores them again.
struct TDiscKey {
    std::string VolumeLabel; // at most the 20 bytes a record holds
    // The stored path of the folder (or file) that was scanned; empty: every
    // entry with the label. Narrows a disc to the part of it scanned, so that
    // a scan of one folder of a disc never reads as the rest of it gone.
    std::string Folder;

    bool contains(const TMPEGAudioRecord& record) const;
};

// The disc of a folder as a scan with these settings stores its files: the
// label and the stored path that scanFile gives a file in that place.
TDiscKey discKeyFor(const std::filesystem::path& folder, const TScanSettings& settings);

// What differs between a listed entry and a fresh scan of its file.
enum TEntryChange : std::uint16_t {
    ecSize = 1 << 0,     // FileLength
    ecDuration = 1 << 1, // Duration
    ecDate = 1 << 2,     // FileDate
    ecTagKind = 1 << 3,  // TagMarker: which tag the texts came from
    ecTitle = 1 << 4,
    ecArtist = 1 << 5,
    ecAlbum = 1 << 6,
    ecYear = 1 << 7,
    ecComment = 1 << 8,
    ecGenre = 1 << 9,
    ecTrack = 1 << 10,
};

// The TEntryChange bits in which two records differ. Texts are compared as
// their length bytes say, so bytes left behind a text in its field do not count.
std::uint16_t entryChanges(const TMPEGAudioRecord& listed, const TMPEGAudioRecord& scanned);
// The names of the bits set in changes, in the order of the enumeration:
// "size", "duration", "date", "tag", "title", "artist", "album", "year",
// "comment", "genre", "track".
std::vector<std::string_view> entryChangeNames(std::uint16_t changes);

struct TChangedEntry {
    std::string FileName;      // as stored, in the catalogue's encoding
    std::uint16_t Changes = 0; // TEntryChange bits
};

// What a fresh scan of a disc would change in a catalogue. Paths are stored
// paths (in the catalogue's encoding), as FileName holds them.
struct TDiscDifferences {
    std::vector<std::string> New;       // scanned, not listed: in scan order
    std::vector<std::string> Gone;      // listed, not scanned: in catalogue order
    std::vector<TChangedEntry> Changed; // in scan order
    std::size_t Unchanged = 0;
    std::size_t Listed = 0; // the disc's entries in the catalogue

    bool empty() const { return New.empty() && Gone.empty() && Changed.empty(); }
};

struct TDiscComparison {
    TDiscKey Disc;
    TDiscDifferences Differences;
    // For each scanned record, the listed entry with its path, or null for a
    // new file. A path listed (or scanned) n times pairs its occurrences in
    // order; the ones left over are gone (or new). Valid as long as the
    // catalogue's items are, which reordering does not change.
    std::vector<const TMPEGAudio*> Paired;
};

// Compares the disc's entries in catalogue with the records a scan made of
// it, pairing them by stored path. Reads nothing but the records' paths,
// labels and compared fields (never Selection), keeps no reference to its
// arguments except through Paired, and calls no host hook, so a worker
// thread may run it over a copy of the list's order.
TDiscComparison compareDisc(std::span<const TMPEGAudio* const> catalogue, const TDiscKey& disc,
                            std::span<const TMPEGAudioRecord> scanned);

enum class TDiscUpdateMode {
    // The disc's entries give way to the scanned ones, which stand where the
    // first of them stood (at the end when the disc had none); each keeps the
    // check mark of the entry it is paired with. Other entries keep their order.
    Replace,
    // The scanned entries go after all others, unchecked, and the old ones stay.
    AddBeside,
};

// The catalogue after the update, as a new list: out gets the records in
// order (with its own default texts). Check marks are read now, so those
// set since the comparison count.
void applyDiscUpdate(std::span<const TMPEGAudio* const> catalogue,
                     std::span<const TMPEGAudioRecord> scanned, const TDiscComparison& comparison,
                     TDiscUpdateMode mode, TMPEGAudioList& out);

// The same catalogue written out: header as it is given (the old file's own
// bytes, so that it stays byte for byte what it was), then every record in
// its order, each as it is held, other discs' records byte for byte. False
// when a write failed; out says why.
bool writeUpdatedCatalogue(TByteSink& out, std::span<const std::uint8_t> header,
                           std::span<const TMPEGAudio* const> catalogue,
                           std::span<const TMPEGAudioRecord> scanned,
                           const TDiscComparison& comparison, TDiscUpdateMode mode);

// The position in discs of the first one that the catalogue file lists an
// entry of, read entry by entry without loading the catalogue; nothing when
// it lists none of them or cannot be read.
std::optional<std::size_t> firstListedDisc(const std::filesystem::path& catalogue,
                                           std::span<const TDiscKey> discs);

} // namespace qnlv
