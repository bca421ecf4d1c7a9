/*
 * Tests the template reader and the lookup of templates. parseDocTemplate takes a template's text
 * and a fallback name, and returns either a TParsedTemplate holding the name, extension, escape,
 * grouping and one text per section, or an error with a line number and a message. templateChoices
 * lists the built-in templates first and then the files of a folder. loadTemplate looks a name up
 * among the built-ins, then among those files, and otherwise takes it as a path; it reports lookup
 * problems in problem and parse errors in error.
 */
#include <gtest/gtest.h>

#include <string>

#include "export/doctemplate.h"
#include "support/testfiles.h"

using namespace qnlv;
using namespace qnlv::exportdoc;

TEST(DocTemplate, DirectivesAndSections)
{
    // Directive values are trimmed, a CRLF after a directive is dropped, and "@@" starts a text
    // line with a single "@".
    const TParsedTemplate p = parseDocTemplate("before\n"
                                               "@name  My list \n"
                                               "@extension .htm\r\n"
                                               "@escape html\n"
                                               "@group %VL%\n"
                                               "@item\n"
                                               "%A%, %T%\r\n"
                                               "@@media and @ in text\n"
                                               "@header\n"
                                               "more header\n"
                                               "@footer\n"
                                               "end",
                                               "file name");
    ASSERT_TRUE(p.ok()) << p.error.line << ": " << p.error.message;
    EXPECT_EQ(p.tmpl.name, "My list");
    // The leading dot of ".htm" is dropped.
    EXPECT_EQ(p.tmpl.extension, "htm");
    EXPECT_EQ(p.tmpl.escape, TEscape::Html);
    EXPECT_TRUE(p.tmpl.grouped);
    EXPECT_EQ(p.tmpl.groupTemplate, "%VL%");
    // Text before the first section is the header's; lines keep their own breaks.
    EXPECT_EQ(p.tmpl.sections[secHeader], "before\nmore header\n");
    // Text lines keep their own CRLF or LF.
    EXPECT_EQ(p.tmpl.sections[secItem], "%A%, %T%\r\n@media and @ in text\n");
    // A section that is never opened stays an empty string.
    EXPECT_EQ(p.tmpl.sections[secGroupHeader], "");
    // The last line ends without a break because the template text does.
    EXPECT_EQ(p.tmpl.sections[secFooter], "end");
}

TEST(DocTemplate, EscapesAndDocumentExtensions)
{
    EXPECT_EQ(parseDocTemplate("@escape text\n", "t").tmpl.escape, TEscape::Text);
    EXPECT_EQ(parseDocTemplate("@escape none\n", "t").tmpl.escape, TEscape::None);
    // Only whole names are refused, so names that merely begin like "m3d" or "mp3" are accepted.
    for (const char* ext : {"txt", "html", "csv", "m3u", "xml", "m3d2", "mp3x"}) {
        SCOPED_TRACE(ext);
        EXPECT_TRUE(documentExtension(ext));
    }
    // Letter case is ignored when names are refused.
    for (const char* ext : {"m3d", "M3D", "mp3", "Mp2", "mp1", "mpa", "ogg", "m4a", "aiff"}) {
        SCOPED_TRACE(ext);
        EXPECT_FALSE(documentExtension(ext));
    }
}

TEST(DocTemplate, DefaultsAndAByteOrderMark)
{
    // A UTF-8 byte order mark is skipped, and the second argument becomes the name when there is
    // no @name.
    const TParsedTemplate p = parseDocTemplate("\xEF\xBB\xBF%FN%\n", "mine");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.tmpl.name, "mine");
    EXPECT_EQ(p.tmpl.extension, "");
    EXPECT_EQ(p.tmpl.escape, TEscape::None);
    EXPECT_FALSE(p.tmpl.grouped);
    EXPECT_EQ(p.tmpl.sections[secHeader], "%FN%\n");
    // Empty text is a valid template.
    EXPECT_TRUE(parseDocTemplate("", "empty").ok());
}

TEST(DocTemplate, EachMistakeNamesItsLine)
{
    // Directives are case-sensitive, and whitespace alone after @group counts as nothing. A stray
    // '%' is reported on the text line that holds it, and a repeated directive names the line of
    // its first use.
    const struct {
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"x\n@itme\n", 2,
         "unknown directive '@itme'; a template knows @name, @extension, "
         "@escape, @group, @header, @group-header, @item, @group-footer and "
         "@footer, and @@ starts a line of text with @"},
        {"@\n", 1, "unknown directive '@'"},
        {"@Item\n", 1, "unknown directive '@Item'"},
        {"@escape xml\n", 1, "unknown escape 'xml'; @escape takes html, csv, text or none"},
        {"@escape\n", 1, "@escape needs html, csv, text or none after it"},
        {"@group\n", 1, "@group needs a template to group by, such as @group %VL%"},
        {"@group   \r\n", 1, "@group needs a template to group by, such as @group %VL%"},
        {"@group %VL\n", 1, "a '%' here has no closing '%' (write %% for a percent sign)"},
        {"@name\n", 1, "@name needs the template's name after it"},
        {"@extension a/b\n", 1, "@extension takes a file extension such as html or csv, not 'a/b'"},
        {"@extension\n", 1, "@extension takes a file extension such as html or csv, not ''"},
        // A document named like a catalogue or an audio file would replace one.
        {"@extension m3d\n", 1, "@extension m3d names a catalogue or an audio file"},
        {"@name x\n@extension .MP3\n", 2, "@extension MP3 names a catalogue or an audio file"},
        {"@extension flac\n", 1, "@extension flac names a catalogue or an audio file"},
        {"@extension wav\n", 1, "@extension wav names a catalogue or an audio file"},
        {"@item\na\n@item\n", 3, "@item is given twice (first on line 1)"},
        {"@escape csv\n@escape html\n", 2, "@escape is given twice (first on line 1)"},
        {"@footer now\n", 1, "@footer takes nothing after it; its text starts on the next line"},
        {"@item\nok %A%\nwidth: 100%;\n", 3,
         "a '%' here has no closing '%' (write %% for a percent sign)"},
        {"a\n\xC3(\n", 2, "this line is not UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TParsedTemplate p = parseDocTemplate(c.text, "t");
        EXPECT_FALSE(p.ok());
        EXPECT_EQ(p.error.line, c.line);
        // Only the start of each message is compared, so a message may carry more text after it.
        EXPECT_EQ(p.error.message.substr(0, std::string(c.message).size()), c.message);
    }
}

TEST(DocTemplate, BuiltinTemplatesParse)
{
    // Every built-in keeps its own @name over the fallback "x", and each has an extension and an
    // item section.
    for (const TBuiltinTemplate& b : builtinTemplates()) {
        SCOPED_TRACE(std::string(b.name));
        const TParsedTemplate p = parseDocTemplate(b.text, "x");
        ASSERT_TRUE(p.ok()) << p.error.line << ": " << p.error.message;
        EXPECT_EQ(p.tmpl.name, b.name);
        EXPECT_FALSE(p.tmpl.extension.empty());
        EXPECT_FALSE(p.tmpl.sections[secItem].empty());
    }
}

TEST(DocTemplate, ChoicesAndLoading)
{
    test::TempDir dir;
    const auto folder = dir / "templates";
    // A directory whose name looks like a template file's, used below to test loading a directory
    // by path.
    std::filesystem::create_directories(folder / "sub.d");
    test::writeText(folder / "zebra.txt", "@item\n%T%\n");
    test::writeText(folder / "album.tmpl", "@name Album list\n@extension md\n@item\n%ALB%\n");
    test::writeText(folder / "html.tmpl", "shadowed by the built-in one\n");
    test::writeText(folder / ".hidden", "x");
    test::writeText(folder / "backup.tmpl~", "x");
    test::writeText(folder / "broken.t", "@item\n@oops\n");

    std::vector<std::string> names;
    for (const TTemplateChoice& c : templateChoices(folder)) names.push_back(c.name);
    // Built-ins come first, then folder files in name order without their extensions. html.tmpl is
    // hidden behind the built-in "html", and the dot file, the "~" backup and the directory are
    // left out. A file that fails to parse is still offered.
    EXPECT_EQ(names, (std::vector<std::string>{"html", "csv", "text", "album", "broken", "zebra"}));
    // A folder that does not exist leaves only the built-ins.
    EXPECT_EQ(templateChoices(dir / "none").size(), builtinTemplates().size());

    // A bare name finds a file of the folder by its stem; the name comes from the file's @name.
    TLoadedTemplate t = loadTemplate("album", folder);
    ASSERT_TRUE(t.ok()) << t.problem;
    EXPECT_EQ(t.tmpl.name, "Album list");
    EXPECT_EQ(t.file, folder / "album.tmpl");

    // A built-in has no file, and it wins over a folder file of the same name.
    t = loadTemplate("html", folder);
    ASSERT_TRUE(t.ok());
    EXPECT_TRUE(t.file.empty());
    EXPECT_EQ(t.tmpl.escape, TEscape::Html);

    // By path the shadowed file is reachable; its name is its file's.
    t = loadTemplate((folder / "html.tmpl").string(), folder);
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t.tmpl.name, "html");
    EXPECT_EQ(t.tmpl.sections[secHeader], "shadowed by the built-in one\n");

    // A parse error leaves problem empty but sets file, so the caller can point at the file and
    // line.
    t = loadTemplate("broken", folder);
    EXPECT_TRUE(t.problem.empty());
    EXPECT_EQ(t.error.line, 2);
    EXPECT_EQ(t.file, folder / "broken.t");

    t = loadTemplate("nothing", folder);
    EXPECT_EQ(t.problem, "there is no template named 'nothing', nor a file of that name");
    EXPECT_TRUE(t.file.empty());

    t = loadTemplate((folder / "sub.d").string(), folder);
    EXPECT_NE(t.problem.find("is a directory"), std::string::npos) << t.problem;

    // One byte over kMaxTemplateBytes is refused before any parsing.
    test::writeText(folder / "huge.tmpl", std::string(kMaxTemplateBytes + 1, 'x'));
    t = loadTemplate((folder / "huge.tmpl").string(), folder);
    EXPECT_NE(t.problem.find("larger than 1 MB"), std::string::npos) << t.problem;
}
