#pragma once

#include <QString>

namespace qnlv {

class Tcatfrm;

// Exporting entries as a document made from a template, beside the window,
// which stays painted; the next export offers what the last one chose.
class TExportCommand {
public:
    explicit TExportCommand(Tcatfrm& window) : m_window(window) {}
    void run();

private:
    void exportList();

    // What the last export chose.
    struct TExportChoice {
        QString templateChoice;
        QString folder;
        int entries = 0;
        bool used = false;
    };

    Tcatfrm& m_window;
    TExportChoice m_last;
};

} // namespace qnlv
