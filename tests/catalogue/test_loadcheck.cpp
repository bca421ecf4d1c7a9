/*
 * Checks two things. DatafileMemoryNeed reads a catalogue file's header and size, and from them
 * predicts how many entries the file holds and how many bytes loading them takes.
 * MemoryRefusalText turns such a prediction into a sentence with fixed number formatting. Each
 * case writes only a header, grows the file sparsely by the entries' bytes, and compares the
 * counts, or expects no value for a file it cannot read.
 */
#include <gtest/gtest.h>

#include "catalogue/loadcheck.h"
#include "support/testfiles.h"

using namespace qnlv;
namespace fs = std::filesystem;

TEST(DatafileMemoryNeed, CountsEntriesOfEveryVersionFromSizeAndHeader)
{
    test::TempDir tmp;
    struct Case {
        const char* name;
        test::Bytes head;
        std::uint64_t entrySize;
        std::uint64_t entries; // the file gets this many entries' bytes
        bool readable;
    };
    // A 249-byte all-zero payload handed to the builder of the version-258 header, so that header
    // is not the bare minimum.
    const test::Bytes block(249, 0);
    // Entry sizes differ by version: 492 for 258, 324 for 257, 408 for 256. "not whole" gives a
    // 258 header 3 × 491 bytes of entries, which is no multiple of 492, so the file is refused.
    const Case cases[] = {
        {"current", test::datafileHeader(258, test::kViewerAppId, 1, block), 492, 3, true},
        {"257", test::datafileHeader(257, "", 0, {}), 324, 5, true},
        {"256",
         test::datafileHeader(256,
                              "\x03"
                              "ABC",
                              2, test::Bytes(20, 1)),
         408, 2, true},
        {"empty", test::datafileHeader(258, "", 0, {}), 492, 0, true},
        {"millions", test::datafileHeader(258, "", 0, {}), 492, 200'000'000, true},
        {"not whole", test::datafileHeader(258, "", 0, {}), 491, 3, false},
        {"no signature", test::datafileHeader(258, "", 0, {}, 9, "MP3DATX"), 492, 3, false},
        {"cut in header", test::Bytes{9, 'M', 'P', '3', 'D', 'A', 'T', 'A', 1, 2, 0, 0}, 0, 0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = tmp / c.name;
        test::writeAll(file, c.head);
        // Sparse: a header followed by the room of millions of entries costs nothing.
        fs::resize_file(file, c.head.size() + c.entries * c.entrySize);
        // The second argument is a per-entry extra. For 3 entries the expected bytes are 3 ×
        // (sizeof(TMPEGAudio) + sizeof(void*) + 10).
        const auto need = DatafileMemoryNeed(file, 10);
        ASSERT_EQ(need.has_value(), c.readable);
        if (!need) continue;
        EXPECT_EQ(need->entries, c.entries);
        EXPECT_EQ(need->bytes, c.entries * (sizeof(TMPEGAudio) + sizeof(void*) + 10));
    }
    // A file that does not exist gives an empty result rather than an exception.
    EXPECT_FALSE(DatafileMemoryNeed(tmp / "missing"));
}

TEST(DatafileMemoryNeed, RefusalSentenceWithAPointWhateverTheLocale)
{
    // The need is 3 × 1024³ × 37 bytes, printed as "111.0 GB". The 1610612736 available bytes are
    // 1.5 × 1024³, printed as "1.5 GB". A GB here is 1024³, with one decimal and a point.
    const TMemoryNeed need{200'000'000, 3ull * 1024 * 1024 * 1024 * 37};
    EXPECT_EQ(MemoryRefusalText("/x/big.m3d", need, 1610612736),
              "The catalogue /x/big.m3d holds 200000000 entries and needs about 111.0 GB of "
              "memory; only 1.5 GB are available.");
}
