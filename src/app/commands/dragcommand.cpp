#include "commands/dragcommand.h"

#include <QDrag>
#include <QList>
#include <QMimeData>
#include <QUrl>

namespace qnlv {

std::unique_ptr<QMimeData> TDropFileSource::MimeData() const
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    urls.reserve(Files.size());
    for (const QString& file : Files) urls.append(QUrl::fromLocalFile(file));
    data->setUrls(urls);
    return data;
}

Qt::DropAction TDropFileSource::Execute(QObject* dragSource) const
{
    auto* drag = new QDrag(dragSource);
    drag->setMimeData(MimeData().release());
    return drag->exec(Qt::CopyAction, Qt::CopyAction);
}

} // namespace qnlv
