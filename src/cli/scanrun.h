#pragma once

// The part of a scan that scan and update share: their options, the walk,
// the scan with its messages and progress bar, and the summary.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "audio/id3tags.h"
#include "audio/mpegaudio.h"
#include "util/textencoding.h"

namespace qnlv {
struct TScanSettings;
}

namespace qnlv::cli {

struct TCommandContext;

// --jobs N: 1 to 256.
bool parseJobs(const std::string& text, unsigned& jobs);
// The number of cores, the default of --jobs.
unsigned defaultJobs();
// --drive: one letter, with or without its colon.
bool parseDrive(std::string text, char& drive);

// Absolute, with links resolved as far as the path exists, as the scan
// compares the files it finds.
std::filesystem::path resolved(const std::filesystem::path& p);

// A path as a message shows it: a name may hold control characters that a
// terminal would act on.
std::string shownPath(const std::filesystem::path& p);

// False, after saying which, when one of paths is not there.
bool pathsExist(TCommandContext& ctx, const std::vector<std::string>& paths);

struct TScanCounts {
    std::size_t Taken = 0;
    std::size_t Skipped = 0; // not MPEG audio, or neither file nor folder
    std::size_t Unreadable = 0;
    std::size_t Damaged = 0;
    long long Seconds = 0;
    std::uint64_t Bytes = 0;
    TTextLoss Loss;
    // Files left out because the catalogue's encoding cannot hold their names.
    std::size_t NamesLeftOut = 0;
    // What the taken entries' texts are in.
    TTextEncoding Encoding;
    // A new catalogue meant for this code page, written in UTF-8 instead,
    // and how many of the files' names and of other texts did not fit it.
    std::optional<TTextEncoding> TurnedFrom;
    std::size_t UnfitNames = 0;
    std::size_t UnfitTexts = 0;
};

// Walks paths and scans every file found but output (the catalogue written,
// when it lies among them), on jobs threads, storing the texts in
// settings.Encoding. Names on stderr each file or folder that cannot be
// read, each damaged file, each file whose name the encoding cannot hold
// (left out), each path cut to fit and each label that cannot be stored;
// with a terminal there, shows a progress bar. take gets each taken record,
// in walk order. Without an ID3v2 reader in settings, the tag library's is
// used.
//
// With settings.AlsoUtf8 the catalogue is a new one: when a name or a text
// of the scan does not fit settings.Encoding (or unfitHeaderTexts, the
// header's, did not), every entry is taken as a UTF-8 catalogue stores it,
// and the counts say so. The records are then handed to take once the last
// file is read.
TScanCounts scanPaths(TCommandContext& ctx, const std::vector<std::filesystem::path>& paths,
                      const std::filesystem::path& output, const TScanSettings& settings,
                      unsigned jobs, const std::function<void(const TMPEGAudioRecord&)>& take,
                      std::size_t unfitHeaderTexts = 0);

// "N files taken, ...", the total time and size, the encoding when the
// catalogue turned to UTF-8, the files left out for their names and the
// texts that lost characters.
void printScanSummary(std::ostream& out, const TScanCounts& counts);

} // namespace qnlv::cli
