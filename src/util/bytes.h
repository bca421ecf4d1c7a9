/*
 * Builds each little-endian value from single bytes, so the result is the same on any host; each
 * reader or writer touches exactly 2, 4 or 8 bytes at p.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qnlv {

// Multi-byte numbers in catalogue files are little-endian whatever the host is.
inline std::uint16_t getLE16(const std::uint8_t* p)
{
    // Bytes 0x34 then 0x12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t getLE32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t getLE64(const std::uint8_t* p)
{
    // The low four bytes come first, then the high four are shifted up 32 bits.
    return static_cast<std::uint64_t>(getLE32(p)) |
           (static_cast<std::uint64_t>(getLE32(p + 4)) << 32);
}

inline void putLE16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void putLE32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline double getLEDouble(const std::uint8_t* p)
{
    const std::uint64_t bits = getLE64(p);
    double d;
    // Copying the bits, rather than casting the pointer, keeps the read well defined.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

} // namespace qnlv
