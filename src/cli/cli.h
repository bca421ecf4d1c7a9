#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/mpegaudio.h"
#include "macros/macrodefs.h"
#include "util/orderedtext.h"
#include "util/textencoding.h"

namespace qnlv {
class TFileByteSource;
class TMPEGAudioList;
class TVolumeSnapshot;
struct TDatafileHeader;
struct TFormatSettings;
namespace find {
class TQuery;
}
} // namespace qnlv

namespace qnlv::cli {

// Exit codes: the operation's result 0, an error result, a usage error.
enum : int { kExitOk = 0, kExitError = 1, kExitUsage = 2 };

struct TCommandContext {
    std::vector<std::string> args; // after the subcommand name
    std::ostream& out;
    std::ostream& err;
    bool outIsTerminal = false; // out shows on a terminal, which acts on control characters
};

// Splits arguments into positionals and options; options with a value are
// named in valued. Unknown options are a usage error, but with
// dashPositionals one that starts with a single "-" is a positional: a
// query's negated term ("-live") is no option.
struct TParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options; // flag -> value ("" for switches)
    std::string error;                          // non-empty on a usage error

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::string value(const std::string& name, const std::string& fallback = {}) const;
};
TParsedArgs parseArgs(const std::vector<std::string>& args,
                      const std::vector<std::string>& switches,
                      const std::vector<std::string>& valued, bool dashPositionals = false);

struct TCommand {
    std::string name;
    std::string synopsis; // one usage line
    std::string help;     // what it does, its options and an example
    std::function<int(TCommandContext&)> run;
};

// Every subcommand registers itself in this table.
std::vector<TCommand>& commandTable();
void registerCatalogueCommands(); // dump, decode, playlist, convert
void registerMacroCommands();     // expand, macros
void registerFileCommands();      // kind, locate
void registerScanCommands();      // scan
void registerUpdateCommands();    // update
void registerFindCommands();      // find
void registerExportCommands();    // export

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool outIsTerminal = false);

// Shared by the commands that read a catalogue: the viewer's default artist
// and title, and one sentence on why ReadDatafile failed.
TMPEGAudioList& viewerDefaults(TMPEGAudioList& list);
std::string readFailure(const std::string& file, int result, const TDatafileHeader& h);

// True, after saying why, when the catalogue cannot fit in the memory this
// process can get, or when the command's standard output is the catalogue's
// own file: a command then loads nothing and exits with kExitError.
bool refuseTooLarge(TCommandContext& ctx, const std::string& file);
// The same for a command that streams the catalogue's entries rather than
// holding them: it needs no room for the whole list, only another output.
bool refuseOutputIntoInput(TCommandContext& ctx, const std::string& file);
// The encoding a command reads a catalogue's texts in: --encoding NAME when
// given, else the catalogue's own mark, else the user's setting.
struct TEncodingChoice {
    std::optional<TTextEncoding> given; // --encoding
    TTextEncoding setting;              // the user's Encoding=, Windows-1252 without one
    TTextEncoding forCatalogue(const TDatafileHeader& header) const;
};
// Reads --encoding and the user's setting. False, after a usage error, when
// either names an encoding nobody knows.
bool encodingOption(TCommandContext& ctx, const std::string& command, const TParsedArgs& a,
                    TEncodingChoice& choice);

// Reads a catalogue a command works on, with the viewer's default texts;
// says why and returns false when it is refused as above or cannot be read
// whole. encoding receives the one its texts are read in (see
// TEncodingChoice), which the expander then lays fields out in.
bool readCatalogueInput(TCommandContext& ctx, const std::string& file, TMPEGAudioList& list,
                        TDatafileHeader& h, const TEncodingChoice& choice, TTextEncoding& encoding);

// The entries of a catalogue file a block at a time, as items with the
// viewer's default texts: a command that needs no list of the whole
// catalogue holds one block, however long the file. It goes over the entries
// again for a command that needs their totals before it writes them.
class TEntryStream {
public:
    // Well under what one load of the file holds: the items are memory the
    // stream keeps, and a call for the next block costs next to nothing.
    static constexpr std::size_t kBlockEntries = 128;

    explicit TEntryStream(const std::string& file);
    ~TEntryStream();
    TEntryStream(const TEntryStream&) = delete;
    TEntryStream& operator=(const TEntryStream&) = delete;

    // Reads the header as ReadDatafileHeader does (kResultBadSize: entries()
    // counts the whole ones); kResultFailed too for a file that cannot be
    // opened and for whole entries of a version this program does not know,
    // of which entries() then counts none (unknownVersion()).
    int open(TDatafileHeader& h);
    std::uint64_t entries() const { return m_entries; }
    bool unknownVersion() const { return m_unknownVersion; }
    // Back to the first entry.
    void rewind();
    // The next entries, at most kBlockEntries; none at the end, and none once
    // the file stops being readable, which failed() then tells.
    std::span<const TMPEGAudio> next();
    // The same entries as they are in the file, count of them, each
    // entrySize() bytes: for a pass that reads a field or two.
    std::span<const std::uint8_t> nextBytes(std::size_t& count);
    std::size_t entrySize() const { return m_entrySize; }
    // Where in the file the first entry starts.
    std::uint64_t firstEntryAt() const { return m_first; }
    int version() const { return m_version; }
    bool failed() const { return m_failed; }
    // Reads the count entries from index first (from 0) into into, which has
    // room for them, without moving the stream: safe from several threads at
    // once while next() and nextBytes() are not called. Returns how many whole
    // entries were read, fewer only at the end or when the file stops reading.
    std::size_t readAt(std::uint64_t first, std::size_t count, std::uint8_t* into) const;
    // How many entries from the first on can be read, without reading them
    // into the program: all of them unless the file stops reading.
    std::uint64_t readableEntries() const;
    // An item with the viewer's default texts, for reading entries into.
    const TMPEGAudio& prototype() const { return m_prototype; }

private:
    std::unique_ptr<TFileByteSource> m_src;
    std::uint64_t m_first = 0; // where the entries start
    std::uint64_t m_entries = 0;
    std::uint64_t m_position = 0; // entries handed out since the first
    int m_version = 0;
    std::size_t m_entrySize = 0;
    bool m_failed = false;
    bool m_unknownVersion = false;
    std::vector<std::uint8_t> m_bytes;
    std::vector<TMPEGAudio> m_items;
    TMPEGAudio m_prototype;
};

// What prints the entries of a catalogue, one entry after another, into the
// chunk it was made for; flush() hands on whatever it still holds.
class TEntryPrinter {
public:
    virtual ~TEntryPrinter() = default;
    // position counts the entries of the file from 1.
    virtual void entry(std::uint64_t position, const TMPEGAudio& item) = 0;
    virtual void flush() = 0;
};
using TEntryPrinterMaker = std::function<std::unique_ptr<TEntryPrinter>(TTextChunk& into)>;

// The first limit entries of an opened stream printed to out in the file's
// order, a chunk of them at a time on up to as many threads as there are
// cores: a command that turns every entry into text spends most of its time
// on the text, which threads share, not on reading. make runs once on each
// thread; each printer sees some of the chunks, in order, and every printer
// is flushed at the end of each of its chunks. False when the file stops
// reading: the entries before the failure are all printed, none after it.
// Moves none of the stream's own reading; an exception from a printer
// comes out of here once the threads have stopped.
bool printEntriesInOrder(const TEntryStream& stream, std::uint64_t limit, std::ostream& out,
                         const TEntryPrinterMaker& make);

// Each entry of a catalogue handed to onEntry(position from 1, item) as it is
// read, one item reused for all of them, with the viewer's default texts:
// for a command that needs no list of the whole catalogue. ready runs once
// the encoding is known (MacroDefinitions has it), before any entry; false
// from it stops here. Says why and returns false where reading the list would
// have failed, before any entry is handed on, unless the file stops reading
// part way.
bool streamEntries(TCommandContext& ctx, const std::string& file, const TEncodingChoice& choice,
                   TTextEncoding& encoding, const std::function<bool()>& ready,
                   const std::function<void(std::size_t, const TMPEGAudio&)>& onEntry);

// True, after saying why, when output is one of inputs, compared as files
// (device and inode) and not as names: the command would write over what it
// reads.
bool refuseOwnInput(TCommandContext& ctx, const std::filesystem::path& output,
                    const std::vector<std::filesystem::path>& inputs);

// Whether entries may be appended to the existing catalogue file: only to one
// of the version they are written in; why says what is wrong otherwise.
bool appendableCatalogue(const std::filesystem::path& file, std::string& why);

// UTF-8 text for a terminal: the C0 and C1 control characters and DEL, which
// a terminal would act on (a name could move the cursor or split a line), as
// \xNN; everything else as it is. With keepLayout, tabs, carriage returns and
// line feeds stay as they are.
std::string terminalText(std::string_view utf8, bool keepLayout = false);

// Writes expansions (in the catalogue's encoding, as the expander makes them)
// to an output as UTF-8, a chunk at a time as the pieces come, so that no line of however
// wide a template stands whole in memory. Flushes what is left when it ends.
class TExpansionWriter final : public TExpansionSink {
public:
    enum class TControls {
        Keep,     // as they are: for a pipe or a file
        Terminal, // a value's as \xNN; the template's own tabs and line breaks stay
        Escape,   // all as \xNN
    };
    TExpansionWriter(std::ostream& out, TControls controls, TTextEncoding encoding = {});
    // Straight into a chunk's text, which then holds all that is written.
    TExpansionWriter(TTextChunk& into, TControls controls, TTextEncoding encoding);
    ~TExpansionWriter() override;
    TExpansionWriter(const TExpansionWriter&) = delete;
    TExpansionWriter& operator=(const TExpansionWriter&) = delete;

    void text(std::string_view text) override;
    void value(std::string_view laidOut, int row) override;
    // A value laid out with before and after fill bytes around it, written
    // as value() writes the whole, without the whole made first.
    void paddedValue(std::string_view v, std::size_t before, std::size_t after, char fill, int row);
    // UTF-8 of the command's own, written as it is.
    void raw(std::string_view utf8);
    void flush();

private:
    void append(std::string_view bytes, bool keepLayout);
    // The piece just converted into start..end, escaped first where it
    // holds a control character that the controls do not keep.
    void finish(char* start, char* end, bool keepLayout)
    {
        if (m_controls == TControls::Keep)
            written(end);
        else
            finishEscaped(start, end, keepLayout);
    }
    void finishEscaped(char* start, char* end, bool keepLayout);
    // Room for n more bytes; a piece larger than the writer's own chunk
    // gets a chunk of its own size.
    char* room(std::size_t n) { return m_into ? m_into->room(n) : ownRoom(n); }
    void written(const char* end)
    {
        if (m_into)
            m_into->written(end);
        else
            ownWritten(end);
    }
    char* ownRoom(std::size_t n);
    void ownWritten(const char* end);

    std::ostream* m_out = nullptr;
    TTextChunk* m_into = nullptr;
    TControls m_controls;
    TTextEncoding m_encoding;
    bool m_cp1252;
    std::unique_ptr<char[]> m_chunk;
    std::size_t m_capacity = 0;
    std::size_t m_used = 0;
    std::string m_scratch;
};

// As streamEntries, but the entries are printed to ctx.out in the file's
// order by the printers make returns, once ready has run (see
// printEntriesInOrder).
bool printStreamedEntries(TCommandContext& ctx, const std::string& file,
                          const TEncodingChoice& choice, TTextEncoding& encoding,
                          const std::function<bool()>& ready, const TEntryPrinterMaker& make);

// Printers of each entry's expansion of line and a line break, through a
// TExpansionWriter of controls and encoding: only of the entries query
// selects, when there is one, and each after its position and a tab when
// numbered. Each printer has its own copies of line and query.
TEntryPrinterMaker expansionPrinters(const TCompiledTemplate& line, const find::TQuery* query,
                                     TExpansionWriter::TControls controls, TTextEncoding encoding,
                                     bool numbered);

// The query of --query, compiled; nothing when the option is absent. False,
// after printing the query's fault, when it does not compile: the command
// then exits with kExitUsage before it reads anything.
bool queryOption(TCommandContext& ctx, const TParsedArgs& a, std::optional<find::TQuery>& query);

// Whether the query selects each of the list's entries, by position. For
// is:here the volumes are looked at once for the whole list, and only when
// the query asks it: in volumes, the command's own look, when it has one;
// relative paths start at catalogueFile's folder.
std::vector<std::uint8_t> selectedEntries(const find::TQuery& query, const TMPEGAudioList& list,
                                          const std::filesystem::path& catalogueFile,
                                          TVolumeSnapshot* volumes = nullptr);

// The number and date formats of --locale NAME, or of the user's locale
// without it. False, after a usage error, for a locale nobody knows.
bool localeOption(TCommandContext& ctx, const std::string& command, const TParsedArgs& a,
                  TFormatSettings& settings);

// A template typed as UTF-8 in the encoding of the records it expands. False,
// after a usage error, when it holds a character that encoding has not.
bool templateOption(TCommandContext& ctx, const std::string& command, const std::string& utf8,
                    std::string& bytes, TTextEncoding encoding = {});

// 1234567 as "1,234,567".
std::string groupDigits(long long v);

// The byte count of --scan-limit N; false unless text is a whole number that
// fits (negative numbers included: they scan the whole file, as 0 does).
bool parseScanLimit(const std::string& text, std::int32_t& limit);

// Prints "qnlv-cli: <message>" on err.
void reportError(std::ostream& err, const std::string& message);
int usageError(TCommandContext& ctx, const std::string& command, const std::string& message);

} // namespace qnlv::cli
