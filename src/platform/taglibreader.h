#pragma once

#include <optional>
#include <span>

#include "audio/id3tags.h"

namespace qnlv::platform {

// ID3v2 tags read by TagLib from the bytes the scan hands over. TagLib builds
// some of its tables lazily on first use without a lock, so parses take turns;
// the file reading around them still runs in parallel.
class TTagLibID3v2Reader final : public TID3v2Reader {
public:
    TTagLibID3v2Reader();
    std::optional<TTagTexts> ReadID3v2(std::span<const std::uint8_t> tag) const override;
};

} // namespace qnlv::platform
