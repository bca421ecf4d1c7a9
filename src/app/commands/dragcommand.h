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

} // namespace qnlv
