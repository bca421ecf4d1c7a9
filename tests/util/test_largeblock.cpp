#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "util/largeblock.h"

using namespace qnlv;

// Blocks of a large page and more start on a large-page boundary and cover
// whole large pages, or the system could not back them with huge pages; every
// byte handed out can be written.
TEST(LargeBlock, SizesAndAlignment)
{
    constexpr std::size_t kPage = TLargeBlock::kPageSize;
    for (const std::size_t bytes :
         {std::size_t{1}, std::size_t{4096}, kPage - 1, kPage, kPage + 1, 5 * kPage + 12345}) {
        SCOPED_TRACE(bytes);
        TLargeBlock block = TLargeBlock::allocate(bytes);
        ASSERT_TRUE(block);
        EXPECT_GE(block.size(), bytes);
        if (bytes >= kPage) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % kPage, 0u);
            EXPECT_EQ(block.size() % kPage, 0u);
            EXPECT_LT(block.size() - bytes, kPage);
        }
        std::memset(block.data(), 0xA5, block.size());
    }
}

TEST(LargeBlock, MovingHandsOverTheMemory)
{
    TLargeBlock a = TLargeBlock::allocate(3 * TLargeBlock::kPageSize);
    void* const data = a.data();
    TLargeBlock b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(b.data(), data);
    TLargeBlock c = TLargeBlock::allocate(10);
    c = std::move(b);
    EXPECT_EQ(c.data(), data);
    EXPECT_EQ(c.size(), 3 * TLargeBlock::kPageSize);
}
