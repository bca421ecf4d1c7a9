// kind and locate: what a file is, and where a catalogue's files are now.
#include <algorithm>
#include <charconv>
#include <iomanip>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "audio/drives.h"
#include "audio/filekind.h"
#include "catalogue/audiolist.h"
#include "cli.h"
#include "find/query.h"
#include "util/textcodec.h"

namespace qnlv::cli {
namespace {

namespace fs = std::filesystem;

// Prints the kind code and its name for one file, and exits 0 for every kind, -1 included; only a
// malformed command line gives another status.
int cmdKind(TCommandContext& ctx)
{
    // No flags are taken, only the two valued options; anything else lands in a.error.
    const auto a = parseArgs(ctx.args, {}, {"--scan-limit", "--encoding"});
    if (!a.error.empty()) return usageError(ctx, "kind", a.error);
    if (a.positional.size() != 1) return usageError(ctx, "kind", "kind takes one file");
    // Taken as every command that may read a catalogue takes it; what a file
    // is does not depend on it, but a name nobody knows is still a mistake.
    TEncodingChoice encoding;
    if (!encodingOption(ctx, "kind", a, encoding)) return kExitUsage;
    TMPEGAudioList list;
    // The default stays unless --scan-limit is given and parses.
    list.ScanLimit = kDefaultScanLimit;
    if (a.has("--scan-limit") && !parseScanLimit(a.value("--scan-limit"), list.ScanLimit))
        return usageError(ctx, "kind", "--scan-limit must be a whole number of bytes");
    TFileKindDetail detail;
    // detail is filled alongside the code, and only its CutShort is read here.
    const int kind = list.DetectFileKind(fs::path(a.positional[0]), &detail);
    // Still -1, but a file that was read and merely ended early is no read failure.
    ctx.out << kind << " "
            << (kind == fkUnreadable && detail.CutShort ? "damaged or cut short"
                                                        : fileKindName(kind))
            << "\n";
    return kExitOk;
}

// One row of the closing table: a volume label converted to UTF-8 for display, with how many of
// its entries were found and not found. Invalid entries are never counted in a row.
struct TLabelCount {
    std::string label; // UTF-8
    int present = 0;
    int missing = 0;
};

// Reads the whole catalogue and locates each entry's file against the catalogue's folder and one
// volume snapshot. It prints one line per entry that passes the filters, then a per-label table
// and a grand total. It exits 0 however many files are missing, and kExitError only when the
// catalogue is refused for size or cannot be read.
int cmdLocate(TCommandContext& ctx)
{
    const auto a = parseArgs(ctx.args, {"--checked-only", "--missing"}, {"--query", "--encoding"});
    if (!a.error.empty()) return usageError(ctx, "locate", a.error);
    if (a.positional.size() != 1) return usageError(ctx, "locate", "locate takes one catalogue");
    std::optional<find::TQuery> query;
    // With no --query the optional stays empty and every entry passes; false means the query
    // failed to compile and was already reported.
    if (!queryOption(ctx, a, query)) return kExitUsage;
    TEncodingChoice choice;
    if (!encodingOption(ctx, "locate", a, choice)) return kExitUsage;
    const std::string& file = a.positional[0];
    // Checked before anything is read, so an oversized file is never loaded.
    if (refuseTooLarge(ctx, file)) return kExitError;
    TMPEGAudioList list;
    TDatafileHeader h;
    const int result = list.ReadDatafile(file, h);
    if (result != kResultOk) {
        reportError(ctx.err, readFailure(file, result, h));
        return kExitError;
    }
    // The choice settles on one encoding for this catalogue; text() and LocateFile both use it.
    const TTextEncoding encoding = choice.forCatalogue(h);
    // Stored texts are bytes in the catalogue's encoding; a default-constructed encoding is read
    // with cp1252ToUtf8, any other with toUtf8.
    const auto text = [encoding](std::string_view stored) {
        return encoding == TTextEncoding() ? cp1252ToUtf8(stored) : toUtf8(encoding, stored).text;
    };
    std::error_code ec;
    // If absolute() fails the path is used as given, so the folder may be relative, or empty for a
    // bare name such as demo.m3d.
    fs::path catalogue = fs::absolute(file, ec);
    if (ec) catalogue = file;
    const fs::path folder = catalogue.parent_path();

    // One look at the mounted volumes for the whole catalogue; labels keep
    // the order in which they first appear.
    TVolumeSnapshot volumes;
    std::vector<TLabelCount> labels;
    // Keyed by the label's stored bytes before conversion, so two labels share a row only when
    // their bytes are equal.
    std::unordered_map<std::string_view, std::size_t> labelIndex;
    const bool checkedOnly = a.has("--checked-only");
    const bool missingOnly = a.has("--missing");
    std::string line;
    int invalid = 0;
    // One byte per entry, indexed like list.items(); the same snapshot is passed on, so an is:here
    // test and LocateFile see the same volumes.
    const std::vector<std::uint8_t> selected =
        query ? selectedEntries(*query, list, file, &volumes) : std::vector<std::uint8_t>();
    for (std::size_t i = 0; i < list.items().size(); ++i) {
        const TMPEGAudio* item = list.items()[i];
        if (checkedOnly && !item->isChecked()) continue;
        // selected is read only when a query exists, and then it has one byte per item.
        if (query && !selected[i]) continue;
        const TLocatedFile found = LocateFile(*item, folder, volumes, encoding);
        // Invalid lines are printed even with --missing, and they are counted only in the total.
        if (found.state == TFileState::Invalid) {
            // No disc to insert would help: left out of the count by label.
            ++invalid;
            // "invalid  ", "present  " and "missing  " are all nine characters, so the file names
            // line up.
            line.assign("invalid  ");
            line += terminalText(text(item->Record.FileName.view()));
            line += ": its path ";
            line += found.problem;
            line += '\n';
            ctx.out.write(line.data(), static_cast<std::streamsize>(line.size()));
            continue;
        }
        const bool present = found.state == TFileState::Present;
        const std::string_view label = item->Record.VolumeLabel.view();
        // The next free row index is offered; a label seen before keeps its first index. Labels
        // CD1, CD2, CD1 get rows 0, 1, 0.
        auto [slot, added] = labelIndex.try_emplace(label, labels.size());
        if (added) labels.push_back(TLabelCount{text(label)});
        TLabelCount& count = labels[slot->second];
        // Counted before the --missing filter, so the table also covers present files whose lines
        // are skipped.
        ++(present ? count.present : count.missing);
        if (present && missingOnly) continue;
        line.assign(present ? "present  " : "missing  ");
        line += terminalText(text(item->Record.FileName.view()));
        // A missing file was found nowhere; where it was looked for is no answer.
        if (present) {
            line += " -> ";
            line += terminalText(found.path.native());
        }
        line += '\n';
        ctx.out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }

    // Padding counts characters, not the bytes UTF-8 gives them.
    const auto characters = [](std::string_view utf8) {
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "Café" is five bytes
        // and four characters.
        return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    };
    // Ten is the length of "(no label)", so that row never needs more than the minimum.
    std::size_t width = 10;
    for (const auto& c : labels) width = std::max(width, characters(c.label));
    // "  Present" and "  Missing" are nine characters each, matching the setw(9) of the counts
    // below.
    ctx.out << "\n"
            << std::left << std::setw(static_cast<int>(width)) << "Volume"
            << "  Present  Missing\n";
    int present = 0, missing = 0;
    for (const auto& c : labels) {
        std::string name = c.label.empty() ? "(no label)" : c.label;
        // Padded by hand because setw pads by bytes; min keeps the subtraction from wrapping.
        name.append(width - std::min(width, characters(name)), ' ');
        // The hint follows the counts only on rows with at least one missing file.
        ctx.out << terminalText(name) << std::right << std::setw(9) << c.present << std::setw(9)
                << c.missing << (c.missing ? "  insert this disc" : "") << "\n";
        present += c.present;
        missing += c.missing;
    }
    // Invalid entries join the total, though no row holds them.
    const int files = present + missing + invalid;
    ctx.out << files << (files == 1 ? " file: " : " files: ") << present << " present, " << missing
            << " missing";
    if (invalid > 0) ctx.out << ", " << invalid << " invalid";
    ctx.out << "\n";
    return kExitOk;
}

} // namespace

// Adds the kind and locate entries to the shared command table, each as a name, a usage line, help
// text and its handler.
void registerFileCommands()
{
    auto& t = commandTable();
    t.push_back({"kind", "kind FILE [--scan-limit N] [--encoding NAME]",
                 "Tells what a file is, as the viewer sees it before opening it, and prints the\n"
                 "code and its name: -1 unreadable (or damaged or cut short: read, but it ends\n"
                 "inside a frame the scan met), 0 other, 1 playlist (by its .m3u name),\n"
                 "2 datafile, 3 mpeg (two frame headers one frame apart). Exits 0 whatever\n"
                 "the kind.\n"
                 "  --scan-limit N  stop looking for frames once N bytes are read (default\n"
                 "                  4194304; 0: the whole file)\n"
                 "  --encoding NAME taken as every command that reads a catalogue takes it; the\n"
                 "                  kind does not depend on it\n\n"
                 "Example:\n  qnlv-cli kind song.mp3\n",
                 cmdKind});
    t.push_back({"locate",
                 "locate CATALOGUE [--checked-only] [--missing] [--query Q] [--encoding NAME]",
                 "Looks for the file of every entry: where the catalogue says, or else on the\n"
                 "mounted volume whose label is the entry's, ignoring letter case. Prints the\n"
                 "stored path as stored and, for a file present, the path it was found at;\n"
                 "then per volume label how many files are present and missing, so you see\n"
                 "which discs to insert. Relative paths start at the catalogue's folder.\n"
                 "A stored path that can name no file (a control character in it, or a\n"
                 "relative path leading out of the catalogue's folder) is listed as invalid.\n"
                 "  --checked-only  only checked entries\n"
                 "  --missing       list only the entries whose file is missing\n"
                 "  --query Q       only entries that query Q selects (see 'help find')\n"
                 "  --encoding NAME read the catalogue's texts in NAME (windows-1251, utf-8,\n"
                 "                  ...) instead of its own mark or the Encoding setting\n\n"
                 "Example:\n  qnlv-cli locate examples/demo.m3d --missing\n",
                 cmdLocate});
}

} // namespace qnlv::cli
