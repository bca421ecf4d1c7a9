/*
 * Runs the file scan the commands share, with the small helpers around it: parsing of --jobs and
 * drive letters, path resolving and checking, and the summary print. scanPaths walks the given
 * paths, drops the output file from the walk and hands the files to scanFiles; each result is
 * counted and reported, and each kept record goes to the caller's take callback. When a code-page
 * catalogue may turn to UTF-8, taken entries are held until the scan ends, then all are kept in
 * one form, chosen by whether any name or text does not fit the code page. A progress bar is drawn
 * only on a terminal stderr and cleared before each message.
 */
#include "scanrun.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <set>
#include <thread>

#include <unistd.h>

#include "catalogue/scanner.h"
#include "cli.h"
#include "platform/taglibreader.h"
#include "util/fileio.h"
#include "util/stringb.h"

namespace qnlv::cli {
namespace {

namespace fs = std::filesystem;

// One line on a terminal, redrawn at most ten times a second.
class TProgressBar {
public:
    TProgressBar(std::ostream& err, bool enabled) : m_err(err), m_enabled(enabled) {}

    // Draws only when enabled, and unless forced only when 100 ms have passed; the first call
    // always draws, since m_lastDraw starts at the clock's epoch.
    void update(const TScanProgress& p, bool force = false)
    {
        if (!m_enabled) return;
        const auto now = Clock::now();
        if (!force && now - m_lastDraw < std::chrono::milliseconds(100)) return;
        m_lastDraw = now;
        // Elapsed time is held at no less than 1 ms, so the rates never divide by zero just after
        // the start.
        const double seconds = std::max(1e-3, std::chrono::duration<double>(now - m_start).count());
        constexpr int kWidth = 24;
        // For example 30 of 120 files fill 24 * 30 / 120 = 6 cells; with a Total of zero the bar
        // shows full.
        const int filled = p.Total ? static_cast<int>(kWidth * p.Done / p.Total) : kWidth;
        char rates[64];
        std::snprintf(rates, sizeof rates, "%.1f files/s  %.1f MB/s", p.Done / seconds,
                      static_cast<double>(p.Bytes) / 1048576.0 / seconds);
        // "\r" returns to the start of the line and "\033[K" erases whatever a longer earlier line
        // left behind.
        m_err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(kWidth - filled), '-') << "] " << p.Done
              << "/" << p.Total << " files  " << rates << "\033[K" << std::flush;
        m_shown = true;
    }
    // Clears the line, so that a message or the summary starts on a clean one.
    void clear()
    {
        // Writes only when something was drawn, so a disabled bar never emits control codes.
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

} // namespace

bool parseJobs(const std::string& text, unsigned& jobs)
{
    // from_chars must consume the whole text, so "4x", "" or " 4" fail, and a number beyond
    // unsigned gives an error code; on a false return jobs may still hold a parsed value such as
    // 300.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    return ec == std::errc() && end == text.data() + text.size() && jobs >= 1 && jobs <= 256;
}

unsigned defaultJobs()
{
    // hardware_concurrency may report 0 when it cannot tell; the max keeps at least one job.
    return std::max(1u, std::thread::hardware_concurrency());
}

bool parseDrive(std::string text, char& drive)
{
    // "c:" loses its colon; after that exactly one character must remain, so "c:" gives 'C' while
    // "cd" or "" fail.
    if (text.size() == 2 && text[1] == ':') text.pop_back();
    if (text.size() != 1) return false;
    drive = asciiUpper(text[0]);
    return drive >= 'A' && drive <= 'Z';
}

fs::path resolved(const fs::path& p)
{
    std::error_code ec;
    const fs::path full = fs::absolute(p, ec);
    // Only weakly_canonical's error decides: if it fails, the merely absolute path is returned.
    fs::path real = fs::weakly_canonical(full, ec);
    return ec ? full : real;
}

// Reasons get the same treatment as paths, since the system's words for a
// failure may quote the path.
std::string shownPath(const fs::path& p)
{
    return terminalText(p.string());
}

bool pathsExist(TCommandContext& ctx, const std::vector<std::string>& paths)
{
    for (const auto& p : paths) {
        std::error_code ec;
        // exists with an error code returns false on an error as well, so a path that cannot even
        // be checked is reported as missing; the check stops at the first such path.
        if (!fs::exists(p, ec)) {
            reportError(ctx.err, "cannot read " + shownPath(p) + ": no such file or folder");
            return false;
        }
    }
    return true;
}

TScanCounts scanPaths(TCommandContext& ctx, const std::vector<fs::path>& paths,
                      const fs::path& output, const TScanSettings& given, unsigned jobs,
                      const std::function<void(const TMPEGAudioRecord&)>& take,
                      std::size_t unfitHeaderTexts)
{
    // The reader lives for the whole call and is used only when the caller gave none; the settings
    // are a copy, so the caller's own stay as they were.
    const platform::TTagLibID3v2Reader id3v2;
    TScanSettings settings = given;
    if (!settings.ID3v2) settings.ID3v2 = &id3v2;

    TWalk walk = walkPaths(paths);
    // A catalogue kept in the folder it lists is the output here, never one
    // of the files read.
    if (const auto out = fileId(output)) {
        std::erase_if(walk.Files, [&](const fs::path& file) { return fileId(file) == out; });
    }
    TScanCounts counts;
    counts.Skipped = walk.Skipped;
    counts.Unreadable = walk.Unreadable.size();
    // The bar draws only when the error stream is the real stderr and that is a terminal, so
    // captured output never gets control codes.
    TProgressBar bar(ctx.err, &ctx.err == &std::cerr && ::isatty(STDERR_FILENO));
    for (const auto& problem : walk.Unreadable)
        reportError(ctx.err,
                    "cannot read " + shownPath(problem.Path) + ": " + terminalText(problem.Reason));

    counts.Encoding = settings.Encoding;
    // Each unusable label is reported once, however many files carry it.
    std::set<std::string> unusableLabels;
    // Counts and hands on one taken entry; an entry whose name cannot be stored is counted as left
    // out and never reaches take. Clearing the bar before each message keeps the message off the
    // progress line.
    const auto keep = [&](const fs::path& file, const TStoredEntry& e, std::uint64_t size) {
        if (!e.NameProblem.empty()) {
            ++counts.NamesLeftOut;
            bar.clear();
            reportError(ctx.err, shownPath(file) + ": " + e.NameProblem + "; left out");
            return;
        }
        take(e.Record);
        ++counts.Taken;
        counts.Seconds += e.Record.Duration;
        counts.Bytes += size;
        counts.Loss += e.Loss;
        if (e.PathTooLong) {
            bar.clear();
            reportError(ctx.err, "the path of " + shownPath(file) +
                                     " is longer than a catalogue holds (255 bytes) "
                                     "and was cut; the entry will not lead back to the file");
        }
        if (e.LabelUnusable &&
            unusableLabels.insert(std::string(e.Record.VolumeLabel.view())).second) {
            bar.clear();
            reportError(ctx.err, "the volume label of " + shownPath(file) +
                                     " does not fit a catalogue (20 bytes of " +
                                     std::string(counts.Encoding.name()) +
                                     "); its files are stored with absolute paths");
        }
    };
    // A new catalogue: both forms of each entry wait until every text is known.
    const bool mayTurn = settings.AlsoUtf8 && settings.Encoding.id() != TEncodingId::Utf8;
    // A taken file held until the encoding is chosen: its index into walk.Files, its size and both
    // stored forms.
    struct TPending {
        std::size_t File;
        std::uint64_t Size;
        TStoredEntry CodePage;
        TStoredEntry Utf8;
    };
    std::vector<TPending> pending;
    scanFiles(
        walk.Files, settings, jobs,
        [&](std::size_t index, TScannedFile& r) {
            const fs::path& file = walk.Files[index];
            // Outcomes other than Taken only count and report; Taken falls through to be kept or
            // held.
            switch (r.Outcome) {
            case TScanOutcome::Skipped:
                ++counts.Skipped;
                return;
            case TScanOutcome::Unreadable:
                ++counts.Unreadable;
                bar.clear();
                reportError(ctx.err,
                            "cannot read " + shownPath(file) + ": " + terminalText(r.Reason));
                return;
            case TScanOutcome::Damaged:
                ++counts.Damaged;
                bar.clear();
                reportError(ctx.err, shownPath(file) + " is damaged or cut short (" + r.Reason +
                                         "); skipped");
                return;
            case TScanOutcome::Taken:
                break;
            }
            // An entry is held only when a UTF-8 form was made; otherwise it is kept at once in
            // the code-page form.
            if (mayTurn && r.Utf8) {
                pending.push_back(
                    {index, r.Size, std::move(static_cast<TStoredEntry&>(r)), std::move(*r.Utf8)});
                return;
            }
            keep(file, r, r.Size);
        },
        [&](const TScanProgress& p) { bar.update(p, p.Done == p.Total); });
    bar.clear();
    // Without a possible turn, every entry has already gone through keep.
    if (!mayTurn) return counts;

    // Names that are no UTF-8 fit neither form and do not count here.
    counts.UnfitTexts = unfitHeaderTexts;
    // A name counts as unfit only when the code-page form alone has a problem with it; texts lost
    // in the code-page form count as well. For example 2 such names and 3 lossy texts make 5,
    // above zero, so the whole catalogue turns to UTF-8.
    for (const TPending& p : pending) {
        if (!p.CodePage.NameProblem.empty() && p.Utf8.NameProblem.empty()) ++counts.UnfitNames;
        counts.UnfitTexts += p.CodePage.Loss.Texts;
    }
    const bool turn = counts.UnfitNames + counts.UnfitTexts > 0;
    if (turn) {
        counts.TurnedFrom = settings.Encoding;
        counts.Encoding = TTextEncoding(TEncodingId::Utf8);
    }
    // All held entries are now kept, in the order they were held and all in one form; after a
    // turn, a code-page name problem is reported as a cause of the UTF-8 catalogue, not as a file
    // left out.
    for (const TPending& p : pending) {
        const fs::path& file = walk.Files[p.File];
        if (turn && !p.CodePage.NameProblem.empty() && p.Utf8.NameProblem.empty())
            reportError(ctx.err, shownPath(file) + ": " + p.CodePage.NameProblem +
                                     "; the catalogue is written in UTF-8");
        keep(file, turn ? p.Utf8 : p.CodePage, p.Size);
    }
    return counts;
}

void printScanSummary(std::ostream& out, const TScanCounts& c)
{
    out << c.Taken << (c.Taken == 1 ? " file" : " files") << " taken, " << c.Skipped
        << " skipped (not MPEG audio), " << c.Unreadable << " unreadable";
    if (c.Damaged) out << ", " << c.Damaged << " damaged or cut short";
    out << "\n";
    // Seconds are held at INT32_MAX before the cast to int, so a huge total cannot overflow.
    out << "Total " << SecondsToHMS(static_cast<int>(std::min<long long>(c.Seconds, INT32_MAX)))
        << ", " << groupDigits(static_cast<long long>(c.Bytes)) << " bytes\n";
    // For example many(1, "text", "texts") gives "1 text" and many(3, "text", "texts") gives "3
    // texts".
    const auto many = [](std::size_t n, const char* one, const char* more) {
        return std::to_string(n) + " " + (n == 1 ? one : more);
    };
    const std::string encoding(c.Encoding.name());
    // TurnedFrom is set only when scanPaths turned to UTF-8; both counts are then printed, joined
    // by "and" only when both are nonzero.
    if (c.TurnedFrom) {
        out << "Written in UTF-8: ";
        if (c.UnfitNames) out << many(c.UnfitNames, "file name", "file names");
        if (c.UnfitNames && c.UnfitTexts) out << " and ";
        if (c.UnfitTexts) out << many(c.UnfitTexts, "text", "texts");
        // "does" only when the two counts add up to exactly 1.
        out << ((c.UnfitNames + c.UnfitTexts) == 1 ? " does" : " do") << " not fit "
            << c.TurnedFrom->name() << "\n";
    }
    if (c.NamesLeftOut)
        out << many(c.NamesLeftOut, "file was", "files were")
            << " left out: the catalogue's encoding, " << encoding << ", cannot hold "
            << (c.NamesLeftOut == 1 ? "its name" : "their names") << "\n";
    if (c.Loss.Texts)
        out << many(c.Loss.Texts, "text", "texts") << " lost "
            << many(c.Loss.Chars, "character", "characters") << " that " << encoding
            << " cannot hold; what fits was stored\n";
    if (c.Loss.Cut)
        out << many(c.Loss.Cut, "tag text was", "tag texts were")
            << " longer than its field and stored cut (30 bytes for a title, artist or "
               "album)\n";
}

} // namespace qnlv::cli
