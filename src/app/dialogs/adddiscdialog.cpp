/*
 * Lets the user choose what to read as a disc: a mounted volume from a list kept current, or any
 * folder. The dialog also takes the label the entries will carry and whether paths are stored
 * relative to the catalogue. Choosing a volume or a folder fills the read-only folder field and
 * proposes that volume's label. problem checks the choice and the label against the catalogue's
 * encoding and field capacity. showNote shows that answer, or says how many entries already carry
 * the label. accept refuses while problem has something to say. A one-second timer refreshes the
 * volumes until followVolumeChanges hands the refreshing to a change signal.
 */
#include "dialogs/adddiscdialog.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "audio/drives.h"
#include "dialogs/prompter.h"
#include "platform/volumewatch.h"
#include "util/textcodec.h"
#include "widgets/accessibility.h"

namespace qnlv {
namespace {

// The width of a volume label in a catalogue, in bytes: as many characters
// in a single-byte code page, fewer in others.
constexpr int kLabelCapacity = 20;

QString rootText(const std::filesystem::path& root)
{
    // native() gives the path's bytes, and decodeName reads them by the file system's encoding.
    return QFile::decodeName(QByteArray::fromStdString(root.native()));
}

bool removableType(int type)
{
    // Removable and optical drives count as removable, and are sorted to the top.
    return type == dtRemovable || type == dtCDROM;
}

} // namespace

QString volumeLabelOf(const QString& folder)
{
    // The innermost volume root the folder lies in, as the scan will see it.
    const std::filesystem::path path(QFile::encodeName(QDir::cleanPath(folder)).toStdString());
    // Stays empty when no root holds the folder, and the answer is then an empty label.
    std::filesystem::path best;
    for (const std::filesystem::path& root : GetDriveList()) {
        // A root holds the folder when all its components begin the path. The longest such root
        // wins: a folder under a volume mounted at /media/disc gets that volume's label, not the
        // label of /.
        const auto [end, rest] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
        if (end == root.end() &&
            std::distance(root.begin(), root.end()) > std::distance(best.begin(), best.end()))
            best = root;
    }
    return best.empty() ? QString() : QString::fromStdString(GetVolumeLabel(best));
}

TfrmAddDisc::TfrmAddDisc(TPrompter& prompter, std::function<int(const std::string&)> listed,
                         QWidget* parent, TTextEncoding encoding)
    : QDialog(parent), m_prompter(prompter), m_listed(std::move(listed)), m_encoding(encoding)
{
    setObjectName(QStringLiteral("frmAddDisc"));
    setWindowTitle(QStringLiteral("Add disc"));

    lvVolumes = new QTreeWidget(this);
    lvVolumes->setObjectName(QStringLiteral("lvVolumes"));
    lvVolumes->setRootIsDecorated(false);
    lvVolumes->setHeaderLabels({QStringLiteral("Label"), QStringLiteral("Mount point"),
                                QStringLiteral("File system"), QStringLiteral("Size")});
    lvVolumes->setAccessibleName(QStringLiteral("Mounted volumes"));
    lvVolumes->header()->setStretchLastSection(false);
    lvVolumes->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    btnFolder = new QPushButton(QStringLiteral("&Folder..."), this);
    btnFolder->setObjectName(QStringLiteral("btnFolder"));
    ebFolder = new QLineEdit(this);
    ebFolder->setObjectName(QStringLiteral("ebFolder"));
    ebFolder->setReadOnly(true);
    ebLabel = new QLineEdit(this);
    ebLabel->setObjectName(QStringLiteral("ebLabel"));
    // The limit counts characters, not bytes; problem checks the byte count in the catalogue's
    // encoding.
    ebLabel->setMaxLength(kLabelCapacity);
    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setTextFormat(Qt::PlainText);
    lblNote->setWordWrap(true);
    cbRelative = new QCheckBox(QStringLiteral("Store paths &relative to the catalogue"), this);
    cbRelative->setObjectName(QStringLiteral("cbRelative"));
    btnOK = new QPushButton(QStringLiteral("&Read disc"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* folderCaption = new QLabel(QStringLiteral("F&older:"), this);
    nameAfterCaption(ebFolder, folderCaption);
    auto* labelCaption = new QLabel(QStringLiteral("&Label:"), this);
    nameAfterCaption(ebLabel, labelCaption);
    auto* volumesCaption = new QLabel(QStringLiteral("&Mounted volumes:"), this);
    nameAfterCaption(lvVolumes, volumesCaption);

    auto* grid = new QGridLayout;
    grid->addWidget(folderCaption, 0, 0);
    grid->addWidget(ebFolder, 0, 1);
    grid->addWidget(btnFolder, 0, 2);
    grid->addWidget(labelCaption, 1, 0);
    grid->addWidget(ebLabel, 1, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(volumesCaption);
    layout->addWidget(lvVolumes, 1);
    layout->addLayout(grid);
    layout->addWidget(cbRelative);
    layout->addWidget(lblNote);
    layout->addLayout(buttons);
    resize(560, 380);

    // Picking a row fills the fields, and each edit of the label rechecks the note.
    connect(lvVolumes, &QTreeWidget::itemSelectionChanged, this, &TfrmAddDisc::volumeChosen);
    connect(btnFolder, &QPushButton::clicked, this, &TfrmAddDisc::btnFolderClick);
    connect(ebLabel, &QLineEdit::textChanged, this, &TfrmAddDisc::showNote);
    connect(btnOK, &QPushButton::clicked, this, &TfrmAddDisc::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmAddDisc::reject);

    // Without a source that says when volumes change, a look every second
    // while the dialog is open follows discs coming and going.
    m_refresh = new QTimer(this);
    m_refresh->setInterval(1000);
    connect(m_refresh, &QTimer::timeout, this, &TfrmAddDisc::refreshVolumes);
    m_refresh->start();
    // Fills the list at once rather than after the first second, and shows from the start what is
    // still missing.
    refreshVolumes();
    showNote();
}

void TfrmAddDisc::refreshVolumes()
{
    struct TRow {
        QString label, root, fileSystem, size;
        bool removable;
    };
    std::vector<TRow> rows;
    const QLocale locale;
    for (const std::filesystem::path& root : GetDriveList()) {
        const int type = GetDriveType(root);
        // Network and RAM drives are not offered.
        if (type == dtRemote || type == dtRamDisk) continue;
        const QString rootPath = rootText(root);
        const QStorageInfo info(rootPath);
        rows.push_back({QString::fromStdString(GetVolumeLabel(root)), rootPath,
                        QString::fromLatin1(info.fileSystemType()),
                        info.isValid()
                            ? locale.formattedDataSize(info.bytesTotal(), 1,
                                                       QLocale::DataSizeTraditionalFormat)
                            : QString(),
                        removableType(type)});
    }
    // A stable sort keeps the drive list's order within each group while it brings removable
    // drives to the top.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TRow& a, const TRow& b) { return a.removable && !b.removable; });

    // Rows are compared by mount point plus label. When nothing changed, nothing is rebuilt, so
    // the selection and scrolling survive each second's look.
    QStringList shown;
    for (int i = 0; i < lvVolumes->topLevelItemCount(); ++i)
        shown << lvVolumes->topLevelItem(i)->text(1) + lvVolumes->topLevelItem(i)->text(0);
    QStringList now;
    for (const TRow& r : rows) now << r.root + r.label;
    if (shown == now) return;

    // The chosen row is found again by its mount point. Signals are blocked meanwhile, so clearing
    // and reselecting do not run volumeChosen and overwrite a label the user typed.
    const QString chosen = lvVolumes->currentItem() ? lvVolumes->currentItem()->text(1) : QString();
    const QSignalBlocker quiet(lvVolumes);
    lvVolumes->clear();
    for (const TRow& r : rows) {
        auto* item = new QTreeWidgetItem(lvVolumes, {r.label, r.root, r.fileSystem, r.size});
        if (r.root == chosen) lvVolumes->setCurrentItem(item);
    }
    for (int c = 0; c < lvVolumes->columnCount(); ++c) lvVolumes->resizeColumnToContents(c);
}

void TfrmAddDisc::followVolumeChanges(platform::TVolumeChangeSource& source)
{
    // From here on the list is refreshed only when the source signals a change.
    m_refresh->stop();
    connect(&source, &platform::TVolumeChangeSource::changed, this, &TfrmAddDisc::refreshVolumes);
}

void TfrmAddDisc::volumeChosen()
{
    const QTreeWidgetItem* item = lvVolumes->currentItem();
    // With no current item, as when the selection is cleared, the fields keep their texts.
    if (!item) return;
    ebFolder->setText(item->text(1));
    // Remembers the volume's own label, so that problem can tell a volume without a label from a
    // label the user erased.
    m_volumeLabel = item->text(0);
    ebLabel->setText(m_volumeLabel);
    showNote();
}

void TfrmAddDisc::btnFolderClick()
{
    QFileDialog dialog(this, QStringLiteral("Folder to add"));
    dialog.setObjectName(QStringLiteral("odFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!ebFolder->text().isEmpty()) dialog.setDirectory(ebFolder->text());
    if (m_prompter.run(dialog) != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (!chosen.isEmpty()) chooseFolder(chosen.first());
}

void TfrmAddDisc::chooseFolder(const QString& folder)
{
    // The volume choice is cleared because the folder is now the source; any volumeChosen this
    // causes finds no current item and changes nothing.
    lvVolumes->setCurrentItem(nullptr);
    lvVolumes->clearSelection();
    // Absolute and cleaned, so volumeLabelOf can match it against the drive roots.
    ebFolder->setText(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    m_volumeLabel = volumeLabelOf(ebFolder->text());
    ebLabel->setText(m_volumeLabel);
    showNote();
}

QString TfrmAddDisc::folder() const
{
    return ebFolder->text();
}

QString TfrmAddDisc::label() const
{
    // Spaces at either end do not count as part of the label.
    return ebLabel->text().trimmed();
}

bool TfrmAddDisc::relativePaths() const
{
    return cbRelative->isChecked();
}

int TfrmAddDisc::listedEntries() const
{
    // The callback looks up the label as the catalogue stores it. An empty label or a missing
    // callback answers 0.
    const std::string label = fromUtf8(m_encoding, this->label().toStdString()).text;
    return label.empty() || !m_listed ? 0 : m_listed(label);
}

QString TfrmAddDisc::problem() const
{
    // The checks run in order, and only the first failing one is answered.
    if (folder().isEmpty()) return QStringLiteral("Choose a mounted volume or a folder.");
    if (!QFileInfo(folder()).isDir())
        return QStringLiteral("Folder ") + folder() + QStringLiteral(" is not there.");
    if (label().isEmpty())
        return m_volumeLabel.isEmpty()
                   ? QStringLiteral("The volume of this folder has no label: type the label its "
                                    "entries are to carry.")
                   : QStringLiteral("Type the label its entries are to carry.");
    const TConverted stored = fromUtf8(m_encoding, label().toStdString());
    // lost counts the characters the catalogue's encoding cannot hold.
    if (stored.lost > 0)
        return QStringLiteral("The label holds characters a catalogue cannot store; type "
                              "another.");
    // Counted in bytes: 20 single-byte characters fit, but in an encoding where each character
    // takes two bytes, 11 characters already take 22 and are refused.
    if (stored.text.size() > static_cast<std::size_t>(kLabelCapacity))
        return QStringLiteral("The label is longer than a catalogue holds (%1 bytes in %2); "
                              "type a shorter one.")
            .arg(kLabelCapacity)
            .arg(QString::fromUtf8(m_encoding.name().data(),
                                   static_cast<qsizetype>(m_encoding.name().size())));
    // An empty text means nothing stands in the way.
    return {};
}

void TfrmAddDisc::showNote()
{
    QString note = problem();
    if (note.isEmpty()) {
        const int listed = listedEntries();
        // Only a label that passes the checks can get this note. The count is formatted by the
        // locale, for example "1,234 entries".
        if (listed > 0)
            note = label() + QStringLiteral(" is in the catalogue already (") +
                   (listed == 1 ? QStringLiteral("1 entry")
                                : QStringLiteral("%1 entries").arg(QLocale().toString(listed))) +
                   QStringLiteral("): after reading, the differences are shown before anything "
                                  "changes.");
    }
    lblNote->setText(note);
}

void TfrmAddDisc::accept()
{
    // The note is refreshed first, so the user sees why the button did nothing.
    showNote();
    if (!problem().isEmpty()) return;
    // Stopping the timer means no refresh fires once the dialog is accepted.
    m_refresh->stop();
    QDialog::accept();
}

} // namespace qnlv
