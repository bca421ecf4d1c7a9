#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qnlv::exportdoc {

// How a document writes the values macro rows yield: as they are, for a web
// page, for a spreadsheet, or as plain text without control characters.
enum class TEscape { None, Html, Csv, Text };

// The parts of a document, in the order a document is made of them.
enum TSection : int {
    secHeader,
    secGroupHeader,
    secItem,
    secGroupFooter,
    secFooter,
    kSectionCount
};

// A document template as its file describes it. Texts are UTF-8, as written.
struct TDocTemplate {
    std::string name;
    std::string extension; // without its dot; empty when the template names none
    TEscape escape = TEscape::None;
    bool grouped = false;
    std::string groupTemplate;
    std::array<std::string, kSectionCount> sections;
};

// A mistake in a template file: the line it is on (from 1) and one sentence.
struct TTemplateError {
    int line = 0;
    std::string message;
};

struct TParsedTemplate {
    TDocTemplate tmpl;
    TTemplateError error;
    bool ok() const { return error.message.empty(); }
};

// Reads a template from its text. defaultName is the name when the text
// gives none with @name. Never throws for any bytes.
TParsedTemplate parseDocTemplate(std::string_view text, std::string_view defaultName);

// Whether a document may carry a file extension: never one of a catalogue or
// of an audio file, which a document written in its place would destroy.
// Letter case does not count.
bool documentExtension(std::string_view extension);

// Template files are read whole; larger ones are refused.
inline constexpr std::size_t kMaxTemplateBytes = std::size_t{1} << 20;

struct TBuiltinTemplate {
    std::string_view name;
    std::string_view text;
};
// The templates that come with the program, in the order they are offered.
std::span<const TBuiltinTemplate> builtinTemplates();

// A template a user can choose by name: a built-in one (file empty) or a file
// of the user's template folder.
struct TTemplateChoice {
    std::string name; // UTF-8
    std::filesystem::path file;
};
// The built-in templates, then each file in userFolder by its name without
// extension, in byte order of those names; a name that is taken already
// (by a built-in template or an earlier file) is passed over. Hidden files,
// backup files ending in "~" and anything but regular files are not
// templates. A folder that is not there has none.
std::vector<TTemplateChoice> templateChoices(const std::filesystem::path& userFolder);

// A template chosen by a name of templateChoices or, failing that, by the
// path of its file; on failure, problem says why in one sentence and file,
// when the file was read, names it for a mistake in its text.
struct TLoadedTemplate {
    TDocTemplate tmpl;
    std::filesystem::path file; // empty for a built-in template
    std::string problem;        // the template could not be had at all
    TTemplateError error;       // a mistake in its text
    bool ok() const { return problem.empty() && error.message.empty(); }
};
TLoadedTemplate loadTemplate(std::string_view nameOrFile, const std::filesystem::path& userFolder);

// A template file's name without its extension, as UTF-8 text.
std::string templateNameOf(const std::filesystem::path& file);

} // namespace qnlv::exportdoc
