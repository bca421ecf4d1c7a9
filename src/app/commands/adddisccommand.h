#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "audio/mpegaudio.h"

namespace qnlv {

class Tcatfrm;

// A disc's files as read for the catalogue: the entries to store, and the
// files left out with the reason.
struct TDiscReading {
    std::vector<TMPEGAudioRecord> entries;
    std::uint64_t bytes = 0;
    std::uint64_t seconds = 0;
    struct TLeftOut {
        std::filesystem::path file;
        std::string reason;
    };
    std::vector<TLeftOut> leftOut;
    bool cancelled = false;
};

// Adding a disc, or a folder, to the open catalogue: which one is asked,
// its files are read in the background by the scanner the command line
// uses, and the entries go to the end of the catalogue file and the list.
class TAddDiscCommand {
public:
    explicit TAddDiscCommand(Tcatfrm& window) : m_window(window) {}
    void run();

    // Runs on the reading's thread before it starts; tests hold the reading there.
    std::function<void()> beforeReading;
    // How long the reading goes on before its progress window shows.
    int progressAfterMs = 400;

    // How many entries carry this label (as stored, Windows-1252).
    int entriesWithLabel(const std::string& label) const;

private:
    // Why no disc can be added to the open catalogue; empty when one can.
    QString refusal() const;
    // Reads the folder's files beside the window, which keeps answering; a
    // progress window with Cancel shows once the reading has taken a while.
    TDiscReading readDisc(const QString& folder, const QString& label, bool relative);
    // Writes the entries to the end of the catalogue file beside the window,
    // then adds them to the list. False when the file refused them (said).
    bool appendEntries(const TDiscReading& reading);
    void reportAdded(const TDiscReading& reading, const QString& label);

    Tcatfrm& m_window;
};

// What the summary says of the files left out: each named with its reason,
// the first few of many.
QString leftOutSummary(const std::vector<TDiscReading::TLeftOut>& leftOut);

} // namespace qnlv
