#pragma once

// For a child process that must run out of memory: an address-space limit a
// given number of bytes above what the process uses now. Under the address
// sanitizer the process already maps terabytes; the limit still counts from
// there.

#include <cstdint>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

namespace qnlv::test {

inline bool limitAddressSpaceAboveUse(std::uint64_t extra)
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(statm >> pages)) return false;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
    limit.rlim_cur = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + extra;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace qnlv::test
