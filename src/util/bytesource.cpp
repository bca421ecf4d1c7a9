#include "bytesource.h"

#include <algorithm>
#include <cstring>

#include "fileio.h"

namespace qnlv {

int TByteSource::refillAndGet()
{
    if (!fill(position())) return -1;
    return m_cur < m_end ? *m_cur++ : -1;
}

std::size_t TByteSource::read(void* dst, std::size_t n)
{
    auto* out = static_cast<std::uint8_t*>(dst);
    std::size_t done = 0;
    while (done < n) {
        if (m_cur == m_end && !fill(position())) break;
        const std::size_t chunk =
            std::min<std::size_t>(n - done, static_cast<std::size_t>(m_end - m_cur));
        std::memcpy(out + done, m_cur, chunk);
        m_cur += chunk;
        done += chunk;
    }
    return done;
}

bool TByteSource::seek(std::uint64_t pos)
{
    if (pos > m_size) return false;
    if (pos >= m_bufferPos && pos <= m_bufferPos + static_cast<std::uint64_t>(m_end - m_begin)) {
        m_cur = m_begin + (pos - m_bufferPos);
        return true;
    }
    setWindow(pos, nullptr, 0);
    return true;
}

bool TByteSource::peekOutside(std::uint64_t pos, void* dst, std::size_t n)
{
    if (pos > m_size || n > m_size - pos) return false;
    return readOutside(pos, dst, n);
}

bool TByteSource::readOutside(std::uint64_t pos, void* dst, std::size_t n)
{
    const std::uint64_t back = position();
    const bool ok = seek(pos) && read(dst, n) == n;
    return seek(back) && ok;
}

TMemoryByteSource::TMemoryByteSource(std::span<const std::uint8_t> bytes, std::size_t window)
    : m_bytes(bytes), m_window(window == 0 ? bytes.size() : window)
{
    m_size = bytes.size();
    setWindow(0, bytes.data(), std::min(bytes.size(), m_window));
}

bool TMemoryByteSource::fill(std::uint64_t pos)
{
    if (pos >= m_bytes.size()) return false;
    const auto rest = static_cast<std::size_t>(m_bytes.size() - pos);
    setWindow(pos, m_bytes.data() + pos, std::min(rest, m_window));
    return true;
}

bool TMemoryByteSource::readOutside(std::uint64_t pos, void* dst, std::size_t n)
{
    std::memcpy(dst, m_bytes.data() + pos, n);
    return true;
}

TFileByteSource::TFileByteSource(const std::filesystem::path& path, std::size_t bufferSize,
                                 std::size_t firstRead)
    : m_bufferSize(std::max<std::size_t>(bufferSize, 4096)),
      m_firstRead(std::clamp<std::size_t>(firstRead ? firstRead : bufferSize, 4096, m_bufferSize))
{
    m_file = openInputFile(path);
    if (!m_file) {
        m_failed = true;
        return;
    }
    // Our own buffer does the buffering; a second one in stdio would only copy.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    // The size of the file that was opened, not of whatever the name leads
    // to by now, and without looking the name up again.
    const std::int64_t end = endOfFile(m_file);
    if (end < 0) {
        std::fclose(m_file);
        m_file = nullptr;
        m_failed = true;
        return;
    }
    m_size = static_cast<std::uint64_t>(end);
    m_filePos = m_size;
}

TFileByteSource::~TFileByteSource()
{
    if (m_file) std::fclose(m_file);
}

std::size_t TFileByteSource::readAt(std::uint64_t pos, void* dst, std::size_t n) const
{
    if (!m_file || pos >= m_size) return 0;
    return readFileAt(m_file, pos, dst,
                      static_cast<std::size_t>(std::min<std::uint64_t>(n, m_size - pos)));
}

std::uint64_t TFileByteSource::readableAt(std::uint64_t pos, std::uint64_t n) const
{
    if (!m_file || pos >= m_size) return 0;
    return readableFileBytes(m_file, pos, std::min(n, m_size - pos));
}

bool TFileByteSource::fill(std::uint64_t pos)
{
    if (!m_file || pos >= m_size) return false;
    if (pos != m_filePos) {
        if (!seekFile(m_file, pos)) {
            m_failed = true;
            return false;
        }
        m_filePos = pos;
    }
    const bool readingOn = pos >= m_loadedStart && pos <= m_loadedEnd;
    m_readSize = readingOn ? std::min(m_readSize * 2, m_bufferSize) : m_firstRead;
    if (m_capacity < m_readSize) {
        // The window is about to be replaced, so the old buffer can go.
        m_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(m_readSize);
        m_capacity = m_readSize;
    }
    // Asking for no more than the file holds spares the read that would only
    // find its end.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(m_readSize, m_size - pos));
    const std::size_t got = std::fread(m_buffer.get(), 1, want, m_file);
    if (got == 0) {
        if (std::ferror(m_file)) m_failed = true;
        return false;
    }
    m_filePos += got;
    m_loadedStart = pos;
    m_loadedEnd = m_filePos;
    setWindow(pos, m_buffer.get(), got);
    return true;
}

bool TFileByteSource::readOutside(std::uint64_t pos, void* dst, std::size_t n)
{
    if (!m_file) return false;
    // Bytes a little ahead: one load from the read position on holds them and
    // what lies between, where a scan goes on or comes back to, so a look
    // ahead at each of many candidates costs no read of its own.
    const std::uint64_t here = position();
    const std::size_t next = std::min(m_readSize * 2, m_bufferSize);
    if (pos >= here && pos - here + n <= next && here >= m_loadedStart && here <= m_loadedEnd &&
        fill(here) && pos + n <= m_loadedEnd) {
        std::memcpy(dst, m_buffer.get() + (pos - here), n);
        return true;
    }
    if (pos != m_filePos) {
        if (!seekFile(m_file, pos)) {
            m_failed = true;
            return false;
        }
        m_filePos = pos;
    }
    const std::size_t got = std::fread(dst, 1, n, m_file);
    m_filePos += got;
    if (got < n && std::ferror(m_file)) m_failed = true;
    return got == n;
}

std::uint64_t TFileByteSource::dataFrom(std::uint64_t pos)
{
    if (!m_file || pos >= m_size) return pos;
    const std::int64_t at = nextDataInFile(m_file, pos);
    m_filePos = kUnknownPos;
    if (at < 0) return m_size;
    return std::clamp<std::uint64_t>(static_cast<std::uint64_t>(at), pos, m_size);
}

} // namespace qnlv
