#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/testfiles.h"
#include "util/atomicfile.h"

using namespace qnlv;
using test::Bytes;

namespace {

// Pieces of every size class the writer treats differently: small ones it
// gathers, ones that overflow what it gathered, and ones it passes straight on.
Bytes writeInPieces(TOutputFile& out)
{
    Bytes all;
    int n = 0;
    for (const std::size_t size :
         {std::size_t{1}, std::size_t{300}, std::size_t{600'000}, std::size_t{5},
          std::size_t{700'000}, std::size_t{1} << 20, std::size_t{3'000'000}, std::size_t{17}}) {
        Bytes piece(size);
        for (auto& b : piece) b = static_cast<std::uint8_t>(n++ * 7);
        EXPECT_TRUE(out.write(piece.data(), piece.size()));
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

int filesIn(const std::filesystem::path& dir)
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

} // namespace

TEST(OutputFile, PiecesArriveInOrderForReplaceAndAppend)
{
    test::TempDir dir;
    const auto target = dir / "out.bin";
    test::writeText(target, "old");

    TOutputFile out;
    ASSERT_TRUE(out.open(target, TOutputFile::Mode::Replace));
    const Bytes first = writeInPieces(out);
    EXPECT_EQ(test::readAll(target), (Bytes{'o', 'l', 'd'})); // untouched until commit
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(test::readAll(target), first);

    ASSERT_TRUE(out.open(target, TOutputFile::Mode::Append));
    Bytes both = first;
    const Bytes second = writeInPieces(out);
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(test::readAll(target), both);
    EXPECT_EQ(filesIn(dir.path()), 1);
}

TEST(OutputFile, DiscardedReplacementLeavesTheOldFileAndNoLitter)
{
    test::TempDir dir;
    const auto target = dir / "out.bin";
    test::writeText(target, "old");
    {
        TOutputFile out;
        ASSERT_TRUE(out.open(target, TOutputFile::Mode::Replace));
        writeInPieces(out);
    } // never committed
    EXPECT_EQ(test::readAll(target), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(filesIn(dir.path()), 1);
}

// Only a file is replaced: a link leads to the file it names, which is
// replaced while the link stays a link; a folder, a pipe or a device is
// refused with nothing written; a private file stays private.
TEST(OutputFile, ReplacesOnlyFilesFollowingLinksAndKeepingPermissions)
{
    namespace fs = std::filesystem;
    test::TempDir dir;
    const auto real = dir / "real.m3u";
    test::writeText(real, "old");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    const auto link = dir / "link.m3u";
    fs::create_symlink(real, link);

    TOutputFile out;
    ASSERT_TRUE(out.open(link, TOutputFile::Mode::Replace)) << out.errorText();
    ASSERT_TRUE(out.write("new", 3));
    ASSERT_TRUE(out.commit()) << out.errorText();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::readAll(real), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    fs::create_directories(dir / "folder");
    const auto fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<fs::path, const char*> refused[] = {{dir / "folder", "is a directory"},
                                                        {fifo, "is not a regular file"}};
    for (const auto& [target, reason] : refused) {
        for (const auto mode : {TOutputFile::Mode::Replace, TOutputFile::Mode::Append}) {
            SCOPED_TRACE(target.string());
            TOutputFile refusedOut;
            EXPECT_FALSE(refusedOut.open(target, mode));
            EXPECT_EQ(refusedOut.errorText(), reason);
        }
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

// A writer killed at any point leaves the target whole, old or new, and no
// file beside it: the child tells the parent where it is through a pipe and
// waits there to be killed.
TEST(OutputFile, AKilledWriterLeavesTheOldFileWholeAndNoLitter)
{
    namespace fs = std::filesystem;
    const Bytes old(300'000, 'o');
    const Bytes chunk(50'000, 'n');
    enum Point { afterOpen, midWrite, beforeCommit };
    for (const auto mode : {TOutputFile::Mode::Replace, TOutputFile::Mode::Append}) {
        for (const Point point : {afterOpen, midWrite, beforeCommit}) {
            SCOPED_TRACE(std::to_string(int(mode)) + "/" + std::to_string(point));
            test::TempDir dir;
            const auto target = dir / "list.m3d";
            test::writeAll(target, old);
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                TOutputFile out;
                if (!out.open(target, mode)) _exit(1);
                const auto reached = [&] {
                    const char c = 1;
                    if (::write(ready[1], &c, 1) != 1) _exit(2);
                    for (;;) pause();
                };
                if (point == afterOpen) reached();
                for (int i = 0; i < 40; ++i) {
                    out.write(chunk.data(), chunk.size());
                    if (point == midWrite && i == 20) reached();
                }
                reached(); // beforeCommit
            }
            char c = 0;
            ASSERT_EQ(::read(ready[0], &c, 1), 1);
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            close(ready[0]);
            close(ready[1]);
            EXPECT_EQ(test::readAll(target), old);
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                      1);
        }
    }
}

TEST(OutputFile, AppendKeepsTheOldContentAndLeftoversOfDeadWritersAreRemoved)
{
    namespace fs = std::filesystem;
    test::TempDir dir;
    const auto target = dir / "list.m3u";
    test::writeText(target, "one\n");
    // The name a writer that died before its rename would have left.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    // The names writers give now, and the longer ones earlier versions gave.
    const std::string gonePid = std::to_string(gone);
    const std::string livePid = std::to_string(getpid());
    const fs::path stale[] = {dir / (".qnlv-" + gonePid + "-7.tmp"),
                              dir / (".list.m3u.qnlv-" + gonePid + "-7.tmp")};
    const fs::path live[] = {dir / (".qnlv-" + livePid + "-7.tmp"),
                             dir / (".list.m3u.qnlv-" + livePid + "-7.tmp")};
    for (const auto& name : stale) test::writeText(name, "x");
    for (const auto& name : live) test::writeText(name, "x");

    TOutputFile out;
    ASSERT_TRUE(out.open(target, TOutputFile::Mode::Append));
    ASSERT_TRUE(out.write("two\n", 4));
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(test::readAll(target), (Bytes{'o', 'n', 'e', '\n', 't', 'w', 'o', '\n'}));
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(name)) << name;
    for (const auto& name : live) EXPECT_TRUE(fs::exists(name)) << name;
}

// A new file gets what the user's umask allows, as any file created by name.
TEST(OutputFile, ANewFileFollowsTheUmask)
{
    namespace fs = std::filesystem;
    test::TempDir dir;
    const mode_t before = umask(077);
    TOutputFile out;
    const bool made = out.open(dir / "new.m3u", TOutputFile::Mode::Replace) && out.commit();
    umask(before);
    ASSERT_TRUE(made) << out.errorText();
    EXPECT_EQ(fs::status(dir / "new.m3u").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// In a folder every user may write that keeps their files apart (as /tmp),
// a link is followed only when it is the writer's own or the folder owner's,
// as the system follows links there: otherwise anyone could plant a link
// that turns another user's write into one over a file of theirs. Making
// links of another owner needs root.
TEST(OutputFile, LinksPlantedInASharedFolderByAnotherUserAreNotFollowed)
{
    namespace fs = std::filesystem;
    if (geteuid() != 0) GTEST_SKIP() << "making a link of another owner needs root";
    constexpr uid_t kOther = 65534;
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool throughOwnLink; // the writer's own link first, leading to the planted one
        bool followed;
    };
    const Case cases[] = {
        {"another user's link", 01777, 0, kOther, false, false},
        {"reached through the writer's own link", 01777, 0, kOther, true, false},
        {"the writer's own link", 01777, 0, 0, false, true},
        {"the folder owner's link", 01777, kOther, kOther, false, true},
        {"a folder without the sticky bit", 0777, 0, kOther, false, true},
        {"a folder others may not write", 01755, 0, kOther, false, true},
    };
    for (const Case& c : cases) {
        for (const auto mode : {TOutputFile::Mode::Replace, TOutputFile::Mode::Append}) {
            SCOPED_TRACE(std::string(c.name) +
                         (mode == TOutputFile::Mode::Append ? " (append)" : ""));
            test::TempDir dir;
            const auto victim = dir / ".bashrc";
            test::writeText(victim, "safe\n");
            const auto shared = dir / "shared";
            fs::create_directory(shared);
            ASSERT_EQ(chown(shared.c_str(), c.folderOwner, 0), 0);
            ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
            const auto planted = shared / "planted";
            fs::create_symlink(victim, planted);
            ASSERT_EQ(lchown(planted.c_str(), c.linkOwner, 0), 0);
            auto target = planted;
            if (c.throughOwnLink) {
                target = shared / "out.m3u8";
                fs::create_symlink("planted", target);
            }

            TOutputFile out;
            const bool opened = out.open(target, mode);
            EXPECT_EQ(opened, c.followed) << out.errorText();
            if (opened) {
                ASSERT_TRUE(out.write("new\n", 4));
                ASSERT_TRUE(out.commit()) << out.errorText();
                EXPECT_EQ(test::readAll(victim).size(),
                          mode == TOutputFile::Mode::Append ? 9u : 4u);
            } else {
                EXPECT_EQ(out.errorText(),
                          "is a link another user made in a shared folder; not followed");
                EXPECT_EQ(test::readAll(victim), (Bytes{'s', 'a', 'f', 'e', '\n'}));
            }
            EXPECT_TRUE(fs::is_symlink(planted));
        }
    }
}

// A file the program keeps for itself is never written through a link,
// wherever the link came from; a file there is replaced as ever.
TEST(OutputFile, RefusingLinksWritesNoFileALinkNames)
{
    namespace fs = std::filesystem;
    test::TempDir dir;
    const auto elsewhere = dir / "elsewhere";
    test::writeText(elsewhere, "keep");
    const auto target = dir / "$temp$.m3u";
    fs::create_symlink(elsewhere, target);
    for (const auto mode : {TOutputFile::Mode::Replace, TOutputFile::Mode::Append}) {
        TOutputFile out;
        EXPECT_FALSE(out.open(target, mode, TOutputFile::Links::Refuse));
        EXPECT_EQ(out.errorText(), "is a link; not followed");
    }
    EXPECT_EQ(test::readAll(elsewhere), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(fs::is_symlink(target));

    fs::remove(target);
    test::writeText(target, "old");
    TOutputFile out;
    ASSERT_TRUE(out.open(target, TOutputFile::Mode::Append, TOutputFile::Links::Refuse));
    ASSERT_TRUE(out.write("new", 3));
    ASSERT_TRUE(out.commit()) << out.errorText();
    EXPECT_EQ(test::readAll(target), (Bytes{'o', 'l', 'd', 'n', 'e', 'w'}));
}

// Every name the file system takes can be written: the unfinished file's
// name does not grow with the target's.
TEST(OutputFile, TheLongestLegalNameIsWrittenAndAppendedTo)
{
    namespace fs = std::filesystem;
    test::TempDir dir;
    for (const std::size_t length : {std::size_t{238}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const auto target = dir / (std::string(length - 4, 'n') + ".m3u");
        for (const auto mode : {TOutputFile::Mode::Replace, TOutputFile::Mode::Append}) {
            TOutputFile out;
            ASSERT_TRUE(out.open(target, mode)) << out.errorText();
            ASSERT_TRUE(out.write("x", 1));
            EXPECT_TRUE(out.commit()) << out.errorText();
        }
        EXPECT_EQ(test::readAll(target), (Bytes{'x', 'x'}));
        fs::remove(target);
    }
    EXPECT_EQ(filesIn(dir.path()), 0);
}
