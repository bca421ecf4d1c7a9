// Any bytes as a catalogue datafile read in small windows, as from a file
// with small buffer refills: reading must never read out of bounds, and what
// reads back must survive a write and a second read unchanged. Everything
// stays in memory, so the fuzzer spends its time in the reader and writer.
#include <cstdint>
#include <cstring>

#include "catalogue/audiolist.h"
#include "util/bytesink.h"
#include "util/bytesource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qnlv;
    TMPEGAudioList list;
    // Windows smaller than an entry: entries and header fields cross the
    // refills wherever the input puts them.
    constexpr std::size_t kWindow = 256;
    TMemoryByteSource src({data, size}, kWindow);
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
    if (list.Count() == 0 || !header.AppId || !header.HeaderKind || !header.HeaderData) return 0;

    // Written, read and written again: the two outputs are the same bytes.
    TMemorySink first;
    if (list.WriteDatafile(first, true, "", false, false, *header.AppId, *header.HeaderKind,
                           *header.HeaderSize, *header.HeaderData) != kResultOk)
        __builtin_trap();
    TMPEGAudioList again;
    TDatafileHeader againHeader;
    TMemoryByteSource written(first.bytes(), kWindow);
    if (again.ReadDatafile(written, "first.m3d", againHeader) != kResultOk ||
        again.Count() != list.Count())
        __builtin_trap();
    TMemorySink second;
    if (again.WriteDatafile(second, true, "", false, false, *againHeader.AppId,
                            *againHeader.HeaderKind, *againHeader.HeaderSize,
                            *againHeader.HeaderData) != kResultOk)
        __builtin_trap();
    if (first.bytes() != second.bytes()) __builtin_trap();
    return 0;
}
