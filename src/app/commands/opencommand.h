#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

class QFileDialog;

namespace qnlv {

class TMPEGAudio;
class Tcatfrm;

// Opening a catalogue: the Open dialog, the check that it fits in memory,
// and reading it into the window with the progress window up.
class TOpenCommand {
public:
    explicit TOpenCommand(Tcatfrm& window);

    // The Open dialog; it lives as long as the window.
    QFileDialog* dialog() const { return m_dialog; }
    // Asks for a catalogue and opens it.
    void run();
    // Opens the catalogue the program was started with.
    void openArgument(const QString& argument,
                      const std::optional<std::string>& undecodableArgument);
    // Reads the window's current file, in place of what it showed.
    void LoadCatalogue();
    // Counts each entry while the reading passes it.
    void countEntry(const TMPEGAudio& item, int total);

private:
    // Says why and returns true when the catalogue cannot fit in memory.
    bool refuseTooLarge(const QString& fileName);
    void readCatalogue();
    // Empties the window: the list, its header and its totals.
    void clearWindow();

    // What the reading has counted so far, for the rows and totals.
    struct TLoadTally {
        bool active = false;
        std::vector<std::uint8_t> checked;
        std::vector<std::size_t> remark; // checked with a mark other than 1
        double length = 0;
        std::uint64_t duration = 0;
        double checkedLength = 0;
        std::uint64_t checkedDuration = 0;
    };

    Tcatfrm& m_window;
    QFileDialog* m_dialog;
    TLoadTally m_tally;
};

} // namespace qnlv
