/*
 * Creates an empty catalogue file under a name the user picks, then opens it in the window. The
 * constructor builds one save dialog that is kept for the window's life. run points that dialog at
 * the current catalogue's folder and refuses any name that exportdoc::keptFileKind reports as a
 * kept kind. It then asks for the owner's details, picks the encoding, converts the fields to
 * bytes and writes the file with the owner block. Only after all that does the file become current
 * and load, so each cancel or refusal leaves the window's catalogue as it was.
 */
#include "commands/newcataloguecommand.h"

#include <QFileDialog>
#include <QFileInfo>

#include "catalogue/datafile.h"
#include "commands/copycommand.h"
#include "commands/ownerdata.h"
#include "dialogs/prompter.h"
#include "export/document.h"
#include "platform/locations.h"
#include "window/cataloguewindow.h"

namespace qnlv {

TNewCatalogueCommand::TNewCatalogueCommand(Tcatfrm& window) : m_window(window)
{
    // The window is the dialog's Qt parent, so it is deleted with the window; the command keeps
    // only a plain pointer.
    m_dialog = new QFileDialog(&window, QStringLiteral("New catalogue"));
    m_dialog->setObjectName(QStringLiteral("sdNewCatalogue"));
    m_dialog->setAcceptMode(QFileDialog::AcceptSave);
    m_dialog->setFileMode(QFileDialog::AnyFile);
    m_dialog->setNameFilters({QStringLiteral("MPEG Datafile Catalogue (*.m3d)")});
    m_dialog->setDefaultSuffix(QStringLiteral("m3d"));
}

void TNewCatalogueCommand::run()
{
    TPrompter& prompter = m_window.prompter();
    // With no catalogue open, the dialog opens wherever it was last left.
    if (!m_window.CurrentFileName.isEmpty())
        m_dialog->setDirectory(platform::folderOf(m_window.CurrentFileName));
    if (prompter.run(*m_dialog) != QDialog::Accepted) return;
    const QStringList chosen = m_dialog->selectedFiles();
    // An accepted dialog that yields no name ends the command silently.
    if (chosen.isEmpty() || chosen.first().isEmpty()) return;
    QString fileName = QFileInfo(chosen.first()).absoluteFilePath();
    // The extension is added here whatever the dialog did: "songs" becomes "songs.m3d", while
    // "songs.txt" stays as typed.
    if (QFileInfo(fileName).suffix().isEmpty()) fileName += QStringLiteral(".m3d");

    // An empty catalogue in place of a full one, or of a song, would lose it.
    if (const std::string kind = exportdoc::keptFileKind(pathFromText(fileName)); !kind.empty()) {
        prompter.message(&m_window,
                         QStringLiteral("File ") + fileName + QStringLiteral(" is ") +
                             QString::fromStdString(kind) +
                             QStringLiteral(", which a new catalogue never replaces.\r\nChoose "
                                            "another file name."),
                         TMsgDlgType::mtError, mbOK);
        return;
    }

    const std::optional<TContactData> typed =
        askCatalogueOwner(m_window, QFileInfo(fileName).completeBaseName());
    if (!typed) return;
    // A new catalogue is in the user's encoding when its texts fit there, else in UTF-8.
    const TTextEncoding userEncoding = m_window.encodings().userEncoding();
    // One field that the user encoding cannot hold puts the whole catalogue in UTF-8, not just
    // that field.
    const TTextEncoding encoding =
        contactFits(*typed, userEncoding) ? userEncoding : TTextEncoding(TEncodingId::Utf8);
    const std::optional<TContactData> owner = storedContact(m_window, *typed, encoding);
    // storedContact has already told the user why when it returns nothing.
    if (!owner) return;
    const std::vector<std::uint8_t> block = makeOwnerBlock(*owner);
    // The header is marked with the application id for the chosen encoding, so reading the file
    // back can tell UTF-8 from the user's encoding.
    if (const std::string failure = WriteEmptyDatafile(pathFromText(fileName), appIdFor(encoding),
                                                       hkCatalogue, kOwnerBlockSize, block);
        !failure.empty()) {
        prompter.message(&m_window,
                         QStringLiteral("File ") + fileName +
                             QStringLiteral(" could not be saved.\r\n") +
                             QString::fromLocal8Bit(failure),
                         TMsgDlgType::mtError, mbOK);
        return;
    }
    // LoadCatalogue reads the window's CurrentFileName, so that name must be set first.
    m_window.CurrentFileName = fileName;
    m_window.LoadCatalogue();
    m_window.showFileInCaption();
}

} // namespace qnlv
