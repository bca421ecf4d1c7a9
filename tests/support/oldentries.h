/*
 * Builds catalogue files of versions 256 and 257 byte by byte. entry256 and entry257 write the
 * same fields from an OldEntry over 0xEE filler, each at its own version's offsets. catalogueOf
 * appends the entries after a header and an owner block. Helpers write length-prefixed text,
 * little-endian doubles and six-byte reals.
 */
#pragma once

// Builders for entries of the two older datafile versions, field by field.

#include <cmath>
#include <cstring>
#include <string>

#include "catalogue/datafile.h"
#include "support/testfiles.h"
#include "util/bytes.h"
#include "util/datetime.h"

namespace qnlv::test {

inline Bytes real48(double v)
{
    // Six bytes: an exponent byte biased by 129, then a 39-bit fraction low byte first, with the
    // sign in the top bit of the last byte. Zero stays all zero bytes.
    Bytes b(6, 0);
    if (v == 0) return b;
    int exp = 0;
    const double m = std::frexp(std::fabs(v), &exp); // v = m * 2^exp, m in [0.5, 1)
    // m * 2 - 1 lies in [0, 1) and is scaled by 2^39. For 44.1, frexp gives m 0.6890625 and exp 6,
    // so b[0] becomes 134.
    const auto fraction = static_cast<std::uint64_t>(std::llround((m * 2 - 1) * 549755813888.0));
    b[0] = static_cast<std::uint8_t>(exp - 1 + 129);
    for (int i = 1; i <= 5; ++i) b[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
    if (v < 0) b[5] |= 0x80;
    return b;
}

inline void putText(Bytes& e, std::size_t offset, std::string_view text)
{
    // One length byte, then the raw bytes; callers must keep the text within the room its field
    // has before the next offset.
    e[offset] = static_cast<std::uint8_t>(text.size());
    std::memcpy(e.data() + offset + 1, text.data(), text.size());
}

inline void putDouble(Bytes& e, std::size_t offset, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) e[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

inline double dateOf(int y, int mo, int d, int h = 0, int mi = 0, int sec = 0)
{
    TDateTimeParts parts;
    parts.Year = y;
    parts.Month = mo;
    parts.Day = d;
    parts.Hour = h;
    parts.Minute = mi;
    parts.Second = sec;
    return TryEncodeDateTime(parts).value();
}

inline TContactData contact(std::string title, std::string name)
{
    TContactData c;
    c.Title = std::move(title);
    c.Name = std::move(name);
    return c;
}

struct OldEntry {
    std::string title = "Old Title", fileName = "C:\\OLD\\SONG.MP3", label = "OLDCD";
    double kHz = 44.1;
    double date = dateOf(1999, 7, 4, 10, 20, 30);
    std::uint32_t aux = 0xABCD1234;
};

// Version 257 entry: 324 bytes, packed.
inline Bytes entry257(const OldEntry& o)
{
    Bytes e(324, 0xEE); // filler that must not leak into the record
    putText(e, 0, "TAG");
    putText(e, 4, o.title);
    putText(e, 35, "Old Artist");
    putText(e, 66, "Old Album");
    putText(e, 97, "1998");
    putText(e, 102, "Old Comment");
    e[133] = 17;
    e[134] = 3;
    // In the packed layout each field follows the last with no gap: the 16-bit value sits at 135
    // and the 32-bit one at 137, where version 256 uses 136 and 140.
    putLE16(e.data() + 135, 200);
    putLE32(e.data() + 137, 3200000);
    e[141] = 1;
    e[142] = 3;
    const Bytes r = real48(o.kHz);
    std::copy(r.begin(), r.end(), e.begin() + 143);
    putLE32(e.data() + 149, 128);
    putLE16(e.data() + 153, 120);
    e[155] = 3;
    e[156] = 1;
    e[157] = 0;
    e[158] = 1;
    putLE16(e.data() + 159, 0xBEEF);
    // The file name's field runs 80 bytes, up to the date at 241; in version 256 the same field
    // runs 160 bytes, up to 324.
    putText(e, 161, o.fileName);
    putDouble(e, 241, o.date);
    putLE32(e.data() + 249, o.aux);
    putText(e, 253, o.label);
    return e;
}

// Version 256 entry: 408 bytes, aligned fields.
inline Bytes entry256(const OldEntry& o)
{
    Bytes e(408, 0xEE);
    putText(e, 0, "TAG");
    putText(e, 4, o.title);
    putText(e, 35, "Old Artist");
    putText(e, 66, "Old Album");
    putText(e, 97, "1998");
    putText(e, 102, "Old Comment");
    e[133] = 17;
    e[134] = 3;
    putLE16(e.data() + 136, 200);
    putLE32(e.data() + 140, 3200000);
    e[144] = 1;
    e[145] = 3;
    const Bytes r = real48(o.kHz);
    std::copy(r.begin(), r.end(), e.begin() + 146);
    putLE32(e.data() + 152, 128);
    putLE16(e.data() + 156, 120);
    e[158] = 3;
    e[159] = 1;
    e[160] = 0;
    e[161] = 1;
    putLE16(e.data() + 162, 0xBEEF);
    putText(e, 164, o.fileName);
    putDouble(e, 324, o.date);
    putLE32(e.data() + 332, o.aux);
    putText(e, 336, o.label);
    return e;
}

// The default owner block is built anew on each call, and the entries follow the header with
// nothing between them.
inline Bytes catalogueOf(int version, const std::vector<Bytes>& entries, std::uint8_t kind = 1,
                         const Bytes& block = makeOwnerBlock(contact("My Title", "Owner")))
{
    Bytes file = test::datafileHeader(version, test::kViewerAppId, kind, block);
    for (const auto& e : entries) file.insert(file.end(), e.begin(), e.end());
    return file;
}

} // namespace qnlv::test
