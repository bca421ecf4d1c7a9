// scan: a catalogue made from folders of MPEG audio files.
#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>

#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "catalogue/discupdate.h"
#include "catalogue/scanner.h"
#include "cli.h"
#include "scanrun.h"
#include "util/bytesource.h"
#include "util/inifile.h"
#include "util/textcodec.h"
#include "util/textencoding.h"

namespace qnlv::cli {
namespace {

namespace fs = std::filesystem;

// Owner files written on Windows hold their maker's code page; one written
// here holds UTF-8. Text that is not valid UTF-8 is read in codePage.
std::string ownerText(std::string_view value, TTextEncoding codePage)
{
    // Text that is valid UTF-8 is kept as it is, and anything else is converted from codePage.
    // Plain ASCII is valid UTF-8, so it is never converted.
    return isUtf8(value) ? std::string(value) : toUtf8(codePage, value).text;
}

// Owner data from the "OwnerInfo" section, as the viewer's catalogue save
// reads it, in UTF-8; false when the file cannot be read at all.
bool readOwnerFile(const fs::path& file, TContactData& owner, TTextEncoding codePage)
{
    std::error_code ec;
    // A non-regular file, or one that cannot be opened, gives false before the INI reader is made;
    // the stream here is a temporary used only to test opening.
    if (!fs::is_regular_file(file, ec) || !std::ifstream(file, std::ios::binary)) return false;
    const TBINIFile ini(file);
    // Each key is read from OwnerInfo and passed through ownerText, so UTF-8 and code-page owner
    // files both come out as UTF-8.
    auto key = [&](const char* name) {
        return ownerText(ini.ReadString("OwnerInfo", name, ""), codePage);
    };
    owner.Name = key("Name");
    owner.City = key("City");
    owner.ZIP = key("ZIP");
    owner.Country = key("Country");
    owner.Address = key("Address");
    owner.Phone = key("Phone");
    owner.Fax = key("Fax");
    // The INI key is E-Mail, with a hyphen, while the field is EMail.
    owner.EMail = key("E-Mail");
    owner.WEB = key("WEB");
    return true;
}

// Each text of the owner block with its field's capacity.
std::vector<std::pair<std::string*, std::size_t>> ownerFields(TContactData& d)
{
    // Holds pointers into d, so d must outlive the vector. The same list is used to count unfit
    // texts before the scan and to cut them after it. ZIP holds 10, Country 20, Phone and Fax 15
    // each, and the rest 30.
    return {{&d.Title, 30},   {&d.Name, 30},  {&d.City, 30}, {&d.ZIP, 10},   {&d.Country, 20},
            {&d.Address, 30}, {&d.Phone, 15}, {&d.Fax, 15},  {&d.EMail, 30}, {&d.WEB, 30}};
}

// The code page texts that name no encoding (ID3v1 tags, owner files from
// Windows) are taken to be in: the one asked for, else the user's own.
TTextEncoding userCodePage(const TEncodingChoice& choice)
{
    // Tries the encoding asked for (or the setting when none was), then the setting, and returns
    // the first that is not UTF-8. With --encoding utf-8 and a windows-1251 setting this gives
    // windows-1251; when both are UTF-8, the default encoding is returned.
    for (const auto& e : {choice.given.value_or(choice.setting), choice.setting})
        if (e.id() != TEncodingId::Utf8) return e;
    return {};
}

// How far an existing output is searched for audio frames before it is
// replaced: a song has its first frame near its start.
constexpr std::int32_t kOutputProbeLimit = 1 << 20;

// Validates the options, reads owner data, settles the catalogue's encoding, and refuses an output
// that is one of the inputs or is MPEG audio. It then scans the paths into a list through
// scanPaths, fits the owner texts, writes the datafile and reports. Usage mistakes exit with
// kExitUsage. Unreadable inputs, an unwritable output and a scan that finds no audio for a new
// catalogue exit with kExitError. An append that finds nothing to add exits 0 without writing.
int cmdScan(TCommandContext& ctx)
{
    const auto a = parseArgs(ctx.args, {"--append", "--relative"},
                             {"-o", "--label", "--drive", "--kind", "--title", "--owner-file",
                              "--jobs", "--volume-root", "--scan-limit", "--encoding"});
    if (!a.error.empty()) return usageError(ctx, "scan", a.error);
    if (a.positional.empty())
        return usageError(ctx, "scan", "scan takes at least one folder or file");
    // An empty -o value is refused as if -o were absent.
    if (!a.has("-o") || a.value("-o").empty())
        return usageError(ctx, "scan", "scan needs -o OUT.m3d, the catalogue to write");
    const fs::path outFile = a.value("-o");

    TScanSettings settings;
    if (a.has("--drive") && !parseDrive(a.value("--drive"), settings.Drive))
        return usageError(ctx, "scan", "--drive takes one letter A to Z");
    const std::string kind = a.value("--kind", "catalogue");
    if (kind != "catalogue" && kind != "custom")
        return usageError(ctx, "scan", "--kind is catalogue or custom");
    const bool catalogue = kind == "catalogue";
    // Title and owner data have no place in a custom header, so asking for them with --kind custom
    // is a usage mistake.
    if (!catalogue && (a.has("--title") || a.has("--owner-file")))
        return usageError(ctx, "scan", "--title and --owner-file belong to --kind catalogue");
    unsigned jobs = defaultJobs();
    // defaultJobs stays unless --jobs is given and parses.
    if (a.has("--jobs") && !parseJobs(a.value("--jobs"), jobs))
        return usageError(ctx, "scan", "--jobs takes a whole number from 1 to 256");
    if (a.has("--scan-limit") && !parseScanLimit(a.value("--scan-limit"), settings.ScanLimit))
        return usageError(ctx, "scan", "--scan-limit must be a whole number of bytes");
    if (a.has("--label")) settings.Label = a.value("--label");
    // The value is tested rather than its presence, so an empty --label is refused too; this check
    // also makes sure settings.Label is set when the root is pushed below.
    if (a.has("--volume-root") && a.value("--label").empty())
        return usageError(ctx, "scan", "--volume-root needs --label, the label of that volume");
    // Stored paths are then relative to the folder of the resolved output.
    if (a.has("--relative")) settings.RelativeTo = resolved(outFile).parent_path();

    TEncodingChoice choice;
    if (!encodingOption(ctx, "scan", a, choice)) return kExitUsage;
    // Checked after all options, so no input is looked at for a bad command line.
    if (!pathsExist(ctx, a.positional)) return kExitError;

    const TTextEncoding codePage = userCodePage(choice);
    TContactData owner;
    if (a.has("--owner-file") && !readOwnerFile(a.value("--owner-file"), owner, codePage)) {
        reportError(ctx.err, "cannot read the owner file " + shownPath(a.value("--owner-file")));
        return kExitError;
    }
    // --title is converted like an owner-file text, so a title in the code page still becomes
    // UTF-8.
    owner.Title = ownerText(a.value("--title"), codePage);

    std::error_code ec;
    // --append with no existing OUT is treated as a new catalogue for the encoding, the header
    // texts and the duplicate check.
    const bool appendExisting = a.has("--append") && fs::exists(outFile, ec);
    // A new catalogue is written in the encoding asked for when all its texts
    // fit; entries added to one keep the encoding it has.
    TTextEncoding encoding = choice.given.value_or(choice.setting);
    if (appendExisting) {
        std::string why;
        if (!appendableCatalogue(outFile, why)) {
            // The reason names the file as it was given.
            reportError(ctx.err, terminalText(why));
            return kExitError;
        }
        TFileByteSource source(outFile);
        TDatafileHeader header;
        TDatafileLayout layout;
        // An existing catalogue's mark wins; if the header cannot be read or carries no mark, the
        // encoding asked for stays.
        if (source.isOpen() && ReadDatafileHeader(source, header, layout) == kResultOk)
            encoding = markedEncoding(header.AppId).value_or(encoding);
    }
    settings.Encoding = encoding;
    // ID3v1 texts, which name no encoding, are read in the code page chosen above.
    settings.TagEncoding = codePage;
    // Set only for a new catalogue; an appended one keeps its encoding.
    settings.AlsoUtf8 = !appendExisting;
    // Counted only for a new catalogue of kind catalogue, the one case that writes these texts
    // into a fresh header, and handed to scanPaths.
    std::size_t unfitHeaderTexts = 0;
    if (!appendExisting && catalogue)
        for (const auto& [text, capacity] : ownerFields(owner))
            if (fromUtf8(encoding, *text).lost > 0) ++unfitHeaderTexts;

    settings.Volumes = mountedVolumes();
    if (a.has("--volume-root")) {
        const fs::path root = resolved(a.value("--volume-root"));
        std::error_code rootError;
        if (!fs::is_directory(root, rootError)) {
            reportError(ctx.err, "cannot use " + shownPath(a.value("--volume-root")) +
                                     " as a volume root: it is not a folder");
            return kExitError;
        }
        // A copy of a disc kept in a folder, searched by label like a CD.
        settings.Volumes.push_back({root, *settings.Label, dtCDROM});
    }

    std::vector<fs::path> given(a.positional.begin(), a.positional.end());
    // An output that is also one of the inputs is a usage mistake.
    if (refuseOwnInput(ctx, outFile, given)) return kExitUsage;
    if (!appendExisting && fs::exists(outFile, ec)) {
        // A typing slip must not turn a song into a catalogue of others.
        TMPEGAudioList probe;
        probe.ScanLimit = kOutputProbeLimit;
        // Kind 3 is MPEG audio, found by two frame headers one frame apart, and looked for within
        // the first MiB only.
        if (probe.DetectFileKind(outFile) == 3) {
            reportError(ctx.err, "cannot write " + terminalText(outFile.string()) +
                                     ": it is MPEG audio, not a catalogue");
            return kExitError;
        }
    }
    // Whether OUT lists a disc scanned here already is read before the
    // entries are added to it, and said once they are.
    std::vector<TDiscKey> discs;
    // One key per given path, in order, so an index into discs is also an index into given.
    if (appendExisting)
        for (const fs::path& p : given) discs.push_back(discKeyFor(p, settings));

    TMPEGAudioList list;
    // Each record the scan takes is added to list through the callback; the returned counts hold
    // the totals, the losses and the encoding finally used.
    TScanCounts counts = scanPaths(
        ctx, given, outFile, settings, jobs, [&list](const TMPEGAudioRecord& r) { list.Add(r); },
        unfitHeaderTexts);
    // The scan may end on another encoding than the one asked for; the owner texts and the
    // datafile's mark follow the final one.
    encoding = counts.Encoding;
    std::vector<std::uint8_t> block;
    std::uint8_t headerKind = hkCustom;
    // For a new catalogue, the owner texts are cut to their capacities in the final encoding
    // before printScanSummary is handed the same counts. An appended catalogue keeps its header,
    // but the block is still built for the write call.
    if (catalogue) {
        // Cut where a character ends, never inside one.
        if (!appendExisting)
            for (const auto& [text, capacity] : ownerFields(owner))
                *text = counts.Loss.fit(*text, encoding, capacity);
        block = makeOwnerBlock(owner);
        headerKind = hkCatalogue;
    }
    printScanSummary(ctx.out, counts);
    const std::size_t taken = counts.Taken;

    // When nothing was taken, an append leaves OUT as it is and exits 0, while a new catalogue is
    // not written and the command fails.
    if (taken == 0) {
        if (appendExisting) {
            ctx.out << "Nothing to add to " << shownPath(outFile) << "\n";
            return kExitOk;
        }
        reportError(ctx.err,
                    "no MPEG audio files found; " + shownPath(outFile) + " was not written");
        return kExitError;
    }

    // A plain position rather than an optional, which GCC takes for unset.
    constexpr std::size_t kNotListed = SIZE_MAX;
    // Looked up before writing, while OUT still holds only its old entries.
    const std::size_t listed =
        appendExisting ? firstListedDisc(outFile, discs).value_or(kNotListed) : kNotListed;
    // appIdFor marks the header with the final encoding, and the block's size goes in as 16 bits.
    const int result =
        list.WriteDatafile(outFile, a.has("--append"), false, false, false, appIdFor(encoding),
                           headerKind, static_cast<std::uint16_t>(block.size()), block);
    if (result != kResultOk) {
        // The reason is added to the message only when the list has one.
        const std::string reason = list.lastErrorText();
        reportError(ctx.err, "cannot write " + shownPath(outFile) +
                                 (reason.empty() ? "" : ": " + terminalText(reason)));
        return kExitError;
    }
    ctx.out << (appendExisting ? "Added " : "Wrote ") << taken
            << (taken == 1 ? " entry" : " entries") << " to " << shownPath(outFile) << "\n";
    // Written as a warning on stderr after a successful write; the exit status stays 0.
    if (listed != kNotListed)
        reportError(ctx.err, shownPath(outFile) + " already listed the files of " +
                                 shownPath(given[listed]) + ", which it now lists twice; " +
                                 "'qnlv-cli update " + shownPath(outFile) + " " +
                                 shownPath(given[listed]) +
                                 "' brings a listed disc up to date instead");
    return kExitOk;
}

} // namespace

// Adds scan to the shared command table.
void registerScanCommands()
{
    commandTable().push_back(
        {"scan",
         "scan PATH... -o OUT.m3d [--append] [--label LABEL] [--drive LETTER] "
         "[--volume-root DIR] [--relative] [--kind catalogue|custom] [--title T] "
         "[--owner-file INI] [--jobs N] [--scan-limit N] [--encoding NAME]",
         "Makes a catalogue from folders of MPEG audio files. The folders are walked in\n"
         "name order; every file recognised as an MPEG audio stream becomes one entry,\n"
         "anything else is skipped. Unreadable files, and files that end before what\n"
         "their bytes promise (damaged or cut short), are named on stderr and skipped.\n"
         "Frames are looked for in the first 4 MiB of a file and of what follows an\n"
         "ID3v2 tag (--scan-limit changes that).\n\n"
         "Texts come from the file's ID3v1 tag, or from its ID3v2 tag when it has no\n"
         "ID3v1 tag (marker \"ID3\").\n"
         "Version, layer, rates and flags come from the first frame of the stream.\n"
         "Duration is the file's size in bits divided by the first frame's bit rate,\n"
         "in whole seconds; a variable-bit-rate file with a Xing or VBRI header gets\n"
         "it from the header's frame count instead (LAME's \"Info\" header marks a\n"
         "constant bit rate, which keeps the first rule).\n\n"
         "On a labelled CD, fixed, network or RAM volume, an entry stores the path\n"
         "inside the volume behind a drive letter (D:\\Artist\\Album\\01.mp3) with the\n"
         "label, which leads back to the file wherever the volume is mounted. Files on\n"
         "removable drives, whose labels are not searched, and on unlabelled volumes\n"
         "keep their absolute paths.\n\n"
         "A new catalogue is written in the Encoding of the settings (Windows-1252\n"
         "without one), or in --encoding, when every name and text fits it, and in\n"
         "UTF-8 otherwise; the summary says so and stderr names each file whose name\n"
         "did not fit. --append keeps the catalogue's encoding: a file whose name it\n"
         "cannot hold is left out and named, and a tag or label keeps the characters\n"
         "that fit. Texts are cut to their fields where a character ends. ID3v1 tags,\n"
         "which name no encoding, are taken to be in the catalogue's code page (in\n"
         "the user's, for a UTF-8 catalogue); so are owner files that are not UTF-8.\n\n"
         "  -o OUT.m3d          the catalogue to write (replaced as a whole)\n"
         "  --append            add the entries to OUT when it exists; its header stays\n"
         "                      (files OUT lists already are added again: 'update'\n"
         "                      brings a listed disc up to date)\n"
         "  --label LABEL       the volume label to store, instead of the volume's own\n"
         "  --drive LETTER      the drive letter for labelled volumes (default D)\n"
         "  --volume-root DIR   take DIR as the root of a CD labelled LABEL (a copy of\n"
         "                      a disc kept in a folder); needs --label\n"
         "  --relative          files inside OUT's folder are stored relative to it, so\n"
         "                      the catalogue and its files can move together\n"
         "  --kind catalogue    header with a title and owner data (the default)\n"
         "  --kind custom       no header data\n"
         "  --title T           the catalogue's title\n"
         "  --owner-file INI    owner data from the [OwnerInfo] section of an INI file\n"
         "                      (Name, City, ZIP, Country, Address, Phone, Fax, E-Mail, WEB)\n"
         "  --jobs N            files read at once (default: the number of cores)\n"
         "  --scan-limit N      look for the first frame within N bytes (default 4194304;\n"
         "                      0: through the whole file)\n"
         "  --encoding NAME     the encoding of a new catalogue (windows-1251, utf-8,\n"
         "                      ...) instead of the Encoding setting; with --append,\n"
         "                      that of a catalogue without a mark of its own\n\n"
         "With a terminal on stderr a progress bar shows files and megabytes per second.\n\n"
         "Example:\n  qnlv-cli scan /media/cdrom -o music01.m3d --title \"Music 1\"\n",
         cmdScan});
}

} // namespace qnlv::cli
