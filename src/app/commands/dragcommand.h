#pragma once

#include <memory>

#include <QStringList>
#include <Qt>

class QMimeData;
class QObject;

namespace qnlv {

// Offers files to whatever they are dropped on, for copying only, so that a
// drop never moves or deletes a file on the catalogue's media.
class TDropFileSource {
public:
    // Full paths of existing files, in the order they are offered.
    QStringList Files;

    // The files as a list of local file URLs, the form file managers,
    // desktops and players accept.
    std::unique_ptr<QMimeData> MimeData() const;
    // The platform's drag loop; returns once the files are dropped or the
    // drag is cancelled.
    Qt::DropAction Execute(QObject* dragSource) const;
};

class Tcatfrm;

// Dragging the chosen entries' files out of the list, to a file manager or
// a player: one try per press of a button.
class TDragCommand {
public:
    explicit TDragCommand(Tcatfrm& window) : m_window(window) {}

    // The files a drag offers: the checked entries' by medium, else the
    // selected one's; empty when a file is missing, which is said.
    QStringList BuildFileList();
    void buttonPressed() { m_dragTried = false; }
    void mouseMoved(Qt::MouseButtons buttons);

private:
    Tcatfrm& m_window;
    // A drag was tried since the button went down.
    bool m_dragTried = false;
};

} // namespace qnlv
