/*
 * Builds and runs the dialog that asks where a copy goes: a path edit with a browse button, three
 * overwrite choices, a directory-structure check box, and Copy and Cancel. The browse button opens
 * a folder dialog through the prompter and writes the chosen folder back into the edit. Copy goes
 * through accept, which closes only when FormCloseQuery finds an existing folder and otherwise
 * shows an error through the prompter and stays open. policy and setPolicy map the three radio
 * buttons to TOverwritePolicy both ways, so the choice can be read and changed while the dialog is
 * hidden.
 */
#include "dialogs/copyfolderdialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "dialogs/prompter.h"
#include "help/helpviewer.h"
#include "widgets/accessibility.h"
#include "widgets/centring.h"
#include "widgets/radiotabstop.h"

namespace qnlv {
namespace {

// Longer texts name no folder this system can open.
constexpr int kMaxPathLength = 4096;

} // namespace

// The flags give a title, a system menu and a close button, but no minimize or maximize button.
TfrmFolderSelect::TfrmFolderSelect(TPrompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_prompter(prompter)
{
    setObjectName(QStringLiteral("frmFolderSelect"));
    setWindowTitle(QStringLiteral("Insert Files From Folder"));
    setHelpContext(*this, kTopicCopyDestination);

    Label1 = new QLabel(QStringLiteral("Choose destination folder:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ebSelectedFolder = new QLineEdit(this);
    ebSelectedFolder->setObjectName(QStringLiteral("ebSelectedFolder"));
    ebSelectedFolder->setStatusTip(QStringLiteral("Enter folder path."));
    nameAfterCaption(ebSelectedFolder, Label1);
    btnSelectFolder = new QPushButton(QStringLiteral("..."), this);
    btnSelectFolder->setObjectName(QStringLiteral("btnSelectFolder"));
    btnSelectFolder->setStatusTip(QStringLiteral("Browse for folder."));
    btnSelectFolder->setAutoDefault(false);
    // The browse button starts disabled; FormCreate, called last in this constructor, enables it.
    btnSelectFolder->setEnabled(false);
    // Four dots' width plus 16 pixels of padding, so the three-dot caption fits in any font.
    btnSelectFolder->setFixedWidth(
        btnSelectFolder->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    connect(btnSelectFolder, &QPushButton::clicked, this, &TfrmFolderSelect::btnSelectFolderClick);

    RadioGroup1 = new QGroupBox(QStringLiteral(" Overwrite existing files "), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    rbOwerwrite = new QRadioButton(QStringLiteral("Always overwrite"), RadioGroup1);
    rbOwerwrite->setObjectName(QStringLiteral("rbOwerwrite"));
    rbKeepExisting = new QRadioButton(QStringLiteral("Keep existing file"), RadioGroup1);
    rbKeepExisting->setObjectName(QStringLiteral("rbKeepExisting"));
    rbaskWhatToDo = new QRadioButton(QStringLiteral("Ask what to do"), RadioGroup1);
    rbaskWhatToDo->setObjectName(QStringLiteral("rbaskWhatToDo"));
    // Ask is the choice until setPolicy or the user picks another.
    rbaskWhatToDo->setChecked(true);
    auto* radios = new QVBoxLayout(RadioGroup1);
    radios->addWidget(rbOwerwrite);
    radios->addWidget(rbKeepExisting);
    radios->addWidget(rbaskWhatToDo);
    makeOneTabStop({rbOwerwrite, rbKeepExisting, rbaskWhatToDo});

    cbCopyDir = new QCheckBox(QStringLiteral("Copy directory structure"), this);
    cbCopyDir->setObjectName(QStringLiteral("cbCopyDir"));
    // The check box starts unchecked and disabled, and nothing in this file enables it.
    cbCopyDir->setChecked(false);
    cbCopyDir->setEnabled(false);

    btnOK = new QPushButton(QStringLiteral("&Copy"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setStatusTip(QStringLiteral("Click to start copying files."));
    // As the default button, Copy is what Enter in the edit triggers, so Enter also goes through
    // the folder check.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &TfrmFolderSelect::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmFolderSelect::reject);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(ebSelectedFolder, 1);
    folderRow->addWidget(btnSelectFolder);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(folderRow);
    layout->addWidget(RadioGroup1);
    layout->addWidget(cbCopyDir);
    layout->addLayout(buttons);
    // At least 380 pixels wide, with the height taken from the layout's minimum; a fixed size
    // means the user cannot resize the dialog.
    setFixedSize(QSize(380, 0).expandedTo(layout->minimumSize()));

    setTabOrder(ebSelectedFolder, btnSelectFolder);
    setTabOrder(btnSelectFolder, rbOwerwrite);
    setTabOrder(rbOwerwrite, rbKeepExisting);
    setTabOrder(rbKeepExisting, rbaskWhatToDo);
    setTabOrder(rbaskWhatToDo, cbCopyDir);
    setTabOrder(cbCopyDir, btnOK);
    setTabOrder(btnOK, btnCancel);
    ebSelectedFolder->setFocus();
    // Runs after every widget exists, because it touches btnSelectFolder.
    FormCreate();
}

void TfrmFolderSelect::FormCreate()
{
    btnSelectFolder->setEnabled(true);
}

void TfrmFolderSelect::btnSelectFolderClick()
{
    QFileDialog browser(this, QStringLiteral("Select a folder"));
    browser.setObjectName(QStringLiteral("dlgSelectFolder"));
    browser.setFileMode(QFileDialog::Directory);
    browser.setOption(QFileDialog::ShowDirsOnly, true);
    browser.setAcceptMode(QFileDialog::AcceptOpen);

    QString start = ebSelectedFolder->text();
    // A trailing slash is dropped except when the text is "/" alone, so "/data/music/" becomes
    // "/data/music".
    if (start.endsWith(QLatin1Char('/')) && start.size() > 1) start.chop(1);
    // The browser only starts in the typed folder when it is non-empty, at most kMaxPathLength
    // long and an existing directory; otherwise the folder dialog keeps its own start.
    if (!start.isEmpty() && start.size() <= kMaxPathLength && QFileInfo(start).isDir())
        browser.setDirectory(start);

    // A cancelled browse leaves the edit as it was.
    if (m_prompter.run(browser) != QDialog::Accepted) return;
    const QStringList chosen = browser.selectedFiles();
    // An empty selection, or a path that is no longer a directory, also leaves the edit unchanged.
    if (chosen.isEmpty() || !QFileInfo(chosen.first()).isDir()) return;
    ebSelectedFolder->setText(chosen.first());
}

bool TfrmFolderSelect::FormCloseQuery()
{
    const QString folder = ebSelectedFolder->text();
    // An empty edit gives a QFileInfo that is not a directory, so it fails this check too.
    if (QFileInfo(folder).isDir()) return true;
    // The error names the folder as typed, in quotes, and the dialog stays open for another try.
    m_prompter.message(this,
                       QStringLiteral("Folder \"") + folder +
                           QStringLiteral("\" does not exist.\r\nSelect existing folder."),
                       TMsgDlgType::mtError, mbOK);
    return false;
}

void TfrmFolderSelect::accept()
{
    // Cancel and Escape go to reject, which skips the folder check.
    if (FormCloseQuery()) QDialog::accept();
}

TOverwritePolicy TfrmFolderSelect::policy() const
{
    if (rbOwerwrite->isChecked()) return TOverwritePolicy::Always;
    if (rbKeepExisting->isChecked()) return TOverwritePolicy::Keep;
    // Ask is also the answer when neither of the other two buttons is checked.
    return TOverwritePolicy::Ask;
}

void TfrmFolderSelect::setPolicy(TOverwritePolicy policy)
{
    // The three radios share RadioGroup1 as parent, so checking one unchecks the other two.
    switch (policy) {
    case TOverwritePolicy::Always:
        rbOwerwrite->setChecked(true);
        break;
    case TOverwritePolicy::Keep:
        rbKeepExisting->setChecked(true);
        break;
    case TOverwritePolicy::Ask:
        rbaskWhatToDo->setChecked(true);
        break;
    }
}

void TfrmFolderSelect::showEvent(QShowEvent* event)
{
    // Centring comes after the base class's handling, on every show.
    QDialog::showEvent(event);
    centreOnScreen(*this);
}

} // namespace qnlv
