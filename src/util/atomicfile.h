#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bytesink.h"

namespace qnlv {

// An output file that either appends to an existing file or replaces a file
// as a whole. Either way the new file is written beside the old one (unnamed
// where the system allows, so a kill leaves nothing behind; an append starts
// with a copy of the old content) and renamed over the target only by
// commit(), so a failed or interrupted write leaves the old file as it was.
// A link is followed to the file it names, unless another user planted it
// in a shared folder (see Links); only regular files are written.
class TOutputFile final : public TByteSink {
public:
    enum class Mode { Replace, Append };
    // Follow: a link at the target leads to the file it names, as when a
    // program opens it. As the system does, a link in a folder that every
    // user may write and that keeps their files apart (sticky, as /tmp) is
    // followed only when it belongs to this user or to the folder's owner,
    // so that no one can steer another user's write onto a file of theirs.
    // Refuse: a link at the target is never followed, for files the program
    // keeps for itself.
    enum class Links { Follow, Refuse };

    TOutputFile() = default;
    ~TOutputFile() override; // discards what was not committed
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    bool open(const std::filesystem::path& target, Mode mode, Links links = Links::Follow);
    bool write(const void* data, std::size_t size) override;
    // Flushes, syncs and renames over the target.
    bool commit();
    void discard();

    bool isOpen() const { return m_file != nullptr; }
    // The system's reason for the last failure, empty when none.
    const std::string& errorText() const override { return m_error; }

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
    std::uint64_t m_written = 0, m_writingFrom = 0; // bytes put in the file; written from there on
    std::string m_error;
};

// The name an unfinished file beside target has, ".qnlv-PID-N.tmp": hidden;
// short and free of the target's name, so that a target named as long as the
// file system allows still has one; and naming the process that made it, so
// that a later write can tell the litter of a dead process from the work of
// a live one. Attempts give different names.
std::filesystem::path TemporaryFileBeside(const std::filesystem::path& target, unsigned attempt);

// Removes the unfinished files that processes which no longer run left in
// folder, as named by TemporaryFileBeside (and by earlier versions, which put
// the target's name in front).
void RemoveStaleTemporaryFiles(const std::filesystem::path& folder);

} // namespace qnlv
