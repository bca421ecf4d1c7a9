#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>

namespace qnlv {

// Where the core's parsers read from: a file or bytes in memory, so tests and
// fuzzers feed bytes without files. Reading is buffered and the byte-wise
// path is inline, because the frame scan reads one byte per step.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    TByteSource(const TByteSource&) = delete;
    TByteSource& operator=(const TByteSource&) = delete;

    std::uint64_t size() const { return m_size; }
    std::uint64_t position() const
    {
        return m_bufferPos + static_cast<std::uint64_t>(m_cur - m_begin);
    }
    bool atEnd() const { return position() >= m_size; }
    // True once a read failed for another reason than the end of the data.
    bool failed() const { return m_failed; }

    // The next byte, or -1 at the end or on a read error.
    int getByte()
    {
        if (m_cur < m_end) return *m_cur++;
        return refillAndGet();
    }

    // The bytes already loaded from the read position on, possibly none: lets a
    // scan look at many bytes at once instead of calling getByte for each.
    std::span<const std::uint8_t> buffered() const { return {m_cur, m_end}; }
    // Moves past n of the buffered bytes; n must not exceed buffered().size().
    void advance(std::size_t n) { m_cur += n; }

    // Copies up to n bytes; fewer only at the end or on a read error.
    std::size_t read(void* dst, std::size_t n);
    bool seek(std::uint64_t pos);

protected:
    TByteSource() = default;
    // Loads bytes from absolute position pos into the window; false when none.
    virtual bool fill(std::uint64_t pos) = 0;
    void setWindow(std::uint64_t pos, const std::uint8_t* begin, std::size_t len)
    {
        m_bufferPos = pos;
        m_begin = m_cur = begin;
        m_end = begin + len;
    }

    std::uint64_t m_size = 0;
    bool m_failed = false;

private:
    int refillAndGet();

    std::uint64_t m_bufferPos = 0;
    const std::uint8_t* m_begin = nullptr;
    const std::uint8_t* m_cur = nullptr;
    const std::uint8_t* m_end = nullptr;
};

class TMemoryByteSource final : public TByteSource {
public:
    // With a window, no more than that many bytes are handed out at once, as
    // a file source hands out its buffer, so that tests and fuzzers see reads
    // cross the refills without a file.
    explicit TMemoryByteSource(std::span<const std::uint8_t> bytes, std::size_t window = 0);

protected:
    bool fill(std::uint64_t pos) override;

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_window;
};

class TFileByteSource final : public TByteSource {
public:
    // Check isOpen(); a file that cannot be opened is an empty, failed source.
    explicit TFileByteSource(const std::filesystem::path& path,
                             std::size_t bufferSize = 256 * 1024);
    ~TFileByteSource() override;
    bool isOpen() const { return m_file != nullptr; }

protected:
    bool fill(std::uint64_t pos) override;

private:
    std::FILE* m_file = nullptr;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_bufferSize;
    std::uint64_t m_filePos = 0;
};

} // namespace qnlv
