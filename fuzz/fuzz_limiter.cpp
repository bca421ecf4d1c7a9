// Any text as a media-limit settings value: parsing never fails.
#include <cstdint>
#include <string_view>

#include "util/limiter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qnlv::TLimiter limit = qnlv::ParseLimiter(text);
    if (limit.Name.size() > text.size()) __builtin_trap();
    (void)qnlv::parseInt32(text);
    return 0;
}
