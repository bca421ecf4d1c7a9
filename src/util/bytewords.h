#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// Texts looked at eight bytes at a time: a word's bytes tested together, each
// answer a byte's high bit, exact as a whole (whether any byte is flagged).
namespace qnlv::bytewords {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

inline std::uint64_t load(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Bytes that are zero. Only bytes above a flagged one may be flagged wrongly,
// by a borrow: the lowest flagged is the first zero.
constexpr std::uint64_t zeros(std::uint64_t word)
{
    return (word - kOnes) & ~word & kHighs;
}

constexpr std::uint64_t equalTo(std::uint64_t word, unsigned char c)
{
    return zeros(word ^ (kOnes * c));
}

// Bytes below n, for n up to 0x80.
constexpr std::uint64_t below(std::uint64_t word, unsigned char n)
{
    return (word - kOnes * n) & ~word & kHighs;
}

constexpr std::uint64_t high(std::uint64_t word)
{
    return word & kHighs;
}

// Whether no byte of text has its high bit set: plain ASCII.
inline bool isAscii(std::string_view text)
{
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) any |= load(text.data() + i);
    for (; i < text.size(); ++i) any |= static_cast<unsigned char>(text[i]);
    return high(any) == 0;
}

} // namespace qnlv::bytewords
