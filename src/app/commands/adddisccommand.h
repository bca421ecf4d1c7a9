#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "audio/mpegaudio.h"
#include "catalogue/discupdate.h"
#include "catalogue/scanner.h"
#include "util/textencoding.h"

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
    // Tags and labels that lost characters the catalogue's encoding cannot
    // hold; what fits of them is stored.
    TTextLoss loss;
    TTextEncoding encoding;
    bool cancelled = false;
};

// Adding a disc, or a folder, to the open catalogue: which one is asked,
// its files are read in the background by the scanner the command line
// uses, and the entries go to the end of the catalogue file and the list.
class TAddDiscCommand {
public:
    explicit TAddDiscCommand(Tcatfrm& window) : m_window(window) {}
    // encoding: the open catalogue's, which its new entries keep.
    void run(TTextEncoding encoding = {});

    // Runs on the reading's thread before it starts; tests hold the reading there.
    std::function<void()> beforeReading;
    // How long the reading goes on before its progress window shows.
    int progressAfterMs = 400;

    // The disc of a row read again and compared with its entries.
    void updateDisc(const QString& label, TTextEncoding encoding = {});
    // The entry's disc label when that disc is mounted now; empty otherwise.
    QString mountedLabelOf(const TMPEGAudio& entry, TTextEncoding encoding = {}) const;

    // How many entries carry this label (as stored, in the catalogue's encoding).
    int entriesWithLabel(const std::string& label) const;

private:
    // Why no disc can be added to the open catalogue; empty when one can.
    QString refusal() const;
    // Reads the folder and adds what it holds, or compares it first with the
    // entries of its label when the catalogue lists them.
    void readAndAdd(const QString& folder, const QString& label, bool relative, bool listed);
    // Reads the folder's files beside the window, which keeps answering; a
    // progress window with Cancel shows once the reading has taken a while.
    TDiscReading readDisc(const QString& folder, const TScanSettings& settings,
                          const QString& label);
    TScanSettings scanSettings(const QString& label, bool relative) const;
    // Shows what the reading changes on a listed disc and does what the user
    // chooses: false when nothing was to be done or it was cancelled.
    void compareAndUpdate(const QString& folder, const QString& label,
                          const TScanSettings& settings, const TDiscReading& reading);
    // Rewrites the catalogue with the disc's entries replaced, then shows it.
    bool replaceDisc(const TDiscReading& reading, const TDiscComparison& comparison);
    // Writes the entries to the end of the catalogue file beside the window,
    // then adds them to the list. False when the file refused them (said).
    bool appendEntries(const TDiscReading& reading);
    void reportAdded(const TDiscReading& reading, const QString& label);

    Tcatfrm& m_window;
    // The catalogue's encoding for the command that runs.
    TTextEncoding m_encoding;
};

// What the summary says of the files left out: each named with its reason,
// the first few of many.
QString leftOutSummary(const std::vector<TDiscReading::TLeftOut>& leftOut);

} // namespace qnlv
