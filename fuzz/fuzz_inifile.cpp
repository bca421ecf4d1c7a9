// Any bytes as a settings file: reading keys the viewer reads must never read
// out of bounds, and a value written must read back while every other line of
// the file stays as it was.
#include <cstdint>
#include <string>

#include "scratchfile.h"
#include "support/testfiles.h"
#include "util/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qnlv;
    const auto file = fuzz::writeScratch("lyrathen.ini", data, size);
    TBINIFile ini(file);
    (void)ini.ReadString("QNLV", "LastDirectory", "");
    (void)ini.ReadInteger("QNLV", "DefaultLimiter", -1);
    for (int i = 0; i < 8; ++i) (void)ini.ReadString("QNLV", "Limiter" + std::to_string(i), "");
    (void)ini.ReadString("UserInfo", "Name", "");
    (void)ini.ReadString("OwnerInfo", "City", "");

    const std::string before = ini.ReadString("Fuzz", "Other", "unset");
    try {
        ini.WriteString("Fuzz", "Key", "value=1");
    } catch (const EIniFileError&) {
        return 0;
    }
    if (ini.ReadString("Fuzz", "Key", "") != "value=1") __builtin_trap();
    if (ini.ReadString("Fuzz", "Other", "unset") != before) __builtin_trap();
    return 0;
}
