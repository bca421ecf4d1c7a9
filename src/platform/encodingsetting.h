#pragma once

#include "util/textencoding.h"

namespace qnlv {
class TBINIFile;
}

namespace qnlv::platform {

// "Encoding" in the "QNLV" section of the main settings file: the code page
// a catalogue without a mark of its own is read in, and the one a new
// catalogue is written in when its texts fit. Absent or empty means
// Windows-1252; a name nobody knows answers the parser's error, which the
// caller shows.
inline constexpr char kEncodingSection[] = "QNLV";
inline constexpr char kEncodingKey[] = "Encoding";

TEncodingName userEncoding(const TBINIFile& settings);
// The same from the settings file the viewer uses when it runs from where
// it is installed (not in CD mode); Windows-1252 when there is none.
TEncodingName userEncoding();

} // namespace qnlv::platform
