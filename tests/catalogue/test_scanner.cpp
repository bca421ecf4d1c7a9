/*
 * Tests the catalogue scanner. scanFile reads one file's tags, its first confirmed MPEG frame, its
 * playing time and its local date into a TMPEGAudioRecord, and gives an outcome with a reason.
 * storedLocation turns a path into the stored Windows-style name and volume label, using the
 * volume list, an optional label, drive letter, encoding and relative folder in TScanSettings.
 * walkPaths expands folders into an ordered list of absolute files. scanFiles scans such a list
 * with several jobs, yet hands results to its callback in input order. Most streams are either
 * fixtures or frames built from one fixed header.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "catalogue/scanner.h"
#include "support/sparsefiles.h"
#include "support/tagfixtures.h"

using namespace qnlv;
using test::Bytes;
namespace fs = std::filesystem;

namespace {

// Stands in for the tag library: hands out fixed texts and remembers what it
// was given.
class TFakeID3v2Reader final : public TID3v2Reader {
public:
    // Fake tag reader that records each call.
    explicit TFakeID3v2Reader(std::optional<TTagTexts> texts) : m_texts(std::move(texts)) {}
    // Counts the call, copies the bytes the scanner passed so a test can compare them, and returns
    // the preset texts. A preset of nullopt acts as a tag the library cannot read.
    std::optional<TTagTexts> ReadID3v2(std::span<const std::uint8_t> tag) const override
    {
        ++calls;
        lastTag.assign(tag.begin(), tag.end());
        return m_texts;
    }
    // Mutable because ReadID3v2 is const. Atomic so that concurrent calls are all counted.
    mutable std::atomic<int> calls{0};
    mutable Bytes lastTag;

private:
    std::optional<TTagTexts> m_texts;
};

// These texts differ from the ID3v1 fixture's, so the stored title shows which tag won.
TTagTexts someTexts()
{
    TTagTexts t;
    t.Title = "From ID3v2";
    t.Artist = "Tag Artist";
    t.Genre = 17;
    t.Track = 3;
    return t;
}

constexpr std::uint32_t kHeader = 0xFFFB9064; // MPEG-1 Layer III, 128 kbit/s, 44100 Hz
// The unpadded length of one frame at kHeader: 144 × 128000 / 44100 = 417.96, truncated to 417.
constexpr std::size_t kFrame = 417;

void putHeader(Bytes& b, std::size_t at, std::uint32_t header)
{
    // Writes big-endian: i = 0 puts the top byte, 0xFF, at `at`.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(header >> (24 - 8 * i));
}

// count frames of one header back to back, otherwise zeros.
Bytes frames(std::uint32_t header, int count)
{
    // Each header sits at a multiple of kFrame, so the next-frame check of every header lands on
    // another header.
    Bytes b(kFrame * static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) putHeader(b, kFrame * static_cast<std::size_t>(i), header);
    return b;
}

// Sets TZ and calls tzset for the scope, then restores the previous value, or unsets TZ when there
// was none. This way the local-time conversion inside scanFile follows the chosen zone only within
// the test.
struct TZone {
    explicit TZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    std::optional<std::string> m_old;
};

// The MS-DOS date in the high 16 bits holds the year since 1980, the month in bits 5–8 and the day
// in bits 0–4. The time in the low bits holds the hour << 11, the minute << 5 and the seconds
// halved. So 12:30:11 packs as second 5, which reads back as 12:30:10.
std::uint32_t packed(int y, int mo, int d, int h, int mi, int s)
{
    return static_cast<std::uint32_t>(((y - 1980) << 9 | mo << 5 | d) << 16 |
                                      (h << 11 | mi << 5 | s / 2));
}

} // namespace

TEST(Scanner, TagSources)
{
    test::TempDir dir;
    const Bytes audio = test::mp3Fixture("mpeg2-l3-mono.mp3");
    const Bytes v1 = test::id3v1Tag({"V1 Title", "V1 Artist", "V1 Album", "1999", "V1", 4, 12});
    const Bytes v2 = test::id3v2Tag({test::id3v2Text("TIT2", "ignored by the fake")}, 64);
    struct Case {
        const char* what;
        Bytes file;
        bool reader;
        std::optional<TTagTexts> texts;
        const char* marker;
        const char* title;
        int readerCalls;
    };
    // A present ID3v1 tag wins, and the reader is then not called at all. With no usable tag the
    // marker is "BAD" and the title is "[notag]". An ID3v2 tag without a reader is not read.
    const Case cases[] = {
        {"no tag", audio, true, someTexts(), "BAD", "[notag]", 0},
        {"ID3v1 only", test::concat({audio, v1}), true, someTexts(), "TAG", "V1 Title", 0},
        {"ID3v2 only", test::concat({v2, audio}), true, someTexts(), "ID3", "From ID3v2", 1},
        {"both: ID3v1 wins", test::concat({v2, audio, v1}), true, someTexts(), "TAG", "V1 Title",
         0},
        {"ID3v2 the library cannot read", test::concat({v2, audio}), true, std::nullopt, "BAD",
         "[notag]", 1},
        {"ID3v2 without a reader", test::concat({v2, audio}), false, someTexts(), "BAD", "[notag]",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeAll(dir / "a.mp3", c.file);
        TFakeID3v2Reader reader(c.texts);
        TScanSettings settings;
        if (c.reader) settings.ID3v2 = &reader;
        const TScannedFile r = scanFile(dir / "a.mp3", settings);
        ASSERT_EQ(r.Outcome, TScanOutcome::Taken);
        EXPECT_EQ(r.Record.TagMarker.view(), c.marker);
        EXPECT_EQ(r.Record.Title.view(), c.title);
        EXPECT_EQ(reader.calls, c.readerCalls);
        // The tag as read for the catalogue: its frames without the padding.
        if (c.readerCalls) {
            EXPECT_EQ(reader.lastTag,
                      test::id3v2Tag({test::id3v2Text("TIT2", "ignored by the fake")}, 16));
        }
        // Tags never change what the stream says.
        EXPECT_EQ(r.Record.Version, 2);
        EXPECT_EQ(r.Record.SampleRate, 22050);
        // FileLength and Size count the whole file, tags included.
        EXPECT_EQ(r.Record.FileLength, static_cast<std::int32_t>(c.file.size()));
        EXPECT_EQ(r.Size, c.file.size());
    }
}

TEST(Scanner, TechnicalFieldsFromTheFirstConfirmedFrame)
{
    struct Case {
        const char* file;
        int version, layer, sampleRate, bitRate, mode, padding, frameLength, duration;
    };
    // The expected playing time of id3v2-large.mp3 comes from the length rule: 78680 × 8 / 64000 =
    // 9.8, truncated to 9 seconds.
    const Case cases[] = {
        {"mpeg1-l2-stereo.mp2", 1, 2, 48000, 192, 0, 0, 576, 1},
        // Its first frame, at offset 0, is unpadded; the second one is padded.
        {"mpeg2-l3-mono.mp3", 2, 3, 22050, 32, 3, 0, 208, 1},
        {"mpeg25-l3-stereo.mp3", 3, 3, 11025, 32, 1, 0, 417, 1},
        // Behind a 70000-byte tag. lame's "Info" header marks a constant bit
        // rate, so the length rule holds and the tag counts as playing time.
        {"id3v2-large.mp3", 1, 3, 44100, 64, 3, 0, 208, 78680 * 8 / 64000},
        // "Xing": 97 frames of 1152 samples at 44100 Hz, where the length
        // rule would give 11027 * 8 / 128000 = 0 seconds.
        {"vbr-xing.mp3", 1, 3, 44100, 128, 1, 0, 417, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const TScannedFile r = scanFile(fs::path(QNLV_TEST_DATA "/mp3") / c.file, {});
        ASSERT_EQ(r.Outcome, TScanOutcome::Taken);
        const TMPEGAudioRecord& rec = r.Record;
        EXPECT_EQ(rec.Version, c.version);
        EXPECT_EQ(rec.Layer, c.layer);
        EXPECT_EQ(rec.SampleRate, c.sampleRate);
        EXPECT_EQ(rec.BitRate, c.bitRate);
        EXPECT_EQ(rec.Mode, c.mode);
        EXPECT_EQ(rec.Padding, c.padding);
        EXPECT_EQ(rec.FrameLength, c.frameLength);
        EXPECT_EQ(rec.Duration, c.duration);
        // All fixtures leave the protection bit set, which is stored as 1 and gives no CRC word.
        EXPECT_EQ(rec.ErrorProtection, 1);
        EXPECT_EQ(rec.Original, 1);
        EXPECT_EQ(rec.CRC, 0);
        EXPECT_EQ(rec.Selection, 0);
    }
}

// Two seconds of pink noise from ffmpeg with libmp3lame at -q:a 5 (the
// "-untagged" file without the ID3v2 tag ffmpeg writes by default), with the
// durations ffprobe gave for them. Each file's first frame holds a Xing
// header; its frames are 576 samples long below 32000 Hz.
TEST(Scanner, VbrDurationOfEveryVersionAndChannelMode)
{
    struct Case {
        const char* file;
        int version, mode;
        double ffprobeSeconds;
    };
    const Case cases[] = {
        {"vbr-mpeg1-mono.mp3", 1, 3, 2.037551},
        {"vbr-mpeg1-stereo.mp3", 1, 0, 2.037551},
        {"vbr-mpeg2-mono.mp3", 2, 3, 2.063673},
        {"vbr-mpeg2-stereo.mp3", 2, 0, 2.063673},
        {"vbr-mpeg2-stereo-untagged.mp3", 2, 0, 2.063673},
        {"vbr-mpeg25-mono.mp3", 3, 3, 2.142041},
        {"vbr-mpeg25-stereo.mp3", 3, 0, 2.142041},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const TScannedFile r = scanFile(fs::path(QNLV_TEST_DATA "/mp3") / c.file, {});
        ASSERT_EQ(r.Outcome, TScanOutcome::Taken);
        EXPECT_EQ(r.Record.Version, c.version);
        EXPECT_EQ(r.Record.Mode, c.mode);
        // The stored duration is whole seconds, truncated: 2.037551 becomes 2 and 2.142041 also
        // becomes 2.
        EXPECT_EQ(r.Record.Duration, static_cast<int>(c.ffprobeSeconds));
    }
}

TEST(Scanner, CrcWordAndVbrHeadersInSyntheticStreams)
{
    test::TempDir dir;
    // Protection bit clear: the two bytes after the header are the CRC.
    Bytes crc = frames(0xFFFA9064, 3);
    crc[4] = 0xBE;
    crc[5] = 0xEF;
    // A Xing frame count overrides the length rule; "Info" does not.
    Bytes xing = frames(kHeader, 3);
    // "Xing", then a 4-byte big-endian flags word of 1, which marks the frame count as present,
    // then the count 0x000003E8 = 1000.
    const std::uint8_t xingFields[] = {'X', 'i', 'n', 'g', 0, 0, 0, 1, 0, 0, 0x03, 0xE8};
    // Offset 36 is the 4-byte header plus the 32 bytes of side information of an MPEG-1 frame that
    // is not mono.
    std::copy(std::begin(xingFields), std::end(xingFields), xing.begin() + 36);
    Bytes info = xing;
    std::copy_n("Info", 4, info.begin() + 36);
    struct Case {
        const char* what;
        Bytes file;
        int errorProtection, crcWord, duration;
    };
    const Case cases[] = {
        {"protected header", crc, 0, 0xBEEF, 0},
        {"Xing with 1000 frames", xing, 1, 0, 1000 * 1152 / 44100},
        {"Info with 1000 frames", info, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeAll(dir / "s.mp3", c.file);
        const TScannedFile r = scanFile(dir / "s.mp3", {});
        ASSERT_EQ(r.Outcome, TScanOutcome::Taken);
        EXPECT_EQ(r.Record.ErrorProtection, c.errorProtection);
        EXPECT_EQ(r.Record.CRC, c.crcWord);
        EXPECT_EQ(r.Record.Duration, c.duration);
    }
}

TEST(Scanner, FrameLookalikesInsideAnID3v2TagAreNotTheStream)
{
    // A picture's bytes may hold two MPEG-1 frame headers one frame apart;
    // the stream behind the tag is MPEG-2.
    Bytes picture(2 + 2 * kFrame, 0);
    // Two MPEG-1 headers exactly one frame apart inside a PRIV frame would pass a follow-on check.
    // The scanner must pass over the whole ID3v2 tag to report the MPEG-2 stream behind it.
    putHeader(picture, 2, kHeader);
    putHeader(picture, 2 + kFrame, kHeader);
    const Bytes tag = test::id3v2Tag({test::id3v2Frame("PRIV", picture)});
    test::TempDir dir;
    test::writeAll(dir / "a.mp3", test::concat({tag, test::mp3Fixture("mpeg2-l3-mono.mp3")}));
    const TScannedFile r = scanFile(dir / "a.mp3", {});
    ASSERT_EQ(r.Outcome, TScanOutcome::Taken);
    EXPECT_EQ(r.Record.Version, 2);
    EXPECT_EQ(r.Record.SampleRate, 22050);
}

TEST(Scanner, HostileTagsLeaveTheRestOfTheFile)
{
    // Six frames said to inflate to 100 MB each, and one of 200 MB left as a
    // hole in the file: the artist and album around them are still read, the
    // stream behind them still found, and the big frames never reach the reader.
    const Bytes artist = test::id3v2Text("TPE1", "Tag Artist");
    const Bytes album = test::id3v2Text("TALB", "Tag Album");
    Bytes bomb = test::id3v2Frame("TIT2", Bytes(64, 0x78));
    bomb[9] = 0x09; // compressed, with its inflated size stated
    test::putSyncSafe(bomb, 10, 100u << 20);
    Bytes front = artist;
    for (int i = 0; i < 6; ++i) front.insert(front.end(), bomb.begin(), bomb.end());
    const std::size_t huge = 200u << 20;
    Bytes hugeHeader = test::id3v2Frame("COMM", {});
    // Sets the frame's stated size to 200 MiB, while the frame itself carries no body bytes.
    test::putSyncSafe(hugeHeader, 4, huge);
    front.insert(front.end(), hugeHeader.begin(), hugeHeader.end());
    const Bytes audio = test::mp3Fixture("mpeg2-l3-mono.mp3");

    Bytes head = test::id3v2Tag({});
    // The tag's stated size covers the front frames, the 200 MiB hole and the album frame, so the
    // album lies inside the tag after the hole.
    test::putSyncSafe(head, 6, front.size() + huge + album.size());
    test::TempDir dir;
    const auto file = dir / "a.mp3";
    test::writeAll(file, test::concat({head, front}));
    // Growing the file leaves a zero-filled hole of `huge` bytes. The album frame and then the
    // audio are appended behind it.
    std::filesystem::resize_file(file, head.size() + front.size() + huge);
    {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(album.data()), std::streamsize(album.size()));
        out.write(reinterpret_cast<const char*>(audio.data()), std::streamsize(audio.size()));
    }

    TFakeID3v2Reader reader(someTexts());
    TScanSettings settings;
    settings.ID3v2 = &reader;
    const TScannedFile r = scanFile(file, settings);
    ASSERT_EQ(r.Outcome, TScanOutcome::Taken);
    EXPECT_EQ(r.Record.TagMarker.view(), "ID3");
    // The reader receives only the artist and album frames: the six compressed frames and the huge
    // one are dropped.
    EXPECT_EQ(reader.lastTag, test::id3v2Tag({artist, album}, 16));
    EXPECT_EQ(r.Record.Version, 2);
    EXPECT_EQ(r.Record.SampleRate, 22050);
    EXPECT_EQ(r.Size, std::filesystem::file_size(file));
}

TEST(Scanner, FileDateIsTheLocalModificationTime)
{
    test::TempDir dir;
    const fs::path file = dir / "a.mp3";
    test::writeAll(file, frames(kHeader, 3));
    using namespace std::chrono;
    // 2001-05-17 12:30:11 UTC; MS-DOS dates keep two-second steps.
    const sys_seconds when = sys_days{year{2001} / 5 / 17} + hours{12} + minutes{30} + seconds{11};
    fs::last_write_time(file, file_clock::from_sys(when));
    struct Case {
        const char* tz;
        std::uint32_t date;
    };
    for (const auto& c : {Case{"UTC0", packed(2001, 5, 17, 12, 30, 10)},
                          Case{"JST-9", packed(2001, 5, 17, 21, 30, 10)}}) {
        SCOPED_TRACE(c.tz);
        const TZone zone(c.tz);
        const TScannedFile r = scanFile(file, {});
        EXPECT_EQ(r.Record.FileDate, c.date);
    }
    // Before 1980 there is no MS-DOS date.
    fs::last_write_time(file, file_clock::from_sys(sys_seconds{sys_days{year{1975} / 1 / 1}}));
    const TZone zone("UTC0");
    // A 1975 time cannot be packed, so FileDate is 0.
    EXPECT_EQ(scanFile(file, {}).Record.FileDate, 0u);
}

TEST(Scanner, StoredLocation)
{
    const std::vector<TScanVolume> volumes = {
        {"/", ""},
        {"/media/cd", "MUSIC01"},
        {"/media/cd/inner/", "INNER"},
        {"/media/long", "A LABEL OF TWENTY-ONE"},
        {"/media/jp", "\xE9\x9F\xB3\xE6\xA5\xBD"},
        {"/media/stick", "STICK", dtRemovable},
        {"/media/cdrom", "DISC", dtCDROM},
    };
    struct Case {
        const char* what;
        const char* file;
        std::optional<std::string> label;
        char drive;
        const char* fileName;
        const char* volumeLabel;
        bool labelUnusable;
        std::size_t lostTexts;
    };
    // "/media/cd2" shares its first characters with "/media/cd" but is not inside it. A removable
    // drive keeps its label yet stores the absolute path. A 21-character label sets LabelUnusable.
    // A label the encoding cannot hold is dropped and counted in loss. A path it cannot hold
    // stores no name at all.
    const Case cases[] = {
        {"labelled volume", "/media/cd/Artist/Album/01.mp3", std::nullopt, 'D',
         "D:\\Artist\\Album\\01.mp3", "MUSIC01", false, 0},
        {"another drive letter", "/media/cd/a.mp3", std::nullopt, 'E', "E:\\a.mp3", "MUSIC01",
         false, 0},
        {"the deepest volume wins", "/media/cd/inner/x/a.mp3", std::nullopt, 'D', "D:\\x\\a.mp3",
         "INNER", false, 0},
        {"a name that only starts like a root", "/media/cd2/a.mp3", std::nullopt, 'D',
         "/media/cd2/a.mp3", "", false, 0},
        {"CD-ROM drive", "/media/cdrom/a.mp3", std::nullopt, 'D', "D:\\a.mp3", "DISC", false, 0},
        {"removable drives are not searched by label", "/media/stick/a.mp3", std::nullopt, 'D',
         "/media/stick/a.mp3", "STICK", false, 0},
        {"unlabelled volume", "/home/u/a.mp3", std::nullopt, 'D', "/home/u/a.mp3", "", false, 0},
        {"--label on an unlabelled volume", "/home/u/a.mp3", "BACKUP", 'D', "D:\\home\\u\\a.mp3",
         "BACKUP", false, 0},
        {"--label replaces the volume's", "/media/cd/a.mp3", "OTHER", 'D', "D:\\a.mp3", "OTHER",
         false, 0},
        {"empty --label: absolute paths", "/media/cd/a.mp3", "", 'D', "/media/cd/a.mp3", "", false,
         0},
        {"label too long to store", "/media/long/a.mp3", std::nullopt, 'D', "/media/long/a.mp3",
         "A LABEL OF TWENTY-ONE", true, 0},
        {"label Windows-1252 cannot hold: no \"?\" for its letters", "/media/jp/a.mp3",
         std::nullopt, 'D', "/media/jp/a.mp3", "", true, 1},
        {"path Windows-1252 cannot hold: not stored at all", "/media/cd/\xE6\x9D\xB1.mp3",
         std::nullopt, 'D', "", "MUSIC01", false, 0},
        {"accents fit", "/media/cd/Caf\xC3\xA9.mp3", std::nullopt, 'D', "D:\\Caf\xE9.mp3",
         "MUSIC01", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScanSettings settings;
        settings.Volumes = volumes;
        settings.Label = c.label;
        settings.Drive = c.drive;
        TTextLoss loss;
        const TStoredLocation loc = storedLocation(c.file, settings, loss);
        EXPECT_EQ(loc.FileName, c.fileName);
        EXPECT_EQ(loc.VolumeLabel, c.volumeLabel);
        EXPECT_EQ(loc.LabelUnusable, c.labelUnusable);
        EXPECT_EQ(loss.Texts, c.lostTexts);
        // NameProblem is set exactly when no file name was stored.
        EXPECT_EQ(loc.NameProblem.empty(), std::string_view(c.fileName) != "");
    }
}

TEST(Scanner, StoredLocationInTheCataloguesEncoding)
{
    const std::string music = "\xD0\x9C\xD0\xA3\xD0\x97\xD0\xAB\xD0\x9A\xD0\x90"; // МУЗЫКА
    // Eleven letters take 22 bytes in UTF-8 but 11 in the code page; the label field holds 20.
    const std::string eleven = music + music.substr(0, 10); // 11 letters, 22 bytes in UTF-8
    const std::vector<TScanVolume> volumes = {
        {"/", ""},
        {"/media/ru", music, dtCDROM},
        {"/media/long", eleven, dtCDROM},
    };
    const TTextEncoding cp1251(TEncodingId::Windows1251), utf8(TEncodingId::Utf8);
    struct Case {
        const char* what;
        const char* file;
        TTextEncoding encoding;
        std::string fileName;
        std::string volumeLabel;
        bool labelUnusable;
        bool nameStored;
    };
    const Case cases[] = {
        {"a Cyrillic label leads back in its code page", "/media/ru/a.mp3", cp1251, "D:\\a.mp3",
         "\xCC\xD3\xC7\xDB\xCA\xC0", false, true},
        {"and in UTF-8", "/media/ru/a.mp3", utf8, "D:\\a.mp3", music, false, true},
        {"a name in the label's code page", "/media/ru/\xD0\x96.mp3", cp1251, "D:\\\xC6.mp3",
         "\xCC\xD3\xC7\xDB\xCA\xC0", false, true},
        {"eleven letters fit the code page's twenty bytes", "/media/long/a.mp3", cp1251,
         "D:\\a.mp3", "\xCC\xD3\xC7\xDB\xCA\xC0\xCC\xD3\xC7\xDB\xCA", false, true},
        {"but not UTF-8's: the path is kept whole", "/media/long/a.mp3", utf8, "/media/long/a.mp3",
         eleven, true, true},
        {"a Greek name in a Cyrillic catalogue", "/media/ru/\xCE\xB1.mp3", cp1251, "",
         "\xCC\xD3\xC7\xDB\xCA\xC0", false, false},
        {"a Latin-1 name in a UTF-8 catalogue", "/media/ru/caf\xE9.mp3", utf8, "", music, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScanSettings settings;
        settings.Volumes = volumes;
        settings.Encoding = c.encoding;
        TTextLoss loss;
        const TStoredLocation loc = storedLocation(c.file, settings, loss);
        if (c.nameStored) {
            EXPECT_EQ(loc.FileName, c.fileName);
        }
        EXPECT_EQ(loc.NameProblem.empty(), c.nameStored) << loc.NameProblem;
        EXPECT_EQ(loc.VolumeLabel, c.volumeLabel);
        EXPECT_EQ(loc.LabelUnusable, c.labelUnusable);
        // None of these cases counts as text loss; failures show up only as NameProblem or
        // LabelUnusable.
        EXPECT_EQ(loss.Texts, 0u);
    }
}

TEST(Scanner, StoredLocationRelativeToTheCatalogue)
{
    const std::vector<TScanVolume> volumes = {
        {"/", ""},
        {"/media/cd", "MUSIC01", dtCDROM},
        {"/media/long", "A LABEL OF TWENTY-ONE", dtCDROM},
    };
    struct Case {
        const char* what;
        const char* file;
        const char* relativeTo;
        const char* fileName;
        const char* volumeLabel;
    };
    // Inside RelativeTo the path is stored relative, with backslashes, and the label is kept. A
    // label too long to store leaves only the empty label, since the relative path still finds the
    // file. Outside the folder, the drive form is used. A sibling folder whose name starts the
    // same is not inside.
    const Case cases[] = {
        {"inside, on a labelled volume", "/media/cd/Music/A/01.mp3", "/media/cd/Music", "A\\01.mp3",
         "MUSIC01"},
        {"inside, unlabelled", "/home/u/cat/x.mp3", "/home/u/cat/", "x.mp3", ""},
        {"label too long: the path still finds it", "/media/long/x.mp3", "/media/long", "x.mp3",
         ""},
        {"outside keeps the volume's form", "/media/cd/a.mp3", "/media/cd/Music", "D:\\a.mp3",
         "MUSIC01"},
        {"a sibling that only starts like it", "/home/u/cat2/x.mp3", "/home/u/cat",
         "/home/u/cat2/x.mp3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScanSettings settings;
        settings.Volumes = volumes;
        settings.RelativeTo = c.relativeTo;
        TTextLoss loss;
        const TStoredLocation loc = storedLocation(c.file, settings, loss);
        EXPECT_EQ(loc.FileName, c.fileName);
        EXPECT_EQ(loc.VolumeLabel, c.volumeLabel);
        EXPECT_FALSE(loc.LabelUnusable);
    }
}

TEST(Scanner, StoredLocationFollowsLinksToTheVolume)
{
    test::TempDir dir;
    fs::create_directories(dir / "disc" / "Album");
    test::writeAll(dir / "disc" / "Album" / "a.mp3", frames(kHeader, 3));
    // The volume list names the link's target, so storedLocation must resolve the link to match
    // the volume.
    fs::create_directory_symlink(dir / "disc", dir / "link");
    TScanSettings settings;
    settings.Volumes = {{"/", ""}, {dir / "disc", "DISC"}};
    TTextLoss loss;
    EXPECT_EQ(storedLocation(dir / "link" / "Album" / "a.mp3", settings, loss).FileName,
              "D:\\Album\\a.mp3");
}

TEST(Scanner, WalkOrder)
{
    test::TempDir dir;
    for (const char* f : {"b.mp3", "A.mp3", "a/2.mp3", "a/1.mp3", "a/z/9.mp3", "c.mp3", "a0.mp3"}) {
        fs::create_directories((dir / f).parent_path());
        test::writeText(dir / f, "x");
    }
    fs::create_directory_symlink(dir / "a", dir / "loop");  // not followed
    fs::create_symlink(dir / "c.mp3", dir / "d-link.mp3");  // taken
    fs::create_symlink(dir / "missing", dir / "e-broken");  // handed on, to be reported
    ASSERT_EQ(::mkfifo((dir / "f-fifo").c_str(), 0600), 0); // never opened
    const TWalk walk = walkPaths({dir.path(), dir / "c.mp3", dir / "missing-too"});
    std::vector<std::string> names;
    for (const auto& f : walk.Files) names.push_back(f.lexically_relative(dir.path()).string());
    // Names are in byte order: "A" (0x41) comes before "a", and "a/…" comes before "a0.mp3".
    // Folders are expanded where they stand. "c.mp3", given twice, appears once. The broken link
    // is passed on for scanFile to report, while the missing argument goes to Unreadable.
    EXPECT_EQ(names, (std::vector<std::string>{"A.mp3", "a/1.mp3", "a/2.mp3", "a/z/9.mp3", "a0.mp3",
                                               "b.mp3", "c.mp3", "d-link.mp3", "e-broken"}));
    EXPECT_EQ(walk.Skipped, 2u); // the folder link and the pipe
    ASSERT_EQ(walk.Unreadable.size(), 1u);
    EXPECT_EQ(walk.Unreadable[0].Path, dir / "missing-too");
    for (const auto& f : walk.Files) EXPECT_TRUE(f.is_absolute());
}

TEST(Scanner, OutcomesOfFilesThatAreNoStreams)
{
    test::TempDir dir;
    test::writeText(dir / "notes.txt", "no frames here");
    // A file that starts with the catalogue signature is not taken as a stream.
    test::writeAll(dir / "cat.m3d", Bytes{9, 'M', 'P', '3', 'D', 'A', 'T', 'A', 1, 2, 0, 0, 0, 0});
    // A link to itself cannot be opened and comes out Unreadable, with a reason.
    fs::create_symlink(dir / "self", dir / "self");
    test::writeAll(dir / "gone.mp3", frames(kHeader, 3));
    // A lone header whose frame ends right at the end: its next header would
    // be read past the end of the file.
    Bytes cut(100 + kFrame, 0);
    // The frame starts at 100 and ends exactly at 100 + 417, the end of the file.
    putHeader(cut, 100, kHeader);
    test::writeAll(dir / "cut.mp3", cut);
    const TWalk walk = walkPaths({dir.path()});
    // The file is removed after the walk, so scanFile meets a path that is no longer there.
    fs::remove(dir / "gone.mp3");
    std::map<std::string, TScannedFile> results;
    for (const auto& f : walk.Files) results[f.filename().string()] = scanFile(f, {});
    EXPECT_EQ(results["notes.txt"].Outcome, TScanOutcome::Skipped);
    EXPECT_EQ(results["cat.m3d"].Outcome, TScanOutcome::Skipped);
    EXPECT_EQ(results["self"].Outcome, TScanOutcome::Unreadable);
    EXPECT_FALSE(results["self"].Reason.empty());
    EXPECT_EQ(results["gone.mp3"].Outcome, TScanOutcome::Unreadable);
    EXPECT_EQ(results["cut.mp3"].Outcome, TScanOutcome::Damaged);
    EXPECT_FALSE(results["cut.mp3"].Reason.empty());
    // Root ignores file permissions, so this case runs only for other users.
    if (::geteuid() != 0) {
        test::writeAll(dir / "locked.mp3", frames(kHeader, 3));
        fs::permissions(dir / "locked.mp3", fs::perms::none);
        const TScannedFile locked = scanFile(dir / "locked.mp3", {});
        EXPECT_EQ(locked.Outcome, TScanOutcome::Unreadable);
        // The reason is the system's error text.
        EXPECT_EQ(locked.Reason, "Permission denied");
    }
}

TEST(Scanner, FrameSearchStaysWithinTheScanLimitAndPassesOverHoles)
{
    test::TempDir dir;
    constexpr std::uint64_t kHole = std::uint64_t{3} << 30;
    constexpr std::size_t kDense = 8u << 20;
    const Bytes stream = frames(kHeader, 8);
    ASSERT_TRUE(test::makeSparseFile(dir / "hole.mp3", kHole));
    ASSERT_TRUE(test::makeSparseFile(dir / "late.mp3", kHole + stream.size(), {{kHole, stream}}));
    // Each four bytes a valid header whose next frame lands inside the pattern.
    Bytes repeated(kDense);
    for (std::size_t at = 0; at < kDense; at += 4) putHeader(repeated, at, kHeader);
    test::writeAll(dir / "repeated.mp3", repeated);
    test::writeAll(dir / "zeros.bin", Bytes(kDense));
    struct Case {
        const char* name;
        std::int32_t scanLimit;
        TScanOutcome outcome;
    };
    // kDefaultScanLimit stops the search before the stream at 3 GiB in late.mp3; a limit of 0 lets
    // it reach it. The dense repeated headers and the all-zero file are both Skipped.
    const Case cases[] = {
        {"hole.mp3", kDefaultScanLimit, TScanOutcome::Skipped},
        {"hole.mp3", 0, TScanOutcome::Skipped},
        {"late.mp3", kDefaultScanLimit, TScanOutcome::Skipped},
        {"late.mp3", 0, TScanOutcome::Taken},
        {"repeated.mp3", kDefaultScanLimit, TScanOutcome::Skipped},
        {"zeros.bin", kDefaultScanLimit, TScanOutcome::Skipped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", limit " + std::to_string(c.scanLimit));
        TScanSettings settings;
        settings.ScanLimit = c.scanLimit;
        const test::TReadMeter meter;
        // Without read counting the test cannot check its bounds, so it is skipped.
        if (!meter.available()) GTEST_SKIP() << "the system does not count reads";
        const TScannedFile r = scanFile(dir / c.name, settings);
        const test::TReadCount read = meter.done();
        EXPECT_EQ(r.Outcome, c.outcome);
        // Past the limit only the load that crosses it, and in large blocks.
        EXPECT_LT(read.Bytes, 6u << 20);
        EXPECT_LT(read.Calls, 64u);
        if (r.Outcome == TScanOutcome::Taken) {
            EXPECT_EQ(r.Record.BitRate, 128);
            // The file is larger than an int32 can hold, so FileLength is capped at its maximum.
            EXPECT_EQ(r.Record.FileLength, std::numeric_limits<std::int32_t>::max());
        }
    }
}

TEST(Scanner, ParallelReadingKeepsTheOrder)
{
    test::TempDir dir;
    const char* fixtures[] = {"mpeg1-l2-stereo.mp2", "mpeg2-l3-mono.mp3", "mpeg25-l3-mono.mp3",
                              "vbr-xing.mp3"};
    std::vector<fs::path> files;
    // 700 files, of which the 100 with i % 7 == 3 are text. The others carry their own file name
    // as the ID3v1 title, so each result can be matched to its file.
    for (int i = 0; i < 700; ++i) {
        const fs::path f = dir / ("f" + std::to_string(1000 + i));
        if (i % 7 == 3)
            test::writeText(f, "not audio");
        else
            test::writeAll(f, test::concat({test::mp3Fixture(fixtures[i % 4]),
                                            test::id3v1Tag({.Title = f.filename().string()})}));
        files.push_back(f);
    }
    files.push_back(dir / "absent"); // unreadable, at the end
    // Checks that the callback indices rise from 0 without gaps, whatever the job count.
    auto run = [&](unsigned jobs, std::vector<TScannedFile>& out, TScanProgress& last) {
        std::size_t expected = 0;
        scanFiles(
            files, {}, jobs,
            [&](std::size_t index, TScannedFile& r) {
                EXPECT_EQ(index, expected++);
                out.push_back(r);
            },
            [&](const TScanProgress& p) { last = p; });
    };
    std::vector<TScannedFile> serial, parallel;
    TScanProgress serialLast, parallelLast;
    run(1, serial, serialLast);
    run(4, parallel, parallelLast);
    ASSERT_EQ(serial.size(), files.size());
    ASSERT_EQ(parallel.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parallel[i].Outcome, serial[i].Outcome);
        // Comparing the raw kRecordSize bytes catches any field that differs between the serial
        // and the parallel run.
        EXPECT_EQ(std::memcmp(&parallel[i].Record, &serial[i].Record, kRecordSize), 0);
        if (serial[i].Outcome == TScanOutcome::Taken) {
            EXPECT_EQ(serial[i].Record.Title.view(), files[i].filename().string());
        }
    }
    EXPECT_EQ(serial.back().Outcome, TScanOutcome::Unreadable);
    EXPECT_EQ(parallelLast.Done, files.size());
    EXPECT_EQ(parallelLast.Total, files.size());
    // The parallel run's final progress reports every file, and the same byte total as the serial
    // run.
    EXPECT_EQ(parallelLast.Bytes, serialLast.Bytes);
}
