/*
 * Tests copying catalogue entries' files into a folder with CopyFiles, which asks a TCopyHost what
 * to do about missing discs, invalid paths, existing files and failed copies.
 * MakeMediumOrderedList first reorders the chosen entries so files with the same volume label
 * follow each other. A TFileResolver maps each entry to its source: here either a folder per label
 * or MakeCatalogueResolver over faked drives. ShowProgress reports each file before and after it
 * is copied, and TCopySummary gives the copied and skipped counts and whether the run stopped.
 * CopyFileReplacing and CollectFiles are also checked on their own.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "audio/drives.h"
#include "catalogue/copyfiles.h"
#include "support/fakedrives.h"
#include "support/testfiles.h"

using namespace qnlv;
namespace fs = std::filesystem;

namespace {

using Log = std::vector<std::string>;

// Answers the copy's questions from a script and writes down everything it
// was told, in order.
class ScriptedHost : public TCopyHost {
public:
    // Answers are taken from the front, one per question. Running out records a test failure and
    // cancels the run.
    std::deque<TCopyAnswer> answers;
    TOverwritePolicy policy = TOverwritePolicy::Ask;
    Log log;
    std::function<bool()> cancelled = [] { return false; };
    std::function<void()> onMissing = [] {};

    bool Cancelled() override { return cancelled(); }
    TOverwritePolicy Policy() override { return policy; }
    // CopyFiles calls this after an All answer; the log line shows where in the question order
    // that happened.
    void SetPolicy(TOverwritePolicy p) override
    {
        policy = p;
        log.push_back("policy always");
    }
    // Logs the file names and done/total so tests can check the count before and after each copy.
    void ShowProgress(const fs::path& source, const fs::path& destination, int total,
                      int done) override
    {
        log.push_back("progress " + source.filename().string() + " -> " +
                      destination.filename().string() + " " + std::to_string(done) + "/" +
                      std::to_string(total));
    }
    // onMissing runs before the answer is returned. A test can use it to put the disc in place so
    // that the following Retry finds the file.
    TCopyAnswer AskMissingFile(const TMPEGAudio& entry, const fs::path& source) override
    {
        log.push_back("missing " + source.filename().string() + " on " +
                      std::string(entry.Record.VolumeLabel.view()));
        onMissing();
        return next();
    }
    TCopyAnswer AskInvalidPath(const TMPEGAudio& entry, std::string_view problem) override
    {
        log.push_back("invalid " + std::string(entry.Record.FileName.view()) + ": " +
                      std::string(problem));
        return next();
    }
    TCopyAnswer AskOverwrite(const fs::path& destination) override
    {
        log.push_back("exists " + destination.filename().string());
        return next();
    }
    TCopyAnswer AskCopyFailed(const fs::path& source, const fs::path&,
                              const std::string& reason) override
    {
        log.push_back("failed " + source.filename().string() + ": " + reason);
        return next();
    }

private:
    TCopyAnswer next()
    {
        if (answers.empty()) {
            ADD_FAILURE() << "a question nobody expected";
            return TCopyAnswer::Cancel;
        }
        const TCopyAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Discs are folders named after their labels; an entry's file is looked for
// on the disc its label names, as a mounted medium would be found.
class Copying : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so tmp has to stay above discs and target,
    // which are built from it.
    test::TempDir tmp;
    fs::path discs = tmp / "discs";
    fs::path target = tmp / "target";
    TMPEGAudioList catalogue;
    ScriptedHost host;

    void SetUp() override
    {
        fs::create_directories(discs);
        fs::create_directories(target);
    }

    // sampleRecord numbered by the current Count gives each entry a distinct title. The name is
    // stored Windows-style under D:\Music, and onDisc false leaves the file missing. The file
    // content is label/name, so a copy shows which disc it came from.
    void entry(const std::string& label, const std::string& name, bool onDisc = true)
    {
        TMPEGAudioRecord r = test::sampleRecord(catalogue.Count(), label);
        r.FileName.assign("D:\\Music\\" + name);
        catalogue.Add(r);
        if (onDisc) putOnDisc(label, name, label + "/" + name);
    }
    void putOnDisc(const std::string& label, const std::string& name, const std::string& content)
    {
        fs::create_directories(discs / label);
        test::writeText(discs / label / name, content);
    }

    // Takes the text after the last backslash (the whole name if there is none, since npos + 1 is
    // 0) and looks under the folder named by the volume label. The lambda captures this, so it
    // must not outlive the fixture.
    TFileResolver resolver() const
    {
        return [this](const TMPEGAudio& e) {
            const std::string stored = e.GetFileName();
            return discs / e.Record.VolumeLabel.str() / stored.substr(stored.rfind('\\') + 1);
        };
    }

    // Passes pointers into the catalogue; MakeMediumOrderedList returns a separate owning list.
    std::unique_ptr<TMPEGAudioList> ordered() const
    {
        std::vector<const TMPEGAudio*> chosen(catalogue.items().begin(), catalogue.items().end());
        return MakeMediumOrderedList(chosen);
    }

    TCopySummary run(const fs::path& folder)
    {
        const auto list = ordered();
        return CopyFiles(*list, folder, host, resolver());
    }

    std::string content(const std::string& name)
    {
        const auto bytes = test::readAll(target / name);
        return std::string(bytes.begin(), bytes.end());
    }
};

} // namespace

// Label A comes before B, and within B the catalogue order b1 then b2 is kept. Each file's
// progress line appears with the count before the copy and again after it.
TEST_F(Copying, FilesOfOneDiscFollowEachOtherAndTheCountsMoveOn)
{
    entry("B", "b1.mp3");
    entry("A", "a1.mp3");
    entry("B", "b2.mp3");

    // The folder exactly as typed, without its final separator.
    const TCopySummary s = run(target.string());

    EXPECT_EQ(host.log, (Log{"progress a1.mp3 -> a1.mp3 0/3", "progress a1.mp3 -> a1.mp3 1/3",
                             "progress b1.mp3 -> b1.mp3 1/3", "progress b1.mp3 -> b1.mp3 2/3",
                             "progress b2.mp3 -> b2.mp3 2/3", "progress b2.mp3 -> b2.mp3 3/3"}));
    EXPECT_EQ(s.copied, 3);
    EXPECT_FALSE(s.stopped);
    EXPECT_EQ(content("a1.mp3"), "A/a1.mp3");
    EXPECT_EQ(content("b2.mp3"), "B/b2.mp3");
    // Nothing but the copies is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 3);
}

// Item 0 of the ordered list is the A entry, which is catalogue item 1. Renaming it there leaves
// the catalogue's title unchanged, so the list holds copies.
TEST_F(Copying, TheOrderedListHoldsCopiesNotTheCatalogueEntries)
{
    entry("B", "b1.mp3", false);
    entry("A", "a1.mp3", false);
    const auto list = ordered();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Items(0).Record.VolumeLabel.str(), "A");
    list->Items(0).Record.Title.assign("changed");
    EXPECT_EQ(catalogue.Items(1).Record.Title.str(), "Title 1");
}

// Always and Keep ask nothing. Ask asks once per existing file, and All at the first question
// switches the policy so the second file is not asked about. Skipped is always 2 minus copied, so
// kept files count as skipped.
TEST_F(Copying, OverwritePolicies)
{
    struct Case {
        const char* name;
        TOverwritePolicy policy;
        std::deque<TCopyAnswer> answers;
        Log questions;
        const char* first;
        const char* second;
        int copied;
    };
    const Case cases[] = {
        {"always", TOverwritePolicy::Always, {}, {}, "A/x.mp3", "A/y.mp3", 2},
        {"keep", TOverwritePolicy::Keep, {}, {}, "old x", "old y", 0},
        {"ask yes then no",
         TOverwritePolicy::Ask,
         {TCopyAnswer::Yes, TCopyAnswer::No},
         {"exists x.mp3", "exists y.mp3"},
         "A/x.mp3",
         "old y",
         1},
        {"ask all",
         TOverwritePolicy::Ask,
         {TCopyAnswer::All},
         {"exists x.mp3", "policy always"},
         "A/x.mp3",
         "A/y.mp3",
         2},
    };
    entry("A", "x.mp3");
    entry("A", "y.mp3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeText(target / "x.mp3", "old x");
        test::writeText(target / "y.mp3", "old y");
        // The host is reset and both files rewritten, so each case starts from the old contents
        // with a fresh script.
        host = ScriptedHost();
        host.policy = c.policy;
        host.answers = c.answers;

        const TCopySummary s = run(target);

        Log questions;
        // rfind at position 0 tests for the prefix; dropping the progress lines leaves only the
        // questions and policy changes.
        for (const std::string& line : host.log)
            if (line.rfind("progress", 0) != 0) questions.push_back(line);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(content("x.mp3"), c.first);
        EXPECT_EQ(content("y.mp3"), c.second);
        EXPECT_EQ(s.copied, c.copied);
        EXPECT_EQ(s.skipped, 2 - c.copied);
        // Kept files still count: the second entry starts at 1 of 2.
        EXPECT_NE(std::find(host.log.begin(), host.log.end(), "progress y.mp3 -> y.mp3 1/2"),
                  host.log.end());
    }
}

// a1 copies, then b1 is missing. The first Retry finds it still missing; the second question's
// hook inserts the disc, so the second Retry succeeds. log[2] follows a1's two progress lines.
TEST_F(Copying, RetryFindsTheDiscOnceItIsInserted)
{
    entry("A", "a1.mp3");
    entry("B", "b1.mp3", false);
    host.answers = {TCopyAnswer::Retry, TCopyAnswer::Retry};
    int asked = 0;
    host.onMissing = [&] {
        if (++asked == 2) putOnDisc("B", "b1.mp3", "inserted");
    };

    const TCopySummary s = run(target);

    EXPECT_EQ(asked, 2);
    EXPECT_EQ(s.copied, 2);
    EXPECT_EQ(content("b1.mp3"), "inserted");
    EXPECT_EQ(host.log[2], "missing b1.mp3 on B");
}

// Each stored D:\Music\NAME is found under Music below the root of the drive whose label matches.
// Only A is mounted at first, and B is added when the second question is asked. rootsListed = 1 +
// asked = 3: the volumes are listed once at the start and again at each Retry.
TEST_F(Copying, TheCatalogueResolverLooksAtTheVolumesOnceAndAgainAtEachRetry)
{
    // Stored as "D:\Music\NAME", found below the root of the disc with the label.
    for (const char* name : {"a1.mp3", "a2.mp3", "a3.mp3"}) {
        entry("A", name, false);
        putOnDisc("A/Music", name, name);
    }
    entry("B", "b1.mp3", false);
    test::TScopedFakeDrives drives({{discs / "A", dtCDROM, "A"}});
    host.answers = {TCopyAnswer::Retry, TCopyAnswer::Retry};
    int asked = 0;
    host.onMissing = [&] {
        if (++asked != 2) return;
        putOnDisc("B/Music", "b1.mp3", "inserted");
        drives.fake().drives.push_back({discs / "B", dtCDROM, "B"});
    };

    const auto list = ordered();
    const TCopySummary s = CopyFiles(*list, target, host, MakeCatalogueResolver({}));

    EXPECT_EQ(s.copied, 4);
    EXPECT_EQ(content("b1.mp3"), "inserted");
    EXPECT_EQ(drives.fake().rootsListed, 1 + asked);
}

// Cancel at B's missing disc ends the run. C is not copied although its file exists, and A's
// finished copy stays.
TEST_F(Copying, CancelAtTheMissingDiscEndsTheRunAndKeepsWhatWasCopied)
{
    entry("A", "a1.mp3");
    entry("B", "b1.mp3", false);
    entry("C", "c1.mp3");
    host.answers = {TCopyAnswer::Cancel};

    const TCopySummary s = run(target);

    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.copied, 1);
    EXPECT_TRUE(fs::exists(target / "a1.mp3"));
    EXPECT_FALSE(fs::exists(target / "c1.mp3"));
}

// Ignore at the missing disc lets the copy of the absent file be tried, and it fails with the
// system's no-such-file message. Retry at the failure repeats the attempt with the same result,
// and the final Ignore skips the entry while a2 still copies.
TEST_F(Copying, IgnoringAMissingDiscLetsTheCopyFailWithTheSystemsReason)
{
    entry("A", "a1.mp3", false);
    entry("A", "a2.mp3");
    host.answers = {TCopyAnswer::Ignore, TCopyAnswer::Retry, TCopyAnswer::Ignore};

    const TCopySummary s = run(target);

    const std::string reason = std::make_error_code(std::errc::no_such_file_or_directory).message();
    EXPECT_EQ(host.log[0], "missing a1.mp3 on A");
    EXPECT_EQ(host.log[2], "failed a1.mp3: " + reason);
    EXPECT_EQ(host.log[3], "failed a1.mp3: " + reason);
    EXPECT_EQ(s.copied, 1);
    EXPECT_EQ(s.skipped, 1);
    EXPECT_FALSE(fs::exists(target / "a1.mp3"));
}

// cancelled turns true once a1.mp3 exists. The check before the next file stops the run, so a2 is
// not copied.
TEST_F(Copying, CancelButtonTakesEffectBeforeTheNextFile)
{
    entry("A", "a1.mp3");
    entry("A", "a2.mp3");
    entry("A", "a3.mp3");
    host.cancelled = [&] { return fs::exists(target / "a1.mp3"); };

    const TCopySummary s = run(target);

    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.copied, 1);
    EXPECT_FALSE(fs::exists(target / "a2.mp3"));
}

// An empty error_code means success. A failed copy leaves the existing destination's content and
// no other file in the folder, and a directory in the file's place gives an error and stays.
TEST_F(Copying, AFailedCopyLeavesTheFileThatWasThere)
{
    test::writeText(target / "keep.mp3", "precious");
    const std::error_code ec = CopyFileReplacing(discs / "nothing.mp3", target / "keep.mp3");
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_EQ(content("keep.mp3"), "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);

    // A folder in the file's place is reported, not replaced.
    putOnDisc("A", "a.mp3", "x");
    fs::create_directories(target / "a.mp3" / "inside");
    EXPECT_TRUE(CopyFileReplacing(discs / "A" / "a.mp3", target / "a.mp3"));
    EXPECT_TRUE(fs::exists(target / "a.mp3" / "inside"));
}

// Any name the file system takes is copied, and only into the folder: a
// link at the destination is replaced, not written through.
TEST_F(Copying, LongestLegalNamesAndLinksAtTheDestination)
{
    // The copy works for names of 238 and 255 characters, and each copy is removed so the folder
    // count later holds.
    for (const std::size_t length : {std::size_t{238}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".mp3";
        putOnDisc("A", name, "long");
        EXPECT_FALSE(CopyFileReplacing(discs / "A" / name, target / name));
        EXPECT_EQ(content(name), "long");
        fs::remove(target / name);
    }

    // A symlink at the destination is replaced by a regular file. The file it pointed to keeps its
    // 6 bytes, and the folder holds only the copy.
    const fs::path elsewhere = tmp / "elsewhere.mp3";
    test::writeText(elsewhere, "theirs");
    fs::create_symlink(elsewhere, target / "a.mp3");
    putOnDisc("A", "a.mp3", "copied");
    EXPECT_FALSE(CopyFileReplacing(discs / "A" / "a.mp3", target / "a.mp3"));
    EXPECT_FALSE(fs::is_symlink(target / "a.mp3"));
    EXPECT_EQ(content("a.mp3"), "copied");
    EXPECT_EQ(test::readAll(elsewhere).size(), 6u);
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
}

// The "." component names the same file by a different path. The copy is refused with this
// message, and the source keeps its 4 bytes.
TEST_F(Copying, ASourceCopiedOntoItselfIsAFailure)
{
    putOnDisc("A", "a.mp3", "same");
    const std::error_code ec =
        CopyFileReplacing(discs / "A" / "a.mp3", discs / "A" / "." / "a.mp3");
    ASSERT_TRUE(ec);
    EXPECT_EQ(ec.message(), "The source and the destination are the same file.");
    EXPECT_EQ(test::readAll(discs / "A" / "a.mp3").size(), 4u);
}

// With every file present, CollectFiles returns all paths in medium order and missingIndex -1.
// Once one is absent, files is empty and missingIndex and missingPath name the first missing entry
// in the ordered list (A/a1, B/b1, B/b2 make b2 index 2). A directory counts as missing.
TEST_F(Copying, CollectFilesStopsAtTheFirstMissingFile)
{
    entry("B", "b1.mp3");
    entry("A", "a1.mp3");
    entry("B", "b2.mp3");
    auto list = ordered();
    TFileListResult r = CollectFiles(*list, resolver());
    EXPECT_EQ(r.files,
              (std::vector<fs::path>{discs / "A/a1.mp3", discs / "B/b1.mp3", discs / "B/b2.mp3"}));
    EXPECT_EQ(r.missingIndex, -1);

    fs::remove(discs / "B" / "b2.mp3");
    r = CollectFiles(*list, resolver());
    EXPECT_TRUE(r.files.empty());
    EXPECT_EQ(r.missingIndex, 2);
    EXPECT_EQ(r.missingPath, discs / "B/b2.mp3");

    // A folder where the file should be is no file.
    fs::create_directories(discs / "B" / "b2.mp3");
    EXPECT_EQ(CollectFiles(*list, resolver()).missingIndex, 2);
}

// Copy takes a file only from where the stored path says without doubt: a
// path with a NUL would copy whatever file its first part names under the
// song's name, a relative one could climb to any file of the reader's.
TEST_F(Copying, PathsThatNameNoFileAreSkippedWithTheReasonAndNeverCopied)
{
    // Four stored names: one with an embedded NUL, two that climb out of the catalogue's folder,
    // and a relative name that resolves inside Cat. Three Ignores answer the three invalid-path
    // questions. Skipped entries still advance the count, so song.mp3 is reported at 3/4 and then
    // 4/4.
    fs::create_directories(tmp / "Cat");
    test::writeText(tmp / "secret.txt", "secret");
    test::writeText(tmp / "Cat/song.mp3", "audio");
    const std::string secretThenSong =
        (tmp / "secret.txt").string() + std::string(1, '\0') + "\\Music\\Harbour Lights - Song.mp3";
    const std::string climb = "..\\..\\..\\..\\etc\\passwd";
    for (const std::string& stored :
         {secretThenSong, climb, std::string("..\\secret.txt"), std::string("song.mp3")}) {
        TMPEGAudioRecord r = test::sampleRecord(catalogue.Count(), "A");
        r.FileName.assign(stored);
        catalogue.Add(r);
    }
    host.answers = {TCopyAnswer::Ignore, TCopyAnswer::Ignore, TCopyAnswer::Ignore};
    const auto list = ordered();
    TCopySummary s = CopyFiles(*list, target, host, MakeCatalogueResolver(tmp / "Cat"));
    EXPECT_EQ(s.copied, 1);
    EXPECT_EQ(s.skipped, 3);
    EXPECT_EQ(host.log,
              (Log{"invalid " + secretThenSong + ": holds a control character",
                   "invalid " + climb + ": leads out of the catalogue's folder",
                   "invalid ..\\secret.txt: leads out of the catalogue's folder",
                   "progress song.mp3 -> song.mp3 3/4", "progress song.mp3 -> song.mp3 4/4"}));
    std::vector<fs::path> copied;
    // Only song.mp3 reaches the target: the secret file is not copied under any name.
    for (const auto& e : fs::directory_iterator(target)) copied.push_back(e.path().filename());
    EXPECT_EQ(copied, std::vector<fs::path>{"song.mp3"});

    // Cancel ends the run there; the drag names the first such entry.
    fs::remove(target / "song.mp3");
    host.log.clear();
    // Cancel at the first invalid path ends the run before song.mp3.
    host.answers = {TCopyAnswer::Cancel};
    s = CopyFiles(*list, target, host, MakeCatalogueResolver(tmp / "Cat"));
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.copied, 0);
    EXPECT_FALSE(fs::exists(target / "song.mp3"));
    // CollectFiles stops at entry 0 as well and returns the same reason text that the host was
    // shown.
    const TFileListResult r = CollectFiles(*list, MakeCatalogueResolver(tmp / "Cat"));
    EXPECT_TRUE(r.files.empty());
    EXPECT_EQ(r.missingIndex, 0);
    EXPECT_EQ(r.problem, "holds a control character");
}
