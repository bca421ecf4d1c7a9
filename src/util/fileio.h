#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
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
// Copies up to n bytes at pos without using or moving the stream's position,
// so that several threads can read one open file at once; fewer only at the
// end or on a read error. The stream must be unbuffered.
std::size_t readFileAt(std::FILE* file, std::uint64_t pos, void* dst, std::size_t n);
// How many of the n bytes at pos can be read: a check that a file reads to
// its end, safe from several threads at once like readFileAt. Where the
// system can, the bytes are read without being copied out to the program.
std::uint64_t readableFileBytes(std::FILE* file, std::uint64_t pos, std::uint64_t n);
// Whether two names reach one file (the same device and inode), however
// they are spelled: through a link, a hard link, "." or ".." or another
// mount of the same file system. False when either name leads nowhere.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);
// A file's identity on its system, for telling a file among many without
// two look-ups each; nothing where the name leads nowhere (or the system
// offers no such identity).
struct TFileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const TFileId&) const = default;
};
std::optional<TFileId> fileId(const std::filesystem::path& path);
// Whether the open descriptor fd is the file that path names: a command's
// standard output sent into the catalogue it reads.
bool descriptorIsFile(int fd, const std::filesystem::path& path);
// Moves to the end and returns that position, the file's size; -1 on failure.
std::int64_t endOfFile(std::FILE* file);
// Where the first byte at or after pos lies that is not in a hole of a sparse
// file (a hole reads as zeros without being stored); -1 when only a hole is
// left up to the end, and pos itself where the system cannot tell. Leaves the
// stream's position undefined: seek before the next read.
std::int64_t nextDataInFile(std::FILE* file, std::uint64_t pos);

} // namespace qnlv
