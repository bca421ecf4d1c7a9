#include "atomicfile.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

#include "fileio.h"

#if __has_include(<unistd.h>)
#include <fcntl.h>
#include <sys/stat.h>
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

// A new file opened for writing that no one else created; with perms known,
// created with at most those and then given exactly them.
std::FILE* createExclusive(const std::filesystem::path& path, std::filesystem::perms perms)
{
#ifdef QNLV_HAVE_UNISTD
    const bool keep = perms != std::filesystem::perms::unknown;
    const auto mode = keep ? static_cast<mode_t>(perms & std::filesystem::perms::all) : 0666;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return nullptr;
    // The process's umask may have taken bits the old file had.
    if (keep) ::fchmod(fd, mode);
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        const int err = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = err;
    }
    return f;
#else
    std::FILE* f = openFile(path, "wbx");
    std::error_code ec;
    if (f && perms != std::filesystem::perms::unknown)
        std::filesystem::permissions(path, perms, ec);
    return f;
#endif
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
        // Appending to a pipe or a device would wait or write where no file is.
        std::error_code ec;
        const auto st = std::filesystem::status(target, ec);
        if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
            m_ok = false;
            m_error =
                std::filesystem::is_directory(st) ? "is a directory" : "is not a regular file";
            return false;
        }
        m_file = openFile(target, "ab");
    } else {
        namespace fs = std::filesystem;
        std::error_code ec;
        // A link is followed: the file it names is replaced and the link stays.
        if (fs::is_symlink(fs::symlink_status(target, ec)) && fs::exists(target, ec)) {
            if (auto resolved = fs::canonical(target, ec); !ec) m_target = std::move(resolved);
        }
        const auto st = fs::status(m_target, ec);
        const bool exists = !ec && fs::exists(st);
        // Renaming over a device, a pipe or a folder would put a file where
        // something else was; only a file is replaced.
        if (exists && !fs::is_regular_file(st)) {
            m_ok = false;
            m_error = fs::is_directory(st) ? "is a directory" : "is not a regular file";
            return false;
        }
#ifdef QNLV_HAVE_UNISTD
        // Replacing by rename would get around a write-protected target; a
        // file the user may not write stays refused, as an in-place write would be.
        if (exists && ::access(m_target.c_str(), W_OK) != 0) {
            fail(errno);
            return false;
        }
#endif
        // The replacement has the old file's permissions from its first byte
        // on, never wider, so a private file is never readable by others.
        const auto perms = exists ? st.permissions() : fs::perms::unknown;
        // Exclusive creation fails rather than reuse a name someone else holds.
        for (unsigned attempt = 0; attempt < 16 && !m_file; ++attempt) {
            m_temp = tempNameBeside(m_target, attempt);
            errno = 0;
            m_file = createExclusive(m_temp, perms);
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
