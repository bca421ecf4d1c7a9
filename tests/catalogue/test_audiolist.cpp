/*
 * Checks TMPEGAudioList, the list that owns catalogue items. Add copies a record into a new item
 * together with the list's DefaultArtist and returns a reference that stays valid while the list
 * grows. Items checks its index and throws EListError. A list can also show items another list
 * created: it appends them borrowed, then takes over that list's storage, so the items outlive
 * their creator and later additions go beside them.
 */
#include <gtest/gtest.h>

#include "catalogue/audiolist.h"
#include "support/testfiles.h"

using namespace qnlv;

// The title changed after Add does not reach the item, so Add stores a copy. Selection 1 makes the
// item checked, and the empty artist reads as the list's default.
TEST(AudioList, AddCopiesTheRecordAndTheDefaults)
{
    TMPEGAudioList list;
    list.DefaultArtist.assign("Unknown Artist");
    TMPEGAudioRecord rec = test::sampleRecord(1);
    rec.Selection = 1;
    rec.Artist.assign("");
    TMPEGAudio& item = list.Add(rec);
    rec.Title.assign("changed afterwards");
    EXPECT_TRUE(item.isChecked());
    EXPECT_EQ(item.GetArtist(), "Unknown Artist");
    EXPECT_EQ(item.GetTitle(), "Title 1");
    EXPECT_EQ(&list.Items(0), &item);
}

// Ten thousand additions must not move the first item. Track holds one byte, so 9999 is compared
// after the same narrowing.
TEST(AudioList, ItemsStayInPlaceWhileTheListGrows)
{
    TMPEGAudioList list;
    const TMPEGAudio* first = &list.Add(test::sampleRecord(0));
    for (int i = 1; i < 10000; ++i) list.Add(test::sampleRecord(i));
    EXPECT_EQ(&list.Items(0), first);
    EXPECT_EQ(list.Items(9999).Record.Track, static_cast<std::uint8_t>(9999));
}

// Negative indexes and indexes at or past Count are rejected alike, and the message carries the
// rejected index.
TEST(AudioList, BadIndexRaisesTheListError)
{
    TMPEGAudioList list;
    list.Add(test::sampleRecord(0));
    for (int index : {-1, 1, 5}) {
        try {
            list.Items(index);
            FAIL() << "no error for " << index;
        } catch (const EListError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
}

// Clear on an empty list does no harm, and a cleared list puts new items at index 0 again.
TEST(AudioList, Clear)
{
    TMPEGAudioList list;
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.Add(test::sampleRecord(0));
    list.Add(test::sampleRecord(1));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.Add(test::sampleRecord(2));
    EXPECT_EQ(list.Items(0).Record.Track, 2);
}

// A list read elsewhere is shown through another while it grows, then hands
// its memory over: the items stay where they are once the reading list is
// gone, and what either list adds later is made beside them, never over them.
TEST(AudioList, BorrowedItemsOutliveTheirReaderAndAreNeverReused)
{
    // Runs with an empty shown list and with three items of its own, so the borrowed items have to
    // land after the existing ones.
    for (const int ownBefore : {0, 3}) {
        SCOPED_TRACE(ownBefore);
        TMPEGAudioList shown;
        for (int i = 0; i < ownBefore; ++i) shown.Add(test::sampleRecord(100 + i));
        {
            TMPEGAudioList reading;
            for (int i = 0; i < 40; ++i) reading.Add(test::sampleRecord(i));
            const auto items = reading.items();
            // ReserveOrder makes room for all 40 before the two AppendBorrowed calls.
            shown.ReserveOrder(items.size());
            shown.AppendBorrowed(items.subspan(0, 25));
            shown.AppendBorrowed(items.subspan(25));
            // TakeStorageOf leaves reading empty, so the borrowed items survive reading's
            // destruction at the closing brace.
            shown.TakeStorageOf(reading);
            EXPECT_EQ(reading.Count(), 0);
        }
        // Enough new items to fill the blocks the reading left half used.
        for (int i = 0; i < 200; ++i) shown.Add(test::sampleRecord(1000 + i));
        ASSERT_EQ(shown.Count(), ownBefore + 40 + 200);
        // Titles identify positions: own items first, then borrowed 0 to 39, then new ones ending
        // at 1199.
        for (int i = 0; i < ownBefore; ++i)
            EXPECT_EQ(shown.Items(i).Record.Title.str(), "Title " + std::to_string(100 + i));
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(shown.Items(ownBefore + i).Record.Title.str(), "Title " + std::to_string(i));
        EXPECT_EQ(shown.Items(ownBefore + 40 + 199).Record.Title.str(), "Title 1199");
    }
}
