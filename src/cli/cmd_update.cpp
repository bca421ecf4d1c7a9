// update: a disc a catalogue lists, brought up to date by a fresh scan.
#include <ostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "catalogue/discupdate.h"
#include "catalogue/scanner.h"
#include "cli.h"
#include "scanrun.h"
#include "util/atomicfile.h"
#include "util/bytesource.h"
#include "util/storedpath.h"
#include "util/textcodec.h"

namespace qnlv::cli {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Reads the catalogue and, from the same open file, its header's own bytes,
// which the rewrite puts back as they were. Only a current catalogue is
// rewritten: the entries of other discs are to stay byte for byte, and an
// older one's would come out converted.
bool readForUpdate(TCommandContext& ctx, const std::string& file, TMPEGAudioList& list,
                   std::vector<std::uint8_t>& header, TDatafileHeader& h)
{
    // Each failing step reports its own message on ctx.err, so a false return only tells the
    // caller to stop.
    if (refuseTooLarge(ctx, file)) return false;
    viewerDefaults(list);
    TFileByteSource src(file);
    // A source that did not open counts as a failed read, so one message path covers both a
    // missing file and a catalogue that does not parse; readFailure builds that message from the
    // result and whatever of the header was read.
    const int result = src.isOpen() ? list.ReadDatafile(src, file, h) : kResultFailed;
    if (result != kResultOk) {
        reportError(ctx.err, terminalText(readFailure(file, result, h)));
        return false;
    }
    if (*h.Version != kDatafileVersionCurrent) {
        reportError(ctx.err, terminalText(file) + " is a catalogue of version " +
                                 std::to_string(*h.Version) + "; update rewrites only version " +
                                 std::to_string(kDatafileVersionCurrent) +
                                 " (run 'qnlv-cli convert' first)");
        return false;
    }
    // The length comes from the header just parsed, so the kept bytes span exactly what
    // ReadDatafile took as the header.
    header.resize(DatafileHeaderLength(h));
    // Rereading from offset 0 of the same open source, not reopening by name, ties the kept bytes
    // to the file that was parsed; a short read means the file shrank after parsing, and no
    // rewrite may go on from a partial header.
    if (!src.seek(0) || src.read(header.data(), header.size()) != header.size()) {
        reportError(ctx.err, "cannot read " + terminalText(file) +
                                 ": its header changed while "
                                 "it was read");
        return false;
    }
    return true;
}

// A stored text as UTF-8.
std::string utf8Text(std::string_view stored, TTextEncoding encoding)
{
    // A default-constructed encoding takes the cp1252 path; any other goes through toUtf8, of
    // whose result only the text is used.
    return encoding == TTextEncoding() ? cp1252ToUtf8(stored) : toUtf8(encoding, stored).text;
}

// Gives the phrase used after "disc" in messages and in the table heading: an empty label gives
// "without a volume label", any other the label in UTF-8, made fit for the terminal, in quotes.
std::string labelText(const TDiscKey& disc, TTextEncoding encoding)
{
    return disc.VolumeLabel.empty()
               ? std::string("without a volume label")
               : "labelled \"" + terminalText(utf8Text(disc.VolumeLabel, encoding)) + "\"";
}

// The scan's files need a disc the catalogue lists, or there is nothing to
// bring up to date: they are a disc to add.
bool discListed(TCommandContext& ctx, const std::string& file, const std::string& path,
                const TMPEGAudioList& list, const TDiscKey& disc, TTextEncoding encoding)
{
    // Returns true at the first entry the disc key contains; along the way it notes whether any
    // entry bears the same volume label, so that a miss can be told apart: the label is listed but
    // nothing under this folder, or the label is not listed at all.
    bool labelListed = false;
    for (const TMPEGAudio* item : list.items()) {
        if (disc.contains(item->Record)) return true;
        labelListed = labelListed || item->Record.VolumeLabel.view() == disc.VolumeLabel;
    }
    // The hint says "them" for files of a listed label under another folder and "it" for a whole
    // disc; path and file are shown as they were given.
    const std::string add = "; 'qnlv-cli scan " + shownPath(path) + " -o " + shownPath(file) +
                            " --append' adds " + (labelListed ? "them" : "it");
    if (labelListed)
        reportError(ctx.err, shownPath(file) + " lists no file of the disc " +
                                 labelText(disc, encoding) + " under " +
                                 storedPathText(disc.Folder, encoding) + add);
    else
        reportError(ctx.err, shownPath(file) + " lists no disc " + labelText(disc, encoding) + add);
    return false;
}

void printJson(std::ostream& out, const TDiscDifferences& d, TTextEncoding encoding)
{
    // ordered_json keeps insertion order, so the keys come out as new, gone, changed, unchanged,
    // matching the help text.
    json j;
    j["new"] = json::array();
    for (const std::string& path : d.New) j["new"].push_back(utf8Text(path, encoding));
    j["gone"] = json::array();
    for (const std::string& path : d.Gone) j["gone"].push_back(utf8Text(path, encoding));
    j["changed"] = json::array();
    for (const TChangedEntry& c : d.Changed) {
        json entry;
        entry["path"] = utf8Text(c.FileName, encoding);
        entry["changes"] = json::array();
        for (const std::string_view name : entryChangeNames(c.Changes))
            entry["changes"].push_back(name);
        j["changed"].push_back(std::move(entry));
    }
    j["unchanged"] = d.Unchanged;
    // Indented by two spaces with non-ASCII left as is; any byte that is still not valid UTF-8 is
    // replaced instead of making dump throw.
    out << j.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
}

void printTable(std::ostream& out, const TDiscKey& disc, const TDiscDifferences& d,
                TTextEncoding encoding)
{
    // The heading counts each kind, for example "Disc labelled "X": 2 new, 1 gone, 0 changed, 40
    // unchanged", with " in" and the folder only when the key has one.
    out << "Disc " << labelText(disc, encoding);
    if (!disc.Folder.empty()) out << " in " << storedPathText(disc.Folder, encoding);
    out << ": " << d.New.size() << " new, " << d.Gone.size() << " gone, " << d.Changed.size()
        << " changed, " << d.Unchanged << " unchanged\n";
    for (const std::string& path : d.New)
        out << "  new      " << storedPathText(path, encoding) << "\n";
    for (const std::string& path : d.Gone)
        out << "  gone     " << storedPathText(path, encoding) << "\n";
    for (const TChangedEntry& c : d.Changed) {
        out << "  changed  " << storedPathText(c.FileName, encoding) << " (";
        // Empty before the first name and ", " after it, so the names join with no leading or
        // trailing separator.
        const char* comma = "";
        for (const std::string_view name : entryChangeNames(c.Changes)) {
            out << comma << name;
            comma = ", ";
        }
        out << ")\n";
    }
}

// Works in a fixed order: check the arguments, read the catalogue with its raw header, make sure
// the disc is listed, scan, compare, print, and write only when nothing was unreadable, something
// was taken, there are differences and --dry-run is not set. Argument errors go through
// usageError; every other failure returns kExitError.
int cmdUpdate(TCommandContext& ctx)
{
    const auto a = parseArgs(ctx.args, {"--dry-run", "--json", "--relative"},
                             {"--label", "--jobs", "--encoding"});
    if (!a.error.empty()) return usageError(ctx, "update", a.error);
    if (a.positional.size() != 2)
        return usageError(ctx, "update", "update takes a catalogue and the folder of one disc");
    // The default stands unless --jobs is given, and parseJobs accepts only 1 to 256.
    unsigned jobs = defaultJobs();
    if (a.has("--jobs") && !parseJobs(a.value("--jobs"), jobs))
        return usageError(ctx, "update", "--jobs takes a whole number from 1 to 256");
    const std::string& file = a.positional[0];
    const std::string& path = a.positional[1];
    const bool asJson = a.has("--json");
    TEncodingChoice choice;
    if (!encodingOption(ctx, "update", a, choice)) return kExitUsage;

    TScanSettings settings;
    if (a.has("--label")) settings.Label = a.value("--label");
    // The catalogue path is made absolute first, so parent_path names a real folder even for a
    // bare file name.
    if (a.has("--relative")) settings.RelativeTo = resolved(file).parent_path();
    // The disc path is checked before the catalogue is read, so a mistyped folder is reported
    // without parsing anything.
    if (!pathsExist(ctx, {path})) return kExitError;
    TMPEGAudioList list;
    std::vector<std::uint8_t> header;
    TDatafileHeader h;
    if (!readForUpdate(ctx, file, list, header, h)) return kExitError;
    // The disc's entries are stored again as the catalogue holds its texts.
    const TTextEncoding encoding = choice.forCatalogue(h);
    settings.Encoding = encoding;
    // The tag encoding is the first that is not UTF-8 of the --encoding value (or the setting when
    // none was given) and the setting itself; when both are UTF-8, TagEncoding keeps its default.
    for (const auto& e : {choice.given.value_or(choice.setting), choice.setting})
        if (e.id() != TEncodingId::Utf8) {
            settings.TagEncoding = e;
            break;
        }
    // The mounted volumes go to discKeyFor here and, through the same settings, to the scan, so
    // the key and the scanned records come from one view of the volumes.
    settings.Volumes = mountedVolumes();
    const TDiscKey disc = discKeyFor(path, settings);
    if (!discListed(ctx, file, path, list, disc, encoding)) return kExitError;

    std::vector<TMPEGAudioRecord> scanned;
    const TScanCounts counts =
        scanPaths(ctx, {fs::path(path)}, file, settings, jobs,
                  [&scanned](const TMPEGAudioRecord& r) { scanned.push_back(r); });
    // The whole comparison, not just its differences, is later passed to the writer.
    const TDiscComparison comparison = compareDisc(list.items(), disc, scanned);
    const TDiscDifferences& d = comparison.Differences;
    // In JSON mode only the object goes to ctx.out, so it stays one parseable document; the scan
    // summary and the status lines below are left out.
    if (asJson) {
        printJson(ctx.out, d, encoding);
    } else {
        printScanSummary(ctx.out, counts);
        printTable(ctx.out, disc, d, encoding);
    }

    // A file that could not be read this time would read as gone, and its
    // entry would be lost with it; so would a whole disc that is not mounted.
    if (counts.Unreadable) {
        reportError(ctx.err,
                    std::to_string(counts.Unreadable) +
                        (counts.Unreadable == 1 ? " file or folder" : " files or folders") +
                        " could not be read; " + shownPath(file) +
                        " was not changed, so that no entry is lost");
        return kExitError;
    }
    // With nothing taken, every entry of the disc would read as gone; stopping here keeps an empty
    // or wrong folder from wiping the disc's entries.
    if (counts.Taken == 0) {
        reportError(ctx.err, "no MPEG audio files found in " + shownPath(path) + "; " +
                                 shownPath(file) + " was not changed");
        return kExitError;
    }
    // With no differences nothing is written, and the catalogue file stays untouched.
    if (d.empty()) {
        if (!asJson) ctx.out << shownPath(file) << " is up to date; nothing was written\n";
        return kExitOk;
    }
    // The dry run comes after the unreadable and empty checks, so it fails exactly where a real
    // run would.
    if (a.has("--dry-run")) {
        if (!asJson) ctx.out << "Dry run: " << shownPath(file) << " was not changed\n";
        return kExitOk;
    }

    // Nothing reaches the catalogue's name before commit: a failed open or write discards what was
    // written, and commit runs only after a whole write.
    TOutputFile out;
    bool written = out.open(file, TOutputFile::Mode::Replace) &&
                   writeUpdatedCatalogue(out, header, list.items(), scanned, comparison,
                                         TDiscUpdateMode::Replace);
    if (!written) out.discard();
    written = written && out.commit();
    if (!written) {
        // The system's reason is added only when there is one; otherwise the message ends after
        // the path.
        const std::string& reason = out.errorText();
        reportError(ctx.err, "cannot write " + shownPath(file) +
                                 (reason.empty() ? "" : ": " + terminalText(reason)));
        return kExitError;
    }
    // d.Listed is how many entries the disc had, for example "Updated music.m3d: 42 entries of the
    // disc in place of 40".
    if (!asJson)
        ctx.out << "Updated " << shownPath(file) << ": " << scanned.size()
                << (scanned.size() == 1 ? " entry" : " entries") << " of the disc in place of "
                << d.Listed << "\n";
    return kExitOk;
}

} // namespace

void registerUpdateCommands()
{
    // Adds the name, usage line, help text and handler to the shared command table; the exit
    // statuses named in the help follow cmdUpdate's returns.
    commandTable().push_back(
        {"update",
         "update CATALOGUE PATH [--label L] [--dry-run] [--json] [--jobs N] [--relative] "
         "[--encoding NAME]",
         "Brings a disc that a catalogue lists up to date. PATH, the disc's root (or a\n"
         "folder or file on it), is scanned as 'scan' scans it, and its files are matched\n"
         "by stored path with the entries the catalogue lists for the same volume label\n"
         "inside PATH. The differences are printed: files new, gone and changed (in size,\n"
         "duration, date or a tag field, which are named) and how many are unchanged.\n\n"
         "Then the catalogue is rewritten with the disc's entries replaced by the scanned\n"
         "ones, standing where the first of the old ones stood, each keeping the check\n"
         "mark of the entry with its path. The header and the entries of other discs\n"
         "stay byte for byte as they were, and the new file replaces the old one only\n"
         "when whole. Only a current-version catalogue is rewritten ('convert' first).\n"
         "Nothing is written when nothing changed, when a file or folder could not be\n"
         "read (its entry would be lost) or when no MPEG audio file was found. A disc\n"
         "the catalogue does not list is an error: 'scan --append' adds it.\n\n"
         "  --label L     the disc's label, instead of the volume's own (as scan)\n"
         "  --dry-run     print the differences, write nothing\n"
         "  --json        the differences as one JSON object: \"new\" and \"gone\" (stored\n"
         "                paths), \"changed\" (objects with \"path\" and \"changes\"),\n"
         "                \"unchanged\" (a number)\n"
         "  --jobs N      files read at once (default: the number of cores)\n"
         "  --relative    as scan --relative: files inside CATALOGUE's folder are\n"
         "                stored relative to it; give it when the catalogue was made so\n"
         "  --encoding NAME  the catalogue's encoding, when it has no mark of its own and\n"
         "                is not in the Encoding of the settings\n\n"
         "The disc's files are stored in the catalogue's encoding; a file whose name it\n"
         "cannot hold is left out and named on stderr.\n\n"
         "Exit status: 0 when the catalogue was updated or nothing changed (also\n"
         "after --dry-run), 1 when something could not be read or written or the disc\n"
         "is not listed, 2 for a usage error.\n\n"
         "Example:\n  qnlv-cli update music.m3d /media/cdrom --dry-run\n",
         cmdUpdate});
}

} // namespace qnlv::cli
