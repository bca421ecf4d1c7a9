/*
 * Checks how TMPEGAudioList orders its items: Sort reads SortMode, SortTemplate and
 * SortDescending, and in mode 2 the OnSortCompare callback, while Arrange applies a caller's
 * permutation. The Sorting fixture fills the list with sample records whose Track is their
 * starting position, so each expected vector lists the starting positions in their new order. The
 * settings stay on the list between calls to sorted(), and each sort starts from the order the
 * previous one left, which is how the tests see that equal keys keep their current order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/audiolist.h"
#include "support/testfiles.h"

using namespace qnlv;

namespace {

// A list whose items carry their first position as Track and the given labels.
class Sorting : public ::testing::Test {
protected:
    TMPEGAudioList list;

    // Track is the label's index in the initializer list, counting from 0.
    void fill(std::initializer_list<std::string_view> labels)
    {
        int n = 0;
        for (auto label : labels) list.Add(test::sampleRecord(n++, label));
    }

    std::vector<int> order() const
    {
        std::vector<int> tracks;
        for (const TMPEGAudio* item : list.items()) tracks.push_back(item->Record.Track);
        return tracks;
    }

    // Sets all three fields before each Sort, so no call depends on settings left by an earlier
    // one.
    std::vector<int> sorted(std::uint8_t mode, std::string tmpl, bool descending = false)
    {
        list.SortMode = mode;
        list.SortTemplate = std::move(tmpl);
        list.SortDescending = descending;
        list.Sort();
        return order();
    }
};

using V = std::vector<int>;

} // namespace

TEST_F(Sorting, NothingHappensWithoutModeTemplateOrItems)
{
    list.SortMode = 1;
    list.SortTemplate = "%VL%";
    list.Sort(); // empty
    fill({"CD2", "CD1", "CD3"});
    // Mode 0, a template with no percent sign and an empty template each leave the fill order
    // untouched.
    EXPECT_EQ(sorted(0, "%VL%"), (V{0, 1, 2}));
    EXPECT_EQ(sorted(1, "VL"), (V{0, 1, 2}));
    EXPECT_EQ(sorted(1, ""), (V{0, 1, 2}));
}

TEST_F(Sorting, ByVolumeLabelKeepsTheOrderOfEqualKeys)
{
    fill({"CD2", "CD1", "CD2", "CD1"});
    EXPECT_EQ(sorted(1, "%VL%"), (V{1, 3, 0, 2}));
    EXPECT_EQ(sorted(1, "%VL%", true), (V{0, 2, 1, 3}));
}

TEST_F(Sorting, KeysCompareAsBytesOfTheFilledLabel)
{
    // Filled to 11 characters, CD1 is a prefix no more and still sorts first;
    // upper case before lower case; Windows-1252 letters after ASCII.
    fill({"CD10", "a", "\xC9t\xE9", "CD1", "B", "LABEL-123456", "LABEL-123450"});
    // Both LABEL- entries tie, 5 before 6 in either direction, so their keys compare equal
    // although the texts differ in the last digit.
    EXPECT_EQ(sorted(1, "%VL%"), (V{4, 3, 0, 5, 6, 1, 2}));
    EXPECT_EQ(sorted(1, "%VL%", true), (V{2, 1, 5, 6, 0, 3, 4}));
}

TEST_F(Sorting, AnyTemplateWithAPercentSign)
{
    fill({"CD1", "CD1", "CD1"});
    list.Items(0).Record.Artist.assign("B");
    list.Items(1).Record.Artist.assign("A");
    list.Items(1).Record.Title.assign("Z");
    list.Items(2).Record.Artist.assign("A");
    list.Items(2).Record.Title.assign("Y");
    EXPECT_EQ(sorted(1, "%A%%T%"), (V{2, 1, 0}));
    EXPECT_EQ(sorted(1, "%A% trailing"), (V{2, 1, 0})); // equal keys keep the current order
    EXPECT_EQ(sorted(1, "%TR,R,3,0%", true), (V{2, 1, 0}));
    EXPECT_EQ(sorted(1, "100%"), (V{2, 1, 0})); // one error text for all
    // Mode 2 without a comparison, and any other mode value, sort by the template.
    EXPECT_EQ(sorted(2, "%TR,R,3%"), (V{0, 1, 2}));
    EXPECT_EQ(sorted(7, "%A%%T%"), (V{2, 1, 0}));
}

TEST_F(Sorting, ByTheCallersComparison)
{
    fill({"CD1", "CD2", "CD3", "CD4"});
    list.OnSortCompare = [](const TMPEGAudio& a, const TMPEGAudio& b) {
        // Odd tracks first, equal within each parity; extreme results on purpose.
        const int pa = a.Record.Track % 2, pb = b.Record.Track % 2;
        // Results at INT_MIN and INT_MAX check that only the sign is used; negating INT_MIN to
        // reverse the order would overflow.
        return pa == pb ? 0 : pa ? INT_MIN : INT_MAX;
    };
    EXPECT_EQ(sorted(2, ""), (V{1, 3, 0, 2}));
    EXPECT_EQ(sorted(2, "%VL%", true), (V{0, 2, 1, 3}));
    // Mode 1 ignores the comparison.
    EXPECT_EQ(sorted(1, "%VL%"), (V{0, 1, 2, 3}));
}

TEST_F(Sorting, ASelfContradictingOrThrowingComparisonIsHarmless)
{
    // A comparison answering -1, 0 or 1 at random orders nothing consistently, yet afterwards the
    // list must still hold each of the 200 tracks exactly once.
    for (int i = 0; i < 200; ++i) list.Add(test::sampleRecord(i));
    unsigned state = 1;
    list.OnSortCompare = [&state](const TMPEGAudio&, const TMPEGAudio&) {
        state = state * 1103515245 + 12345;
        return static_cast<int>(state >> 16) % 3 - 1;
    };
    sorted(2, "");
    std::vector<int> tracks = order();
    std::sort(tracks.begin(), tracks.end());
    for (int i = 0; i < 200; ++i) EXPECT_EQ(tracks[i], i);

    const std::vector<int> before = order();
    int calls = 0;
    list.OnSortCompare = [&calls](const TMPEGAudio&, const TMPEGAudio&) -> int {
        // Throwing on the 50th call must leave the list in the order it had before Sort began.
        if (++calls == 50) throw std::runtime_error("comparison failed");
        return 1;
    };
    EXPECT_THROW(list.Sort(), std::runtime_error);
    EXPECT_EQ(order(), before);
}

TEST_F(Sorting, ArrangeTakesAPermutationAndNothingElse)
{
    fill({"A", "B", "C", "D"});
    const std::vector<std::size_t> order = {2, 0, 3, 1};
    EXPECT_TRUE(list.Arrange(order));
    EXPECT_EQ(this->order(), (std::vector<int>{2, 0, 3, 1}));

    // Too short, too long, a repeated index and an index out of range; each refusal keeps the
    // previous arrangement.
    const std::vector<std::vector<std::size_t>> refused = {
        {0, 1, 2}, {0, 1, 2, 3, 0}, {0, 1, 1, 3}, {0, 1, 2, 4}};
    for (const auto& bad : refused) {
        EXPECT_FALSE(list.Arrange(bad));
        EXPECT_EQ(this->order(), (std::vector<int>{2, 0, 3, 1}));
    }
}
