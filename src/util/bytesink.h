#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qnlv {

// Where the core's writers put their bytes: the output file the program
// writes everything through, or memory, so that tests and fuzzers check the
// bytes without the cost of a file made to last.
class TByteSink {
public:
    virtual ~TByteSink() = default;
    virtual bool write(const void* data, std::size_t size) = 0;
    // The reason for the first failed write, empty when none.
    virtual const std::string& errorText() const = 0;

protected:
    TByteSink() = default;
    TByteSink(const TByteSink&) = default;
    TByteSink& operator=(const TByteSink&) = default;
};

class TMemorySink final : public TByteSink {
public:
    bool write(const void* data, std::size_t size) override
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        if (size) m_bytes.insert(m_bytes.end(), p, p + size);
        return true;
    }
    const std::string& errorText() const override { return m_error; }

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    void clear() { m_bytes.clear(); }

private:
    std::vector<std::uint8_t> m_bytes;
    std::string m_error; // memory that runs out throws instead
};

} // namespace qnlv
