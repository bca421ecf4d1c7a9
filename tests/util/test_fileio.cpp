#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "support/testfiles.h"
#include "util/fileio.h"

using namespace qnlv;

// The bytes a range reaches are counted however much of it lies past the
// end, and a file cut while it is open counts only what it still holds.
TEST(FileIo, ReadableBytesStopWhereTheFileDoes)
{
    test::TempDir dir;
    const auto path = dir / "data.bin";
    test::writeAll(path, test::Bytes(300000, 0x5A));
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openInputFile(path), &std::fclose);
    ASSERT_TRUE(file);
    const struct {
        std::uint64_t pos, n, readable;
    } cases[] = {
        {0, 300000, 300000},     {1000, 5000, 5000}, {299999, 10, 1},
        {250000, 100000, 50000}, {300000, 10, 0},    {400000, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(readableFileBytes(file.get(), c.pos, c.n), c.readable);
    }
    std::filesystem::resize_file(path, 120000);
    EXPECT_EQ(readableFileBytes(file.get(), 0, 300000), 120000u);
    EXPECT_EQ(readableFileBytes(file.get(), 100000, 300000), 20000u);
}
