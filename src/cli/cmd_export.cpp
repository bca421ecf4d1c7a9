// export: a document of a catalogue's entries, made from a template.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "cli.h"
#include "export/doctemplate.h"
#include "export/document.h"
#include "find/query.h"
#include "macros/builtinmacros.h"
#include "platform/locations.h"
#include "util/atomicfile.h"
#include "util/fileio.h"
#include "util/textcodec.h"

namespace qnlv::cli {
namespace {

namespace fs = std::filesystem;
using namespace qnlv::exportdoc;

// The entries a document lists, read from the catalogue's file whenever the
// document asks for them: held are only their places in the file. Entries
// asked for in file order are read a window at a time, scattered ones one
// by one, so no order costs more than a read per entry.
class TFileEntries final : public TEntrySource {
public:
    // No positions: every entry of the file, in its order.
    TFileEntries(const fs::path& file, const TEntryStream& layout,
                 std::optional<std::vector<std::uint32_t>> positions)
        : m_file(openInputFile(file), &std::fclose), m_first(layout.firstEntryAt()),
          m_entrySize(layout.entrySize()), m_entries(layout.entries()), m_version(layout.version()),
          m_positions(std::move(positions)), m_prototype(layout.prototype())
    {
    }

    // With positions, only the entries they name are counted; without them, the count is the
    // header's entry count from the layout.
    std::size_t size() const override
    {
        return m_positions ? m_positions->size() : static_cast<std::size_t>(m_entries);
    }
    // Set by readAt on a failed or short read. visit's false result cannot tell such a failure
    // from the callback stopping, so the command checks this after writing.
    bool failed() const { return m_failed; }
    // Each call reads with a window of its own and positional reads.
    bool visitsConcurrently() const override { return true; }

    // Walks the indices in `which`, which index the listed entries rather than the file, and maps
    // each one to a file position through positionOf. A fresh read happens only when that position
    // lies outside the current window. For example, positions 10, 11 and 12 cost one read of three
    // entries. The method returns false either when a read fails or when the callback stops the
    // walk.
    bool visit(std::span<const std::uint32_t> which,
               const std::function<bool(const TMPEGAudio&)>& visit) override
    {
        // Each call has its own window, as a document may ask for entries
        // while it goes over others; windows are kept for the next calls, as
        // a fresh one costs the system a fault per page.
        TWindow held(*this);
        // The buffer may come from the spare pool, so the resize below usually reuses capacity
        // that is already allocated.
        std::vector<std::uint8_t>& window = held.bytes;
        // A count of zero makes the first position fall outside the window, so the first entry
        // always triggers a read.
        std::uint64_t windowStart = 0, windowCount = 0;
        // Every entry is decoded into this one object, starting from a copy of the prototype, so
        // the callback sees a reference that is only valid during its call.
        TMPEGAudio item = m_prototype;
        for (std::size_t k = 0; k < which.size(); ++k) {
            const std::uint64_t at = positionOf(which[k]);
            // A position before the window, such as a backward step in a sorted order, also forces
            // a reread.
            if (at < windowStart || at >= windowStart + windowCount) {
                windowStart = at;
                windowCount = wanted(which, k);
                // wanted caps the count at kWindow, so a window holds at most 2048 entries' bytes.
                window.resize(windowCount * m_entrySize);
                // Entry n starts at the first entry's offset plus n times the entry size.
                if (!readAt(m_first + at * m_entrySize, window)) return false;
            }
            const std::uint8_t* entry = window.data() + (at - windowStart) * m_entrySize;
            readEntryInto(entry, m_version, item);
            // A stop asked for by the callback returns false without setting the failure flag.
            if (!visit(item)) return false;
        }
        return true;
    }

private:
    // Borrows a buffer from the spare pool for the length of one visit and hands it back in the
    // destructor, early returns included. The lock guards the pool because visits may run
    // concurrently.
    class TWindow {
    public:
        explicit TWindow(TFileEntries& entries) : m_entries(entries)
        {
            const std::lock_guard lock(entries.m_spareLock);
            if (!entries.m_spareWindows.empty()) {
                bytes = std::move(entries.m_spareWindows.back());
                entries.m_spareWindows.pop_back();
            }
        }
        // A buffer that was freshly made is pushed too, so the pool grows to the largest number of
        // visits that have run at once.
        ~TWindow()
        {
            const std::lock_guard lock(m_entries.m_spareLock);
            m_entries.m_spareWindows.push_back(std::move(bytes));
        }
        // Copies are forbidden so that each borrow returns exactly one buffer.
        TWindow(const TWindow&) = delete;
        TWindow& operator=(const TWindow&) = delete;

        std::vector<std::uint8_t> bytes;

    private:
        // A window must not outlive the source whose pool it returns its buffer to.
        TFileEntries& m_entries;
    };

    static constexpr std::uint64_t kWindow = 2048; // entries at most
    static constexpr std::uint64_t kSparse = 16;   // a window holds one entry asked for in this many

    // Without a position list, the index is the file position itself.
    std::uint64_t positionOf(std::uint32_t i) const { return m_positions ? (*m_positions)[i] : i; }

    // The entries from the one at which[k] up to the last of the next ones
    // asked for, in file order, that a window reaches, when they are dense
    // enough to be worth reading together; else that one alone. A window
    // ends where its entries do: a group whose entries lie among another's
    // reads no more of the file than it spans.
    std::uint64_t wanted(std::span<const std::uint32_t> which, std::size_t k) const
    {
        // Worked example: positions 100, 101, 105, 3000 give last = 105 and inWindow = 3; 3000
        // stops the scan because it is past 100 + 2048. The span is then 6, and 3 × 16 is not
        // below 6, so six entries are read. Positions 0 and 100 give a span of 101 against 2 × 16
        // = 32, so only the first entry is read.
        const std::uint64_t from = positionOf(which[k]);
        std::uint64_t last = from;
        std::uint64_t inWindow = 1;
        for (std::size_t j = k + 1; j < which.size(); ++j, ++inWindow) {
            const std::uint64_t next = positionOf(which[j]);
            // A step backwards or beyond the window's reach ends the group. inWindow is raised
            // only for positions that were accepted.
            if (next < last || next >= from + kWindow) break;
            last = next;
        }
        const std::uint64_t span = last - from + 1;
        // The window is sized to the span of the group, not to kWindow, so no bytes past the
        // group's last entry are read.
        return inWindow * kSparse < span ? 1 : span;
    }

    // A file that failed to open counts as a failed read. The flag is atomic because concurrent
    // visits may set it.
    bool readAt(std::uint64_t offset, std::vector<std::uint8_t>& bytes)
    {
        if (!m_file || readFileAt(m_file.get(), offset, bytes.data(), bytes.size()) != bytes.size())
            return m_failed = true, false;
        return true;
    }

    // Closed with fclose when the source is destroyed; a null handle is caught in readAt.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file;
    std::uint64_t m_first;
    std::size_t m_entrySize;
    std::uint64_t m_entries;
    int m_version;
    // The file positions of the listed entries, in list order.
    std::optional<std::vector<std::uint32_t>> m_positions;
    // The starting value that each decoded entry is copied from.
    TMPEGAudio m_prototype;
    std::mutex m_spareLock;
    std::vector<std::vector<std::uint8_t>> m_spareWindows;
    std::atomic<bool> m_failed{false};
};

// The user's template folder, converted to a filesystem path.
fs::path userTemplates()
{
    return fs::path(platform::userTemplateFolder().toStdString());
}

// Template names are passed through terminalText before they are printed.
int listTemplates(TCommandContext& ctx)
{
    for (const TTemplateChoice& choice : templateChoices(userTemplates()))
        ctx.out << terminalText(choice.name) << "\n";
    return kExitOk;
}

// Parses and checks the options, loads the template and picks the output name. It then chooses
// between streaming entries from the file and loading the whole catalogue, writes the document and
// commits it only on success.
int cmdExport(TCommandContext& ctx)
{
    // The first list holds flags without values; the second holds options that take one.
    const auto a = parseArgs(
        ctx.args, {"--checked-only", "--descending", "--templates"},
        {"-o", "--output", "-t", "--template", "--query", "--sort", "--locale", "--encoding"});
    if (!a.error.empty()) return usageError(ctx, "export", a.error);
    if (a.has("--templates")) {
        // Any positional argument, or any option beyond --templates itself, is refused.
        if (!a.positional.empty() || a.options.size() > 1)
            return usageError(ctx, "export", "--templates takes nothing else");
        return listTemplates(ctx);
    }
    if (a.positional.size() != 1)
        return usageError(ctx, "export", "export takes one catalogue file");
    if (a.has("--descending") && !a.has("--sort"))
        return usageError(ctx, "export", "--descending needs --sort TEMPLATE");
    // The short and long spellings of one option may not both be given.
    if ((a.has("-o") && a.has("--output")) || (a.has("-t") && a.has("--template")))
        return usageError(ctx, "export", "each option is given once");
    std::optional<find::TQuery> query;
    // A failing option helper ends the command with the usage exit code.
    if (!queryOption(ctx, a, query)) return kExitUsage;
    TFormatSettings settings;
    if (!localeOption(ctx, "export", a, settings)) return kExitUsage;
    TEncodingChoice encodingChoice;
    if (!encodingOption(ctx, "export", a, encodingChoice)) return kExitUsage;

    // -t is preferred, then --template, and html is the default.
    const std::string choice = a.value("-t", a.value("--template", "html"));
    const TLoadedTemplate loaded = loadTemplate(choice, userTemplates());
    if (!loaded.problem.empty()) {
        reportError(ctx.err, terminalText(loaded.problem));
        // A name nobody knows is a usage error; a file that cannot be read is not.
        if (loaded.file.empty()) {
            ctx.err << "'qnlv-cli export --templates' lists the templates by name.\n";
            return kExitUsage;
        }
        return kExitError;
    }
    // A template that was found but does not parse is reported with its file, or its name for a
    // built-in, and its line.
    if (!loaded.error.message.empty()) {
        const std::string where =
            loaded.file.empty() ? "the template " + choice : loaded.file.string();
        reportError(ctx.err, terminalText(where + ":" + std::to_string(loaded.error.line) + ": " +
                                          loaded.error.message));
        return kExitUsage;
    }
    const TDocTemplate& tmpl = loaded.tmpl;

    const fs::path catalogue = a.positional[0];
    fs::path output;
    // Only a name the user gave may replace an existing file, as checked below.
    const bool named = a.has("-o") || a.has("--output");
    if (named) {
        output = a.value("-o", a.value("--output"));
        if (output.empty()) return usageError(ctx, "export", "-o needs a file name");
    } else {
        // stem drops the folder, so the default lands in the current folder. With an empty
        // template extension, demo.m3d becomes demo.txt.
        output = catalogue.stem();
        output += "." + (tmpl.extension.empty() ? std::string("txt") : tmpl.extension);
    }
    // Checked before anything is opened for writing, so the catalogue is never truncated.
    if (sameFile(output, catalogue)) {
        reportError(ctx.err, "the document would replace the catalogue " + catalogue.string() +
                                 "; choose another file with -o");
        return kExitUsage;
    }
    // A name made from the catalogue's may meet any file of the current
    // folder; only a name the user gave replaces one.
    std::error_code existsEc;
    // symlink_status makes a link count as existing even when its target is missing.
    if (!named && fs::exists(fs::symlink_status(output, existsEc))) {
        reportError(ctx.err, terminalText(output.string()) +
                                 " exists already; name it with -o to replace it with the "
                                 "document, or another file");
        return kExitError;
    }
    // This applies to user-given names too: a non-empty kind names a sort of file that the
    // document must not replace.
    if (const std::string kind = keptFileKind(output); !kind.empty()) {
        reportError(ctx.err, terminalText(output.string()) + " is " + kind +
                                 ", which a document never replaces; choose another file with -o");
        return kExitError;
    }

    TMPEGAudioList list;
    TDatafileHeader h;
    TTextEncoding encoding;
    std::vector<const TMPEGAudio*> entries;
    std::optional<TFileEntries> fromFile;
    // Streaming is possible only when no order has to be built and the query needs nothing beyond
    // each entry on its own. Otherwise the whole list is loaded.
    if (!a.has("--sort") && !(query && query->needsPresence())) {
        // In file order the document reads the entries from the file as it
        // goes: a first pass notes which ones it lists.
        if (refuseOutputIntoInput(ctx, catalogue.string())) return kExitError;
        TEntryStream stream(catalogue.string());
        const int result = stream.open(h);
        if (result != kResultOk) {
            reportError(ctx.err, readFailure(catalogue.string(), result, h));
            return kExitError;
        }
        encoding = encodingChoice.forCatalogue(h);
        // The encoding and the format settings are shared state; they are set before any entry is
        // matched or formatted.
        MacroDefinitions().Encoding = encoding;
        if (query) query->setEncoding(encoding);
        FormatSettings() = settings;
        // Every entry listed needs no list of them: the header's count of
        // entries matches the file's size, or the file would not have opened.
        std::optional<std::vector<std::uint32_t>> positions;
        // A position list is built only when something filters the entries.
        if (query || a.has("--checked-only")) {
            positions.emplace();
            std::uint32_t position = 0;
            // An empty block ends the pass, whether the file is done or a read failed, so failed()
            // is checked after the loop.
            for (auto block = stream.next(); !block.empty(); block = stream.next())
                for (const TMPEGAudio& item : block) {
                    // The counter moves before the filters, so the kept values are file positions,
                    // not counts of matches.
                    const std::uint32_t at = position++;
                    if (a.has("--checked-only") && !item.isChecked()) continue;
                    if (query && !query->matches(item, item.isChecked(), false)) continue;
                    positions->push_back(at);
                }
            if (stream.failed()) {
                reportError(ctx.err, readFailure(catalogue.string(), kResultFailed, h));
                return kExitError;
            }
        }
        // The source reopens the catalogue by its path and takes its layout from the stream.
        fromFile.emplace(catalogue, stream, std::move(positions));
    } else {
        if (!readCatalogueInput(ctx, catalogue.string(), list, h, encodingChoice, encoding))
            return kExitError;
        if (query) query->setEncoding(encoding);
        std::string sortTemplate;
        if (a.has("--sort") &&
            !templateOption(ctx, "export", a.value("--sort"), sortTemplate, encoding))
            return kExitUsage;
        entries.reserve(list.items().size());
        // One flag per loaded item, indexed like list.items(); it is left empty and never read
        // when there is no query.
        const std::vector<std::uint8_t> selected =
            query ? selectedEntries(*query, list, catalogue) : std::vector<std::uint8_t>();
        for (std::size_t i = 0; i < list.items().size(); ++i) {
            const TMPEGAudio* item = list.items()[i];
            if (a.has("--checked-only") && !item->isChecked()) continue;
            if (query && !selected[i]) continue;
            entries.push_back(item);
        }
        FormatSettings() = settings;
        // Sorting runs after filtering, so only the kept entries are ordered.
        if (a.has("--sort")) orderByTemplate(entries, sortTemplate, a.has("--descending"));
    }
    FormatSettings() = settings;
    // Taken before writing, because entries is moved into writeDocument.
    const std::size_t count = fromFile ? fromFile->size() : entries.size();

    TDocumentInfo info;
    // Owner details come only from a catalogue-kind header that has data.
    if (h.HeaderKind && *h.HeaderKind == hkCatalogue && h.HeaderData) {
        info.owner = parseOwnerBlock(*h.HeaderData);
        info.catalogueTitle = info.owner.Title;
    }
    info.catalogueName = catalogue.stem().string();
    info.encoding = encoding;
    info.output = output;
    std::error_code ec;
    // A failure leaves the folder empty instead of stopping the export.
    info.catalogueFolder = fs::absolute(catalogue, ec).parent_path();

    TOutputFile file;
    // The output is staged and replaces the target only at commit below.
    if (!file.open(output, TOutputFile::Mode::Replace)) {
        reportError(ctx.err, "cannot write " + output.string() + ": " + file.errorText());
        return kExitError;
    }
    const auto write = [&file](std::string_view bytes) {
        return file.write(bytes.data(), bytes.size());
    };
    const TExportStatus status = fromFile ? writeDocument(tmpl, *fromFile, info, write)
                                          : writeDocument(tmpl, std::move(entries), info, write);
    // Checked before the status: a read failure ends the command without commit, so the target
    // stays untouched.
    if (fromFile && fromFile->failed()) {
        reportError(ctx.err,
                    readFailure(catalogue.string(), kResultFailed, h) + "; nothing was written");
        return kExitError;
    }
    // commit is skipped when the document was not written in full.
    if (status != TExportStatus::Written || !file.commit()) {
        const std::string reason = file.errorText();
        reportError(ctx.err,
                    "cannot write " + output.string() + (reason.empty() ? "" : ": " + reason));
        return kExitError;
    }
    ctx.out << count << (count == 1 ? " entry" : " entries") << " written to "
            << terminalText(output.string()) << "\n";
    return kExitOk;
}

} // namespace

// Adds export to the command table with its usage line, help text and handler.
void registerExportCommands()
{
    commandTable().push_back(
        {"export",
         "export CATALOGUE [-o|--output OUT] [-t|--template NAME|FILE] [--checked-only] "
         "[--query Q] [--sort T] [--descending] [--locale NAME] [--encoding NAME] | "
         "export --templates",
         "Writes a document of a catalogue's entries from a template: a web page, a\n"
         "spreadsheet file, a plain-text list. The built-in templates are html (one\n"
         "printable page, a table per disc), csv (one row per entry) and text (a\n"
         "fixed-width list per disc); a file in $XDG_DATA_HOME/quenlor/templates/\n"
         "(default ~/.local/share/quenlor/templates/) is a template too, chosen by its\n"
         "name without extension. The document replaces OUT only once it is whole, and\n"
         "never a catalogue or an audio file.\n"
         "  -o, --output OUT         the document's file (default: the catalogue's name\n"
         "                           with the template's extension, in the current folder,\n"
         "                           where an existing file is never replaced)\n"
         "  -t, --template NAME|FILE the template, by name or as a file (default html)\n"
         "  --checked-only           only checked entries\n"
         "  --query Q                only entries that query Q selects (see 'help find')\n"
         "  --sort T                 order the entries by their expansions of T first; a\n"
         "                           template's groups keep this order inside them\n"
         "  --descending             with --sort, the greatest key first\n"
         "  --locale NAME            separators and date and time formats of locale NAME\n"
         "  --encoding NAME          the catalogue's code page (see 'help dump'); the\n"
         "                           document is UTF-8\n"
         "  --templates              list the templates' names, built-in ones first\n"
         "A template is UTF-8 text. Lines starting with @ are directives: @name TEXT,\n"
         "@extension EXT (not one of a catalogue or an audio file), @escape\n"
         "html|csv|text|none (how macro values are written; text replaces control\n"
         "characters),\n"
         "@group TEMPLATE (entries grouped by its expansion, e.g. %VL%), and the\n"
         "sections @header, @group-header, @item, @group-footer and @footer, whose\n"
         "text lines follow them; @@ starts a text line with @. Text uses the macros of\n"
         "'qnlv-cli macros', list totals such as %FC% and %DSF% and group totals such as\n"
         "%GFC% included, and CatalogueTitle, OwnerName, OwnerAddress, OwnerZIP,\n"
         "OwnerCity, OwnerCountry, OwnerPhone, OwnerFax, OwnerEMail and OwnerWEB, and\n"
         "CurrentDateFullYear, FileDateISO (YYYY-MM-DD in every locale) and\n"
         "DocumentLanguage (the locale's language, as html's lang wants it).\n"
         "A mistake in a template exits with 2, naming its file and line.\n\n"
         "Examples:\n"
         "  qnlv-cli export examples/demo.m3d\n"
         "  qnlv-cli export examples/demo.m3d -t csv -o demo.csv --query 'y:1990..'\n"
         "  qnlv-cli export --templates\n",
         cmdExport});
}

} // namespace qnlv::cli
