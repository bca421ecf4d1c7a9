#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "util/orderedtext.h"

using namespace qnlv;

namespace {

// Chunk k's text is "k\n"; the first chunk is slow, so later ones finish
// out of turn and wait in memory for it.
TChunkFillerMaker numbered(std::atomic<int>& filled)
{
    return [&filled](TTextChunk& into) -> TChunkFiller {
        return [&filled, &into](std::uint64_t k) {
            if (k == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            into.append(std::to_string(k) + "\n");
            ++filled;
            return true;
        };
    };
}

std::string numbers(std::uint64_t from, std::uint64_t to)
{
    std::string s;
    for (std::uint64_t k = from; k < to; ++k) s += std::to_string(k) + "\n";
    return s;
}

} // namespace

// A writer that refuses the text stops every thread: nothing is handed on
// after the refusal, and the run says it failed.
TEST(OrderedText, AWriteRefusedStopsTheRun)
{
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        std::atomic<int> filled{0};
        std::string out;
        int writes = 0;
        const bool ok = writeChunksInOrder(
            1000, numbered(filled),
            [&](std::string_view text) {
                if (++writes == 3) return false;
                out += text;
                return true;
            },
            threads);
        EXPECT_FALSE(ok);
        EXPECT_EQ(writes, 3);
        EXPECT_EQ(out, numbers(0, 2));
        // The threads stop soon after: at most the chunks they were allowed ahead.
        EXPECT_LE(filled.load(), static_cast<int>(3 + 3 * 2 * threads));
    }
}

TEST(OrderedText, ChunksComeOutInOrderOnAnyNumberOfThreads)
{
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        std::atomic<int> filled{0};
        std::string out;
        EXPECT_TRUE(writeChunksInOrder(
            257, numbered(filled),
            [&](std::string_view text) {
                out += text;
                return true;
            },
            threads));
        EXPECT_EQ(out, numbers(0, 257));
    }
    // No chunks: nothing is written, and nothing fails.
    std::atomic<int> filled{0};
    EXPECT_TRUE(writeChunksInOrder(0, numbered(filled), [](std::string_view) { return false; }));
    EXPECT_EQ(filled.load(), 0);
}
