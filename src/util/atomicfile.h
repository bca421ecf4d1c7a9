#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace qnlv {

// An output file that either appends to an existing file or replaces a file
// as a whole. Either way the new file is written beside the old one (unnamed
// where the system allows, so a kill leaves nothing behind; an append starts
// with a copy of the old content) and renamed over the target only by
// commit(), so a failed or interrupted write leaves the old file as it was.
// A link is followed to the file it names; only regular files are written.
class TOutputFile {
public:
    enum class Mode { Replace, Append };

    TOutputFile() = default;
    ~TOutputFile(); // discards what was not committed
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    bool open(const std::filesystem::path& target, Mode mode);
    bool write(const void* data, std::size_t size);
    // Flushes, syncs and renames over the target.
    bool commit();
    void discard();

    bool isOpen() const { return m_file != nullptr; }
    // The system's reason for the last failure, empty when none.
    const std::string& errorText() const { return m_error; }

private:
    void fail(int err);
    bool put(const void* data, std::size_t size);
    bool flushBuffer();

    std::FILE* m_file = nullptr;
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    Mode m_mode = Mode::Replace;
    bool m_unnamed = false; // the file has no name until commit()
    bool m_ok = true;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_buffered = 0;
    std::string m_error;
};

} // namespace qnlv
