#pragma once

#include <functional>
#include <string>

#include <QDialog>

#include "util/textencoding.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace qnlv {

namespace platform {
class TVolumeChangeSource;
}
class TPrompter;

// Which disc to add: a mounted volume from the list (removable media first;
// the list follows mounts and unmounts while it is open) or any folder, and
// the label its entries are stored with.
class TfrmAddDisc : public QDialog {
    Q_OBJECT
public:
    // listed: how many entries of the catalogue carry a label (as the
    // catalogue stores it, in encoding, the catalogue's).
    TfrmAddDisc(TPrompter& prompter, std::function<int(const std::string&)> listed,
                QWidget* parent = nullptr, TTextEncoding encoding = {});

    QTreeWidget* lvVolumes;
    QPushButton* btnFolder;
    QLineEdit* ebFolder;
    QLineEdit* ebLabel;
    QLabel* lblNote;
    QCheckBox* cbRelative;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // The folder to read, as the user chose it.
    QString folder() const;
    QString label() const;
    bool relativePaths() const;
    // How many entries the label has in the catalogue already.
    int listedEntries() const;

    // A fresh look at the mounted volumes, keeping the chosen one chosen.
    void refreshVolumes();
    // Looks again when the source says the volumes changed, instead of every
    // second.
    void followVolumeChanges(platform::TVolumeChangeSource& source);
    // Chooses a folder as the Folder... button does, without its dialog.
    void chooseFolder(const QString& folder);

    void accept() override;

private:
    void volumeChosen();
    void btnFolderClick();
    void showNote();
    // Why the choice cannot be read yet; empty when it can.
    QString problem() const;

    TPrompter& m_prompter;
    std::function<int(const std::string&)> m_listed;
    QTimer* m_refresh;
    // The label the volume of the chosen folder has, empty for none.
    QString m_volumeLabel;
    TTextEncoding m_encoding;
};

// The label of the volume that holds a folder, empty when it has none.
QString volumeLabelOf(const QString& folder);

} // namespace qnlv
