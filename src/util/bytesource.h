#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
    // Copies the n bytes at pos without moving the read position and, where
    // the source can, without dropping the bytes loaded around it: a look
    // ahead and back again costs no second load. False when fewer are there.
    bool peek(std::uint64_t pos, void* dst, std::size_t n)
    {
        const auto loaded = static_cast<std::uint64_t>(m_end - m_begin);
        if (pos >= m_bufferPos && pos - m_bufferPos <= loaded &&
            n <= loaded - (pos - m_bufferPos)) {
            std::memcpy(dst, m_begin + (pos - m_bufferPos), n);
            return true;
        }
        return peekOutside(pos, dst, n);
    }
    // The first position at or after pos that may hold anything but zeros:
    // a sparse file's holes are passed over unread. size() when only a hole
    // is left; pos itself where the source cannot tell.
    virtual std::uint64_t dataFrom(std::uint64_t pos) { return pos; }

protected:
    TByteSource() = default;
    // Loads bytes from absolute position pos into the window; false when none.
    virtual bool fill(std::uint64_t pos) = 0;
    // Copies n bytes at pos that lie outside the window, keeping the window.
    // By default through seek and read, which do not keep it.
    virtual bool readOutside(std::uint64_t pos, void* dst, std::size_t n);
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
    bool peekOutside(std::uint64_t pos, void* dst, std::size_t n);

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
    bool readOutside(std::uint64_t pos, void* dst, std::size_t n) override;

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_window;
};

class TFileByteSource final : public TByteSource {
public:
    // Check isOpen(); a file that cannot be opened is an empty, failed source.
    // Loads firstRead bytes (bufferSize when 0) at a time; each load that
    // goes on where the last one ended takes twice as many, up to bufferSize,
    // so a look at the start of a file stays small and a long read soon
    // goes in large blocks.
    explicit TFileByteSource(const std::filesystem::path& path, std::size_t bufferSize = 256 * 1024,
                             std::size_t firstRead = 0);
    ~TFileByteSource() override;
    bool isOpen() const { return m_file != nullptr; }
    std::uint64_t dataFrom(std::uint64_t pos) override;
    // Copies up to n bytes at pos straight from the file, leaving the window
    // and the read position as they are: safe to call from several threads
    // at once while nothing reads through the source otherwise.
    std::size_t readAt(std::uint64_t pos, void* dst, std::size_t n) const;
    // How many of the n bytes at pos can be read, found as readAt would
    // find it but without copying them (see readableFileBytes).
    std::uint64_t readableAt(std::uint64_t pos, std::uint64_t n) const;

protected:
    bool fill(std::uint64_t pos) override;
    bool readOutside(std::uint64_t pos, void* dst, std::size_t n) override;

private:
    static constexpr std::uint64_t kUnknownPos = ~std::uint64_t{0};

    std::FILE* m_file = nullptr;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_bufferSize;
    std::size_t m_firstRead;
    std::size_t m_readSize = 0;
    std::uint64_t m_loadedStart = kUnknownPos; // where the last load began
    std::uint64_t m_loadedEnd = kUnknownPos;   // and where it ended
    std::uint64_t m_filePos = 0;               // the stream's position
};

} // namespace qnlv
