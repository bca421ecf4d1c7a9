/*
 * Runs the command-line front end: it parses arguments, finds the command by name in a table that
 * registers itself on first use, and runs it with a context holding the remaining arguments and
 * streams. Commands either load a whole catalogue through readCatalogueInput or stream it through
 * TEntryStream, whose open must come before next, readAt or rewind. printEntriesInOrder splits the
 * entries into chunks of 1024, each filled by a per-thread TExpansionPrinter that feeds a compiled
 * template into a TExpansionWriter. The writer turns catalogue text into UTF-8 and escapes control
 * characters. Opening a catalogue also sets MacroDefinitions().Encoding, which later expansions
 * read.
 */
#include "cli.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <mutex>
#include <new>
#include <ostream>
#include <thread>

#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "find/query.h"
#include "platform/encodingsetting.h"
#include "platform/memory.h"
#include "util/bytesource.h"
#include "util/bytewords.h"
#include "util/fileio.h"
#include "util/textcodec.h"

namespace qnlv::cli {

// A switch is stored with an empty value, so for a given switch this returns "" rather than
// fallback.
std::string TParsedArgs::value(const std::string& name, const std::string& fallback) const
{
    const auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

// Stops at the first error and returns what was gathered so far with error set; a repeated option
// keeps its last value. For example, with "--limit" valued, both "--limit=5" and "--limit 5" store
// "5" under "--limit".
TParsedArgs parseArgs(const std::vector<std::string>& args,
                      const std::vector<std::string>& switches,
                      const std::vector<std::string>& valued, bool dashPositionals)
{
    TParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and anything not starting with a dash is positional, as is every argument
        // after "--".
        if (optionsEnded || a.size() < 2 || a.rfind("-", 0) != 0) {
            parsed.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = a;
        std::string inlineValue;
        bool hasInline = false;
        // Only long options split at '='; "-x=1" stays one name and is then looked up whole.
        if (const auto eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
            name = a.substr(0, eq);
            inlineValue = a.substr(eq + 1);
            hasInline = true;
        }
        // A switch given with "=value" is not taken as a switch; unless the same name is also
        // valued, it ends as an unknown option.
        if (std::find(switches.begin(), switches.end(), name) != switches.end() && !hasInline) {
            parsed.options[name] = "";
        } else if (std::find(valued.begin(), valued.end(), name) != valued.end()) {
            if (hasInline) {
                parsed.options[name] = inlineValue;
            } else if (i + 1 < args.size()) {
                // The next argument is taken as the value even when it starts with a dash, so
                // "--out -x" stores "-x".
                parsed.options[name] = args[++i];
            } else {
                parsed.error = "option " + name + " needs a value";
                return parsed;
            }
        } else if (dashPositionals && a.rfind("--", 0) != 0) {
            parsed.positional.push_back(a);
        } else {
            parsed.error = "unknown option " + a;
            return parsed;
        }
    }
    return parsed;
}

// Filled once by ensureRegistered; the order of registration is the order shown in the usage text.
std::vector<TCommand>& commandTable()
{
    static std::vector<TCommand> table;
    return table;
}

// The whole text must be a decimal number in range: "12x" fails, though from_chars has already
// written 12 into limit; an empty or out-of-range text fails and leaves limit as it was.
bool parseScanLimit(const std::string& text, std::int32_t& limit)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), limit);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The magnitude is taken in unsigned arithmetic so the most negative value does not overflow. A
// comma goes before each digit with a multiple of three digits after it: 1234567 gives digits of
// size 7, commas before positions 1 and 4, so "1,234,567"; -1000 gives "-1,000".
std::string groupDigits(long long v)
{
    const auto magnitude =
        v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    if (v < 0) out += '-';
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

void reportError(std::ostream& err, const std::string& message)
{
    err << "qnlv-cli: " << message << "\n";
}

namespace {

// A linear search; if two commands share a name, the first registered wins.
const TCommand* findCommand(const std::string& name)
{
    for (const auto& c : commandTable())
        if (c.name == name) return &c;
    return nullptr;
}

void printUsage(std::ostream& os)
{
    os << "Usage: qnlv-cli COMMAND [ARGUMENTS]\n"
          "       qnlv-cli --help | --version\n\n"
          "Quenlor's command-line companion: reads, checks and converts catalogues of MP3 "
          "files.\n\n"
          "Commands:\n";
    for (const auto& c : commandTable()) os << "  " << c.synopsis << "\n";
    os << "  help COMMAND\n\n"
          "Run 'qnlv-cli help COMMAND' for the details of one command.\n";
}

// The empty table is the only guard, so registration runs once per process as long as the
// registrations add at least one command.
void ensureRegistered()
{
    if (!commandTable().empty()) return;
    registerCatalogueCommands();
    registerMacroCommands();
    registerFileCommands();
    registerScanCommands();
    registerUpdateCommands();
    registerFindCommands();
    registerExportCommands();
}

} // namespace

// Always returns kExitUsage; the synopsis follows only when command names a registered command.
int usageError(TCommandContext& ctx, const std::string& command, const std::string& message)
{
    reportError(ctx.err, message);
    if (const TCommand* c = findCommand(command))
        ctx.err << "Usage: qnlv-cli " << c->synopsis << "\n";
    return kExitUsage;
}

// Any "--help" or "-h" among the command's arguments shows its help before parsing, even one meant
// as another option's value. Only std::bad_alloc is turned into an exit code; other exceptions
// leave this function.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool outIsTerminal)
{
    ensureRegistered();
    if (args.empty()) {
        printUsage(err);
        return kExitUsage;
    }
    const std::string& name = args[0];
    if (name == "--help" || name == "-h") {
        printUsage(out);
        return kExitOk;
    }
    if (name == "--version") {
        out << "qnlv-cli " << QNLV_VERSION << "\n";
        return kExitOk;
    }
    if (name == "help") {
        if (args.size() < 2) {
            printUsage(out);
            return kExitOk;
        }
        if (args[1] == "help") {
            out << "Usage: qnlv-cli help [COMMAND]\n\n"
                   "Prints the commands, or what COMMAND does, its options and an example.\n";
            return kExitOk;
        }
        const TCommand* c = findCommand(args[1]);
        if (!c) {
            reportError(err, "unknown command '" + args[1] + "'");
            printUsage(err);
            return kExitUsage;
        }
        out << "Usage: qnlv-cli " << c->synopsis << "\n\n" << c->help;
        return kExitOk;
    }
    const TCommand* c = findCommand(name);
    if (!c) {
        reportError(err, "unknown command '" + name + "'");
        printUsage(err);
        return kExitUsage;
    }
    // The command sees its arguments without its own name.
    TCommandContext ctx{std::vector<std::string>(args.begin() + 1, args.end()), out, err,
                        outIsTerminal};
    for (const auto& a : ctx.args) {
        if (a == "--help" || a == "-h") {
            out << "Usage: qnlv-cli " << c->synopsis << "\n\n" << c->help;
            return kExitOk;
        }
    }
    try {
        return c->run(ctx);
    } catch (const std::bad_alloc&) {
        // Outputs are replaced only when complete, so nothing on disk is left half written.
        reportError(err, "there is not enough memory for '" + name + "'; nothing was changed");
        return kExitError;
    }
}

// An existing output is appended to only when it is a catalogue of the
// version the entries are written in; anything else would come out unreadable.
bool appendableCatalogue(const std::filesystem::path& file, std::string& why)
{
    // The header and the file's size tell; the entries need not be loaded.
    TFileByteSource src(file);
    // Only the header is read; a source that did not open is reported as kResultFailed, the same
    // as a bad header.
    TDatafileHeader h;
    TDatafileLayout layout;
    const int result = src.isOpen() ? ReadDatafileHeader(src, h, layout) : kResultFailed;
    if (result != kResultOk) {
        why = readFailure(file.string(), result, h);
        return false;
    }
    // Only the current version is accepted; older versions are turned down with a pointer to the
    // convert command.
    if (h.Version != kDatafileVersionCurrent) {
        why = file.string() + " is a catalogue of version " + std::to_string(*h.Version) +
              "; --append adds entries only to version " + std::to_string(kDatafileVersionCurrent) +
              " (run 'qnlv-cli convert' first)";
        return false;
    }
    return true;
}

// Escapes are "\x" and two upper-case hex digits: ESC (0x1B) gives "\x1B", U+0085 (bytes C2 85)
// gives "\x85", and a lone 0xE9 that starts no valid sequence gives "\xE9". Valid multi-byte
// sequences are copied unchanged.
std::string terminalText(std::string_view utf8, bool keepLayout)
{
    static const char kDigits[] = "0123456789ABCDEF";
    // Codes passed here are single bytes, so the high and low nibbles pick the two digits.
    const auto escape = [](std::string& out, unsigned code) {
        out += "\\x";
        out += kDigits[code >> 4];
        out += kDigits[code & 15];
    };
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (keepLayout && (c == '\t' || c == '\r' || c == '\n')) {
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            escape(out, c);
        } else if (c == 0xC2 && i + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            // U+0080 to U+009F: the terminal's second set of controls.
            escape(out, static_cast<unsigned char>(utf8[++i]));
        } else if (c >= 0x80) {
            // A name written on a system of another code page is no UTF-8:
            // its bytes are shown for what they are, not as question marks.
            std::size_t n = 0;
            // n is taken as the length of the sequence at i, with 0 where the bytes there form
            // none.
            decodeUtf8At(utf8, i, n);
            if (n == 0) {
                escape(out, c);
            } else {
                out.append(utf8.substr(i, n));
                // n - 1 because the loop's own increment adds the last byte.
                i += n - 1;
            }
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Checked only when writing to the process's real standard output, since only then is descriptor 1
// the stream being written; other streams are not checked.
bool refuseOutputIntoInput(TCommandContext& ctx, const std::string& file)
{
    // Output appended to the catalogue being read would grow it while it is
    // read, and after a '>' the shell has emptied it already.
    if (&ctx.out == &std::cout && descriptorIsFile(1, file)) {
        reportError(ctx.err, "the output is the catalogue " + terminalText(file) +
                                 " itself; send it to another file");
        return true;
    }
    return false;
}

// The output check comes first; an empty text from the platform means the catalogue fits.
bool refuseTooLarge(TCommandContext& ctx, const std::string& file)
{
    if (refuseOutputIntoInput(ctx, file)) return true;
    const std::string text = platform::catalogueTooLargeText(file, file);
    if (text.empty()) return false;
    reportError(ctx.err, text);
    return true;
}

// Reports only the first input that is the same file as the output.
bool refuseOwnInput(TCommandContext& ctx, const std::filesystem::path& output,
                    const std::vector<std::filesystem::path>& inputs)
{
    for (const auto& input : inputs) {
        if (!sameFile(output, input)) continue;
        reportError(ctx.err, "cannot write " + terminalText(output.string()) +
                                 ": it is the input " + terminalText(input.string()) +
                                 "; choose another output file");
        return true;
    }
    return false;
}

// The file is opened here; open reports a source that did not open.
TEntryStream::TEntryStream(const std::string& file) : m_src(std::make_unique<TFileByteSource>(file))
{
}

TEntryStream::~TEntryStream() = default;

// A header with kResultBadSize is still accepted and its entries read, using the count from the
// layout. m_first marks where entries begin, for rewind and readAt.
int TEntryStream::open(TDatafileHeader& h)
{
    if (!m_src->isOpen()) return kResultFailed;
    TDatafileLayout layout;
    const int result = ReadDatafileHeader(*m_src, h, layout);
    if (result != kResultOk && result != kResultBadSize) return result;
    m_version = *h.Version;
    m_entrySize = layout.entrySize;
    m_first = m_src->position();
    m_entries = layout.entries;
    // With no entries there is nothing more to set up; a source that failed while reading the
    // header still turns this into a failure.
    if (m_entries == 0) return m_src->failed() ? kResultFailed : result;
    // An unknown version zeroes the entry count, so next yields nothing and readAt returns 0.
    if (m_version != 256 && m_version != 257 && m_version != kDatafileVersionCurrent) {
        m_entries = 0;
        m_unknownVersion = true;
        return result == kResultBadSize ? result : kResultFailed;
    }
    // Every reusable item starts as a copy of a prototype holding the viewer's default artist and
    // title, which readEntryInto then fills per entry.
    TMPEGAudioList defaults;
    viewerDefaults(defaults);
    m_prototype.DefaultArtist = defaults.DefaultArtist;
    m_prototype.DefaultTitle = defaults.DefaultTitle;
    // At most kBlockEntries items are decoded per next call; m_bytes holds a single entry that
    // straddles two source loads.
    const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockEntries, m_entries));
    m_items.assign(block, m_prototype);
    m_bytes.resize(m_entrySize);
    return result;
}

// A failed seek marks the stream failed, so next returns nothing until a later rewind succeeds.
void TEntryStream::rewind()
{
    m_position = 0;
    m_failed = false;
    if (!m_src->seek(m_first)) m_failed = true;
}

// Returns up to one block of whole entries; the span points into the source's buffer or m_bytes
// and holds only until the next call. For example, with 200-byte entries, a 1000-byte window and
// want 512, count is 5. With a 150-byte window, one entry is read into m_bytes, and a short read
// gives count 0.
std::span<const std::uint8_t> TEntryStream::nextBytes(std::size_t& count)
{
    count = 0;
    if (m_failed || m_position >= m_entries) return {};
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_items.size(), m_entries - m_position));
    // Whole entries in the source's own buffer are used where they lie; only
    // the one that straddles two loads is copied.
    const std::span<const std::uint8_t> window = m_src->buffered();
    std::span<const std::uint8_t> bytes;
    if (window.size() >= m_entrySize) {
        count = std::min(want, window.size() / m_entrySize);
        bytes = window.first(count * m_entrySize);
        m_src->advance(bytes.size());
    } else {
        count = m_src->read(m_bytes.data(), m_entrySize) / m_entrySize;
        bytes = std::span<const std::uint8_t>(m_bytes.data(), count * m_entrySize);
    }
    // Entries before a failed read are whole and handed on; the failure ends the run.
    if (count == 0 || (m_position + count == m_entries && m_src->failed())) m_failed = true;
    m_position += count;
    return bytes;
}

// Reads by entry index, independent of next's position, so several threads can use it on a const
// stream. count is clamped to what remains: with 1000 entries, first 900 and count 1024, at most
// 100 are read.
std::size_t TEntryStream::readAt(std::uint64_t first, std::size_t count, std::uint8_t* into) const
{
    if (first >= m_entries) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_entries - first));
    return m_src->readAt(m_first + first * m_entrySize, into, count * m_entrySize) / m_entrySize;
}

// How many of the declared entries the file can actually supply, in whole entries.
std::uint64_t TEntryStream::readableEntries() const
{
    if (m_entries == 0) return 0;
    return m_src->readableAt(m_first, m_entries * m_entrySize) / m_entrySize;
}

// The returned items are reused on every call, so copy any item that must outlive the next call.
std::span<const TMPEGAudio> TEntryStream::next()
{
    std::size_t count = 0;
    const std::span<const std::uint8_t> bytes = nextBytes(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t* entry = bytes.data() + k * m_entrySize;
        readEntryInto(entry, m_version, m_items[k]);
    }
    return {m_items.data(), count};
}

// Returns what writeChunksInOrder returns. Entries are numbered from 1 in catalogue order. With
// total 2500, chunks is 3, holding 1024, 1024 and 452 entries.
bool printEntriesInOrder(const TEntryStream& stream, std::uint64_t limit, std::ostream& out,
                         const TEntryPrinterMaker& make)
{
    // Large enough that handing a chunk over costs nothing next to its text,
    // small enough that each thread's text stays in the cache's reach.
    static constexpr std::size_t kChunk = 1024;
    const std::uint64_t total = std::min(limit, stream.entries());
    const std::uint64_t chunks = (total + kChunk - 1) / kChunk;
    const std::size_t entrySize = stream.entrySize();
    return writeChunksInOrder(
        chunks,
        [&](TTextChunk& into) -> TChunkFiller {
            struct TThread {
                std::unique_ptr<TEntryPrinter> printer;
                std::vector<std::uint8_t> bytes;
                TMPEGAudio item;
            };
            // One printer, byte buffer and item per thread, held through a shared pointer so the
            // copied filler lambda shares them; make receives that thread's chunk as the printer's
            // destination.
            auto t = std::make_shared<TThread>(TThread{
                make(into), std::vector<std::uint8_t>(kChunk * entrySize), stream.prototype()});
            // Each call prints chunk k and returns whether all of its entries could be read.
            return [&stream, total, entrySize, t](std::uint64_t k) {
                const std::uint64_t first = k * kChunk;
                const auto want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, total - first));
                const std::size_t got = stream.readAt(first, want, t->bytes.data());
                for (std::size_t i = 0; i < got; ++i) {
                    readEntryInto(t->bytes.data() + i * entrySize, stream.version(), t->item);
                    t->printer->entry(first + i + 1, t->item);
                }
                t->printer->flush();
                return got == want;
            };
        },
        [&out](std::string_view text) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            return true;
        });
}

namespace {

// The start both kinds of streaming share: the refusals, the header, the
// encoding, then ready. False after saying why.
bool openStreamed(TCommandContext& ctx, const std::string& file, const TEncodingChoice& choice,
                  TTextEncoding& encoding, const std::function<bool()>& ready, TEntryStream& stream,
                  TDatafileHeader& h)
{
    // Unlike TEntryStream::open, only kResultOk is accepted here, so a size mismatch stops
    // streaming. ready runs after the encoding has been set globally, so anything it prepares sees
    // the catalogue's encoding.
    if (refuseOutputIntoInput(ctx, file)) return false;
    const int result = stream.open(h);
    if (result != kResultOk) {
        reportError(ctx.err, readFailure(file, result, h));
        return false;
    }
    encoding = choice.forCatalogue(h);
    MacroDefinitions().Encoding = encoding;
    return ready();
}

} // namespace

// onEntry gets positions counted from 1 across blocks. Entries already delivered stay delivered
// when a read fails later; the failure is reported after the loop.
bool streamEntries(TCommandContext& ctx, const std::string& file, const TEncodingChoice& choice,
                   TTextEncoding& encoding, const std::function<bool()>& ready,
                   const std::function<void(std::size_t, const TMPEGAudio&)>& onEntry)
{
    TEntryStream stream(file);
    TDatafileHeader h;
    if (!openStreamed(ctx, file, choice, encoding, ready, stream, h)) return false;
    std::size_t position = 0;
    for (auto block = stream.next(); !block.empty(); block = stream.next())
        for (const TMPEGAudio& item : block) onEntry(++position, item);
    if (stream.failed()) {
        reportError(ctx.err, readFailure(file, kResultFailed, h));
        return false;
    }
    return true;
}

// Prints through readAt on several threads rather than through next; any short read is reported as
// a read failure.
bool printStreamedEntries(TCommandContext& ctx, const std::string& file,
                          const TEncodingChoice& choice, TTextEncoding& encoding,
                          const std::function<bool()>& ready, const TEntryPrinterMaker& make)
{
    TEntryStream stream(file);
    TDatafileHeader h;
    if (!openStreamed(ctx, file, choice, encoding, ready, stream, h)) return false;
    if (!printEntriesInOrder(stream, stream.entries(), ctx.out, make)) {
        reportError(ctx.err, readFailure(file, kResultFailed, h));
        return false;
    }
    return true;
}

namespace {

// A compiled template's pieces handed straight to the writer, whose class
// the compiler sees: text in bounded pieces, as through any sink, and laid
// out values padded in place.
struct TWriterOut {
    // Splits text longer than TMacroDefinitions::kMaxPiece into pieces of at most that size, as
    // other sinks receive it.
    TExpansionWriter& writer;
    void text(std::string_view piece)
    {
        while (piece.size() > TMacroDefinitions::kMaxPiece) {
            writer.text(piece.substr(0, TMacroDefinitions::kMaxPiece));
            piece.remove_prefix(TMacroDefinitions::kMaxPiece);
        }
        if (!piece.empty()) writer.text(piece);
    }
    void value(std::string_view laidOut, int row) { writer.value(laidOut, row); }
    void paddedValue(std::string_view v, std::size_t before, std::size_t after, char fill, int row)
    {
        writer.paddedValue(v, before, after, fill, row);
    }
};

// Each printer holds its own copy of the template and of the query, so threads share neither.
class TExpansionPrinter final : public TEntryPrinter {
public:
    TExpansionPrinter(TTextChunk& into, const TCompiledTemplate& line, const find::TQuery* query,
                      TExpansionWriter::TControls controls, TTextEncoding encoding, bool numbered)
        : m_writer(into, controls, encoding), m_line(line), m_numbered(numbered)
    {
        if (query) m_query = *query;
    }

    void entry(std::uint64_t position, const TMPEGAudio& item) override
    {
        // Entries failing the query print nothing, yet numbered output still shows their catalogue
        // position, so gaps in the numbers mark skipped entries.
        if (m_query && !m_query->matches(item, item.isChecked(), false)) return;
        if (m_numbered) {
            char digits[24];
            // 24 characters hold any 64-bit position, which has at most 20 digits.
            const char* end = std::to_chars(digits, digits + sizeof digits, position).ptr;
            m_writer.raw(std::string_view(digits, static_cast<std::size_t>(end - digits)));
            m_writer.raw("\t");
        }
        TWriterOut out{m_writer};
        m_line.runInto(out, &item, nullptr);
        m_writer.raw("\n");
    }
    void flush() override { m_writer.flush(); }

private:
    TExpansionWriter m_writer;
    TCompiledTemplate m_line;
    std::optional<find::TQuery> m_query;
    bool m_numbered;
};

} // namespace

// line is captured by reference and query by pointer, so both must outlive every printer the maker
// creates.
TEntryPrinterMaker expansionPrinters(const TCompiledTemplate& line, const find::TQuery* query,
                                     TExpansionWriter::TControls controls, TTextEncoding encoding,
                                     bool numbered)
{
    return [&line, query, controls, encoding, numbered](TTextChunk& into) {
        return std::make_unique<TExpansionPrinter>(into, line, query, controls, encoding, numbered);
    };
}

// Loads the whole catalogue, unlike the streaming functions; viewerDefaults is applied first so
// the read entries take the viewer's defaults.
bool readCatalogueInput(TCommandContext& ctx, const std::string& file, TMPEGAudioList& list,
                        TDatafileHeader& h, const TEncodingChoice& choice, TTextEncoding& encoding)
{
    if (refuseTooLarge(ctx, file)) return false;
    viewerDefaults(list);
    const int result = list.ReadDatafile(file, h);
    if (result != kResultOk) {
        reportError(ctx.err, readFailure(file, result, h));
        return false;
    }
    encoding = choice.forCatalogue(h);
    MacroDefinitions().Encoding = encoding;
    return true;
}

// Precedence: --encoding, then the encoding marked in the header's AppId, then the user's setting.
TTextEncoding TEncodingChoice::forCatalogue(const TDatafileHeader& header) const
{
    if (given) return *given;
    return markedEncoding(header.AppId).value_or(setting);
}

// A broken user setting is an error only when no --encoding was given; otherwise it is ignored.
bool encodingOption(TCommandContext& ctx, const std::string& command, const TParsedArgs& a,
                    TEncodingChoice& choice)
{
    if (a.has("--encoding")) {
        const TEncodingName named = parseTextEncoding(a.value("--encoding"));
        if (!named.ok()) {
            usageError(ctx, command, "--encoding: " + named.error);
            return false;
        }
        choice.given = named.encoding;
    }
    const TEncodingName setting = platform::userEncoding();
    if (!setting.ok()) {
        // Only fatal when the setting would be used.
        if (!choice.given) {
            usageError(ctx, command,
                       "the setting Encoding= of the settings file: " + setting.error +
                           " (or give --encoding NAME)");
            return false;
        }
    } else {
        choice.setting = *setting.encoding;
    }
    return true;
}

namespace {

// A writer with its own buffer hands it to the stream once this much has gathered.
constexpr std::size_t kWriterChunk = 64 * 1024;

// The UTF-8 of each Windows-1252 byte from 0x80 on, made once by the codec.
struct TCp1252Utf8 {
    char bytes[128][3];
    std::uint8_t size[128];
};

// Built on first use; the static's initialisation runs once even with several threads.
const TCp1252Utf8& cp1252Utf8()
{
    static const TCp1252Utf8 table = [] {
        // Each entry keeps up to three bytes and its real length, so a copy of three bytes
        // followed by an advance by the length writes one character.
        TCp1252Utf8 t{};
        for (int b = 0x80; b < 0x100; ++b) {
            const std::string utf8 = cp1252ToUtf8(std::string(1, static_cast<char>(b)));
            std::memcpy(t.bytes[b - 0x80], utf8.data(), std::min<std::size_t>(utf8.size(), 3));
            t.size[b - 0x80] = static_cast<std::uint8_t>(utf8.size());
        }
        return t;
    }();
    return table;
}

// Windows-1252 as UTF-8 into out, which has room for three bytes per byte;
// returns the end of what was written.
char* putCp1252AsUtf8(char* out, std::string_view bytes)
{
    // Most values are plain ASCII, copied whole.
    if (bytes.size() >= 8 && bytewords::isAscii(bytes)) {
        // The common all-ASCII case is copied in one step.
        std::memcpy(out, bytes.data(), bytes.size());
        return out + bytes.size();
    }
    const TCp1252Utf8& t = cp1252Utf8();
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Runs of ASCII eight bytes at a time.
        for (std::uint64_t word; i + 8 <= bytes.size(); i += 8, out += 8) {
            std::memcpy(&word, bytes.data() + i, 8);
            if (word & 0x8080808080808080u) break;
            std::memcpy(out, &word, 8);
        }
        for (; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b < 0x80) {
                *out++ = static_cast<char>(b);
                continue;
            }
            // Always copies three bytes but advances only by the character's length; the spare
            // bytes are overwritten next, which is why out needs room for three per input byte.
            std::memcpy(out, t.bytes[b - 0x80], 3);
            out += t.size[b - 0x80];
            // After a non-ASCII byte, returns to the word loop while more than eight bytes remain.
            if (i + 8 < bytes.size()) {
                ++i;
                break;
            }
        }
    }
    return out;
}

// Whether every byte is printable ASCII, from a blank to a tilde.
bool printableAscii(std::string_view bytes)
{
    using namespace bytewords;
    // An empty text counts as printable.
    const std::size_t n = bytes.size();
    if (n < 8) {
        for (const char c : bytes)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                return false;
        return true;
    }
    for (std::size_t i = 0;; i += 8) {
        // The last word is moved back to overlap the previous one so no byte is read past the end:
        // with 13 bytes, bytes 0 to 7 are checked, then 5 to 12.
        if (i + 8 > n) i = n - 8;
        const std::uint64_t word = load(bytes.data() + i);
        if (high(word) | below(word, 0x20) | equalTo(word, 0x7F)) return false;
        if (i + 8 == n) return true;
    }
}

// Whether UTF-8 holds anything terminalText would change.
bool needsEscapes(std::string_view utf8, bool keepLayout)
{
    // Eight bytes at a time past words without a byte below 0x20, DEL or the
    // lead byte of the C1 controls, which most text is.
    using namespace bytewords;
    // Stops at the first word that may need attention; the byte loop then decides exactly from
    // that word on.
    std::size_t start = 0;
    for (; start + 8 <= utf8.size(); start += 8) {
        const std::uint64_t word = load(utf8.data() + start);
        if (below(word, 0x20) | equalTo(word, 0x7F) | equalTo(word, 0xC2)) break;
    }
    for (std::size_t i = start; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x20 || c == 0x7F) {
            if (!(keepLayout && (c == '\t' || c == '\r' || c == '\n'))) return true;
        } else if (c == 0xC2 && i + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            return true;
        }
    }
    return false;
}

} // namespace

// Writes to a stream through its own buffer; the other constructor writes into a text chunk
// instead, and m_into tells which.
TExpansionWriter::TExpansionWriter(std::ostream& out, TControls controls, TTextEncoding encoding)
    : m_out(&out), m_controls(controls), m_encoding(encoding),
      m_cp1252(encoding == TTextEncoding(TEncodingId::Windows1252))
{
}

TExpansionWriter::TExpansionWriter(TTextChunk& into, TControls controls, TTextEncoding encoding)
    : m_into(&into), m_controls(controls), m_encoding(encoding),
      m_cp1252(encoding == TTextEncoding(TEncodingId::Windows1252))
{
}

// With a chunk as destination this does nothing; the chunk's owner writes the text.
TExpansionWriter::~TExpansionWriter()
{
    flush();
}

// Flushes before growing, so a new buffer loses nothing. The buffer grows only when a single
// request exceeds it: on the first call with n of 100 and no buffer yet, capacity becomes 64 KiB
// plus 4096.
char* TExpansionWriter::ownRoom(std::size_t n)
{
    if (m_used + n > m_capacity) {
        flush();
        if (n > m_capacity) {
            m_capacity = std::max(n, kWriterChunk + 4096);
            m_chunk = std::make_unique_for_overwrite<char[]>(m_capacity);
        }
    }
    return m_chunk.get() + m_used;
}

// Converted straight into the chunk; only a piece that holds a control
// character is converted again through terminalText.
void TExpansionWriter::append(std::string_view bytes, bool keepLayout)
{
    // Printable ASCII is the same in every supported encoding and needs no escape, so it skips
    // conversion.
    if (printableAscii(bytes)) {
        // The same bytes in every encoding, and nothing to escape.
        char* to = room(bytes.size());
        if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
        return written(to + bytes.size());
    }
    char* start;
    char* end;
    if (m_cp1252) {
        // Windows-1252 grows to at most three UTF-8 bytes per byte; other encodings go through
        // m_scratch because their converted size is not bounded here.
        start = room(bytes.size() * 3);
        end = putCp1252AsUtf8(start, bytes);
    } else {
        m_scratch.clear();
        appendAsUtf8(m_encoding, m_scratch, bytes);
        start = room(m_scratch.size());
        end = start + m_scratch.size();
        std::memcpy(start, m_scratch.data(), m_scratch.size());
    }
    finish(start, end, keepLayout);
}

// Padding is written directly only for Windows-1252 and printable fill; otherwise the padded text
// is built and goes through value. With before 2, after 1, fill ' ' and v "ab", the output is "
// ab ".
void TExpansionWriter::paddedValue(std::string_view v, std::size_t before, std::size_t after,
                                   char fill, int row)
{
    const auto f = static_cast<unsigned char>(fill);
    if (!m_cp1252 || f < 0x20 || f >= 0x7F) {
        std::string laidOut(before, fill);
        laidOut += v;
        laidOut.append(after, fill);
        value(laidOut, row);
        return;
    }
    // Printable ASCII reads as itself: the padding is written as it is,
    // around the value converted in place.
    char* start = room(before + v.size() * 3 + after);
    std::memset(start, fill, before);
    const bool plain = printableAscii(v);
    char* end = putCp1252AsUtf8(start + before, v);
    std::memset(end, fill, after);
    // Only a value that was all printable ASCII can skip the escape check.
    if (plain)
        written(end + after);
    else
        finish(start, end + after, false);
}

// Escaping can only lengthen the piece, so it is rewound to where it began and written again,
// escaped; for the writer's own buffer the rewind sets m_used, for a chunk it resets the chunk's
// end.
void TExpansionWriter::finishEscaped(char* start, char* end, bool keepLayout)
{
    const std::string_view added(start, static_cast<std::size_t>(end - start));
    if (needsEscapes(added, keepLayout)) {
        const std::string escaped = terminalText(added, keepLayout);
        // The piece is written again, escaped, where it began.
        if (m_into)
            m_into->written(start);
        else
            m_used = static_cast<std::size_t>(start - m_chunk.get());
        start = room(escaped.size());
        std::memcpy(start, escaped.data(), escaped.size());
        end = start + escaped.size();
    }
    written(end);
}

// Tabs and line breaks in template text are kept only when controls are set to Terminal; in values
// (value below) they are always escaped.
void TExpansionWriter::text(std::string_view text)
{
    append(text, m_controls == TControls::Terminal);
}

void TExpansionWriter::value(std::string_view laidOut, int)
{
    append(laidOut, false);
}

// Writes the bytes unchanged, with no conversion or escaping; callers pass digits, tabs and
// newlines.
void TExpansionWriter::raw(std::string_view utf8)
{
    char* p = room(utf8.size());
    std::memcpy(p, utf8.data(), utf8.size());
    written(p + utf8.size());
}

void TExpansionWriter::flush()
{
    if (m_into || m_used == 0) return;
    m_out->write(m_chunk.get(), static_cast<std::streamsize>(m_used));
    m_used = 0;
}

// Flushes at 64 KiB, so the buffer never holds much more than one chunk before it goes to the
// stream.
void TExpansionWriter::ownWritten(const char* end)
{
    m_used = static_cast<std::size_t>(end - m_chunk.get());
    if (m_used >= kWriterChunk) flush();
}

} // namespace qnlv::cli
