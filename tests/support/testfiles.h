/*
 * Builds the inputs of the core tests. A uniquely named folder under the system temp directory is
 * deleted, with all it holds, when its TempDir is destroyed. Around it sit whole-file byte reads
 * and writes, a datafile header laid out field by field, and TMPEGAudio items and records filled
 * with recognisable values. Every builder returns Bytes, and readAll gives back what writeAll
 * stored, so a test compares files as byte vectors.
 */
#pragma once

// Helpers shared by the core tests: temporary folders and datafiles built
// byte by byte, so that every fixture shows exactly what it contains.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "audio/mpegaudio.h"

namespace qnlv::test {

class TempDir {
public:
    TempDir()
    {
        std::random_device rd;
        // The name joins two random_device draws as decimal text, so tests running at once get
        // different folders; create_directories throws if the folder cannot be made.
        m_path = std::filesystem::temp_directory_path() /
                 ("qnlv-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir()
    {
        // Owner permissions are added back to the folder itself first, so a test that made it
        // unwritable still lets remove_all delete its contents; the error_code overloads keep the
        // destructor from throwing.
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    // Copying is deleted so only one object removes the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

using Bytes = std::vector<std::uint8_t>;

inline Bytes readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeAll(const std::filesystem::path& p, const Bytes& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const std::filesystem::path& p, std::string_view text)
{
    std::ofstream out(p, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline void append(Bytes& b, std::string_view s)
{
    b.insert(b.end(), s.begin(), s.end());
}

// Datafile header: signature, version, identifier, kind, size and block.
inline Bytes datafileHeader(int version, std::string_view appId, std::uint8_t kind,
                            const Bytes& block, std::uint8_t sigLength = 9,
                            std::string_view signature = "MP3DATA")
{
    Bytes b;
    // The length byte is written as passed, whatever the signature's real length.
    b.push_back(sigLength);
    append(b, signature);
    b.push_back(static_cast<std::uint8_t>(version >> 8));
    b.push_back(static_cast<std::uint8_t>(version & 0xFF));
    b.push_back(static_cast<std::uint8_t>(appId.size()));
    append(b, appId);
    b.push_back(kind);
    // Version 256 stores the block size in one byte, keeping only the low byte above 255. Any
    // other version stores two bytes, low byte first, so a 300-byte block gives 0x2C then 0x01.
    // The version itself goes high byte first, so 256 is 0x01 0x00.
    if (version == 256) {
        b.push_back(static_cast<std::uint8_t>(block.size()));
    } else {
        b.push_back(static_cast<std::uint8_t>(block.size() & 0xFF));
        b.push_back(static_cast<std::uint8_t>(block.size() >> 8));
    }
    b.insert(b.end(), block.begin(), block.end());
    return b;
}

inline constexpr std::string_view kViewerAppId = "\x07QNLV1.6";

// An item as locating knows it: a stored path, a label and the drive types
// its disc may be in.
inline TMPEGAudio storedItem(std::string_view stored, std::string_view label,
                             std::uint8_t driveTypes = TMPEGAudio::kDefaultDriveTypes)
{
    TMPEGAudio a;
    a.Reset();
    a.Record.FileName.assign(stored);
    a.Record.VolumeLabel.assign(label);
    a.DriveTypes = driveTypes;
    return a;
}

// A filled-in current record with recognisable values.
inline TMPEGAudioRecord sampleRecord(int n, std::string_view label = "CD1")
{
    TMPEGAudio item;
    item.Reset();
    auto& r = item.Record;
    r.TagMarker.assign("TAG");
    r.Title.assign("Title " + std::to_string(n));
    r.Artist.assign("Artist " + std::to_string(n));
    r.Album.assign("Album");
    r.Year.assign("1999");
    r.Comment.assign("Comment");
    r.Genre = static_cast<std::uint8_t>(n % 80);
    r.Track = static_cast<std::uint8_t>(n);
    r.FileLength = 4000000 + n;
    r.Version = 1;
    r.Layer = 3;
    r.SampleRate = 44100;
    r.BitRate = 128;
    // Duration is whole seconds at 128 kbit/s: for n = 1, 4000001 × 8 / 128000 = 250.
    r.Duration = static_cast<std::uint16_t>(r.FileLength * 8 / 128000);
    r.Mode = 1;
    r.FrameLength = 417;
    r.FileName.assign("D:\\Music\\Song " + std::to_string(n) + ".mp3");
    // The high half packs (year − 1980) << 9, month << 5 and day, here 2001-05-17; the low half
    // packs hour << 11, minute << 5 and seconds halved, here 12:30:10.
    r.FileDate = (static_cast<std::uint32_t>((2001 - 1980) << 9 | 5 << 5 | 17) << 16) |
                 (12 << 11 | 30 << 5 | 5);
    r.VolumeLabel.assign(label);
    r.Reserved[0] = static_cast<std::uint8_t>(n);
    // Only the record is returned; the item around it is reset first so every unset field holds
    // its reset value.
    return r;
}

inline Bytes recordBytes(const TMPEGAudioRecord& r)
{
    Bytes b(kRecordSize);
    recordToBytes(r, b.data());
    return b;
}

} // namespace qnlv::test
