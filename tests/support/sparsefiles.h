#pragma once

// Large files that cost no disk, and how much this process has read, so a
// test can show that a scan passes over what it need not read without timing it.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qnlv::test {

// A file of size bytes that is one hole but for the bytes written at the
// offsets given.
inline bool makeSparseFile(
    const std::filesystem::path& path, std::uint64_t size,
    std::initializer_list<std::pair<std::uint64_t, std::vector<std::uint8_t>>> stored = {})
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    for (const auto& [at, bytes] : stored)
        ok = ok && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) ==
                       static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

// What the process has read through the system so far: bytes (holes count
// as read when they are) and read calls. Nothing where the system does not say.
struct TReadCount {
    std::uint64_t Bytes = 0;
    std::uint64_t Calls = 0;
};

inline std::optional<TReadCount> readSoFar()
{
    std::ifstream io("/proc/self/io");
    TReadCount count;
    bool bytes = false, calls = false;
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") count.Bytes = value, bytes = true;
        if (key == "syscr:") count.Calls = value, calls = true;
    }
    if (!bytes || !calls) return std::nullopt;
    return count;
}

// Reads taken by the code between its construction and done().
class TReadMeter {
public:
    TReadMeter() : m_start(readSoFar()) {}
    bool available() const { return m_start.has_value(); }
    TReadCount done() const
    {
        const auto now = readSoFar();
        if (!now || !m_start) return {};
        return {now->Bytes - m_start->Bytes, now->Calls - m_start->Calls};
    }

private:
    std::optional<TReadCount> m_start;
};

} // namespace qnlv::test
