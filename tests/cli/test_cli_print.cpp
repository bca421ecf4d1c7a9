#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "cli.h"
#include "support/clirun.h"
#include "support/oldentries.h"
#include "support/testfiles.h"

using namespace qnlv;
using namespace qnlv::cli;

namespace {

// Enough entries for several chunks, so that every thread prints some.
constexpr int kEntries = 5000;

std::filesystem::path manyEntries(const test::TempDir& dir)
{
    std::vector<test::Bytes> entries;
    for (int i = 1; i <= kEntries; ++i) entries.push_back(test::recordBytes(test::sampleRecord(i)));
    const auto file = dir / "many.m3d";
    test::writeAll(file, test::catalogueOf(258, entries));
    return file;
}

std::string expectedLines(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += std::to_string(i) + "\tArtist " + std::to_string(i) + "\n";
    return text;
}

// Prints "position<TAB>artist"; the first entry is slow, so that the chunks
// after it are finished before it. throwAt, when not 0, is where one throws.
class TLinePrinter final : public TEntryPrinter {
public:
    TLinePrinter(TTextChunk& into, std::uint64_t throwAt) : m_into(into), m_throwAt(throwAt) {}
    void entry(std::uint64_t position, const TMPEGAudio& item) override
    {
        if (position == m_throwAt) throw std::runtime_error("printer failed");
        if (position == 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string line =
            std::to_string(position) + '\t' + std::string(item.Record.Artist.view()) + '\n';
        char* p = m_into.room(line.size());
        std::memcpy(p, line.data(), line.size());
        m_into.written(p + line.size());
    }
    void flush() override {}

private:
    TTextChunk& m_into;
    std::uint64_t m_throwAt;
};

TEntryPrinterMaker linePrinters(std::uint64_t throwAt = 0)
{
    return [throwAt](TTextChunk& into) { return std::make_unique<TLinePrinter>(into, throwAt); };
}

// The catalogue of many entries, opened.
class CliPrintInOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        TDatafileHeader h;
        ASSERT_EQ(stream.open(h), kResultOk);
    }

    test::TempDir dir;
    std::filesystem::path file = manyEntries(dir);
    TEntryStream stream{file.string()};
};

} // namespace

TEST_F(CliPrintInOrder, ChunksPrintedOnSeveralThreadsComeOutInTheFilesOrder)
{
    for (const std::uint64_t limit :
         {std::uint64_t{kEntries}, std::uint64_t{3000}, std::uint64_t{1}}) {
        std::ostringstream out;
        EXPECT_TRUE(printEntriesInOrder(stream, limit, out, linePrinters()));
        EXPECT_EQ(out.str(), expectedLines(static_cast<int>(limit))) << limit;
    }

    // The table and the JSON of the same entries, each printed on threads.
    const test::CliRun table = test::runCli({"dump", file.string()});
    ASSERT_EQ(table.code, 0) << table.err;
    EXPECT_NE(table.out.find("\n  5000 [ ] "), std::string::npos);
    EXPECT_LT(table.out.find("Artist 1023 "), table.out.find("Artist 1024 "));
    const test::CliRun items = test::runCli({"dump", file.string(), "--json"});
    ASSERT_EQ(items.code, 0) << items.err;
    const auto j = nlohmann::ordered_json::parse(items.out);
    EXPECT_EQ(j.dump(2) + "\n", items.out);
    ASSERT_EQ(j["items"].size(), std::size_t{kEntries});
    for (int i = 0; i < kEntries; i += 997)
        EXPECT_EQ(j["items"][i]["Artist"], "Artist " + std::to_string(i + 1));
}

// A file that loses its end while it is printed: the entries before the cut
// come out whole and in order, none after it, and the caller is told.
TEST_F(CliPrintInOrder, AFileCutShortPrintsAllBeforeTheCutAndFails)
{
    std::filesystem::resize_file(file,
                                 stream.firstEntryAt() + 2500 * kRecordSize + kRecordSize / 2);
    std::ostringstream out;
    EXPECT_FALSE(printEntriesInOrder(stream, kEntries, out, linePrinters()));
    EXPECT_EQ(out.str(), expectedLines(2500));
}

TEST_F(CliPrintInOrder, APrinterThatThrowsStopsEveryThreadAndTheErrorComesOut)
{
    for (const std::uint64_t at :
         {std::uint64_t{1}, std::uint64_t{3100}, std::uint64_t{kEntries}}) {
        std::ostringstream out;
        EXPECT_THROW(printEntriesInOrder(stream, kEntries, out, linePrinters(at)),
                     std::runtime_error)
            << at;
        // Whatever was written is whole lines from the first, in order.
        const std::string text = out.str();
        EXPECT_EQ(text,
                  expectedLines(static_cast<int>(std::count(text.begin(), text.end(), '\n'))));
    }
}
