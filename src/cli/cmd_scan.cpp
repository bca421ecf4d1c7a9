// scan: a catalogue made from folders of MPEG audio files.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <ostream>
#include <set>
#include <thread>

#include <unistd.h>

#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "catalogue/scanner.h"
#include "cli.h"
#include "platform/taglibreader.h"
#include "util/fileio.h"
#include "util/inifile.h"
#include "util/stringb.h"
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

// One line on a terminal, redrawn at most ten times a second.
class TProgressBar {
public:
    TProgressBar(std::ostream& err, bool enabled) : m_err(err), m_enabled(enabled) {}

    void update(const TScanProgress& p, bool force = false)
    {
        if (!m_enabled) return;
        const auto now = Clock::now();
        if (!force && now - m_lastDraw < std::chrono::milliseconds(100)) return;
        m_lastDraw = now;
        const double seconds = std::max(1e-3, std::chrono::duration<double>(now - m_start).count());
        constexpr int kWidth = 24;
        const int filled = p.Total ? static_cast<int>(kWidth * p.Done / p.Total) : kWidth;
        char rates[64];
        std::snprintf(rates, sizeof rates, "%.1f files/s  %.1f MB/s", p.Done / seconds,
                      static_cast<double>(p.Bytes) / 1048576.0 / seconds);
        m_err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(kWidth - filled), '-') << "] " << p.Done
              << "/" << p.Total << " files  " << rates << "\033[K" << std::flush;
        m_shown = true;
    }
    // Clears the line, so that a message or the summary starts on a clean one.
    void clear()
    {
        if (m_shown) m_err << "\r\033[K" << std::flush;
        m_shown = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::ostream& m_err;
    bool m_enabled;
    bool m_shown = false;
    Clock::time_point m_start = Clock::now();
    Clock::time_point m_lastDraw{};
};

bool parseJobs(const std::string& text, unsigned& jobs)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    return ec == std::errc() && end == text.data() + text.size() && jobs >= 1 && jobs <= 256;
}

// A path as a message shows it: a name may hold control characters that a
// terminal would act on. Reasons get the same, since the system's words for
// a failure may quote the path.
std::string shown(const fs::path& p)
{
    return terminalText(p.string());
}

bool parseDrive(std::string text, char& drive)
{
    if (text.size() == 2 && text[1] == ':') text.pop_back();
    if (text.size() != 1) return false;
    drive = asciiUpper(text[0]);
    return drive >= 'A' && drive <= 'Z';
}

// Absolute, with links resolved as far as the path exists, as the scan
// compares the files it finds.
fs::path resolved(const fs::path& p)
{
    std::error_code ec;
    const fs::path full = fs::absolute(p, ec);
    fs::path real = fs::weakly_canonical(full, ec);
    return ec ? full : real;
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
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    if (a.has("--jobs") && !parseJobs(a.value("--jobs"), jobs))
        return usageError(ctx, "scan", "--jobs takes a whole number from 1 to 256");
    if (a.has("--scan-limit") && !parseScanLimit(a.value("--scan-limit"), settings.ScanLimit))
        return usageError(ctx, "scan", "--scan-limit must be a whole number of bytes");
    if (a.has("--label")) settings.Label = a.value("--label");
    if (a.has("--volume-root") && a.value("--label").empty())
        return usageError(ctx, "scan", "--volume-root needs --label, the label of that volume");
    if (a.has("--relative")) settings.RelativeTo = resolved(outFile).parent_path();

    for (const auto& p : a.positional) {
        std::error_code ec;
        if (!fs::exists(p, ec)) {
            reportError(ctx.err, "cannot read " + shown(p) + ": no such file or folder");
            return kExitError;
        }
    }

    TTextLoss headerLoss;
    TContactData owner;
    if (a.has("--owner-file") && !readOwnerFile(a.value("--owner-file"), owner, headerLoss)) {
        reportError(ctx.err, "cannot read the owner file " + shown(a.value("--owner-file")));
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

    const platform::TTagLibID3v2Reader id3v2;
    settings.ID3v2 = &id3v2;
    settings.Volumes = mountedVolumes();
    if (a.has("--volume-root")) {
        const fs::path root = resolved(a.value("--volume-root"));
        std::error_code rootError;
        if (!fs::is_directory(root, rootError)) {
            reportError(ctx.err, "cannot use " + shown(a.value("--volume-root")) +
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
    TWalk walk = walkPaths(given);
    // A catalogue kept in the folder it lists is the output here, never one
    // of the files read.
    if (const auto out = fileId(outFile)) {
        std::erase_if(walk.Files, [&](const fs::path& file) { return fileId(file) == out; });
    }
    std::size_t skipped = walk.Skipped;
    std::size_t unreadable = walk.Unreadable.size();
    std::size_t damaged = 0;
    TProgressBar bar(ctx.err, &ctx.err == &std::cerr && ::isatty(STDERR_FILENO));
    for (const auto& problem : walk.Unreadable)
        reportError(ctx.err,
                    "cannot read " + shown(problem.Path) + ": " + terminalText(problem.Reason));

    TMPEGAudioList list;
    TTextLoss loss = headerLoss;
    long long seconds = 0;
    std::uint64_t bytes = 0;
    std::set<std::string> unusableLabels;
    scanFiles(
        walk.Files, settings, jobs,
        [&](std::size_t index, TScannedFile& r) {
            const fs::path& file = walk.Files[index];
            switch (r.Outcome) {
            case TScanOutcome::Skipped:
                ++skipped;
                return;
            case TScanOutcome::Unreadable:
                ++unreadable;
                bar.clear();
                reportError(ctx.err, "cannot read " + shown(file) + ": " + terminalText(r.Reason));
                return;
            case TScanOutcome::Damaged:
                ++damaged;
                bar.clear();
                reportError(ctx.err,
                            shown(file) + " is damaged or cut short (" + r.Reason + "); skipped");
                return;
            case TScanOutcome::Taken:
                break;
            }
            list.Add(r.Record);
            seconds += r.Record.Duration;
            bytes += r.Size;
            loss += r.Loss;
            if (r.PathTooLong) {
                bar.clear();
                reportError(ctx.err, "the path of " + shown(file) +
                                         " is longer than a catalogue holds (255 characters) "
                                         "and was cut; the entry will not lead back to the file");
            }
            if (r.LabelUnusable &&
                unusableLabels.insert(std::string(r.Record.VolumeLabel.view())).second) {
                bar.clear();
                reportError(ctx.err, "the volume label of " + shown(file) +
                                         " does not fit a catalogue (20 Windows-1252 characters); "
                                         "its files are stored with absolute paths");
            }
        },
        [&](const TScanProgress& p) { bar.update(p, p.Done == p.Total); });
    bar.clear();

    const std::size_t taken = static_cast<std::size_t>(list.Count());
    ctx.out << taken << (taken == 1 ? " file" : " files") << " taken, " << skipped
            << " skipped (not MPEG audio), " << unreadable << " unreadable";
    if (damaged) ctx.out << ", " << damaged << " damaged or cut short";
    ctx.out << "\n";
    ctx.out << "Total " << SecondsToHMS(static_cast<int>(std::min<long long>(seconds, INT32_MAX)))
            << ", " << groupDigits(static_cast<long long>(bytes)) << " bytes\n";
    if (loss.Texts)
        ctx.out << loss.Texts << (loss.Texts == 1 ? " text" : " texts") << " lost " << loss.Chars
                << (loss.Chars == 1 ? " character" : " characters")
                << " that Windows-1252 cannot hold, stored as \"?\"\n";

    if (taken == 0) {
        if (appendExisting) {
            ctx.out << "Nothing to add to " << shown(outFile) << "\n";
            return kExitOk;
        }
        reportError(ctx.err, "no MPEG audio files found; " + shown(outFile) + " was not written");
        return kExitError;
    }

    std::vector<std::uint8_t> block;
    std::uint8_t headerKind = hkCustom;
    if (catalogue) {
        block = makeOwnerBlock(owner);
        headerKind = hkCatalogue;
    }
    const int result =
        list.WriteDatafile(outFile, a.has("--append"), false, false, false, kAppId, headerKind,
                           static_cast<std::uint16_t>(block.size()), block);
    if (result != kResultOk) {
        const std::string reason = list.lastErrorText();
        reportError(ctx.err, "cannot write " + shown(outFile) +
                                 (reason.empty() ? "" : ": " + terminalText(reason)));
        return kExitError;
    }
    ctx.out << (appendExisting ? "Added " : "Wrote ") << taken
            << (taken == 1 ? " entry" : " entries") << " to " << shown(outFile) << "\n";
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
