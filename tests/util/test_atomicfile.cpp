#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include <sys/stat.h>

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
