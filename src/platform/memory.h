#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qnlv::platform {

// What this process can still allocate: the smaller of the system's available
// memory (with free swap) and what its address-space and data limits leave.
// Empty when the system tells nothing.
std::optional<std::uint64_t> availableMemory();

// The sentence refusing to load a datafile that cannot fit, or empty when it
// fits or nothing can be said beforehand. shownName is the file as the user
// named it; extraPerEntry what the caller keeps per entry beside the items.
std::string catalogueTooLargeText(const std::filesystem::path& file, const std::string& shownName,
                                  std::uint64_t extraPerEntry = 0);

} // namespace qnlv::platform
