#include "loadcheck.h"

#include <charconv>
#include <cstring>

#include "audio/mpegaudio.h"
#include "datafile.h"
#include "util/bytesource.h"

namespace qnlv {
namespace {

std::string gigabytes(std::uint64_t bytes)
{
    char text[32];
    const double gb = static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0);
    const auto end = std::to_chars(text, text + sizeof text, gb, std::chars_format::fixed, 1).ptr;
    return std::string(text, end);
}

} // namespace

std::optional<TMemoryNeed> DatafileMemoryNeed(const std::filesystem::path& file,
                                              std::uint64_t extraPerEntry)
{
    TFileByteSource src(file, 4096);
    if (!src.isOpen()) return std::nullopt;
    std::uint8_t head[10];
    if (src.read(head, sizeof head) != sizeof head) return std::nullopt;
    if (head[0] < 7 || std::memcmp(head + 1, kDatafileSignature, 7) != 0) return std::nullopt;
    const int version = head[8] * 256 + head[9];
    const int idLength = src.getByte();
    if (idLength < 0 || !src.seek(src.position() + static_cast<std::uint64_t>(idLength)) ||
        src.getByte() < 0)
        return std::nullopt;
    std::uint64_t blockSize = 0;
    if (version == 256) {
        const int b = src.getByte();
        if (b < 0) return std::nullopt;
        blockSize = static_cast<std::uint64_t>(b);
    } else {
        const int lo = src.getByte();
        const int hi = src.getByte();
        if (lo < 0 || hi < 0) return std::nullopt;
        blockSize = static_cast<std::uint64_t>(lo | hi << 8);
    }
    const std::uint64_t headerLength = src.position() + blockSize;
    if (headerLength > src.size()) return std::nullopt;
    const std::uint64_t entrySize = version == 256 ? 408 : version == 257 ? 324 : kRecordSize;
    const std::uint64_t rest = src.size() - headerLength;
    if (rest % entrySize != 0) return std::nullopt;
    TMemoryNeed need;
    need.entries = rest / entrySize;
    // Each item, and its place in the list's order.
    need.bytes = need.entries * (sizeof(TMPEGAudio) + sizeof(void*) + extraPerEntry);
    return need;
}

std::string MemoryRefusalText(const std::string& file, const TMemoryNeed& need,
                              std::uint64_t available)
{
    return "The catalogue " + file + " holds " + std::to_string(need.entries) +
           " entries and needs about " + gigabytes(need.bytes) + " GB of memory; only " +
           gigabytes(available) + " GB are available.";
}

} // namespace qnlv
