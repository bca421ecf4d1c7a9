#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/mpegaudio.h"
#include "find/query.h"
#include "find/searchindex.h"

using namespace qnlv;
using namespace qnlv::find;
using namespace std::string_literals;

namespace {

TMPEGAudio entry(const std::string& artist, const std::string& title, int year = 1999)
{
    TMPEGAudio item;
    item.Reset();
    item.Record.Artist.assign(artist);
    item.Record.Title.assign(title);
    item.Record.Year.assign(std::to_string(year));
    item.Record.FileName.assign("D:\\Music\\song.mp3");
    item.Record.VolumeLabel.assign("CD1");
    return item;
}

std::vector<std::size_t> selectedBy(const TSearchIndex& index, const std::string& query,
                                    const std::vector<std::uint8_t>& checks = {},
                                    const std::vector<std::uint8_t>& here = {})
{
    const TCompiled c = compileQuery(query);
    EXPECT_TRUE(c.ok()) << c.error;
    const auto flags = index.select(c.query, checks, here);
    EXPECT_TRUE(flags);
    std::vector<std::size_t> at;
    for (std::size_t i = 0; flags && i < flags->size(); ++i)
        if ((*flags)[i]) at.push_back(i);
    return at;
}

std::vector<const TMPEGAudio*> pointersTo(const std::vector<TMPEGAudio>& items)
{
    std::vector<const TMPEGAudio*> p;
    for (const TMPEGAudio& item : items) p.push_back(&item);
    return p;
}

// Record texts may hold zero bytes, the very byte that ends each text in the
// index: a needle must still be found inside one text and never across two.
TEST(SearchIndex, AZeroByteInATextIsTextNotABoundary)
{
    const std::vector<TMPEGAudio> items = {entry("xa", "b"), entry("one", "a\0b"s),
                                           entry("ab", "x")};
    TSearchIndex index(pointersTo(items));
    ASSERT_TRUE(index.extend());
    EXPECT_EQ(selectedBy(index, "a\0b"s), std::vector<std::size_t>{1});
    EXPECT_EQ(selectedBy(index, "t:a\0b"s), std::vector<std::size_t>{1});
    EXPECT_EQ(selectedBy(index, "a:a\0b"s), std::vector<std::size_t>{});
    EXPECT_EQ(selectedBy(index, "t:=\"a\0b\""s), std::vector<std::size_t>{1});
    // A field search that finds the needle in an earlier text of an entry
    // goes on in the field's own text of the same entry.
    EXPECT_EQ(selectedBy(index, "t:x"), std::vector<std::size_t>{2});
    EXPECT_EQ(selectedBy(index, "a:b"), std::vector<std::size_t>{2});
}

// Blocks hold a fixed number of entries: finds at their first and last
// entries, a stop half way through the indexing and after it, and the
// numbers and checks kept beside the texts.
TEST(SearchIndex, ManyBlocksStoppedAndResumedAnswerAsOne)
{
    const std::size_t n = 2 * TSearchIndex::kBlockEntries + 5;
    std::vector<TMPEGAudio> items;
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        items.push_back(entry("Artist", "Title", 1950 + static_cast<int>(i % 50)));
    const std::vector<std::size_t> marked = {0, TSearchIndex::kBlockEntries - 1,
                                             TSearchIndex::kBlockEntries, n - 1};
    for (const std::size_t i : marked) items[i].Record.Title.assign("Harbour Lights");
    std::vector<std::uint8_t> checks(n, 0);
    checks[3] = checks[n - 2] = 1;

    TSearchIndex index(pointersTo(items));
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(index.extend(stopped.get_token()));
    EXPECT_FALSE(index.complete());
    ASSERT_TRUE(index.extend());

    EXPECT_EQ(selectedBy(index, "harbour"), marked);
    EXPECT_EQ(selectedBy(index, "t:lights -y:1950"),
              (std::vector<std::size_t>{TSearchIndex::kBlockEntries - 1,
                                        TSearchIndex::kBlockEntries, n - 1}));
    EXPECT_EQ(selectedBy(index, "is:checked", checks), (std::vector<std::size_t>{3, n - 2}));
    EXPECT_EQ(selectedBy(index, "harbour | is:checked", checks).size(), 6u);

    const TCompiled c = compileQuery("harbour");
    EXPECT_FALSE(index.select(c.query, checks, {}, stopped.get_token()));
}

} // namespace
