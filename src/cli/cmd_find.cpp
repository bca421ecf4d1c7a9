// find: the entries of a catalogue that a query selects.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QLocale>
#include <QString>

#include "audio/drives.h"
#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "cli.h"
#include "find/presence.h"
#include "find/query.h"
#include "macros/builtinmacros.h"
#include "macros/macrodefs.h"
#include "platform/localeformat.h"
#include "util/bytesource.h"
#include "util/textcodec.h"

namespace qnlv::cli {

// Leaves query untouched and returns true when --query is absent. Otherwise it compiles the query;
// on failure it prints the compiler's message through terminalText and returns false, after which
// callers exit with kExitUsage.
bool queryOption(TCommandContext& ctx, const TParsedArgs& a, std::optional<find::TQuery>& query)
{
    if (!a.has("--query")) return true;
    find::TCompiled c = find::compileQuery(a.value("--query"));
    if (!c.ok()) {
        reportError(ctx.err, terminalText(c.error));
        return false;
    }
    query = std::move(c.query);
    return true;
}

// Gives one byte per entry of the list, 1 where the query matches. Presence is worked out only for
// queries that need it, against the caller's snapshot when one is passed and otherwise against one
// made here. The catalogue's folder comes from its absolute path, or from the path as given when
// that fails.
std::vector<std::uint8_t> selectedEntries(const find::TQuery& query, const TMPEGAudioList& list,
                                          const std::filesystem::path& catalogueFile,
                                          TVolumeSnapshot* volumes)
{
    const auto items = list.items();
    std::vector<std::uint8_t> here;
    if (query.needsPresence()) {
        std::error_code ec;
        std::filesystem::path catalogue = std::filesystem::absolute(catalogueFile, ec);
        if (ec) catalogue = catalogueFile;
        std::optional<TVolumeSnapshot> own;
        // own lives until the function returns, so the pointer into it stays good through
        // findPresence.
        if (!volumes) volumes = &own.emplace();
        here = find::findPresence(items, catalogue.parent_path(), *volumes, {}, query.encoding())
                   ->here;
    }
    std::vector<std::uint8_t> selected(items.size());
    // When presence was not computed, here is empty and every entry is tested as not here.
    for (std::size_t i = 0; i < items.size(); ++i)
        selected[i] =
            query.matches(*items[i], items[i]->isChecked(), !here.empty() && here[i] != 0);
    return selected;
}

// Fills settings and returns true. It uses the system locale without --locale, the default
// settings for C or POSIX, and the named locale otherwise. Qt gives the C locale for a name it
// does not know, so that result is taken as an unknown name, and the usage error is printed before
// false is returned.
bool localeOption(TCommandContext& ctx, const std::string& command, const TParsedArgs& a,
                  TFormatSettings& settings)
{
    if (!a.has("--locale")) {
        settings = platform::formatSettingsFor(QLocale::system());
        return true;
    }
    const std::string name = a.value("--locale");
    if (name == "C" || name == "POSIX") {
        settings = TFormatSettings();
        return true;
    }
    const QLocale locale(QString::fromStdString(name));
    if (locale.language() == QLocale::C) {
        usageError(ctx, command, "unknown locale '" + name + "'");
        return false;
    }
    settings = platform::formatSettingsFor(locale);
    return true;
}

// Converts a UTF-8 template into the catalogue's encoding. bytes is assigned even when characters
// were lost, but any loss is a usage error naming the encoding, and false tells the caller to exit
// with kExitUsage.
bool templateOption(TCommandContext& ctx, const std::string& command, const std::string& utf8,
                    std::string& bytes, TTextEncoding encoding)
{
    TConverted converted = fromUtf8(encoding, utf8);
    bytes = std::move(converted.text);
    if (converted.lost == 0) return true;
    usageError(ctx, command,
               "the template '" + utf8 + "' holds characters that " + std::string(encoding.name()) +
                   " cannot hold");
    return false;
}

namespace {

// Counts the entries a query selects, with a copy of the query of its own.
class TCountingPrinter final : public TEntryPrinter {
public:
    // Each printer counts into its own m_count and adds it to the shared total only on flush, so
    // the atomic is touched once per flush rather than once per entry; total must outlive every
    // printer.
    TCountingPrinter(const find::TQuery& query, std::atomic<std::uint64_t>& total)
        : m_query(query), m_total(total)
    {
    }
    void entry(std::uint64_t, const TMPEGAudio& item) override
    {
        // is:here is passed as false, because cmdFind builds these printers only for queries that
        // need no presence.
        m_count += m_query.matches(item, item.isChecked(), false) ? 1 : 0;
    }
    void flush() override
    {
        // Reset after adding, so a second flush with no entries in between adds nothing.
        m_total += m_count;
        m_count = 0;
    }

private:
    find::TQuery m_query;
    std::atomic<std::uint64_t>& m_total;
    std::uint64_t m_count = 0;
};

// Takes one of two paths. With no --sort and no presence test, entries are streamed from the file
// and tested as they are read, with the templates and query set up in a callback. Otherwise the
// whole catalogue is read, selected and optionally sorted, and each hit is printed after its
// position and a tab. Query errors and unencodable templates exit with kExitUsage, read failures
// with kExitError.
int cmdFind(TCommandContext& ctx)
{
    const auto a = parseArgs(ctx.args, {"--count", "--descending"},
                             {"--template", "--sort", "--locale", "--encoding"}, true);
    if (!a.error.empty()) return usageError(ctx, "find", a.error);
    if (a.positional.size() != 2)
        return usageError(ctx, "find", "find takes a catalogue file and a query");
    // Refused before anything is read.
    if (a.has("--descending") && !a.has("--sort"))
        return usageError(ctx, "find", "--descending needs --sort TEMPLATE");

    TFormatSettings settings;
    if (!localeOption(ctx, "find", a, settings)) return kExitUsage;
    TEncodingChoice choice;
    if (!encodingOption(ctx, "find", a, choice)) return kExitUsage;
    // Compiled before the catalogue is opened, so a bad query exits with kExitUsage without
    // touching the file.
    find::TCompiled compiled = find::compileQuery(a.positional[1]);
    if (!compiled.ok()) {
        reportError(ctx.err, terminalText(compiled.error));
        return kExitUsage;
    }

    const std::string& file = a.positional[0];
    // A presence test needs every entry at once, and sorting needs all keys, so either one forces
    // the full read below.
    if (!a.has("--sort") && !compiled.query.needsPresence()) {
        std::string tmpl;
        const bool countOnly = a.has("--count");
        TCompiledTemplate line;
        TEntryPrinterMaker printers;
        TTextEncoding encoding;
        bool usage = false;
        // Everything that depends on the catalogue's encoding is done in this callback, which is
        // handed to the streaming call along with encoding. It returns false for a template that
        // encoding cannot hold, and usage lets the caller tell that case apart from a read
        // failure.
        const auto ready = [&] {
            compiled.query.setEncoding(encoding);
            if (!templateOption(ctx, "find", a.value("--template", "%A,T% - %T,T%"), tmpl,
                                encoding)) {
                usage = true;
                return false;
            }
            // The global format settings are set before templates are compiled and run.
            FormatSettings() = settings;
            // With --count no line template is compiled and no printers are made.
            if (!countOnly) {
                line = CompileMacros(tmpl);
                // find escapes control characters whether or not the output is a terminal.
                printers = expansionPrinters(line, &compiled.query,
                                             TExpansionWriter::TControls::Escape, encoding, true);
            }
            return true;
        };
        if (!countOnly) {
            // Every line printed is text to make, which the threads share.
            const bool ok = printStreamedEntries(ctx, file, choice, encoding, ready,
                                                 [&](TTextChunk& into) { return printers(into); });
            // usage is set only by the callback, so any other failure is a read failure.
            if (!ok) return usage ? kExitUsage : kExitError;
            return kExitOk;
        }
        std::atomic<std::uint64_t> count{0};
        bool ok = true;
        // A query that selects everything needs no test; each entry read only bumps the counter.
        if (compiled.query.selectsAll()) {
            ok = streamEntries(ctx, file, choice, encoding, ready,
                               [&](std::size_t, const TMPEGAudio&) { ++count; });
        } else {
            // Testing the entries is the work here, which the threads share;
            // each counts what its chunks select and prints nothing.
            ok = printStreamedEntries(ctx, file, choice, encoding, ready, [&](TTextChunk&) {
                // A fresh counter per chunk, each with its own copy of the query, all adding into
                // the one count.
                return std::make_unique<TCountingPrinter>(compiled.query, count);
            });
        }
        if (!ok) return usage ? kExitUsage : kExitError;
        // Printed once the streaming call has returned, after the counters have added their
        // shares.
        ctx.out << count << "\n";
        return kExitOk;
    }

    TMPEGAudioList list;
    TDatafileHeader h;
    TTextEncoding encoding;
    // The encoding comes from reading the catalogue, so the query and both templates are converted
    // only after this.
    if (!readCatalogueInput(ctx, file, list, h, choice, encoding)) return kExitError;
    compiled.query.setEncoding(encoding);
    std::string tmpl, sortTemplate;
    if (!templateOption(ctx, "find", a.value("--template", "%A,T% - %T,T%"), tmpl, encoding))
        return kExitUsage;
    if (a.has("--sort") && !templateOption(ctx, "find", a.value("--sort"), sortTemplate, encoding))
        return kExitUsage;
    FormatSettings() = settings;

    // Positions count in file order whatever order the lines come in.
    std::vector<std::pair<std::size_t, const TMPEGAudio*>> hits;
    const auto items = list.items();
    // No snapshot is passed, so selectedEntries makes its own when the query needs one.
    const std::vector<std::uint8_t> selected = selectedEntries(compiled.query, list, file);
    // Positions are 1-based: the third entry of the file prints as 3, even after sorting moves it.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (selected[i]) hits.emplace_back(i + 1, items[i]);

    // Here the count is taken after the full selection, presence included.
    if (a.has("--count")) {
        ctx.out << hits.size() << "\n";
        return kExitOk;
    }
    if (a.has("--sort")) {
        // Keys made once per hit and compared as bytes, like the list's own
        // sort; unlike it, equal keys keep their list order, so the same
        // query prints the same lines every time.
        const std::vector<std::uint32_t> order = sortedByKeys(
            CompileMacros(sortTemplate), hits.size(), [&](std::size_t k) { return hits[k].second; },
            a.has("--descending"));
        // order holds indices into hits in sorted order; the hits are copied across in that order.
        std::vector<std::pair<std::size_t, const TMPEGAudio*>> sorted;
        sorted.reserve(hits.size());
        for (const std::uint32_t k : order) sorted.push_back(hits[k]);
        hits = std::move(sorted);
    }

    // As in the streamed path, control characters in the expansions are escaped.
    TExpansionWriter writer(ctx.out, TExpansionWriter::TControls::Escape, encoding);
    const TCompiledTemplate line = CompileMacros(tmpl);
    for (const auto& [position, item] : hits) {
        // Twenty-four bytes outlast the longest 64-bit count, twenty digits, so to_chars has room
        // for any position.
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, position).ptr;
        writer.raw(std::string_view(digits, static_cast<std::size_t>(end - digits)));
        writer.raw("\t");
        line.run(item, nullptr, writer);
        writer.raw("\n");
    }
    return kExitOk;
}

} // namespace

void registerFindCommands()
{
    commandTable().push_back(
        {"find",
         "find CATALOGUE QUERY [--template T] [--count] [--sort T] [--descending] [--locale NAME] "
         "[--encoding NAME]",
         "Prints the entries of a catalogue that QUERY selects, one line each: the entry's\n"
         "position in the catalogue, a tab, and the entry expanded with a template.\n"
         "QUERY: words that must all occur in artist, title, album, comment, year, genre,\n"
         "file name or volume label; \"a phrase\"; field:value with a macro name or alias\n"
         "(artist:abba, t:\"paper boats\", vl:=CD1 for the whole field); numbers on year,\n"
         "track, duration, length, lengthkb, bitrate, samplerate, genrenr and layernr as\n"
         "N, N..M, ..M, N.., >N, >=N, <N, <=N (d:3:30.., l:>5M); is:checked, is:unchecked,\n"
         "is:valid, is:invalid; is:here, the entry's disc is mounted now (by its volume\n"
         "label; an entry without one: its file is there); -term negates; | separates\n"
         "alternatives. Letter case and accents are ignored. An invalid query exits with 2.\n"
         "  --template T     the template of each line (default '%A,T% - %T,T%')\n"
         "  --count          print only the number of matching entries\n"
         "  --sort T         order the lines by their expansions of T (equal keys keep\n"
         "                   their catalogue order)\n"
         "  --descending     with --sort, the greatest key first\n"
         "  --locale NAME    separators and date and time formats of locale NAME\n"
         "  --encoding NAME  the catalogue's code page (see 'help dump')\n\n"
         "Examples:\n"
         "  qnlv-cli find examples/demo.m3d 'year:1990..1999 -is:invalid'\n"
         "  qnlv-cli find examples/demo.m3d 'artist:abba | br:>=192' --sort '%D,R,8,0%' --count\n",
         cmdFind});
}

} // namespace qnlv::cli
