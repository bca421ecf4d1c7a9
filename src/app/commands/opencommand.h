#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

class QFileDialog;

namespace qnlv {

class TCatalogueReader;
class Tcatfrm;

// Opening a catalogue: the Open dialog, the check that it fits in memory,
// and reading it into the window. The reading runs on a thread of its own:
// the first screen of rows shows as soon as it has been read, the rest
// follows in batches with the totals, and the window answers meanwhile.
class TOpenCommand {
public:
    explicit TOpenCommand(Tcatfrm& window);
    ~TOpenCommand();

    // The Open dialog; it lives as long as the window.
    QFileDialog* dialog() const { return m_dialog; }
    // Asks for a catalogue and opens it.
    void run();
    // Opens the catalogue the program was started with.
    void openArgument(const QString& argument,
                      const std::optional<std::string>& undecodableArgument);
    // Reads the window's current file, in place of what it showed; returns
    // once the first screen of rows is shown, or, for a small catalogue,
    // once all of it is.
    void LoadCatalogue();
    // A catalogue is still coming in.
    bool isLoading() const { return m_loading; }
    // Ends the reading under way: what was read stays listed, and the list
    // owns it, until the window is emptied or closed.
    void cancelLoad();

private:
    // Says why and returns true when the catalogue cannot fit in memory.
    bool refuseTooLarge(const QString& fileName);
    void readCatalogue();
    // Empties the window: the list, its header and its totals.
    void clearWindow();
    // Shows what the reading has handed over since the last look.
    void takeArrived();
    // The whole catalogue is there, or the reading stopped short of it.
    void finishLoad(int result, bool outOfMemory);
    void showTotalsSoFar();
    // What was read is let go and the window says there was not memory enough.
    void refuseForMemory();

    Tcatfrm& m_window;
    QFileDialog* m_dialog;
    std::unique_ptr<TCatalogueReader> m_reader;
    bool m_loading = false;
    // The file being read and what its header said, for the messages at its end.
    QString m_loadingFile;
    std::optional<int> m_loadingVersion;
};

} // namespace qnlv
