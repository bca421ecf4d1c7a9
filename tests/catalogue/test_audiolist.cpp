#include <gtest/gtest.h>

#include "catalogue/audiolist.h"
#include "support/testfiles.h"

using namespace qnlv;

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

TEST(AudioList, ItemsStayInPlaceWhileTheListGrows)
{
    TMPEGAudioList list;
    const TMPEGAudio* first = &list.Add(test::sampleRecord(0));
    for (int i = 1; i < 10000; ++i) list.Add(test::sampleRecord(i));
    EXPECT_EQ(&list.Items(0), first);
    EXPECT_EQ(list.Items(9999).Record.Track, static_cast<std::uint8_t>(9999));
}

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
