#pragma once

#include <QDialog>

#include "catalogue/copyfiles.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qnlv {

class TPrompter;

// Where a copy goes and what happens to files already there. The dialog
// stays alive, hidden, while the copy runs: the copy reads its policy for
// every file, and the answer All changes it.
class TfrmFolderSelect : public QDialog {
    Q_OBJECT
public:
    TfrmFolderSelect(TPrompter& prompter, QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* ebSelectedFolder;
    QPushButton* btnSelectFolder;
    QGroupBox* RadioGroup1;
    QRadioButton* rbOwerwrite;
    QRadioButton* rbKeepExisting;
    QRadioButton* rbaskWhatToDo;
    QCheckBox* cbCopyDir;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    void FormCreate();
    void btnSelectFolderClick();
    // Whether the dialog may close with OK: only onto an existing folder.
    bool FormCloseQuery();

    TOverwritePolicy policy() const;
    void setPolicy(TOverwritePolicy policy);

    void accept() override;

private:
    TPrompter& m_prompter;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace qnlv
