/*
 * Estimates from a datafile's header alone how many entries it holds and how much memory loading
 * them would take, and words the refusal shown when that exceeds what is available.
 */
#include "loadcheck.h"

#include <charconv>

#include "audio/mpegaudio.h"
#include "audiolist.h"
#include "datafile.h"
#include "util/bytesource.h"

namespace qnlv {
namespace {

std::string gigabytes(std::uint64_t bytes)
{
    char text[32];
    const double gb = static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0);
    // to_chars in fixed format writes one decimal with a point whatever the locale; 1610612736
    // bytes gives "1.5".
    const auto end = std::to_chars(text, text + sizeof text, gb, std::chars_format::fixed, 1).ptr;
    return std::string(text, end);
}

} // namespace

std::optional<TMemoryNeed> DatafileMemoryNeed(const std::filesystem::path& file,
                                              std::uint64_t extraPerEntry)
{
    TFileByteSource src(file, 4096);
    if (!src.isOpen()) return std::nullopt;
    TDatafileHeader header;
    TDatafileLayout layout;
    // A header that fails to read gives no estimate, so the reader itself reports the problem.
    if (ReadDatafileHeader(src, header, layout) != kResultOk) return std::nullopt;
    TMemoryNeed need;
    need.entries = layout.entries;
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
