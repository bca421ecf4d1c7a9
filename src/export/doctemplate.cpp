/*
 * Turns template text into a TDocTemplate and finds templates by name. parseDocTemplate reads line
 * by line. A line starting with @ is either a setting that may appear once or the start of a
 * section; any other line is added to the current section, and @@ writes a literal @. Once every
 * line is read, each section is checked for a delimiter with no partner, and TSectionText maps
 * that offset back to its line in the file. templateChoices lists the built-ins first, then the
 * user's files. loadTemplate resolves a name through those choices or takes it as a path, reads
 * the whole file up to kMaxTemplateBytes, and parses it. Every failure comes back in the result
 * rather than as an exception.
 */
#include "doctemplate.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "util/fileio.h"
#include "util/textcodec.h"

namespace qnlv::exportdoc {
namespace fs = std::filesystem;

namespace {

// The pairing checks below use this character; a token stands between two of them, as in %VL%, and
// %% pairs with itself.
constexpr char kDelimiter = '%';

bool isBlank(char c)
{
    // CR counts as blank, so a directive on a CRLF line ends at its word and its argument loses
    // the CR when trimmed.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Returns a view into s; a text of blanks only yields an empty view.
std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

struct TSectionDirective {
    std::string_view word;
    TSection section;
};

// The directive words that start a section; a word found neither here nor among the settings is an
// error.
constexpr TSectionDirective kSectionDirectives[] = {
    {"header", secHeader}, {"group-header", secGroupHeader},
    {"item", secItem},     {"group-footer", secGroupFooter},
    {"footer", secFooter},
};

// A section's text with the line each of its lines came from, so that a
// token left open can be reported where it is.
struct TSectionText {
    // The lines are joined with their own line endings, since each line taken from the file keeps
    // its '\n'.
    std::string text;
    // Offsets only grow, because lines are appended in file order.
    std::vector<std::pair<std::size_t, int>> lineStarts; // offset in text, line in file
    // Serves as the fallback line in lineAt and as the record that this section's directive was
    // already seen.
    int directiveLine = 0;                               // 0: not started by a directive

    void append(std::string_view line, int lineNo)
    {
        // Records where the line will start before its bytes are added.
        lineStarts.emplace_back(text.size(), lineNo);
        text.append(line);
    }
    int lineAt(std::size_t offset) const
    {
        int line = directiveLine;
        for (const auto& [start, no] : lineStarts)
            if (start <= offset) line = no;
        return line;
    }
};

// Where the delimiter that no other closes stands, if one does: the
// expander pairs delimiters strictly from left to right.
std::optional<std::size_t> unclosedDelimiter(std::string_view text)
{
    std::size_t p = 0;
    while (true) {
        // Delimiters pair strictly left to right. Example: "a %X% b % c" pairs the % at 2 with the
        // one at 4, then finds no partner for the % at 8 and returns 8. "%%" pairs at 0 and 1.
        const auto open = text.find(kDelimiter, p);
        if (open == std::string_view::npos) return std::nullopt;
        const auto close = text.find(kDelimiter, open + 1);
        if (close == std::string_view::npos) return open;
        p = close + 1;
    }
}

// The same message serves an @group argument and any section.
const std::string kUnclosed = "a '%' here has no closing '%' (write %% for a percent sign)";

bool isExtensionChar(char c)
{
    // ASCII letters, digits, _, - and + only: a dot or a path separator can never reach the
    // extension.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '+';
}

// Catalogues and the audio files they list: what a user keeps, never a document.
constexpr std::string_view kKeptExtensions[] = {
    "m3d", "mp3",  "mp2", "mp1",  "mpa", "mpga", "wav",  "wave", "aif", "aiff", "aifc", "ogg",
    "oga", "opus", "spx", "flac", "m4a", "m4b",  "mp4",  "aac",  "wma", "ape",  "wv",   "mpc",
    "ac3", "dts",  "amr", "au",   "snd", "mka",  "alac", "tta",  "mid", "midi",
};

} // namespace

bool documentExtension(std::string_view extension)
{
    // Only extension is folded to lower case, since every kept entry is written in lower case;
    // "MP3" matches "mp3" and is refused.
    const auto same = [&](std::string_view kept) {
        return kept.size() == extension.size() &&
               std::equal(kept.begin(), kept.end(), extension.begin(), [](char a, char b) {
                   return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
               });
    };
    // True when no kept extension matches.
    return std::none_of(std::begin(kKeptExtensions), std::end(kKeptExtensions), same);
}

TParsedTemplate parseDocTemplate(std::string_view text, std::string_view defaultName)
{
    TParsedTemplate result;
    TDocTemplate& t = result.tmpl;
    // The default name stays unless an @name line replaces it.
    t.name = std::string(defaultName);
    // Stores the line and message and returns the result. The template in it keeps whatever was
    // set before the failing line.
    const auto fail = [&](int line, std::string message) {
        result.error = {line, std::move(message)};
        return result;
    };

    // Editors on Windows start UTF-8 files with a byte order mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    // Section texts gather here and move into t only after their delimiters pass the final check.
    std::array<TSectionText, kSectionCount> sections;
    // Text before any section directive belongs to the header, and so does text after a later
    // @header.
    TSection current = secHeader;
    // The first line each setting appeared on; 0 means not seen yet, which works because lines
    // count from 1.
    int nameLine = 0, extensionLine = 0, escapeLine = 0, groupLine = 0;

    std::size_t p = 0;
    int lineNo = 0;
    while (p < text.size()) {
        ++lineNo;
        const auto nl = text.find('\n', p);
        // A line keeps its '\n'. A last line with no newline is still taken, and an empty text
        // yields no lines, leaving every section empty.
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        const std::string_view line = text.substr(p, end - p);
        p = end;
        // A UTF-8 sequence never contains a newline byte, so checking line by line covers the
        // whole text.
        if (!isUtf8(line)) return fail(lineNo, "this line is not UTF-8 text");

        if (!line.starts_with('@')) {
            // Empty lines are kept too, as part of the section's text.
            sections[current].append(line, lineNo);
            continue;
        }
        if (line.starts_with("@@")) {
            // Drops only the first @, so "@@media" becomes "@media".
            sections[current].append(line.substr(1), lineNo);
            continue;
        }
        // The word runs to the first blank. "@group %VL%\r\n" gives word "group" and arg "%VL%";
        // "@item\r\n" gives an empty arg.
        std::size_t wordEnd = 1;
        while (wordEnd < line.size() && !isBlank(line[wordEnd])) ++wordEnd;
        const std::string_view word = line.substr(1, wordEnd - 1);
        const std::string_view arg = trimBlanks(line.substr(wordEnd));
        const std::string at = "@" + std::string(word);
        // Returns a message on a repeat and otherwise records this line as the first.
        const auto once = [&](int& seenOn) -> std::optional<std::string> {
            if (seenOn != 0)
                return at + " is given twice (first on line " + std::to_string(seenOn) + ")";
            seenOn = lineNo;
            return std::nullopt;
        };

        if (word == "name") {
            if (auto twice = once(nameLine)) return fail(lineNo, *twice);
            if (arg.empty()) return fail(lineNo, "@name needs the template's name after it");
            // Kept as written after trimming, inner spaces included.
            t.name = std::string(arg);
        } else if (word == "extension") {
            if (auto twice = once(extensionLine)) return fail(lineNo, *twice);
            std::string_view ext = arg;
            // A leading dot is allowed, so ".html" is read as "html"; at most 16 characters.
            if (ext.starts_with('.')) ext.remove_prefix(1);
            if (ext.empty() || ext.size() > 16 ||
                !std::all_of(ext.begin(), ext.end(), isExtensionChar))
                return fail(lineNo, "@extension takes a file extension such as html or csv, not '" +
                                        std::string(arg) + "'");
            // Checked after the dot is removed, so ".mp3" is refused as well.
            if (!documentExtension(ext))
                return fail(lineNo, "@extension " + std::string(ext) +
                                        " names a catalogue or an audio file, which a document "
                                        "must never replace; choose a document's extension");
            t.extension = std::string(ext);
        } else if (word == "escape") {
            if (auto twice = once(escapeLine)) return fail(lineNo, *twice);
            if (arg.empty()) return fail(lineNo, "@escape needs html, csv, text or none after it");
            // Only the exact lower-case words are accepted.
            if (arg == "html")
                t.escape = TEscape::Html;
            else if (arg == "csv")
                t.escape = TEscape::Csv;
            else if (arg == "text")
                t.escape = TEscape::Text;
            else if (arg == "none")
                t.escape = TEscape::None;
            else
                return fail(lineNo, "unknown escape '" + std::string(arg) +
                                        "'; @escape takes html, csv, text or none");
        } else if (word == "group") {
            if (auto twice = once(groupLine)) return fail(lineNo, *twice);
            if (arg.empty())
                return fail(lineNo, "@group needs a template to group by, such as @group %VL%");
            // The group argument is in no section, so its delimiters are checked here.
            if (unclosedDelimiter(arg)) return fail(lineNo, kUnclosed);
            t.grouped = true;
            t.groupTemplate = std::string(arg);
        } else {
            const auto directive =
                std::find_if(std::begin(kSectionDirectives), std::end(kSectionDirectives),
                             [&](const TSectionDirective& d) { return d.word == word; });
            if (directive == std::end(kSectionDirectives))
                return fail(lineNo, "unknown directive '" + at +
                                        "'; a template knows @name, @extension, @escape, @group, "
                                        "@header, @group-header, @item, @group-footer and "
                                        "@footer, and @@ starts a line of text with @");
            TSectionText& s = sections[directive->section];
            // Header text that came before @header does not count as that section's directive, so
            // one @header is still allowed afterwards.
            if (s.directiveLine != 0)
                return fail(lineNo, at + " is given twice (first on line " +
                                        std::to_string(s.directiveLine) + ")");
            // Text placed after a section directive on the same line would otherwise be lost, so
            // it is refused.
            if (!arg.empty())
                return fail(lineNo,
                            at + " takes nothing after it; its text starts on the next line");
            s.directiveLine = lineNo;
            current = directive->section;
        }
    }

    // Sections are checked in enum order and the first one with an open delimiter is reported;
    // sections checked before it have already been moved into t.
    for (int s = 0; s < kSectionCount; ++s) {
        if (const auto open = unclosedDelimiter(sections[s].text))
            return fail(sections[s].lineAt(*open), kUnclosed);
        t.sections[s] = std::move(sections[s].text);
    }
    return result;
}

std::string templateNameOf(const fs::path& file)
{
    // The name without its last extension: "list.tmpl" gives "list" and "a.b.html" gives "a.b".
    return file.stem().string();
}

std::vector<TTemplateChoice> templateChoices(const fs::path& userFolder)
{
    std::vector<TTemplateChoice> choices;
    // Built-ins come first and have an empty file.
    for (const TBuiltinTemplate& b : builtinTemplates())
        choices.push_back({std::string(b.name), fs::path()});

    std::vector<TTemplateChoice> own;
    std::error_code ec;
    // The error_code overloads mean a folder that is missing or cannot be read leaves only the
    // built-ins, and an iteration error ends the listing early.
    if (!userFolder.empty() && fs::is_directory(userFolder, ec)) {
        for (fs::directory_iterator it(userFolder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string fileName = it->path().filename().string();
            // Names starting with '.' or ending with '~' are skipped before their type is looked
            // up.
            if (fileName.empty() || fileName.front() == '.' || fileName.back() == '~') continue;
            std::error_code typeEc;
            // is_regular_file follows symbolic links, so a link to a regular file is offered.
            if (!fs::is_regular_file(it->path(), typeEc)) continue;
            own.push_back({templateNameOf(it->path()), it->path()});
        }
    }
    // Byte order of names, then of paths, so among files that share a name the first by path is
    // the one kept.
    std::sort(own.begin(), own.end(), [](const TTemplateChoice& a, const TTemplateChoice& b) {
        return a.name != b.name ? a.name < b.name : a.file < b.file;
    });
    for (auto& choice : own) {
        const bool taken = std::any_of(choices.begin(), choices.end(),
                                       [&](const auto& c) { return c.name == choice.name; });
        // A name already taken is skipped. Example: "html.txt" has the name "html", which a
        // built-in holds.
        if (!taken && !choice.name.empty()) choices.push_back(std::move(choice));
    }
    return choices;
}

TLoadedTemplate loadTemplate(std::string_view nameOrFile, const fs::path& userFolder)
{
    TLoadedTemplate loaded;
    // Only a '/' marks a path; a name with one is never looked up among the built-ins or the
    // user's files.
    const bool isPath = nameOrFile.find('/') != std::string_view::npos;
    if (!isPath) {
        for (const TBuiltinTemplate& b : builtinTemplates()) {
            if (b.name != nameOrFile) continue;
            TParsedTemplate parsed = parseDocTemplate(b.text, b.name);
            loaded.tmpl = std::move(parsed.tmpl);
            loaded.error = std::move(parsed.error);
            return loaded;
        }
    }
    // The name itself is the file until a user file of that name is found; built-ins have no file
    // and are passed over.
    fs::path file(nameOrFile);
    if (!isPath) {
        for (const TTemplateChoice& c : templateChoices(userFolder)) {
            if (!c.file.empty() && c.name == nameOrFile) {
                file = c.file;
                break;
            }
        }
    }
    std::error_code ec;
    // Only when no choice matched: a name that is not a path is still read as a file in the
    // working directory if one exists there.
    if (!isPath && file == fs::path(nameOrFile) && !fs::exists(file, ec)) {
        loaded.problem =
            "there is no template named '" + std::string(nameOrFile) + "', nor a file of that name";
        return loaded;
    }
    // Set before the file is read, so even a read failure names it.
    loaded.file = file;

    std::string problem;
    // fclose runs on every return below.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(openInputFile(file, &problem),
                                                             &std::fclose);
    if (!in) {
        loaded.problem = "cannot read the template " + file.string() + ": " + problem;
        return loaded;
    }
    // One byte more than allowed tells a file that is too large.
    std::string text(kMaxTemplateBytes + 1, '\0');
    // Reads at most the limit plus one byte.
    const std::size_t got = std::fread(text.data(), 1, text.size(), in.get());
    // ferror tells a failed read apart from a file that simply ends.
    if (std::ferror(in.get())) {
        loaded.problem =
            "cannot read the template " + file.string() + ": the file could not be read";
        return loaded;
    }
    // Getting the extra byte means the file is over the limit; a file of exactly kMaxTemplateBytes
    // is accepted.
    if (got > kMaxTemplateBytes) {
        loaded.problem = "the template " + file.string() + " is larger than 1 MB";
        return loaded;
    }
    text.resize(got);
    // The file's stem is the name unless the text gives @name.
    TParsedTemplate parsed = parseDocTemplate(text, templateNameOf(file));
    loaded.tmpl = std::move(parsed.tmpl);
    loaded.error = std::move(parsed.error);
    return loaded;
}

} // namespace qnlv::exportdoc
