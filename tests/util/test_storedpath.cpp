/*
 * Checks toStoredPath, which converts a path's file-system bytes into the given TTextEncoding. It
 * reports in Lost how many characters that encoding cannot hold, and in Foreign whether the bytes
 * are neither UTF-8 nor valid text in that encoding. fits() is true only when neither happens, and
 * unstorableNameText then gives the reason a name was refused. Without an encoding, the conversion
 * returns plain text in Windows-1252.
 */
#include <gtest/gtest.h>

#include "util/storedpath.h"

using namespace qnlv;

namespace {

// Builds a case's encoding from its id, since toStoredPath and unstorableNameText both take a
// TTextEncoding.
TTextEncoding enc(TEncodingId id)
{
    return TTextEncoding(id);
}

} // namespace

TEST(StoredPath, NamesFromTheFileSystemInEachEncoding)
{
    struct Case {
        const char* what;
        std::string bytes; // as the file system holds them
        TEncodingId encoding;
        // Compared only when the name fits; a refused name's Text is checked for nothing but the
        // absence of "?".
        std::string stored; // when it fits
        std::size_t lost;
        bool foreign;
    };
    const Case cases[] = {
        {"ASCII fits everywhere", "/m/a.mp3", TEncodingId::Windows1253, "/m/a.mp3", 0, false},
        {"accents convert", "/m/Caf\xC3\xA9.mp3", TEncodingId::Windows1252, "/m/Caf\xE9.mp3", 0,
         false},
        {"Cyrillic in its code page", "/m/\xD0\x9C\xD0\xB8\xD1\x80", TEncodingId::Windows1251,
         "/m/\xCC\xE8\xF0", 0, false},
        {"Cyrillic in UTF-8 stays as it is", "/m/\xD0\x9C\xD0\xB8\xD1\x80", TEncodingId::Utf8,
         "/m/\xD0\x9C\xD0\xB8\xD1\x80", 0, false},
        {"Greek does not fit Cyrillic: counted, never \"?\"", "/m/\xCE\xB1\xCE\xB2.mp3",
         TEncodingId::Windows1251, "", 2, false},
        {"Japanese in Shift-JIS", "/m/\xE6\x9D\xB1.mp3", TEncodingId::Windows932, "/m/\x93\x8C.mp3",
         0, false},
        {"a Latin-1 name is kept byte for byte in a code page", "/m/caf\xE9 latin1.mp3",
         TEncodingId::Windows1252, "/m/caf\xE9 latin1.mp3", 0, false},
        {"so is a Cyrillic one written in its code page", "/m/\xCC\xE8\xF0.mp3",
         TEncodingId::Windows1251, "/m/\xCC\xE8\xF0.mp3", 0, false},
        {"a UTF-8 catalogue cannot hold bytes that are no UTF-8", "/m/caf\xE9.mp3",
         TEncodingId::Utf8, "", 0, true},
        {"nor a code page a byte it has no character for", "/m/\xD2.mp3", TEncodingId::Windows1253,
         "", 0, true},
        {"double-byte pages keep only bytes that decode", "/m/\x93\x8C.mp3",
         TEncodingId::Windows932, "/m/\x93\x8C.mp3", 0, false},
        {"a lead byte without its second byte", "/m/\x93", TEncodingId::Windows932, "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The path is built straight from the bytes, so a name that is no UTF-8 reaches
        // toStoredPath unchanged.
        const TStoredPath stored = toStoredPath(std::filesystem::path(c.bytes), enc(c.encoding));
        EXPECT_EQ(stored.Lost, c.lost);
        EXPECT_EQ(stored.Foreign, c.foreign);
        // Every case ties fits() to Lost being zero with Foreign false.
        EXPECT_EQ(stored.fits(), c.lost == 0 && !c.foreign);
        if (stored.fits()) {
            EXPECT_EQ(stored.Text, c.stored);
        }
        // Nothing is ever stored in place of a character.
        if (!stored.fits()) {
            EXPECT_EQ(stored.Text.find('?'), std::string::npos);
        }
        if (!stored.fits()) {
            EXPECT_FALSE(unstorableNameText(stored, enc(c.encoding)).empty());
        }
    }
}

TEST(StoredPath, WhyANameCannotBeStored)
{
    // A character the encoding lacks gives a reason that names the encoding; bytes that are no
    // UTF-8 in a UTF-8 catalogue give another.
    EXPECT_EQ(unstorableNameText(toStoredPath("/\xCE\xB1", enc(TEncodingId::Windows1251)),
                                 enc(TEncodingId::Windows1251)),
              "its name holds a character that Windows-1251 cannot hold");
    EXPECT_EQ(unstorableNameText(toStoredPath("/caf\xE9", enc(TEncodingId::Utf8)),
                                 enc(TEncodingId::Utf8)),
              "its name is not UTF-8, which a UTF-8 catalogue cannot hold");
}

TEST(StoredPath, TheOldFormStaysWindows1252)
{
    EXPECT_EQ(toStoredPath(std::filesystem::path("/m/Caf\xC3\xA9.mp3")), "/m/Caf\xE9.mp3");
}
