// expand and macros: the template language seen from outside.
#include <algorithm>
#include <iomanip>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue/audiolist.h"
#include "cli.h"
#include "find/query.h"
#include "macros/builtinmacros.h"
#include "macros/macrodefs.h"
#include "util/textcodec.h"

namespace qnlv::cli {
namespace {

using json = nlohmann::ordered_json;

// Prints the template's expansion of each entry, one line per entry, with no position column.
// Without --sort or a presence test the entries are streamed and expanded as they are read.
// Otherwise the whole catalogue is read, sorted by the list's own sort when asked, filtered and
// printed. An invalid query, locale, encoding or template exits with kExitUsage, and a read
// failure with kExitError.
int cmdExpand(TCommandContext& ctx)
{
    const auto a =
        parseArgs(ctx.args, {"--descending"}, {"--sort", "--locale", "--query", "--encoding"});
    if (!a.error.empty()) return usageError(ctx, "expand", a.error);
    if (a.positional.size() != 2)
        return usageError(ctx, "expand", "expand takes a catalogue file and a template");
    if (a.has("--descending") && !a.has("--sort"))
        return usageError(ctx, "expand", "--descending needs --sort TEMPLATE");
    std::optional<find::TQuery> query;
    // The query is compiled before the file is opened, so a bad one exits without reading it.
    if (!queryOption(ctx, a, query)) return kExitUsage;

    TFormatSettings settings;
    if (!localeOption(ctx, "expand", a, settings)) return kExitUsage;

    TEncodingChoice choice;
    if (!encodingOption(ctx, "expand", a, choice)) return kExitUsage;

    const std::string& file = a.positional[0];
    // A presence test needs all entries together, and so does sorting, so either sends the command
    // down the full read.
    if (!a.has("--sort") && !(query && query->needsPresence())) {
        // In the file's order: each entry is expanded as it is read.
        std::string tmpl;
        TCompiledTemplate compiled;
        TEntryPrinterMaker printers;
        TTextEncoding encoding;
        bool usage = false;
        const bool ok = printStreamedEntries(
            ctx, file, choice, encoding,
            [&] {
                // A template that the catalogue's encoding cannot hold sets usage, so the caller
                // exits with kExitUsage rather than kExitError.
                if (!templateOption(ctx, "expand", a.positional[1], tmpl, encoding)) {
                    usage = true;
                    return false;
                }
                if (query) query->setEncoding(encoding);
                FormatSettings() = settings;
                compiled = CompileMacros(tmpl);
                // Unlike find, the output keeps control bytes unless it goes to a terminal.
                printers =
                    expansionPrinters(compiled, query ? &*query : nullptr,
                                      ctx.outIsTerminal ? TExpansionWriter::TControls::Terminal
                                                        : TExpansionWriter::TControls::Keep,
                                      encoding, false);
                return true;
            },
            [&](TTextChunk& into) { return printers(into); });
        if (!ok) return usage ? kExitUsage : kExitError;
        return kExitOk;
    }

    TMPEGAudioList list;
    TDatafileHeader h;
    TTextEncoding encoding;
    if (!readCatalogueInput(ctx, file, list, h, choice, encoding)) return kExitError;
    // The templates expand in the records' own encoding, known only now.
    std::string tmpl, sortTemplate;
    if (!templateOption(ctx, "expand", a.positional[1], tmpl, encoding)) return kExitUsage;
    if (a.has("--sort") &&
        !templateOption(ctx, "expand", a.value("--sort"), sortTemplate, encoding))
        return kExitUsage;
    // query is optional; setEncoding runs only when one was given.
    if (query) query->setEncoding(encoding);

    // Set before Sort, which is handed the sort template, and before the expansions below.
    FormatSettings() = settings;
    // The list's sort fields are set first and Sort reads them; the list is reordered in place.
    if (a.has("--sort")) {
        list.SortMode = 1;
        list.SortTemplate = sortTemplate;
        list.SortDescending = a.has("--descending");
        list.Sort();
    }
    // A terminal would act on control characters a catalogue's texts may hold;
    // a pipe or a file gets the bytes as they are.
    TExpansionWriter writer(ctx.out,
                            ctx.outIsTerminal ? TExpansionWriter::TControls::Terminal
                                              : TExpansionWriter::TControls::Keep,
                            encoding);
    // Selected after the sort, so each byte lines up with the sorted order that the loop walks.
    const std::vector<std::uint8_t> selected =
        query ? selectedEntries(*query, list, file) : std::vector<std::uint8_t>();
    const TCompiledTemplate compiled = CompileMacros(tmpl);
    for (std::size_t i = 0; i < list.items().size(); ++i) {
        const TMPEGAudio* item = list.items()[i];
        if (query && !selected[i]) continue;
        compiled.run(item, nullptr, writer);
        writer.raw("\n");
    }
    return kExitOk;
}

// Names a macro kind for both listings. mkNoExec shows as "special", and a value outside the five
// cases shows as "unknown".
const char* kindName(TMacroKind kind)
{
    switch (kind) {
    case mkItem:
        return "item";
    case mkNoExec:
        return "special";
    case mkSystem:
        return "system";
    case mkList:
        return "list";
    case mkTemplate:
        return "template";
    }
    return "unknown";
}

// Wraps the UTF-8 form of a stored key in the delimiter on both sides: with '%' and key A this
// gives %A%.
std::string token(char delimiter, const std::string& key)
{
    return delimiter + cp1252ToUtf8(key) + delimiter;
}

// Categories in the order of their first row, each with its rows in table order.
std::vector<std::pair<std::string, std::vector<int>>> byCategory(const TMacroDefinitions& t)
{
    std::vector<std::pair<std::string, std::vector<int>>> groups;
    // Each row looks up its category by a linear search over the groups found so far; a new
    // category goes to the end, which keeps the order of first appearance.
    for (int i = 0; i < t.Count(); ++i) {
        const std::string& category = t.Items(i).Category;
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& g) { return g.first == category; });
        // insert returns an iterator to the new group, so the row is appended to it below.
        if (it == groups.end()) it = groups.insert(groups.end(), {category, {}});
        it->second.push_back(i);
    }
    return groups;
}

// Lists every macro definition grouped by category, as JSON with --json or as aligned text
// otherwise; it takes no positional argument.
int cmdMacros(TCommandContext& ctx)
{
    const auto a = parseArgs(ctx.args, {"--json"}, {});
    if (!a.error.empty()) return usageError(ctx, "macros", a.error);
    if (!a.positional.empty()) return usageError(ctx, "macros", "macros takes no arguments");

    const TMacroDefinitions& t = MacroDefinitions();
    const auto groups = byCategory(t);
    if (a.has("--json")) {
        // ordered_json keeps keys in insertion order, so each object prints its fields as written
        // here.
        json categories = json::array();
        for (const auto& [category, rows] : groups) {
            json macros = json::array();
            for (const int i : rows) {
                const TMacro& m = t.Items(i);
                // Stored names and texts are converted from cp1252 to UTF-8; the one-character
                // Align and LetterCase become one-character strings.
                macros.push_back({{"name", cp1252ToUtf8(m.Name)},
                                  {"alias", cp1252ToUtf8(m.Alias)},
                                  {"width", m.Width},
                                  {"align", std::string(1, m.Align)},
                                  {"letterCase", std::string(1, m.LetterCase)},
                                  {"kind", kindName(m.Kind)},
                                  {"description", cp1252ToUtf8(m.Description)}});
            }
            categories.push_back({{"category", cp1252ToUtf8(category)}, {"macros", macros}});
        }
        json j;
        j["delimiter"] = std::string(1, t.Delimiter);
        j["categories"] = std::move(categories);
        // Indented by two spaces and ended with a line break.
        ctx.out << j.dump(2) << "\n";
        return kExitOk;
    }

    ctx.out << "A token is written %Name,Align,Width,Fill,Case% or with the alias; Align is\n"
               "L, R, C or T (as is), Case is U, L, C (each word), F (first letter) or N.\n"
               "List values have values only in the documents of 'qnlv-cli export';\n"
               "elsewhere such tokens yield themselves.\n";
    for (const auto& [category, rows] : groups) {
        ctx.out << "\n" << cp1252ToUtf8(category) << "\n";
        for (const int i : rows) {
            const TMacro& m = t.Items(i);
            // setw only pads, so a name token longer than 28 characters pushes the later columns
            // right rather than being cut.
            ctx.out << "  " << std::left << std::setw(28) << token(t.Delimiter, m.Name)
                    << std::setw(8) << token(t.Delimiter, m.Alias) << std::right << std::setw(3)
                    << m.Width << " " << m.Align << "  " << std::left << std::setw(8)
                    << kindName(m.Kind) << cp1252ToUtf8(m.Description) << "\n";
        }
    }
    return kExitOk;
}

} // namespace

// Adds expand and macros to the shared command table.
void registerMacroCommands()
{
    auto& t = commandTable();
    t.push_back(
        {"expand",
         "expand FILE TEMPLATE [--sort TEMPLATE] [--descending] [--locale NAME] [--query Q] "
         "[--encoding NAME]",
         "Expands TEMPLATE for every entry of a catalogue datafile and prints one line\n"
         "per entry, in list order or sorted by a second template. On a terminal,\n"
         "control characters show as \\xNN, but for the template's own tabs and line\n"
         "breaks.\n"
         "  --sort TEMPLATE  sort the entries by their expansions of TEMPLATE first\n"
         "  --descending     with --sort, the greatest key first\n"
         "  --locale NAME    separators and date and time formats of locale NAME\n"
         "                   (e.g. de_DE); C gives fixed formats; default: your locale\n"
         "  --query Q        only entries that query Q selects (see 'help find')\n"
         "  --encoding NAME  the catalogue's code page (see 'help dump'); widths count\n"
         "                   its characters\n\n"
         "Examples:\n"
         "  qnlv-cli expand examples/demo.m3d '%A% - %T% (%DF,T%)'\n"
         "  qnlv-cli expand examples/demo.m3d '%VL,T%: %FN,T%' --sort '%VL%' --locale C\n",
         cmdExpand});
    t.push_back({"macros", "macros [--json]",
                 "Lists the macros a template can use, grouped by category, with name, alias,\n"
                 "default width and alignment, kind and description.\n\n"
                 "Example:\n  qnlv-cli macros --json\n",
                 cmdMacros});
}

} // namespace qnlv::cli
