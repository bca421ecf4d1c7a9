#include "atomicfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

#include "fileio.h"

#if __has_include(<unistd.h>)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#define QNLV_HAVE_UNISTD 1
#endif

namespace qnlv {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

#ifdef QNLV_HAVE_UNISTD
// As long a chain of links as the system itself follows.
constexpr int kMaxLinks = 40;

// What path names once its links are followed one by one. Following them
// here, rather than handing the name to the system, gets around the rule
// the system keeps for folders that every user may write and that keep
// their files apart (sticky, as /tmp): a link there is followed only when
// it belongs to the user who follows it or to the folder's owner. So the
// rule is kept here. Empty, with refused saying why, when a link may not be
// followed.
std::filesystem::path followLinks(const std::filesystem::path& path, std::string& refused)
{
    namespace fs = std::filesystem;
    fs::path at = path;
    for (int links = 0;; ++links) {
        struct stat link {};
        if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return at;
        if (links == kMaxLinks) {
            refused = std::strerror(ELOOP);
            return {};
        }
        const fs::path folder = at.parent_path();
        struct stat dir {};
        if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) {
            refused = std::strerror(errno);
            return {};
        }
        const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
        if (shared && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid) {
            refused = "is a link another user made in a shared folder; not followed";
            return {};
        }
        std::error_code ec;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) {
            refused = ec.message();
            return {};
        }
        at = next.is_absolute() ? next : folder / next;
    }
}

// A file with no name in folder, which vanishes by itself if the process
// dies before naming it; null where the file system cannot make one.
std::FILE* createUnnamed(const std::filesystem::path& folder, mode_t mode, bool exactly)
{
#ifdef O_TMPFILE
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) return nullptr;
    // The umask applies as to any new file; an old file's bits are kept whole.
    if (exactly) ::fchmod(fd, mode);
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
#else
    (void)folder;
    (void)mode;
    (void)exactly;
    return nullptr;
#endif
}

// Gives an unnamed file the name path.
bool linkUnnamed(std::FILE* file, const std::filesystem::path& path)
{
    const std::string proc = "/proc/self/fd/" + std::to_string(::fileno(file));
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
#ifdef AT_EMPTY_PATH
    if (errno == ENOENT)
        return ::linkat(::fileno(file), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
#endif
    return false;
}

// Copies what source holds into the start of an empty file: a clone where
// the file system shares blocks, the kernel's own copy where it can, else
// by reading and writing.
bool copyContent(const std::filesystem::path& source, std::FILE* into, bool followLink)
{
    std::FILE* from = nullptr;
    if (followLink) {
        from = openInputFile(source);
    } else if (const int fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); fd >= 0) {
        from = ::fdopen(fd, "rb");
        if (!from) ::close(fd);
    }
    if (!from) return false;
    const int in = ::fileno(from);
    const int out = ::fileno(into);
    const auto restart = [in, out] {
        return ::lseek(in, 0, SEEK_SET) == 0 && ::ftruncate(out, 0) == 0 &&
               ::lseek(out, 0, SEEK_SET) == 0;
    };
    bool ok = false;
#if defined(__linux__) && defined(FICLONE)
    ok = ::ioctl(out, FICLONE, in) == 0 && ::lseek(out, 0, SEEK_END) >= 0;
#endif
#if defined(__linux__)
    if (!ok && restart()) {
        ssize_t n = 0;
        while ((n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0)) > 0) {
        }
        ok = n == 0;
    }
#endif
    if (!ok && restart()) {
        char buffer[1 << 16];
        ssize_t got = 0;
        ok = true;
        while (ok && (got = ::read(in, buffer, sizeof buffer)) > 0)
            ok = ::write(out, buffer, static_cast<std::size_t>(got)) == got;
        ok = ok && got == 0;
    }
    const int err = errno;
    std::fclose(from);
    errno = err;
    return ok;
}
#endif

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

std::filesystem::path TemporaryFileBeside(const std::filesystem::path& target, unsigned attempt)
{
    static std::mt19937 rng{std::random_device{}()};
    std::string name = ".qnlv-";
#ifdef QNLV_HAVE_UNISTD
    name += std::to_string(::getpid());
    name += '-';
#endif
    name += std::to_string(rng() % 1000000u + attempt);
    name += ".tmp";
    return target.parent_path() / name;
}

void RemoveStaleTemporaryFiles(const std::filesystem::path& folder)
{
#ifdef QNLV_HAVE_UNISTD
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto mark = name.rfind(".qnlv-");
        if (name.empty() || name[0] != '.' || mark == std::string::npos || name.size() < 4 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        const char* digits = name.c_str() + mark + 6;
        char* after = nullptr;
        const long pid = std::strtol(digits, &after, 10);
        if (after == digits || *after != '-' || pid <= 0) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        std::filesystem::remove(it->path(), ignored);
    }
#else
    (void)folder;
#endif
}

TOutputFile::~TOutputFile()
{
    discard();
}

void TOutputFile::fail(int err)
{
    m_ok = false;
    if (m_error.empty()) m_error = std::strerror(err ? err : EIO);
}

bool TOutputFile::open(const std::filesystem::path& target, Mode mode, Links links)
{
    namespace fs = std::filesystem;
    discard();
    m_ok = true;
    m_error.clear();
    m_written = m_writingFrom = 0;
    m_target = target;
    m_mode = mode;
    std::error_code ec;
    const bool isLink = fs::is_symlink(fs::symlink_status(target, ec));
    if (isLink && links == Links::Refuse) {
        m_ok = false;
        m_error = "is a link; not followed";
        return false;
    }
#ifdef QNLV_HAVE_UNISTD
    if (isLink) {
        // The file the link names is written and the link stays; where it
        // names no file yet, the file is made there, as opening it would.
        std::string refused;
        fs::path resolved = followLinks(target, refused);
        if (!refused.empty()) {
            m_ok = false;
            m_error = std::move(refused);
            return false;
        }
        m_target = std::move(resolved);
    }
#else
    if (isLink && fs::exists(target, ec)) {
        if (auto resolved = fs::canonical(target, ec); !ec) m_target = std::move(resolved);
    }
#endif
    const auto st = fs::status(m_target, ec);
    const bool exists = !ec && fs::exists(st);
    // Renaming over a device, a pipe or a folder would put a file where
    // something else was, and appending to one would wait or write where no
    // file is: only a file is written.
    if (exists && !fs::is_regular_file(st)) {
        m_ok = false;
        m_error = fs::is_directory(st) ? "is a directory" : "is not a regular file";
        return false;
    }
#ifdef QNLV_HAVE_UNISTD
    // Replacing by rename would get around a write-protected target; a file
    // the user may not write stays refused, as an in-place write would be.
    if (exists && ::access(m_target.c_str(), W_OK) != 0) {
        fail(errno);
        return false;
    }
    RemoveStaleTemporaryFiles(m_target.parent_path());
#endif
    // The new file has the old file's permissions from its first byte on,
    // never wider, so a private file is never readable by others.
    const auto perms = exists ? st.permissions() : fs::perms::unknown;
#ifdef QNLV_HAVE_UNISTD
    const auto createMode =
        perms == fs::perms::unknown ? mode_t{0666} : static_cast<mode_t>(perms & fs::perms::all);
    // Unnamed until complete where the system allows, so a kill leaves nothing.
    m_file = createUnnamed(m_target.parent_path(), createMode, perms != fs::perms::unknown);
    m_unnamed = m_file != nullptr;
#endif
    // Exclusive creation fails rather than reuse a name someone else holds.
    for (unsigned attempt = 0; attempt < 16 && !m_file; ++attempt) {
        m_temp = TemporaryFileBeside(m_target, attempt);
        errno = 0;
        m_file = createExclusive(m_temp, perms);
        if (!m_file && errno != EEXIST) break;
    }
    if (!m_file) {
        fail(errno);
        m_temp.clear();
        return false;
    }
#ifdef QNLV_HAVE_UNISTD
    // An append is a replacement that starts with the old content, so a
    // failure or a kill midway leaves the old file whole.
    if (mode == Mode::Append && exists && !copyContent(m_target, m_file, links == Links::Follow)) {
        fail(errno);
        discard();
        return false;
    }
#else
    if (mode == Mode::Append && exists) {
        std::fclose(m_file);
        std::error_code copyError;
        fs::copy_file(m_target, m_temp, fs::copy_options::overwrite_existing, copyError);
        m_file = copyError ? nullptr : openFile(m_temp, "ab");
        if (!m_file) {
            fail(copyError ? copyError.value() : errno);
            discard();
            return false;
        }
    }
#endif
    // Our own buffer gathers small writes; large ones go to the file as they
    // are, without a copy through stdio's buffer.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    // Only what is written is ever read back; zeroing a megabyte per file
    // would cost more than a small write itself.
    m_buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    m_buffered = 0;
    return true;
}

bool TOutputFile::put(const void* data, std::size_t size)
{
    if (std::fwrite(data, 1, size, m_file) != size) {
        fail(errno);
        return false;
    }
    m_written += size;
#ifdef __linux__
    // The system is asked to start writing what has come so far, so that
    // the sync at the end waits for the last part only, not for all of a
    // long document. A hint only: what goes wrong shows at the sync.
    constexpr std::uint64_t kStartWriting = 16 * 1024 * 1024;
    if (m_written - m_writingFrom >= kStartWriting && std::fflush(m_file) == 0) {
        ::sync_file_range(fileno(m_file), static_cast<off_t>(m_writingFrom),
                          static_cast<off_t>(m_written - m_writingFrom), SYNC_FILE_RANGE_WRITE);
        m_writingFrom = m_written;
    }
#endif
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
    if (m_ok) flushBuffer();
    if (m_ok && std::fflush(m_file) != 0) fail(errno);
#ifdef QNLV_HAVE_UNISTD
    if (m_ok && ::fsync(fileno(m_file)) != 0) fail(errno);
    if (m_ok && m_unnamed) {
        // The finished file gets a name of its own, then the target's.
        for (unsigned attempt = 0; attempt < 16 && m_temp.empty(); ++attempt) {
            m_temp = TemporaryFileBeside(m_target, attempt);
            if (linkUnnamed(m_file, m_temp)) break;
            m_temp.clear();
            if (errno != EEXIST) break;
        }
        if (m_temp.empty()) fail(errno);
    }
#endif
    if (std::fclose(m_file) != 0 && m_ok) fail(errno);
    m_file = nullptr;
    m_buffer.reset();
    m_buffered = 0;
    std::error_code ec;
    if (m_ok) {
        std::filesystem::rename(m_temp, m_target, ec);
        if (ec) {
            m_ok = false;
            if (m_error.empty()) m_error = ec.message();
        }
    }
    if (!m_ok && !m_temp.empty()) std::filesystem::remove(m_temp, ec);
    m_temp.clear();
    m_unnamed = false;
    return m_ok;
}

void TOutputFile::discard()
{
    if (m_file) {
        // Unnamed, the file goes with its last descriptor.
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_buffer.reset();
    m_buffered = 0;
    m_unnamed = false;
    if (!m_temp.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_temp, ec);
        m_temp.clear();
    }
}

} // namespace qnlv
