#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace qnlv {

// stdio with 64-bit positions and native path names on every platform.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

// Opens an input for reading only when it is a regular file (or a link to
// one), without ever waiting on a FIFO or a device; null otherwise, and
// problem, when given, says why as inputProblem does.
std::FILE* openInputFile(const std::filesystem::path& path, std::string* problem = nullptr);

// Why path cannot be read as an input, or empty when it can: "no such file",
// "is a directory", "is not a regular file", "permission denied", or the
// system's own words.
std::string inputProblem(const std::filesystem::path& path);
bool seekFile(std::FILE* file, std::uint64_t pos);
// Moves to the end and returns that position, the file's size; -1 on failure.
std::int64_t endOfFile(std::FILE* file);
// Where the first byte at or after pos lies that is not in a hole of a sparse
// file (a hole reads as zeros without being stored); -1 when only a hole is
// left up to the end, and pos itself where the system cannot tell. Leaves the
// stream's position undefined: seek before the next read.
std::int64_t nextDataInFile(std::FILE* file, std::uint64_t pos);

} // namespace qnlv
