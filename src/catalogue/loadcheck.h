#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qnlv {

// What reading a datafile into a list would take.
struct TMemoryNeed {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
};

// The entry count from the file's size and header, and the memory of that
// many items plus extraPerEntry bytes each for what the caller keeps beside
// them. Empty when the header cannot be read or the size is not a whole
// number of entries: the reader itself then says what is wrong.
std::optional<TMemoryNeed> DatafileMemoryNeed(const std::filesystem::path& file,
                                              std::uint64_t extraPerEntry = 0);

// "The catalogue FILE holds N entries and needs about X GB of memory; only Y
// GB are available.", with one decimal and a point whatever the locale.
std::string MemoryRefusalText(const std::string& file, const TMemoryNeed& need,
                              std::uint64_t available);

} // namespace qnlv
