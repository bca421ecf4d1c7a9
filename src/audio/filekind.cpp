#include "filekind.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "audio/mpegaudio.h"
#include "util/bytesource.h"
#include "util/pending.h"
#include "util/storedpath.h"
#include "util/stringb.h"

namespace qnlv {
namespace {

constexpr std::uint32_t kSyncMask = 0xFFE00000u;
constexpr std::uint64_t kPendingInterval = 300;
constexpr std::size_t kSignatureBytes = 11;

bool hasDatafileSignature(const std::uint8_t (&head)[kSignatureBytes])
{
    static constexpr std::string_view kSignature = "MP3DATA";
    // A shorter length byte takes fewer than seven bytes, which never match.
    if (std::min<std::size_t>(head[0], kSignature.size()) != kSignature.size()) return false;
    for (std::size_t i = 0; i < kSignature.size(); ++i)
        if (asciiUpper(static_cast<char>(head[1 + i])) != kSignature[i]) return false;
    return true;
}

bool hasPlaylistExtension(std::string_view name)
{
    std::size_t start = name.size();
    while (start > 0 && !isPathSeparator(name[start - 1])) --start;
    name.remove_prefix(start);
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && asciiEqualNoCase(name.substr(dot), ".M3U");
}

bool read4(TByteSource& src, std::uint32_t& w)
{
    std::uint8_t b[4];
    if (src.read(b, 4) != 4) return false;
    w = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    return true;
}

// The three newest bytes of the window, where the next three windows start.
bool noFFInLowBytes(std::uint32_t w)
{
    return (w & 0xFF) != 0xFF && (w & 0xFF00) != 0xFF00 && (w & 0xFF0000) != 0xFF0000;
}

std::uint64_t nextMultiple(std::uint64_t pos)
{
    return (pos / kPendingInterval + 1) * kPendingInterval;
}

// The first i < n where p[i] is 0xFF and p[i + 1] has its top three bits set,
// or n; p[n] must be readable. Vectors of 16 bytes, four at a time, and no
// branch per 0xFF: a 0xFF turns up every 256 bytes of compressed data, and
// stopping at each would cost more than reading the file.
std::size_t findSyncStart(const std::uint8_t* p, std::size_t n)
{
    using TVector = std::uint8_t __attribute__((vector_size(16)));
    auto hits = [p](std::size_t at) {
        TVector here, next;
        std::memcpy(&here, p + at, 16);
        std::memcpy(&next, p + at + 1, 16);
        return (here == 0xFF) & ((next & 0xE0) == 0xE0);
    };
    auto none = [](const auto& mask) {
        std::uint64_t halves[2];
        std::memcpy(halves, &mask, 16);
        return (halves[0] | halves[1]) == 0;
    };
    std::size_t i = 0;
    while (i + 64 <= n && none(hits(i) | hits(i + 16) | hits(i + 32) | hits(i + 48))) i += 64;
    while (i + 16 <= n && none(hits(i))) i += 16;
    for (; i < n; ++i)
        if (p[i] == 0xFF && (p[i + 1] & 0xE0) == 0xE0) return i;
    return n;
}

// How many of the bytes ahead the scan may pass over at once: no window
// ending among them passes the sync test. Windows end at most room bytes
// ahead; the caller has checked the three that start before them.
std::size_t passable(const std::uint8_t* ahead, std::size_t room)
{
    if (room < 4) return 0;
    const std::size_t starts = room - 3;
    const std::size_t sync = findSyncStart(ahead, starts);
    return sync == starts ? room : sync + 3;
}

enum class TScan { NoStream, Stream, ReadFailed };

// How far the next header really is. Layer III at the lower sampling rates
// carries 576 samples a frame, half of what the catalogue's length rule
// assumes, so that rule steps over every other frame of such a stream.
std::int64_t streamFrameLength(const TMPEGAudioRecord& r)
{
    if (r.Layer == 3 && r.Version != 1 && r.SampleRate > 0)
        return std::int64_t{72000} * r.BitRate / r.SampleRate + r.Padding;
    return r.FrameLength;
}

// What the scan needs of a header, decoded once for each value met in a row:
// a run of one repeated header pattern that never confirms would otherwise
// decode the same four bytes at every candidate.
class THeaderMemo {
public:
    THeaderMemo(std::int32_t fileLength, bool streamLengths) : m_streamLengths(streamLengths)
    {
        m_scratch.FileLength = fileLength;
    }

    bool valid(std::uint32_t header)
    {
        if ((header & kSyncMask) != kSyncMask) return false;
        if (m_known && header == m_header) return m_valid;
        // The decoder reads FileLength only; every field it writes is set again.
        m_valid = DecodeHeader(header, m_scratch);
        m_header = header;
        m_known = true;
        m_length =
            m_streamLengths ? streamFrameLength(m_scratch) : std::int64_t{m_scratch.FrameLength};
        m_errorProtection = m_scratch.ErrorProtection;
        return m_valid;
    }
    // Of the header valid() was last asked about.
    std::int64_t length() const { return m_length; }
    int errorProtection() const { return m_errorProtection; }

private:
    TMPEGAudioRecord m_scratch{};
    bool m_streamLengths;
    bool m_known = false;
    std::uint32_t m_header = 0;
    bool m_valid = false;
    std::int64_t m_length = 0;
    int m_errorProtection = 0;
};

std::uint32_t bigEndian4(const std::uint8_t* b)
{
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

// The window w holds the four bytes before pos. Every position is tested in
// turn, as a byte-by-byte scan would; only the sync test is done first, and
// runs of bytes that cannot hold a sync are passed over in bulk. Whatever is
// passed over would fail the sync test, so the outcome is the same.
// limit: the scan stops once the read position passes it (0: no limit).
// On Stream, frameOffset is where the confirmed frame starts. streamLengths
// confirms a candidate where its next frame really is, not where the
// catalogue's length rule puts it.
TScan scanForFrames(TByteSource& src, std::uint64_t limit, std::uint64_t from, bool streamLengths,
                    std::uint64_t& frameOffset)
{
    const std::uint64_t size = src.size();
    const bool limited = limit > 0;
    // The record's 32-bit length only decides "longer than 5 bytes" here, so
    // a larger file stays valid instead of wrapping round to a negative size.
    const auto fileLength = static_cast<std::int32_t>(
        std::min<std::uint64_t>(size, std::numeric_limits<std::int32_t>::max()));
    // The last position whose window is tested before the scan stops.
    const std::uint64_t lastPos = limited ? std::min(size, limit + 1) : size;

    THeaderMemo headers(fileLength, streamLengths);
    std::uint32_t w = 0;
    if (!src.seek(from) || !read4(src, w)) return TScan::ReadFailed;
    std::uint64_t pos = from + 4;
    std::uint64_t nextPending = nextMultiple(pos);

    for (;;) {
        for (;;) {
            if (headers.valid(w)) break;
            if (pos >= size) return TScan::NoStream;
            if (limited && pos > limit) return TScan::NoStream;

            if (noFFInLowBytes(w)) {
                auto buf = src.buffered();
                if (buf.empty()) {
                    // A hole reads as zeros, where no window can start with a
                    // sync, and the three windows starting before it fail too:
                    // the scan goes on at the next stored byte.
                    const std::uint64_t data = src.dataFrom(pos);
                    if (data > pos) {
                        if (data >= lastPos) return TScan::NoStream;
                        w = data - pos >= 4 ? 0 : w << 8 * (data - pos);
                        pos = data;
                        if (!src.seek(pos)) return TScan::ReadFailed;
                        if (pos >= nextPending) {
                            ProcessPendingMessages();
                            nextPending = nextMultiple(pos);
                        }
                        continue;
                    }
                }
                // The windows after the next three start in the buffer.
                std::uint64_t stop = lastPos;
                if (HasPendingMessagesHook()) stop = std::min(stop, nextPending);
                const auto room =
                    static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), stop - pos));
                if (const std::size_t j = passable(buf.data(), room); j >= 4) {
                    w = bigEndian4(buf.data() + j - 4);
                    src.advance(j);
                    pos += j;
                    if (pos >= nextPending) {
                        if (pos == nextPending) ProcessPendingMessages();
                        nextPending = nextMultiple(pos);
                    }
                    continue;
                }
            }

            const int b = src.getByte();
            if (b < 0) return TScan::ReadFailed;
            w = w << 8 | static_cast<std::uint32_t>(b);
            if (++pos == nextPending) {
                nextPending += kPendingInterval;
                ProcessPendingMessages();
            }
        }

        const std::uint64_t start = pos - 4;
        const std::int64_t length = headers.length();
        const std::int64_t rest = static_cast<std::int64_t>(size) -
                                  static_cast<std::int64_t>(start) - length +
                                  2 * headers.errorProtection();
        if (rest <= 0) return TScan::NoStream;
        // A next header that would end past the file is a failed read, not
        // merely no confirmation. The look ahead goes from the candidate,
        // where the scan comes back to when it fails, so that both are loaded.
        std::uint8_t next[4];
        if (!src.seek(start) ||
            !src.peek(start + static_cast<std::uint64_t>(length), next, sizeof next))
            return TScan::ReadFailed;
        if (headers.valid(bigEndian4(next))) {
            frameOffset = start;
            return TScan::Stream;
        }

        pos = start + 1;
        if (pos >= size || (limited && pos > limit)) return TScan::NoStream;
        std::uint8_t again[4];
        if (!src.peek(pos, again, sizeof again) || !src.seek(pos + 4)) return TScan::ReadFailed;
        w = bigEndian4(again);
        pos += 4;
        nextPending = nextMultiple(pos);
    }
}

} // namespace

int DetectFileKind(TByteSource& source, std::string_view name, std::int32_t scanLimit,
                   TFileKindDetail* detail)
{
    if (source.failed()) return fkUnreadable;
    const std::uint64_t size = source.size();
    int kind = fkOther;
    // A read that comes up short without an error met the end of the file.
    const auto unreadable = [&] {
        if (detail) detail->CutShort = !source.failed();
        return fkUnreadable;
    };

    if (size > kSignatureBytes) {
        std::uint8_t head[kSignatureBytes];
        if (!source.seek(0) || source.read(head, sizeof head) != sizeof head) return unreadable();
        if (hasDatafileSignature(head)) kind = fkDatafile;
    }

    if (kind == fkOther && size >= 5) {
        std::uint64_t offset = 0;
        const auto limit = static_cast<std::uint64_t>(std::max<std::int32_t>(scanLimit, 0));
        switch (scanForFrames(source, limit, 0, false, offset)) {
        case TScan::Stream:
            kind = fkMpegAudio;
            if (detail) detail->FrameOffset = offset;
            break;
        case TScan::ReadFailed:
            return unreadable();
        case TScan::NoStream:
            break;
        }
    }

    if (kind == fkOther && hasPlaylistExtension(name)) kind = fkPlaylist;
    return kind;
}

namespace {

// Only regular files: opening a named pipe would block until a writer came.
bool isRegularFile(const std::filesystem::path& fileName)
{
    std::error_code ec;
    const auto status = std::filesystem::status(fileName, ec);
    return !ec && std::filesystem::is_regular_file(status);
}

} // namespace

int DetectFileKind(const std::filesystem::path& fileName, std::int32_t scanLimit,
                   TFileKindDetail* detail)
{
    if (!isRegularFile(fileName)) return fkUnreadable;
    // A long scan reads in large blocks; most files are decided in the first.
    TFileByteSource source(fileName, std::size_t{1} << 20, 64 * 1024);
    if (!source.isOpen()) return fkUnreadable;
    const std::u8string name = fileName.filename().u8string();
    return DetectFileKind(source,
                          std::string_view(reinterpret_cast<const char*>(name.data()), name.size()),
                          scanLimit, detail);
}

int DetectDatafileKind(const std::filesystem::path& fileName)
{
    if (!isRegularFile(fileName)) return fkUnreadable;
    TFileByteSource source(fileName, 4096);
    if (!source.isOpen()) return fkUnreadable;
    if (source.size() <= kSignatureBytes) return fkOther;
    std::uint8_t head[kSignatureBytes];
    if (source.read(head, sizeof head) != sizeof head) return fkUnreadable;
    return hasDatafileSignature(head) ? fkDatafile : fkOther;
}

std::optional<std::uint64_t> FindConfirmedFrame(TByteSource& source, std::uint64_t from,
                                                std::uint64_t scanBytes)
{
    std::uint64_t offset = 0;
    if (source.failed() || source.size() < 5 || from > source.size() - 4) return std::nullopt;
    const std::uint64_t limit = scanBytes > 0 ? from + scanBytes : 0;
    if (scanForFrames(source, limit, from, true, offset) != TScan::Stream) return std::nullopt;
    return offset;
}

const char* fileKindName(int kind)
{
    switch (kind) {
    case fkUnreadable:
        return "unreadable";
    case fkOther:
        return "other";
    case fkPlaylist:
        return "playlist";
    case fkDatafile:
        return "datafile";
    case fkMpegAudio:
        return "mpeg";
    default:
        return "unknown";
    }
}

} // namespace qnlv
