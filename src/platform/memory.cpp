/*
 * Estimates how much memory this process can still allocate, and uses that figure to refuse a
 * datafile too large to load. availableMemory starts from /proc/meminfo and, where rlimits exist,
 * lowers the figure to the room left under RLIMIT_AS and RLIMIT_DATA given the sizes in
 * /proc/self/statm. catalogueTooLargeText then compares DatafileMemoryNeed against it.
 */
#include "memory.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "catalogue/loadcheck.h"

#if __has_include(<sys/resource.h>) && __has_include(<unistd.h>)
#include <sys/resource.h>
#include <unistd.h>
#define QNLV_HAVE_RLIMIT 1
#endif

namespace qnlv::platform {
namespace {

// MemAvailable and SwapFree from /proc/meminfo, in bytes.
std::optional<std::uint64_t> systemAvailable()
{
    std::ifstream in("/proc/meminfo");
    if (!in) return std::nullopt;
    std::uint64_t available = 0;
    bool found = false;
    std::string key;
    std::uint64_t kb = 0;
    std::string unit;
    while (in >> key >> kb) {
        // Each line is a key and a number in kB; the rest of the line, the unit, is discarded.
        std::getline(in, unit);
        if (key == "MemAvailable:" || key == "SwapFree:") {
            available += kb * 1024;
            // SwapFree alone gives no answer: without MemAvailable the result is empty.
            found = found || key == "MemAvailable:";
        }
    }
    return found ? std::optional(available) : std::nullopt;
}

#ifdef QNLV_HAVE_RLIMIT
// The process's address-space and data sizes now, from /proc/self/statm.
bool currentSizes(std::uint64_t& addressSpace, std::uint64_t& data)
{
    std::ifstream in("/proc/self/statm");
    std::uint64_t size = 0, resident = 0, shared = 0, text = 0, lib = 0, dataPages = 0;
    // statm counts in pages: the first field is the whole address space, and the sixth is data
    // plus stack.
    if (!(in >> size >> resident >> shared >> text >> lib >> dataPages)) return false;
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    addressSpace = size * page;
    data = dataPages * page;
    return true;
}

std::optional<std::uint64_t> roomUnder(int resource, std::uint64_t used)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
    // A process already past its limit gets zero room rather than a wrapped-around huge number.
    return cap > used ? cap - used : 0;
}
#endif

} // namespace

std::optional<std::uint64_t> availableMemory()
{
    std::optional<std::uint64_t> room = systemAvailable();
    const auto take = [&room](std::optional<std::uint64_t> other) {
        // The smallest known figure wins: 8 GiB available, with a 4 GiB address-space limit and 1
        // GiB in use, gives 3 GiB.
        if (other) room = room ? std::min(*room, *other) : *other;
    };
#ifdef QNLV_HAVE_RLIMIT
    std::uint64_t addressSpace = 0, data = 0;
    if (currentSizes(addressSpace, data)) {
        take(roomUnder(RLIMIT_AS, addressSpace));
        take(roomUnder(RLIMIT_DATA, data));
    }
#else
    (void)take;
#endif
    return room;
}

std::string catalogueTooLargeText(const std::filesystem::path& file, const std::string& shownName,
                                  std::uint64_t extraPerEntry)
{
    const std::optional<TMemoryNeed> need = DatafileMemoryNeed(file, extraPerEntry);
    if (!need) return {};
    const std::optional<std::uint64_t> available = availableMemory();
    if (!available || need->bytes <= *available) return {};
    return MemoryRefusalText(shownName, *need, *available);
}

} // namespace qnlv::platform
