#pragma once

#include <functional>

#include <QString>

class QFileDialog;

namespace qnlv {

class Tcatfrm;

// Saving the list, or its checked entries, as an order form, a catalogue, a
// playlist as stored or a playlist for this computer, by the Save dialog's
// file type.
class TSaveCommand {
public:
    explicit TSaveCommand(Tcatfrm& window);

    // The Save dialog; it lives as long as the window, so the next save
    // offers the folder, name and file type chosen last.
    QFileDialog* dialog() const { return m_dialog; }
    void run();

private:
    void saveOrderForm(const QString& fileName, bool checkedOnly);
    void savePlaylist(const QString& fileName, bool checkedOnly);
    void saveCatalogue(const QString& fileName, bool checkedOnly);
    void saveHerePlaylist(const QString& fileName, bool checkedOnly);
    // Writes with the progress dialog "Saving..." up and the commands off.
    int runSave(const std::function<int()>& write);
    void reportSave(int result, const QString& fileName, const char* confirmation);

    Tcatfrm& m_window;
    QFileDialog* m_dialog;
    bool m_dialogShown = false;
};

} // namespace qnlv
