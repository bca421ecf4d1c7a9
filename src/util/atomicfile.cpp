#include "atomicfile.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

#include "fileio.h"

#if __has_include(<unistd.h>)
#include <unistd.h>
#define QNLV_HAVE_UNISTD 1
#endif

namespace qnlv {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

std::filesystem::path tempNameBeside(const std::filesystem::path& target, unsigned attempt)
{
    static std::mt19937 rng{std::random_device{}()};
    std::string name(1, '.');
    name += target.filename().string();
    name += ".qnlv-";
    name += std::to_string(rng() % 1000000u + attempt);
    name += ".tmp";
    return target.parent_path() / name;
}

} // namespace

TOutputFile::~TOutputFile()
{
    discard();
}

void TOutputFile::fail(int err)
{
    m_ok = false;
    if (m_error.empty()) m_error = std::strerror(err ? err : EIO);
}

bool TOutputFile::open(const std::filesystem::path& target, Mode mode)
{
    discard();
    m_ok = true;
    m_error.clear();
    m_target = target;
    m_mode = mode;
    if (mode == Mode::Append) {
        m_file = openFile(target, "ab");
    } else {
#ifdef QNLV_HAVE_UNISTD
        // Replacing by rename would get around a write-protected target; a
        // file the user may not write stays refused, as an in-place write would be.
        if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) {
            fail(errno);
            return false;
        }
#endif
        // "x" makes the open fail rather than reuse a name someone else holds.
        for (unsigned attempt = 0; attempt < 16 && !m_file; ++attempt) {
            m_temp = tempNameBeside(target, attempt);
            errno = 0;
            m_file = openFile(m_temp, "wbx");
            if (!m_file && errno != EEXIST) break;
        }
    }
    if (!m_file) {
        fail(errno);
        m_temp.clear();
        return false;
    }
    // Our own buffer gathers small writes; large ones go to the file as they
    // are, without a copy through stdio's buffer.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    m_buffer = std::make_unique<char[]>(kBufferSize);
    m_buffered = 0;
    return true;
}

bool TOutputFile::put(const void* data, std::size_t size)
{
    if (std::fwrite(data, 1, size, m_file) != size) {
        fail(errno);
        return false;
    }
    return true;
}

bool TOutputFile::flushBuffer()
{
    const std::size_t n = std::exchange(m_buffered, 0);
    return n == 0 || put(m_buffer.get(), n);
}

bool TOutputFile::write(const void* data, std::size_t size)
{
    if (!m_file || !m_ok) return false;
    if (size == 0) return true;
    if (size >= kBufferSize / 2) return flushBuffer() && put(data, size);
    if (m_buffered + size > kBufferSize && !flushBuffer()) return false;
    std::memcpy(m_buffer.get() + m_buffered, data, size);
    m_buffered += size;
    return true;
}

bool TOutputFile::commit()
{
    if (!m_file) return false;
    if (m_ok || m_mode == Mode::Append) flushBuffer();
    if (m_ok && std::fflush(m_file) != 0) fail(errno);
#ifdef QNLV_HAVE_UNISTD
    if (m_ok && m_mode == Mode::Replace && ::fsync(fileno(m_file)) != 0) fail(errno);
#endif
    if (std::fclose(m_file) != 0 && m_ok) fail(errno);
    m_file = nullptr;
    m_buffer.reset();
    if (m_mode == Mode::Append) return m_ok;
    std::error_code ec;
    if (m_ok) {
        // A replaced file keeps the permissions it had.
        const auto st = std::filesystem::status(m_target, ec);
        if (!ec && std::filesystem::exists(st))
            std::filesystem::permissions(m_temp, st.permissions(), ec);
        ec.clear();
        std::filesystem::rename(m_temp, m_target, ec);
        if (ec) {
            m_ok = false;
            if (m_error.empty()) m_error = ec.message();
        }
    }
    if (!m_ok) std::filesystem::remove(m_temp, ec);
    m_temp.clear();
    return m_ok;
}

void TOutputFile::discard()
{
    if (m_file) {
        // An append has no old state to go back to; what was written so far
        // reaches the file, as closing a buffered stream always did.
        if (m_mode == Mode::Append) flushBuffer();
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_buffer.reset();
    m_buffered = 0;
    if (!m_temp.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_temp, ec);
        m_temp.clear();
    }
}

} // namespace qnlv
