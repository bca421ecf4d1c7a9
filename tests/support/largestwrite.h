#pragma once

// An output that keeps nothing but the size of the largest single write it
// was handed and the sum of all: a command's output may be far larger than a
// test wants to hold, and what matters is that it went out piece by piece.

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <streambuf>

namespace qnlv::test {

class LargestWrite : public std::streambuf {
public:
    std::size_t largest = 0, total = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        largest = std::max(largest, static_cast<std::size_t>(n));
        total += static_cast<std::size_t>(n);
        return n;
    }
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        largest = std::max<std::size_t>(largest, 1);
        ++total;
        return c;
    }
};

} // namespace qnlv::test
