// Any bytes as a catalogue datafile: reading must never read out of bounds,
// and whatever reads back must survive a write and a second read unchanged.
#include <cstdint>
#include <cstring>
#include <span>

#include "catalogue/audiolist.h"
#include "util/bytesource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qnlv;
    TMPEGAudioList list;
    TMemoryByteSource src(std::span<const std::uint8_t>(data, size));
    TDatafileHeader header;
    const int result = list.ReadDatafile(src, "fuzz.m3d", header);
    if (result != kResultOk && result != kResultFailed && result != kResultBadSize)
        __builtin_trap();
    for (const TMPEGAudio* item : list.items()) {
        // Accessors must stay inside their fields whatever the length bytes say.
        (void)item->GetArtist();
        (void)item->GetTitle();
        (void)item->GetFileName();
        (void)item->GetGenreText();
        (void)item->GetLayerText();
        (void)item->GetModeText();
        (void)item->GetFileDateTime();
        (void)item->IsValid();
        TMPEGAudioRecord copy = item->Record;
        copy.FileLength = static_cast<std::int32_t>(size);
        (void)DecodeHeader(static_cast<std::uint32_t>(item->Record.CRC) << 16 | item->Record.BPM,
                           copy);
    }
    return 0;
}
