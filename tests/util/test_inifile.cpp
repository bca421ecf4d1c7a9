#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/testfiles.h"
#include "util/inifile.h"

using namespace qnlv;
using qnlv::test::TempDir;

namespace {

std::string readText(const std::filesystem::path& p)
{
    const auto bytes = test::readAll(p);
    return std::string(bytes.begin(), bytes.end());
}

// Sets a file's modification time to a whole second of our choosing.
void setModified(const std::filesystem::path& p, std::time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Rewrites the file's bytes in place, the way an editor that keeps the inode does.
void rewriteInPlace(const std::filesystem::path& p, const std::string& text)
{
    std::FILE* f = std::fopen(p.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

} // namespace

TEST(IniFile, ReadsLikeTheProfileFunctions)
{
    TempDir dir;
    const auto path = dir / "s.ini";
    test::writeText(path, "orphan=before any section\r\n"
                          "[QNLV]\r\n"
                          "  LastDirectory =  /home/me/cds/  \r\n"
                          "Quoted=\"  spaced  \"\r\n"
                          "Single='x'\r\n"
                          "Unmatched=\"half\r\n"
                          "Empty=\r\n"
                          "Bytes=caf\xE9 \xFF\xC3(\r\n"
                          "no equals sign here\r\n"
                          ";Commented=yes\r\n"
                          "[ other ]\r\n"
                          "Key=other\r\n"
                          "[qnlv]\r\n"
                          "Second=from a repeated section\r\n"
                          "LastDirectory=shadowed\r\n");
    const TBINIFile ini(path);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"QNLV", "LastDirectory", "/home/me/cds/"},
        {"qnlv", "LASTDIRECTORY", "/home/me/cds/"},
        {" QNLV ", " lastdirectory ", "/home/me/cds/"},
        {"QNLV", "Quoted", "  spaced  "},
        {"QNLV", "Single", "x"},
        {"QNLV", "Unmatched", "\"half"},
        {"QNLV", "Empty", ""},
        // Not UTF-8: the bytes come back as they are.
        {"QNLV", "Bytes", "caf\xE9 \xFF\xC3("},
        {"QNLV", "Commented", "default"},
        {"QNLV", "orphan", "default"},
        {"Other", "key", "other"},
        {"QNLV", "Second", "from a repeated section"},
        {"Missing", "Key", "default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected);
    }

    EXPECT_EQ(TBINIFile(dir / "none.ini").ReadString("QNLV", "LastDirectory", "d"), "d");
    // A folder of that name is no readable settings file either.
    EXPECT_EQ(TBINIFile(dir.path()).ReadString("QNLV", "LastDirectory", "d"), "d");
}

TEST(IniFile, ValuesAreCutTo1023Characters)
{
    TempDir dir;
    const auto path = dir / "s.ini";
    test::writeText(path, "[S]\nLong=" + std::string(1500, 'a') + "\n");
    EXPECT_EQ(TBINIFile(path).ReadString("S", "Long", ""), std::string(1023, 'a'));
}

TEST(IniFile, IntegersInDecimalOrZeroXHex)
{
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"5", 5},           {"-3", -3},          {"+4", 4},
        {" 7 ", 7},         {"0x2", 2},          {"0X1f", 31},
        {"0xFFFFFFFF", -1}, {"0x1FFFFFFFF", 99}, {"0x", 99},
        {"0xg", 99},        {"abc", 99},         {"12abc", 99},
        {"", 99},           {"2147483648", 99},  {"-2147483648", INT32_MIN},
    };
    TempDir dir;
    const auto path = dir / "s.ini";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::writeText(path, std::string("[S]\nN=") + c.text + "\n");
        EXPECT_EQ(TBINIFile(path).ReadInteger("S", "N", 99), c.expected);
    }
    EXPECT_EQ(TBINIFile(dir / "none.ini").ReadInteger("S", "N", 42), 42);
}

TEST(IniFile, WriteChangesOneLineAndKeepsTheRest)
{
    TempDir dir;
    const auto path = dir / "s.ini";
    const std::string before = "; limits edited by hand\r\n"
                               "[QNLV]\r\n"
                               "Limiter0=CD-R 74 min;650;M;4440\r\n"
                               "  defaultlimiter = 0   \r\n"
                               "\r\n"
                               "[UserInfo]\r\n"
                               "Name=Me\r\n";
    test::writeText(path, before);
    TBINIFile ini(path);

    ini.WriteInteger("QNLV", "DefaultLimiter", -1);
    std::string expected = before;
    expected.replace(expected.find("  defaultlimiter = 0   "), 23, "defaultlimiter=-1");
    EXPECT_EQ(readText(path), expected);
    // The same text in memory comes out the same.
    TMemorySink memory;
    ASSERT_TRUE(WriteIniValue(before, "QNLV", "DefaultLimiter", "-1", memory));
    EXPECT_EQ(std::string(memory.bytes().begin(), memory.bytes().end()), expected);
    EXPECT_EQ(IniValue(expected, " qnlv ", "DEFAULTLIMITER"), "-1");
    EXPECT_EQ(IniValue(expected, "QNLV", "Missing"), std::nullopt);
    EXPECT_FALSE(WriteIniValue(before, "QNLV", "Key", "two\nlines", memory));

    // A new key goes after the section's last line, before its blank lines.
    ini.WriteString("QNLV", "LastDirectory", "/music/");
    expected.insert(expected.find("\r\n\r\n[UserInfo]") + 2, "LastDirectory=/music/\r\n");
    EXPECT_EQ(readText(path), expected);

    // A new section goes at the end, in the file's own line endings.
    ini.WriteString("Other", "Key", "v");
    expected += "\r\n[Other]\r\nKey=v\r\n";
    EXPECT_EQ(readText(path), expected);

    EXPECT_EQ(ini.ReadInteger("qnlv", "DEFAULTLIMITER", 0), -1);
    EXPECT_EQ(ini.ReadString("QNLV", "LastDirectory", ""), "/music/");
    EXPECT_EQ(ini.ReadString("UserInfo", "Name", ""), "Me");
}

TEST(IniFile, WriteCreatesTheFileAndCompletesAnUnendedLastLine)
{
    TempDir dir;
    const auto path = dir / "new.ini";
    TBINIFile(path).WriteString("QNLV", "LastDirectory", "");
    EXPECT_EQ(readText(path), "[QNLV]\nLastDirectory=\n");

    test::writeText(path, "[QNLV]\nA=1");
    TBINIFile(path).WriteString("QNLV", "B", "2");
    EXPECT_EQ(readText(path), "[QNLV]\nA=1\nB=2\n");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(IniFile, RefusedWritesRaiseTheUserMessageAndLeaveTheFile)
{
    TempDir dir;
    const auto path = dir / "s.ini";
    const std::string before = "[QNLV]\nDefaultLimiter=0\n";
    test::writeText(path, before);
    TBINIFile ini(path);
    const std::string message = "Unable to write to " + path.string();

    auto expectRefused = [&](std::string_view key, std::string_view value) {
        try {
            ini.WriteString("QNLV", key, value);
            ADD_FAILURE() << "write of " << key << " was not refused";
        } catch (const EIniFileError& e) {
            EXPECT_EQ(e.what(), message);
        }
        EXPECT_EQ(readText(path), before);
    };
    // A line break would add a line of its own: a forged limit, for instance.
    expectRefused("LastDirectory", "/a\nLimiter0=Evil;1");
    expectRefused("Bad=Key", "x");

    // Refusals that hold for every user, root included.
    for (const auto& where : {dir / "folder.ini", dir / "missing" / "s.ini"}) {
        SCOPED_TRACE(where.string());
        if (where.filename() == "folder.ini") std::filesystem::create_directory(where);
        TBINIFile other(where);
        EXPECT_THROW(other.WriteString("QNLV", "DefaultLimiter", "1"), EIniFileError);
    }

    if (runningAsRoot()) GTEST_SKIP() << "permissions do not stop root";
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    expectRefused("DefaultLimiter", "1");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
    expectRefused("DefaultLimiter", "1");
}

TEST(IniFile, WriteThroughASymbolicLinkKeepsTheLink)
{
    TempDir dir;
    const auto real = dir / "real.ini";
    const auto link = dir / "link.ini";
    test::writeText(real, "[S]\nK=1\n");
    std::filesystem::create_symlink(real, link);
    TBINIFile(link).WriteString("S", "K", "2");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readText(real), "[S]\nK=2\n");

    // A link to settings not written yet: they are made where it leads.
    const auto later = dir / "later.ini";
    const auto laterLink = dir / "later-link.ini";
    std::filesystem::create_symlink("later.ini", laterLink);
    TBINIFile(laterLink).WriteString("S", "K", "3");
    EXPECT_TRUE(std::filesystem::is_symlink(laterLink));
    EXPECT_EQ(readText(later), "[S]\nK=3\n");
}

TEST(IniFile, ChangesBySomeoneElseBetweenReadsAreSeen)
{
    TempDir dir;
    const auto path = dir / "s.ini";
    const TBINIFile ini(path);
    test::writeText(path, "[QNLV]\nLimiter0=A;650;M;4440\nDefaultLimiter=0\n");
    setModified(path, 1'000'000'000);
    // Long enough for the file's times to lie well before our read, so that
    // its stamp alone stands for its bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    EXPECT_EQ(ini.ReadString("QNLV", "Limiter0", ""), "A;650;M;4440");

    struct Case {
        const char* what;
        const char* text; // all of the same size
        std::time_t modified;
        const char* limiter;
    } cases[] = {
        {"same size, other bytes and time", "[QNLV]\nLimiter0=B;700;M;4800\nDefaultLimiter=0\n",
         1'000'000'100, "B;700;M;4800"},
        // Times put back as they were: the bytes still decide.
        {"same size and time, other bytes", "[QNLV]\nLimiter0=C;700;M;4800\nDefaultLimiter=0\n",
         1'000'000'100, "C;700;M;4800"},
        {"key renamed", "[QNLV]\nLimiterX=C;700;M;4800\nDefaultLimiter=0\n", 1'000'000'100, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rewriteInPlace(path, c.text);
        setModified(path, c.modified);
        EXPECT_EQ(ini.ReadString("QNLV", "Limiter0", ""), c.limiter);
        EXPECT_EQ(ini.ReadInteger("QNLV", "DefaultLimiter", -1), 0);
    }

    // Replaced by another file of the same size and times.
    const auto other = dir / "other.ini";
    test::writeText(other, "[QNLV]\nLimiter0=D;700;M;4800\nDefaultLimiter=0\n");
    setModified(other, 1'000'000'100);
    std::filesystem::rename(other, path);
    EXPECT_EQ(ini.ReadString("QNLV", "Limiter0", ""), "D;700;M;4800");

    std::filesystem::remove(path);
    EXPECT_EQ(ini.ReadString("QNLV", "Limiter0", "gone"), "gone");
}

TEST(IniFile, ManyKeysOfOneSectionAndTheFirstOfEachWins)
{
    TempDir dir;
    const auto path = dir / "s.ini";
    std::string text = "[Other]\nLimiter5=not this one\n[qnlv]\n";
    for (int n = 0; n < 2000; ++n)
        text += "Limiter" + std::to_string(n) + "=" + std::to_string(n) + "\n";
    text += "[QNLV]\nLimiter7=shadowed\nExtra=from the second section\n";
    test::writeText(path, text);
    const TBINIFile ini(path);
    for (int n = 0; n < 2000; ++n)
        ASSERT_EQ(ini.ReadInteger("QNLV", "LIMITER" + std::to_string(n), -1), n) << n;
    EXPECT_EQ(ini.ReadString("QNLV", "Limiter2000", "none"), "none");
    EXPECT_EQ(ini.ReadString("QNLV", "Extra", ""), "from the second section");
    EXPECT_EQ(ini.ReadString("Other", "Limiter5", ""), "not this one");
}

// A settings file that is a FIFO nobody writes to reads as an empty file at
// once instead of stopping the program at start.
TEST(IniFile, AFifoReadsAsEmptyWithoutWaiting)
{
    test::TempDir dir;
    const auto fifo = dir / "lyrathen.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    alarm(30);
    const TBINIFile ini(fifo);
    EXPECT_EQ(ini.ReadString("QNLV", "Key", "fallback"), "fallback");
    EXPECT_EQ(ini.ReadInteger("QNLV", "Number", 7), 7);
    alarm(0);
}

// A file whose last line ends in a carriage return without a line feed: a key
// added after it must start a line of its own, or it reads back as part of
// the line before.
TEST(IniFile, AKeyAddedAfterALoneCarriageReturnReadsBack)
{
    test::TempDir dir;
    const auto path = dir / "lyrathen.ini";
    for (const char* content : {"[Fuzz]\nOther=1\r", "[Fuzz]\r", "[QNLV]\nA=1\r"}) {
        SCOPED_TRACE(content);
        test::writeText(path, content);
        TBINIFile ini(path);
        ini.WriteString("Fuzz", "Key", "value=1");
        EXPECT_EQ(ini.ReadString("Fuzz", "Key", ""), "value=1");
        EXPECT_EQ(ini.ReadString("Fuzz", "Other", "unset"),
                  std::string(content).find("Other") != std::string::npos ? "1" : "unset");
        EXPECT_EQ(ini.ReadString("QNLV", "A", "unset"),
                  std::string(content).find("A=1") != std::string::npos ? "1" : "unset");
    }
}
