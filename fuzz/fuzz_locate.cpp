// Any stored path, label and drive types resolved against a fake volume list
// whose labels also come from the input: finding a file must never climb out
// of the volume it found, must agree with itself whichever way it is asked,
// must never look for a path holding a control character, and must call
// nothing but a regular file present.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "audio/drives.h"
#include "audio/mpegaudio.h"
#include "scratchfile.h"
#include "support/fakedrives.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qnlv;
    if (size < 2) return 0;
    // Byte 0: drive types; byte 1: how many of the following bytes are the
    // stored path; the rest: labels of three volumes and the entry's, split at 0.
    const std::uint8_t types = data[0];
    const std::size_t pathLength = std::min<std::size_t>(data[1], size - 2);
    const std::string_view stored(reinterpret_cast<const char*>(data + 2), pathLength);
    std::string_view rest(reinterpret_cast<const char*>(data + 2 + pathLength),
                          size - 2 - pathLength);
    std::string parts[4];
    for (auto& part : parts) {
        const auto cut = rest.find('\0');
        part = std::string(rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }

    static const fs::path volumes = [] {
        const fs::path root = fuzz::scratchFolder() / "volumes";
        for (const char* name : {"A/Music", "B/music/CD1", "C"})
            fs::create_directories(root / name);
        for (const char* name : {"A/Music/a.mp3", "C/x.mp3"}) std::ofstream(root / name) << "audio";
        return root;
    }();
    test::TScopedFakeDrives drives({{volumes / "A", dtCDROM, parts[0]},
                                    {volumes / "B", dtFixed, parts[1]},
                                    {volumes / "C", dtRemovable, parts[2]}});
    TMPEGAudio item;
    item.Record.FileName.assign(stored);
    item.Record.VolumeLabel.assign(parts[3]);
    item.DriveTypes = types;

    TVolumeSnapshot snapshot;
    const TLocatedFile located = LocateFile(item, volumes / "C", snapshot);
    if (item.GetRealFileName(volumes / "C", snapshot) != located.path) __builtin_trap();
    if (item.GetRealFileName(volumes / "C") != located.path) __builtin_trap();
    if (!StoredPathProblem(stored).empty() &&
        (located.state != TFileState::Invalid || !located.path.empty()))
        __builtin_trap();
    if (located.state == TFileState::Present && !IsRegularFile(located.path)) __builtin_trap();
    // A path found on a volume stays below that volume's root.
    for (const char* name : {"A", "B", "C"}) {
        const fs::path root = volumes / name;
        const auto [end, _] =
            std::mismatch(root.begin(), root.end(), located.path.begin(), located.path.end());
        if (end != root.end()) continue;
        for (const auto& part : located.path.lexically_relative(root))
            if (part == "..") __builtin_trap();
    }
    return 0;
}
