#pragma once

// Fuzz targets that feed the code the way real input arrives write the bytes
// to a file first: one file per process, rewritten for every input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace qnlv::fuzz {

inline const std::filesystem::path& scratchFolder()
{
    static const std::filesystem::path folder = [] {
        auto p =
            std::filesystem::temp_directory_path() / ("qnlv-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    // The folder goes with the process, replay or fuzzer alike; registered
    // once the path exists, so the path outlives the handler.
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ec;
                                          std::filesystem::remove_all(scratchFolder(), ec);
                                      }) == 0;
    (void)removedAtExit;
    return folder;
}

inline std::filesystem::path writeScratch(const char* name, const std::uint8_t* data,
                                          std::size_t size)
{
    const auto path = scratchFolder() / name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) __builtin_trap();
    if (size && std::fwrite(data, 1, size, f) != size) __builtin_trap();
    std::fclose(f);
    return path;
}

} // namespace qnlv::fuzz
