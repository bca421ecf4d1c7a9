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
#include "util/inifile.h"
#include "util/textcodec.h"

namespace qnlv::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAppId = "\x07QNLV1.6";

// Owner files written on Windows hold Windows-1252; one written here holds
// UTF-8. Text that is not valid UTF-8 is taken to be Windows-1252 already.
std::string ownerText(std::string_view value, TTextLoss& loss)
{
    return isUtf8(value) ? loss.convert(value) : std::string(value);
}

// Owner data from the "OwnerInfo" section, as the viewer's catalogue save
// reads it; false when the file cannot be read at all.
bool readOwnerFile(const fs::path& file, TContactData& owner, TTextLoss& loss)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || !std::ifstream(file, std::ios::binary)) return false;
    const TBINIFile ini(file);
    auto key = [&](const char* name) {
        return ownerText(ini.ReadString("OwnerInfo", name, ""), loss);
    };
    owner.Name = key("Name");
    owner.City = key("City");
    owner.ZIP = key("ZIP");
    owner.Country = key("Country");
    owner.Address = key("Address");
    owner.Phone = key("Phone");
    owner.Fax = key("Fax");
    owner.EMail = key("E-Mail");
    owner.WEB = key("WEB");
    return true;
}

// How far an existing output is searched for audio frames before it is
// replaced: a song has its first frame near its start.
constexpr std::int32_t kOutputProbeLimit = 1 << 20;

int cmdScan(TCommandContext& ctx)
{
    const auto a = parseArgs(ctx.args, {"--append", "--relative"},
                             {"-o", "--label", "--drive", "--kind", "--title", "--owner-file",
                              "--jobs", "--volume-root", "--scan-limit"});
    if (!a.error.empty()) return usageError(ctx, "scan", a.error);
    if (a.positional.empty())
        return usageError(ctx, "scan", "scan takes at least one folder or file");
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
    if (!catalogue && (a.has("--title") || a.has("--owner-file")))
        return usageError(ctx, "scan", "--title and --owner-file belong to --kind catalogue");
    unsigned jobs = defaultJobs();
    if (a.has("--jobs") && !parseJobs(a.value("--jobs"), jobs))
        return usageError(ctx, "scan", "--jobs takes a whole number from 1 to 256");
    if (a.has("--scan-limit") && !parseScanLimit(a.value("--scan-limit"), settings.ScanLimit))
        return usageError(ctx, "scan", "--scan-limit must be a whole number of bytes");
    if (a.has("--label")) settings.Label = a.value("--label");
    if (a.has("--volume-root") && a.value("--label").empty())
        return usageError(ctx, "scan", "--volume-root needs --label, the label of that volume");
    if (a.has("--relative")) settings.RelativeTo = resolved(outFile).parent_path();

    if (!pathsExist(ctx, a.positional)) return kExitError;

    TTextLoss headerLoss;
    TContactData owner;
    if (a.has("--owner-file") && !readOwnerFile(a.value("--owner-file"), owner, headerLoss)) {
        reportError(ctx.err, "cannot read the owner file " + shownPath(a.value("--owner-file")));
        return kExitError;
    }
    owner.Title = headerLoss.convert(a.value("--title"));

    std::error_code ec;
    const bool appendExisting = a.has("--append") && fs::exists(outFile, ec);
    if (appendExisting) {
        std::string why;
        if (!appendableCatalogue(outFile, why)) {
            // The reason names the file as it was given.
            reportError(ctx.err, terminalText(why));
            return kExitError;
        }
    }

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
    if (refuseOwnInput(ctx, outFile, given)) return kExitUsage;
    if (!appendExisting && fs::exists(outFile, ec)) {
        // A typing slip must not turn a song into a catalogue of others.
        TMPEGAudioList probe;
        probe.ScanLimit = kOutputProbeLimit;
        if (probe.DetectFileKind(outFile) == 3) {
            reportError(ctx.err, "cannot write " + terminalText(outFile.string()) +
                                     ": it is MPEG audio, not a catalogue");
            return kExitError;
        }
    }
    // Whether OUT lists a disc scanned here already is read before the
    // entries are added to it, and said once they are.
    std::vector<TDiscKey> discs;
    if (appendExisting)
        for (const fs::path& p : given) discs.push_back(discKeyFor(p, settings));

    TMPEGAudioList list;
    TScanCounts counts = scanPaths(ctx, given, outFile, settings, jobs,
                                   [&list](const TMPEGAudioRecord& r) { list.Add(r); });
    counts.Loss += headerLoss;
    printScanSummary(ctx.out, counts);
    const std::size_t taken = counts.Taken;

    if (taken == 0) {
        if (appendExisting) {
            ctx.out << "Nothing to add to " << shownPath(outFile) << "\n";
            return kExitOk;
        }
        reportError(ctx.err,
                    "no MPEG audio files found; " + shownPath(outFile) + " was not written");
        return kExitError;
    }

    std::vector<std::uint8_t> block;
    std::uint8_t headerKind = hkCustom;
    if (catalogue) {
        block = makeOwnerBlock(owner);
        headerKind = hkCatalogue;
    }
    // A plain position rather than an optional, which GCC takes for unset.
    constexpr std::size_t kNotListed = SIZE_MAX;
    const std::size_t listed =
        appendExisting ? firstListedDisc(outFile, discs).value_or(kNotListed) : kNotListed;
    const int result =
        list.WriteDatafile(outFile, a.has("--append"), false, false, false, kAppId, headerKind,
                           static_cast<std::uint16_t>(block.size()), block);
    if (result != kResultOk) {
        const std::string reason = list.lastErrorText();
        reportError(ctx.err, "cannot write " + shownPath(outFile) +
                                 (reason.empty() ? "" : ": " + terminalText(reason)));
        return kExitError;
    }
    ctx.out << (appendExisting ? "Added " : "Wrote ") << taken
            << (taken == 1 ? " entry" : " entries") << " to " << shownPath(outFile) << "\n";
    if (listed != kNotListed)
        reportError(ctx.err, shownPath(outFile) + " already listed the files of " +
                                 shownPath(given[listed]) + ", which it now lists twice; " +
                                 "'qnlv-cli update " + shownPath(outFile) + " " +
                                 shownPath(given[listed]) +
                                 "' brings a listed disc up to date instead");
    return kExitOk;
}

} // namespace

void registerScanCommands()
{
    commandTable().push_back(
        {"scan",
         "scan PATH... -o OUT.m3d [--append] [--label LABEL] [--drive LETTER] "
         "[--volume-root DIR] [--relative] [--kind catalogue|custom] [--title T] "
         "[--owner-file INI] [--jobs N] [--scan-limit N]",
         "Makes a catalogue from folders of MPEG audio files. The folders are walked in\n"
         "name order; every file recognised as an MPEG audio stream becomes one entry,\n"
         "anything else is skipped. Unreadable files, and files that end before what\n"
         "their bytes promise (damaged or cut short), are named on stderr and skipped.\n"
         "Frames are looked for in the first 4 MiB of a file and of what follows an\n"
         "ID3v2 tag (--scan-limit changes that).\n\n"
         "Texts come from the file's ID3v1 tag, or from its ID3v2 tag when it has no\n"
         "ID3v1 tag (marker \"ID3\"); characters Windows-1252 cannot hold become \"?\".\n"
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
         "                      0: through the whole file)\n\n"
         "With a terminal on stderr a progress bar shows files and megabytes per second.\n\n"
         "Example:\n  qnlv-cli scan /media/cdrom -o music01.m3d --title \"Music 1\"\n",
         cmdScan});
}

} // namespace qnlv::cli
