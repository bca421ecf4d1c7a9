/*
 * Opens files for reading with a short reason when that fails, and reads, measures and locates
 * data by absolute position. POSIX systems and Windows take separate branches: POSIX opens without
 * blocking and checks the type of what was opened, while Windows checks the path before opening.
 * Positional reads leave the stream position alone on POSIX. On Windows they seek and read under
 * one lock shared by every file. The remaining helpers compare files by device and inode, find the
 * end, and skip holes where the platform allows it.
 */
#include "fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#ifdef _WIN32
#include <mutex>
#endif

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/sendfile.h>
#endif

namespace qnlv {

namespace {

// Common errors get short fixed phrases; any other error gets the C library's text.
std::string reasonFor(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return "no such file";
    case EISDIR:
        return "is a directory";
    case EACCES:
    case EPERM:
        return "permission denied";
    default:
        return std::strerror(err);
    }
}

} // namespace

std::FILE* openInputFile(const std::filesystem::path& path, std::string* problem)
{
    // problem may be null when only success matters.
    const auto refuse = [problem](std::string reason) -> std::FILE* {
        if (problem) *problem = std::move(reason);
        return nullptr;
    };
#ifdef _WIN32
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    // A failed status query is reported as a missing file.
    if (ec || !std::filesystem::exists(st)) return refuse("no such file");
    if (std::filesystem::is_directory(st)) return refuse("is a directory");
    if (!std::filesystem::is_regular_file(st)) return refuse("is not a regular file");
    std::FILE* f = openFile(path, "rb");
    if (!f) return refuse(reasonFor(errno));
    return f;
#else
    // Non-blocking, so that opening a FIFO without a writer or a device that
    // waits for a medium returns at once; the type is then checked on what
    // was opened, not on the name, which could meanwhile lead elsewhere.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return refuse(reasonFor(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // errno is saved first because close may overwrite it.
        const int err = errno;
        ::close(fd);
        return refuse(reasonFor(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking mode is restored so that later reads wait for data normally; if the flags cannot be
    // read, the flag stays as it is.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // On success the FILE owns the descriptor and fclose closes it; on failure the descriptor is
    // closed here.
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        const int err = errno;
        ::close(fd);
        return refuse(reasonFor(err));
    }
    return f;
#endif
}

std::string inputProblem(const std::filesystem::path& path)
{
    std::string problem;
    // Opens and closes the file only to learn the reason; the result is empty when the file can be
    // opened.
    if (std::FILE* f = openInputFile(path, &problem)) std::fclose(f);
    return problem;
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode)
{
#ifdef _WIN32
    std::wstring wmode;
    // Each mode character is widened one by one, which works only for ASCII mode strings such as
    // "rb".
    for (const char* m = mode; *m; ++m) wmode += static_cast<wchar_t>(*m);
    return _wfopen(path.c_str(), wmode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool seekFile(std::FILE* file, std::uint64_t pos)
{
    // Offsets are signed 64-bit values, so larger positions are refused.
    if (pos > static_cast<std::uint64_t>(INT64_MAX)) return false;
#ifdef _WIN32
    return _fseeki64(file, static_cast<long long>(pos), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(pos), SEEK_SET) == 0;
#endif
}

std::size_t readFileAt(std::FILE* file, std::uint64_t pos, void* dst, std::size_t n)
{
    if (pos > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    auto* out = static_cast<char*>(dst);
    std::size_t done = 0;
#ifdef _WIN32
    // No positional read in stdio here: the seek and the read are made one
    // step for every thread.
    static std::mutex one;
    // A single static mutex serves all files, so reads of different files also wait for each
    // other.
    const std::lock_guard lock(one);
    if (!seekFile(file, pos)) return 0;
    done = std::fread(out, 1, n, file);
#else
    const int fd = ::fileno(file);
    while (done < n) {
        // pread leaves the file offset alone; EINTR retries, while end of file or an error stops
        // with the count read so far.
        const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(pos + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
#endif
    return done;
}

std::uint64_t readableFileBytes(std::FILE* file, std::uint64_t pos, std::uint64_t n)
{
    std::uint64_t done = 0;
#ifdef __linux__
    // Sent to the null device inside the system: each page is read, or its
    // failure told, and none is copied.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0 && pos <= static_cast<std::uint64_t>(INT64_MAX)) {
        auto offset = static_cast<off_t>(pos);
        while (done < n) {
            // Each call asks for at most 1 GiB.
            constexpr std::uint64_t kMost = 1 << 30;
            const ssize_t sent = ::sendfile(null, ::fileno(file), &offset,
                                            static_cast<std::size_t>(std::min(n - done, kMost)));
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) break;
            done += static_cast<std::uint64_t>(sent);
        }
        // Nothing sent together with EINVAL or ENOSYS is taken to mean sendfile cannot serve this
        // file, and the buffered loop below runs instead.
        const bool unsupported = done == 0 && (errno == EINVAL || errno == ENOSYS);
        ::close(null);
        if (!unsupported) return done;
        done = 0;
    } else if (null >= 0) {
        ::close(null);
    }
#endif
    // The fallback reads in 256 KiB pieces and stops at the first short read, so the result counts
    // only the bytes before the first one that could not be read.
    std::vector<char> buffer(256 * 1024);
    while (done < n) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(n - done, buffer.size()));
        const std::size_t got = readFileAt(file, pos + done, buffer.data(), want);
        done += got;
        if (got < want) break;
    }
    return done;
}

std::int64_t endOfFile(std::FILE* file)
{
#ifdef _WIN32
    // This leaves the stream at the end, so callers must seek before reading again; it returns -1
    // when the seek fails.
    if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
    return _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    return ftello(file);
#endif
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ec;
    // Returns false when either path cannot be resolved, since ec is then set.
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

std::optional<TFileId> fileId(const std::filesystem::path& path)
{
#ifndef _WIN32
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Device and inode together identify a file under any of its names; Windows always gets
    // nullopt.
    return TFileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
#else
    (void)path;
    return std::nullopt;
#endif
}

bool descriptorIsFile(int fd, const std::filesystem::path& path)
{
#ifndef _WIN32
    struct stat opened {};
    struct stat named {};
    // Tells whether the open descriptor and the file the path names now are the same, for example
    // after the path was replaced.
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
#else
    (void)fd;
    (void)path;
    return false;
#endif
}

std::int64_t nextDataInFile(std::FILE* file, std::uint64_t pos)
{
    const auto here = static_cast<std::int64_t>(pos);
#if !defined(_WIN32) && defined(SEEK_DATA)
    if (pos > static_cast<std::uint64_t>(INT64_MAX)) return here;
    // With SEEK_DATA the call returns the start of the next data region at or after pos.
    const off_t at = ::lseek(::fileno(file), static_cast<off_t>(pos), SEEK_DATA);
    if (at >= 0) return static_cast<std::int64_t>(at);
    // ENXIO: nothing but a hole from pos on. Anything else (a file system
    // that does not know holes) tells nothing.
    return errno == ENXIO ? -1 : here;
#else
    (void)file;
    return here;
#endif
}

} // namespace qnlv
