// Writes the catalogue that the document checks export: three discs, one of
// them with a single entry, an entry without an artist, and texts that a web
// page or a spreadsheet row would take for markup, fields or formulas if
// they were written as they stand.
#include <cstdio>

#include "catalogue/datafile.h"
#include "support/testfiles.h"

using namespace qnlv;

namespace {

struct TSong {
    const char* label;
    const char* artist;
    const char* title;
    const char* album;
    const char* comment;
    const char* year;
};

// Windows-1252, as catalogues hold texts: \xE9 is é, \x80 the euro sign.
const TSong kSongs[] = {
    {"CD1", "<script>alert(\"x\")</script>", "Say \"when\", then go", "Rock & Roll <live>",
     "line one\r\nline two", "1999"},
    {"CD2", "", "=1+2", "comma, inside", "tab\there", ""},
    {"CD1", "Caf\xE9 \x80 Band", "'single' & \"double\"", "&amp; stays text", "", "2001"},
    {"<i>CD3</i>", "O'Brien", "</td></tr><tr><td>x", "-cmd|' /C calc'!A0", "@SUM(1)", "-12"},
    {"CD2", "Bell\x07Ringers", "Quiet\x7F night", "+44 20 7946", "", "1984"},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_export_fixture OUT.m3d\n");
        return 2;
    }
    TContactData owner;
    owner.Title = "Tom & Jerry's <list>";
    owner.Name = "O'Brien \"Sound\"";
    owner.City = "K\xF6ln";
    owner.EMail = "a@b.example";
    test::Bytes bytes =
        test::datafileHeader(258, test::kViewerAppId, hkCatalogue, makeOwnerBlock(owner));
    int n = 0;
    for (const TSong& s : kSongs) {
        TMPEGAudioRecord r = test::sampleRecord(n++, s.label);
        r.Artist.assign(s.artist);
        r.Title.assign(s.title);
        r.Album.assign(s.album);
        r.Comment.assign(s.comment);
        r.Year.assign(s.year);
        const test::Bytes b = test::recordBytes(r);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    test::writeAll(argv[1], bytes);
    return 0;
}
