#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/mpegaudio.h"
#include "util/textencoding.h"

namespace qnlv {

inline constexpr char kDatafileSignature[] = "MP3DATA";
inline constexpr int kDatafileVersionCurrent = 258;
inline constexpr std::uint16_t kOwnerBlockSize = 250;
inline constexpr std::uint16_t kOrderFormBlockSize = 204;

// The application identifier this program writes, as ReadDatafile hands it
// back: its own length byte, then the name. A catalogue in a code page
// carries the one every reader knows; the code page is not named in the file,
// so such files stay byte for byte what they always were. A catalogue in
// UTF-8 carries a name of its own, so that this program reads it back as
// UTF-8 and other readers, which pass the identifier on as it is, still read
// the file.
inline constexpr std::string_view kAppIdCodePage = "\x07QNLV1.6";
inline constexpr std::string_view kAppIdUtf8 = "\x0dQNLV1.6 UTF-8";

// The identifier to write for a catalogue in encoding.
std::string_view appIdFor(TTextEncoding encoding);
// UTF-8 for a header carrying the UTF-8 identifier; nothing otherwise, as a
// code page cannot be told from the file.
std::optional<TTextEncoding> markedEncoding(const std::optional<std::string>& appId);

enum THeaderKind : std::uint8_t { hkCustom = 0, hkCatalogue = 1, hkOrderForm = 2 };

class TByteSource;
struct TDatafileHeader;

// How the entries after a datafile's header are laid out.
struct TDatafileLayout {
    std::size_t entrySize = 0; // by the header's version
    std::uint64_t entries = 0; // the space after the header, in entries
};

// Reads a datafile's header from the start of src into header, leaving src at
// the first entry: kResultFailed when it is no datafile or ends inside its
// header, kResultBadSize when the rest is not a whole number of entries (the
// layout then counts the whole ones).
int ReadDatafileHeader(TByteSource& src, TDatafileHeader& header, TDatafileLayout& layout);

// The name the window shows for a header kind; empty for unknown kinds.
const char* headerKindName(int kind);

// Contact data of a header block. Title and WEB exist only in the catalogue
// owner block (kind 1); the order form (kind 2) carries the rest.
struct TContactData {
    std::string Title, Name, City, ZIP, Country, Address, Phone, Fax, EMail, WEB;
};

// Texts are cut to their field capacities; unused bytes are zero.
std::vector<std::uint8_t> makeOwnerBlock(const TContactData& data);
// The header of a current datafile: signature, version, identifier, kind and
// block (250 bytes for a catalogue and 204 for an order form, whatever the
// size given; a shorter block is filled with zeros).
// How many bytes the header a reader filled in took at the start of its file:
// the signature, version, identifier, kind, size and block.
std::size_t DatafileHeaderLength(const TDatafileHeader& header);
std::vector<std::uint8_t> DatafileHeaderBytes(std::string_view appId, std::uint8_t headerKind,
                                              std::uint16_t headerSize,
                                              std::span<const std::uint8_t> headerData);
// A datafile without entries, which the list's writer never makes: the header
// alone, written whole or not at all. Empty on success, else the reason.
std::string WriteEmptyDatafile(const std::filesystem::path& fileName, std::string_view appId,
                               std::uint8_t headerKind, std::uint16_t headerSize,
                               std::span<const std::uint8_t> headerData);
std::vector<std::uint8_t> makeOrderFormBlock(const TContactData& data);
// A block shorter than its layout yields empty texts for the missing fields.
TContactData parseOwnerBlock(std::span<const std::uint8_t> block);
TContactData parseOrderFormBlock(std::span<const std::uint8_t> block);

// The 48-bit real of older entries; 0 for the zero exponent.
double real48ToDouble(const std::uint8_t* bytes);
// Sampling rate in Hz from a 48-bit real in kHz, rounded half to even; values
// that do not fit a signed 32-bit number give 0.
std::int32_t sampleRateFromReal48(const std::uint8_t* bytes);

// Converts one entry of version 256 (408 bytes) or 257 (324 bytes) into a
// record that already holds the Reset values.
void convertEntry256(const std::uint8_t* entry, TMPEGAudioRecord& rec);
void convertEntry257(const std::uint8_t* entry, TMPEGAudioRecord& rec);
// One entry of a datafile of the given version (256, 257 or the current one)
// into an item, whatever it held before.
void readEntryInto(const std::uint8_t* entry, int version, TMPEGAudio& item);

} // namespace qnlv
