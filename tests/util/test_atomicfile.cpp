#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
