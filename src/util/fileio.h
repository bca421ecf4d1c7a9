#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace qnlv {

// stdio with 64-bit positions and native path names on every platform.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);
bool seekFile(std::FILE* file, std::uint64_t pos);
// Moves to the end and returns that position, the file's size; -1 on failure.
std::int64_t endOfFile(std::FILE* file);

} // namespace qnlv
