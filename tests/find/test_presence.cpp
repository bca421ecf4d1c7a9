/*
 * Tests findPresence, which flags each catalogue entry that can be reached now. An entry with a
 * volume label is here when a mounted volume of a drive type its mask allows bears exactly that
 * label. An entry without a label is here when its file lies inside the catalogue's folder.
 * TScopedFakeDrives supplies the mounted volumes while it is in scope. The result holds one flag
 * per entry, in input order, and the labels found; a requested stop gives no result at all.
 */
#include <gtest/gtest.h>

#include <stop_token>

#include "audio/drives.h"
#include "find/presence.h"
#include "support/fakedrives.h"
#include "support/testfiles.h"

using namespace qnlv;
using namespace qnlv::find;
namespace fs = std::filesystem;

namespace {

// Wraps test::storedItem so each case reads as path, label and an optional drive-type mask.
TMPEGAudio entry(std::string_view stored, std::string_view label,
                 std::uint8_t driveTypes = TMPEGAudio::kDefaultDriveTypes)
{
    return test::storedItem(stored, label, driveTypes);
}

} // namespace

TEST(Presence, ByTheStoredLabelOrForNoLabelByTheFile)
{
    test::TempDir dir;
    test::writeText(dir / "beside.mp3", "x");
    // The cafe volume reports its label in UTF-8 while entry f stores another spelling, so a match
    // there shows that labels are converted before they are compared.
    test::TScopedFakeDrives drives({
        {dir / "cd", dtCDROM, "MUSIC07"},
        {dir / "cafe", dtFixed, "CAF\xC3\x89"}, // UTF-8, as a platform reports it
        {dir / "stick", dtRemovable, "STICK"},
        {dir / "share", dtRemote, "MUSIC42"},
    });
    struct Case {
        TMPEGAudio item;
        bool here;
        const char* why;
    };
    // Mask 31 sets the five low bits and so admits the removable stick; 30 with bit 2 cleared
    // shuts out the share on the remote drive.
    const Case cases[] = {
        {entry("D:\\a.mp3", "MUSIC07"), true, "its disc is in a drive"},
        {entry("D:\\b.mp3", "MUSIC07"), true, "the next entry of that disc"},
        {entry("D:\\c.mp3", "music07"), false, "letter case counts"},
        {entry("D:\\d.mp3", "MUSIC07 "), false, "the label as stored, blank and all"},
        {entry("D:\\e.mp3", "MUSIC08"), false, "another disc"},
        {entry("D:\\f.mp3", "CAF\xC9"), true, "a Windows-1252 label"},
        {entry("D:\\g.mp3", "STICK"), false, "removable drives are not searched by default"},
        {entry("D:\\h.mp3", "STICK", 31), true, "unless the entry's drive types say so"},
        {entry("D:\\i.mp3", "MUSIC42", 30 & ~(1 << 2)), false, "remote drives left out"},
        {entry("D:\\j.mp3", "MUSIC42"), true, "a share is a disc in a drive too"},
        {entry("beside.mp3", ""), true, "no label: its file is beside the catalogue"},
        {entry("gone.mp3", ""), false, "no label and no file"},
        {entry("..\\beside.mp3", ""), false, "a path out of the catalogue's folder"},
    };
    std::vector<const TMPEGAudio*> entries;
    for (const Case& c : cases) entries.push_back(&c.item);

    // Built with no look, the snapshot takes its volumes from the drives set up in this scope.
    TVolumeSnapshot volumes;
    const auto found = findPresence(entries, dir.path(), volumes);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->here.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(cases[i].why);
        EXPECT_EQ(found->here[i] != 0, cases[i].here);
    }
    // The discs the entries name that are here, as stored, each once, in byte order.
    EXPECT_EQ(found->labels, (std::vector<std::string>{"CAF\xC9", "MUSIC07", "MUSIC42", "STICK"}));
}

TEST(Presence, WorksFromOneLookWithoutTheProviderAndStops)
{
    test::TempDir dir;
    std::vector<TMPEGAudio> items;
    // Every third entry, starting at index 0, names MUSIC02 and the rest name MUSIC01, so 23334 of
    // the 70000 entries are here.
    for (int i = 0; i < 70000; ++i)
        items.push_back(entry("D:\\x.mp3", i % 3 ? "MUSIC01" : "MUSIC02"));
    std::vector<const TMPEGAudio*> entries;
    for (const TMPEGAudio& item : items) entries.push_back(&item);

    std::vector<TMountedVolume> look;
    {
        // MUSIC01 sits on a dtNoRootDir drive, and no entry naming it is found, so that drive type
        // does not count as holding a disc.
        test::TScopedFakeDrives drives(
            {{dir / "cd", dtCDROM, "MUSIC02"}, {dir / "floppy", dtNoRootDir, "MUSIC01"}});
        // The roots are listed exactly once, and the returned list outlives the fake drives when
        // their scope closes.
        look = MountedVolumes();
        EXPECT_EQ(drives.fake().rootsListed, 1);
    }
    // A thread of its own works from the look alone: no provider is left.
    EXPECT_TRUE(GetDriveList().empty());
    TVolumeSnapshot volumes(look);
    const auto found = findPresence(entries, dir.path(), volumes);
    ASSERT_TRUE(found);
    for (std::size_t i = 0; i < items.size(); ++i) ASSERT_EQ(found->here[i], i % 3 ? 0 : 1) << i;
    EXPECT_EQ(found->labels, std::vector<std::string>{"MUSIC02"});

    std::stop_source stop;
    stop.request_stop();
    // A stop requested before the call makes findPresence return nothing rather than partial
    // flags.
    EXPECT_FALSE(findPresence(entries, dir.path(), volumes, stop.get_token()));
}
