// Any bytes as a file given to the viewer: the kind must be the one the plain
// byte-by-byte rules give, with the same pending-message calls, and the scan
// must never read outside the bytes; kind -1 is always a file cut short. The
// first byte chooses the name (bit 0: ".m3u") and whether the next two bytes
// are a scan limit (bit 1).
#include <cstdint>
#include <span>

#include "audio/filekind.h"
#include "support/filekind_reference.h"
#include "util/bytesource.h"
#include "util/pending.h"

namespace {
int g_pendingCalls = 0;
void countPending()
{
    ++g_pendingCalls;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qnlv;
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    std::size_t skip = 1;
    std::int32_t limit = 0;
    if ((control & 2) && size >= 3) {
        limit = data[1] | data[2] << 8;
        skip = 3;
    }
    const std::span<const std::uint8_t> bytes(data + skip, size - skip);
    const char* name = (control & 1) ? "fuzz.m3u" : "fuzz.bin";

    const test::TReferenceKind expected = test::referenceFileKind(bytes, name, limit);
    g_pendingCalls = 0;
    SetPendingMessagesHook(countPending);
    TMemoryByteSource withHook(bytes);
    const int kind = DetectFileKind(withHook, name, limit);
    SetPendingMessagesHook(nullptr);
    TMemoryByteSource withoutHook(bytes);
    TFileKindDetail detail;
    if (kind != expected.kind || g_pendingCalls != expected.pendingCalls ||
        DetectFileKind(withoutHook, name, limit, &detail) != kind)
        __builtin_trap();
    // Bytes in memory never fail to read: a kind -1 can only be a file cut short.
    if (detail.CutShort != (kind == fkUnreadable)) __builtin_trap();
    return 0;
}
