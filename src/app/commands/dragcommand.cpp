#include "commands/dragcommand.h"

#include <QDrag>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include "catalogue/copyfiles.h"
#include "commands/copycommand.h"
#include "dialogs/prompter.h"
#include "window/cataloguewindow.h"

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

QStringList TDragCommand::BuildFileList()
{
    try {
        const std::vector<const TMPEGAudio*> entries = m_window.chosenEntries();
        if (entries.empty()) return {};
        const std::unique_ptr<TMPEGAudioList> list = MakeMediumOrderedList(entries);
        const TFileListResult found = CollectFiles(*list, m_window.fileResolver());
        if (found.missingIndex >= 0) {
            const TMPEGAudio& missing = list->Items(found.missingIndex);
            const TTextEncoding encoding = m_window.catalogueEncoding();
            m_window.prompter().message(
                &m_window,
                found.problem.empty()
                    ? missingFileText(missingPathText(missing, found.missingPath, encoding),
                                      missing.Record.VolumeLabel.view(), encoding)
                    : invalidPathText(missing, found.problem, "dragged", encoding),
                TMsgDlgType::mtError, mbOK);
            return {};
        }
        QStringList files;
        for (const std::filesystem::path& path : found.files) files << pathText(path);
        return files;
    } catch (const std::bad_alloc&) {
        m_window.reportOutOfMemory();
        return {};
    } catch (const std::exception&) {
        return {};
    }
}

void TDragCommand::mouseMoved(Qt::MouseButtons buttons)
{
    // The move right after a row changed only clears the mark, so the click
    // that ticks a box or picks a row never starts a drag by itself.
    const bool held = buttons & (Qt::LeftButton | Qt::RightButton);
    if (!held) m_dragTried = false;
    if (!held || m_window.selectedRow() < 0 || m_window.CheckChanged) {
        m_window.CheckChanged = false;
        return;
    }
    // One try per press: a missing disc is told once, not at every move
    // while the button stays down.
    if (m_dragTried) return;
    m_dragTried = true;
    TDropFileSource source;
    source.Files = BuildFileList();
    // Nothing found, nothing to drop: the message has said why.
    if (source.Files.isEmpty()) return;
    m_window.dragRunner(source);
}

} // namespace qnlv
