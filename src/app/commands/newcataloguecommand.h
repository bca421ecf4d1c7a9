#pragma once

class QFileDialog;

namespace qnlv {

class Tcatfrm;

// Making an empty catalogue, with the owner's block as Save writes one, and
// opening it, so that discs can be added to it.
class TNewCatalogueCommand {
public:
    explicit TNewCatalogueCommand(Tcatfrm& window);

    // Lives as long as the window, so the next new catalogue starts where
    // the last one went.
    QFileDialog* dialog() const { return m_dialog; }
    void run();

private:
    Tcatfrm& m_window;
    QFileDialog* m_dialog;
};

} // namespace qnlv
