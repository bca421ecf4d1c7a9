// Any bytes as an audio file handed to the scan: the frame search, ID3v1,
// ID3v2 through the tag reader and the Xing and VBRI headers, read from a
// file as a scan reads it. Nothing may read out of bounds, and whatever is
// taken must be a record the viewer can show.
#include <cstdint>

#include "catalogue/scanner.h"
#include "platform/taglibreader.h"
#include "scratchfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qnlv;
    static const platform::TTagLibID3v2Reader reader;
    const auto file = fuzz::writeScratch("song.mp3", data, size);
    TScanSettings settings;
    settings.ID3v2 = &reader;
    TScannedFile scanned = scanFile(file, settings);
    if (scanned.Outcome == TScanOutcome::Taken) {
        TMPEGAudio item;
        item.Record = scanned.Record;
        (void)item.GetArtist();
        (void)item.GetTitle();
        (void)item.GetGenreText();
        (void)item.IsValid();
        if (scanned.Size != size) __builtin_trap();
    }
    return 0;
}
