/*
 * Runs the Export dialog, where the user picks a template, the entries and the target file. The
 * template is chosen from the folder's choices or any file, and the entries as checked, shown or
 * all. The template's extension drives the file name: the constructor derives a first name from
 * the catalogue's folder and base name, and each template change swaps the extension. OK closes
 * the dialog only when FormCloseQuery accepts every input, and that check also stores the loaded
 * template for chosenTemplate. Every message and nested file dialog goes through the TPrompter, so
 * tests can answer them.
 */
#include "dialogs/exportdialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "commands/copycommand.h"
#include "dialogs/prompter.h"
#include "export/document.h"
#include "help/helpviewer.h"
#include "widgets/accessibility.h"
#include "widgets/centring.h"
#include "widgets/radiotabstop.h"

namespace qnlv {

using namespace exportdoc;

namespace {

// Formats a count in the user's locale for the radio button captions.
QString countText(int n)
{
    return QLocale().toString(n);
}

// Turns a combo item's data into the std::string the template loader takes; toStdString gives
// UTF-8.
std::string choiceText(const QString& choice)
{
    return choice.toStdString();
}

} // namespace

// The custom hints limit the title bar to the title, system menu and close button.
TfrmExport::TfrmExport(TPrompter& prompter, const QString& catalogue, const QString& templateFolder,
                       const TCounts& counts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_prompter(prompter), m_catalogue(catalogue), m_templateFolder(templateFolder)
{
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral("Export list"));
    setHelpContext(*this, kTopicExport);

    lblTemplate = new QLabel(QStringLiteral("&Template:"), this);
    lblTemplate->setObjectName(QStringLiteral("lblTemplate"));
    cbTemplate = new QComboBox(this);
    cbTemplate->setObjectName(QStringLiteral("cbTemplate"));
    nameAfterCaption(cbTemplate, lblTemplate);
    // Each choice stores its name as both text and data, so templateChoice returns the name. A
    // choice backed by a file shows that file's path as its tooltip.
    for (const TTemplateChoice& c : templateChoices(pathFromText(templateFolder))) {
        const QString name = QString::fromStdString(c.name);
        cbTemplate->addItem(name, name);
        if (!c.file.empty())
            cbTemplate->setItemData(cbTemplate->count() - 1, pathText(c.file), Qt::ToolTipRole);
    }
    btnTemplateFile = new QPushButton(QStringLiteral("&Other..."), this);
    btnTemplateFile->setObjectName(QStringLiteral("btnTemplateFile"));
    btnTemplateFile->setAccessibleName(QStringLiteral("Other template file"));
    btnTemplateFile->setAutoDefault(false);

    gbEntries = new QGroupBox(QStringLiteral(" Entries "), this);
    gbEntries->setObjectName(QStringLiteral("gbEntries"));
    rbChecked = new QRadioButton(
        QStringLiteral("&Checked entries (%1)").arg(countText(counts.checked)), gbEntries);
    rbChecked->setObjectName(QStringLiteral("rbChecked"));
    // Checked is disabled when nothing is checked, and Shown when no filter is on. All is never
    // disabled, so setEntries always has a fallback.
    rbChecked->setEnabled(counts.checked > 0);
    rbShown = new QRadioButton(
        QStringLiteral("Entries &shown by the filter (%1)").arg(countText(counts.shown)),
        gbEntries);
    rbShown->setObjectName(QStringLiteral("rbShown"));
    rbShown->setEnabled(counts.filtered);
    rbAll =
        new QRadioButton(QStringLiteral("&All entries (%1)").arg(countText(counts.all)), gbEntries);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    auto* radios = new QVBoxLayout(gbEntries);
    radios->addWidget(rbChecked);
    radios->addWidget(rbShown);
    radios->addWidget(rbAll);
    makeOneTabStop({rbChecked, rbShown, rbAll});
    // What the user has marked is the likeliest wish, then what is in view.
    setEntries(counts.checked > 0 ? TEntries::Checked
               : counts.filtered  ? TEntries::Shown
                                  : TEntries::All);

    lblFile = new QLabel(QStringLiteral("&File:"), this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    ebFile = new QLineEdit(this);
    ebFile->setObjectName(QStringLiteral("ebFile"));
    nameAfterCaption(ebFile, lblFile);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setAccessibleName(QStringLiteral("Browse for the file"));
    btnBrowse->setAutoDefault(false);
    // The browse button is as wide as the text "...." plus 16 pixels, just room for its three-dot
    // caption.
    btnBrowse->setFixedWidth(btnBrowse->fontMetrics().horizontalAdvance(QStringLiteral("....")) +
                             16);
    const QFileInfo source(catalogue);
    // Example: a catalogue /music/cds.cat with a template whose extension is html gives
    // /music/cds.html.
    ebFile->setText(source.absolutePath() + QLatin1Char('/') + source.completeBaseName() +
                    QLatin1Char('.') + extensionOf(templateChoice()));

    btnOK = new QPushButton(QStringLiteral("&Export"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // With auto-default off on every other button, Enter in any field triggers Export.
    btnCancel->setAutoDefault(false);

    // The signals are connected only after the combo is filled and the file name set. Filling the
    // list therefore never runs cbTemplateChange on a half-built dialog.
    connect(cbTemplate, &QComboBox::currentIndexChanged, this, &TfrmExport::cbTemplateChange);
    connect(btnTemplateFile, &QPushButton::clicked, this, &TfrmExport::btnTemplateFileClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmExport::btnBrowseClick);
    // Export goes through the overridden accept, which closes the dialog only when FormCloseQuery
    // agrees.
    connect(btnOK, &QPushButton::clicked, this, &TfrmExport::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmExport::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(lblTemplate, 0, 0);
    grid->addWidget(cbTemplate, 0, 1);
    grid->addWidget(btnTemplateFile, 0, 2);
    grid->addWidget(gbEntries, 1, 0, 1, 3);
    grid->addWidget(lblFile, 2, 0);
    grid->addWidget(ebFile, 2, 1);
    grid->addWidget(btnBrowse, 2, 2);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // The width is at least 460 and the height is the layout's minimum. A layout needing 420x210
    // gives 460x210.
    resize(QSize(460, 0).expandedTo(layout->minimumSize()));

    // The calls from btnTemplateFile to rbChecked and from rbAll to ebFile place the radio group
    // between the template row and the file row.
    setTabOrder(cbTemplate, btnTemplateFile);
    setTabOrder(btnTemplateFile, rbChecked);
    setTabOrder(rbAll, ebFile);
    setTabOrder(ebFile, btnBrowse);
    setTabOrder(btnBrowse, btnOK);
    setTabOrder(btnOK, btnCancel);
    cbTemplate->setFocus();
}

void TfrmExport::selectTemplate(const QString& choice)
{
    // findData matches stored data: a listed name, or a path added earlier.
    const int at = cbTemplate->findData(choice);
    if (at >= 0) {
        cbTemplate->setCurrentIndex(at);
    } else if (choice.contains(QLatin1Char('/')) && QFileInfo(choice).isFile()) {
        cbTemplate->addItem(QFileInfo(choice).fileName(), choice);
        cbTemplate->setItemData(cbTemplate->count() - 1, choice, Qt::ToolTipRole);
        cbTemplate->setCurrentIndex(cbTemplate->count() - 1);
    }
}

QString TfrmExport::templateChoice() const
{
    return cbTemplate->currentData().toString();
}

TfrmExport::TEntries TfrmExport::entries() const
{
    if (rbChecked->isChecked()) return TEntries::Checked;
    if (rbShown->isChecked()) return TEntries::Shown;
    return TEntries::All;
}

void TfrmExport::setEntries(TEntries which)
{
    // A disabled button cannot be chosen, so the request falls back to All. For example, asking
    // for Checked with no checked entries selects All.
    QRadioButton* button = which == TEntries::Checked ? rbChecked
                           : which == TEntries::Shown ? rbShown
                                                      : rbAll;
    (button->isEnabled() ? button : rbAll)->setChecked(true);
}

QString TfrmExport::fileName() const
{
    // Surrounding spaces are dropped, so a field holding only spaces counts as empty.
    return ebFile->text().trimmed();
}

QString TfrmExport::extensionOf(const QString& choice) const
{
    // The whole template is loaded just to read its extension. A template that fails to load, or
    // that names none, gives txt.
    const TLoadedTemplate t = loadTemplate(choiceText(choice), pathFromText(m_templateFolder));
    return t.ok() && !t.tmpl.extension.empty() ? QString::fromStdString(t.tmpl.extension)
                                               : QStringLiteral("txt");
}

void TfrmExport::cbTemplateChange()
{
    // The file's name stays; its extension becomes the template's.
    const QString file = fileName();
    // An empty field stays empty rather than becoming a bare extension.
    if (file.isEmpty()) return;
    const QFileInfo info(file);
    // A bare name gets no folder, because QFileInfo::path() of a name without a slash is "." and
    // would add "./". Example: "out.txt" with an html template becomes "out.html", and
    // "/tmp/out.txt" becomes "/tmp/out.html".
    const QString folder =
        file.contains(QLatin1Char('/')) ? info.path() + QLatin1Char('/') : QString();
    ebFile->setText(folder + info.completeBaseName() + QLatin1Char('.') +
                    extensionOf(templateChoice()));
}

void TfrmExport::btnTemplateFileClick()
{
    QFileDialog browser(this, QStringLiteral("Choose a template"));
    browser.setObjectName(QStringLiteral("dlgTemplateFile"));
    browser.setAcceptMode(QFileDialog::AcceptOpen);
    browser.setFileMode(QFileDialog::ExistingFile);
    // The browser starts in the user's template folder only when that folder exists.
    if (QFileInfo(m_templateFolder).isDir()) browser.setDirectory(m_templateFolder);
    if (m_prompter.run(browser) != QDialog::Accepted) return;
    const QStringList chosen = browser.selectedFiles();
    if (chosen.isEmpty()) return;
    // The path is made absolute, so it always holds a slash and selectTemplate adds it as a file
    // choice.
    selectTemplate(QFileInfo(chosen.first()).absoluteFilePath());
}

void TfrmExport::btnBrowseClick()
{
    QFileDialog browser(this, QStringLiteral("Export to"));
    browser.setObjectName(QStringLiteral("dlgExportFile"));
    browser.setAcceptMode(QFileDialog::AcceptSave);
    browser.setFileMode(QFileDialog::AnyFile);
    // The filter and default suffix come from the extension now in the field; without one, only
    // All files is offered.
    const QString extension = QFileInfo(fileName()).suffix();
    QStringList filters;
    if (!extension.isEmpty())
        filters << QStringLiteral("%1 document (*.%2)").arg(extension.toUpper(), extension);
    filters << QStringLiteral("All files (*)");
    browser.setNameFilters(filters);
    if (!extension.isEmpty()) browser.setDefaultSuffix(extension);
    const QFileInfo current(fileName());
    // The browser opens in the field's folder only when that folder exists; a relative name
    // resolves against the current directory.
    if (current.absoluteDir().exists()) browser.setDirectory(current.absolutePath());
    browser.selectFile(current.fileName());
    if (m_prompter.run(browser) != QDialog::Accepted) return;
    const QStringList chosen = browser.selectedFiles();
    // An empty first selection is treated like a cancel and leaves the field unchanged.
    if (chosen.isEmpty() || chosen.first().isEmpty()) return;
    ebFile->setText(chosen.first());
    // The file dialog has asked about replacing it.
    m_confirmedFile = chosen.first();
}

// The checks run in order and stop at the first refusal, each shown as an error box. The template
// is stored for chosenTemplate only after all of them pass.
bool TfrmExport::FormCloseQuery()
{
    QString file = fileName();
    const auto refuse = [this](const QString& text) {
        m_prompter.message(this, text, TMsgDlgType::mtError, mbOK);
        return false;
    };
    if (file.isEmpty()) return refuse(QStringLiteral("Enter the file to write the list to."));

    const TLoadedTemplate t =
        loadTemplate(choiceText(templateChoice()), pathFromText(m_templateFolder));
    // A template can fail in two ways: problem is reported as it stands, and error is reported
    // with where and on which line.
    if (!t.problem.empty())
        return refuse(QStringLiteral("The template cannot be used:\r\n") +
                      QString::fromStdString(t.problem));
    if (!t.error.message.empty()) {
        // A template with no file is named by its choice, and one read from disk by its path.
        const QString where =
            t.file.empty() ? QStringLiteral("The template ") + templateChoice() : pathText(t.file);
        return refuse(QStringLiteral("The template cannot be used:\r\n%1, line %2: %3")
                          .arg(where)
                          .arg(t.error.line)
                          .arg(QString::fromStdString(t.error.message)));
    }

    // The folder check runs both before and after the extension is added, since adding one can
    // turn the name into an existing folder. For example, "out" can become a folder named
    // "out.html".
    if (QFileInfo(file).isDir()) return refuse(QStringLiteral("%1 is a folder.").arg(file));
    // A name typed without an extension gets the template's, as Save gives
    // its file types theirs, so the desktop knows what opens the document.
    if (QFileInfo(file).suffix().isEmpty()) {
        // The template already loaded supplies the extension, with the same txt fallback as
        // extensionOf. Writing the result back shows the user the name actually used.
        file += QLatin1Char('.') + (t.tmpl.extension.empty()
                                        ? QStringLiteral("txt")
                                        : QString::fromStdString(t.tmpl.extension));
        ebFile->setText(file);
    }
    const QFileInfo target(file);
    if (target.isDir()) return refuse(QStringLiteral("%1 is a folder.").arg(file));
    // Absolute paths are compared, so a relative name pointing at the open catalogue is also
    // refused. An empty m_catalogue skips this check.
    if (!m_catalogue.isEmpty() &&
        QFileInfo(m_catalogue).absoluteFilePath() == target.absoluteFilePath())
        return refuse(QStringLiteral("The list would replace the catalogue itself; choose "
                                     "another file."));
    // Asked or not, a list never takes the place of what a collector keeps.
    if (const std::string kind = keptFileKind(pathFromText(target.absoluteFilePath()));
        !kind.empty())
        return refuse(QStringLiteral("File %1 is %2, which a list never replaces; choose "
                                     "another file.")
                          .arg(file, QString::fromStdString(kind)));
    // A name already confirmed, by the save dialog or an earlier answer here, is compared by its
    // exact text and not asked about again. Answering No keeps the dialog open with no error box.
    if (target.exists() && file != m_confirmedFile) {
        if (m_prompter.message(this,
                               QStringLiteral("File ") + file +
                                   QStringLiteral(" already exists.\r\nDo you want to replace it?"),
                               TMsgDlgType::mtWarning, mbYes | mbNo) != mbYes)
            return false;
        // Remembering the answer means a later refusal and retry with the same name does not ask
        // twice.
        m_confirmedFile = file;
    }
    m_template = t.tmpl;
    return true;
}

void TfrmExport::accept()
{
    // A refused check leaves the dialog open with the user's input intact.
    if (FormCloseQuery()) QDialog::accept();
}

void TfrmExport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centring runs after the base class has shown the window.
    centreOnScreen(*this);
}

} // namespace qnlv
