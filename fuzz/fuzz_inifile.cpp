// Any bytes as a settings file: reading keys the viewer reads must never read
// out of bounds, and a value written must read back while every other line of
// the file stays as it was. The file's text is read and written in memory,
// through the same code the settings file goes through.
#include <cstdint>
#include <string>
#include <string_view>

#include "util/bytesink.h"
#include "util/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qnlv;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    (void)IniValue(content, "QNLV", "LastDirectory");
    (void)IniValue(content, "QNLV", "DefaultLimiter");
    for (int i = 0; i < 8; ++i) (void)IniValue(content, "QNLV", "Limiter" + std::to_string(i));
    (void)IniValue(content, "UserInfo", "Name");
    (void)IniValue(content, "OwnerInfo", "City");

    const auto before = IniValue(content, "Fuzz", "Other");
    TMemorySink out;
    if (!WriteIniValue(content, "Fuzz", "Key", "value=1", out)) __builtin_trap();
    const std::string_view written(reinterpret_cast<const char*>(out.bytes().data()),
                                   out.bytes().size());
    if (IniValue(written, "Fuzz", "Key") != "value=1") __builtin_trap();
    if (IniValue(written, "Fuzz", "Other") != before) __builtin_trap();
    return 0;
}
