#pragma once

#include <vector>

#include <QDialog>
#include <QString>

#include "export/doctemplate.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qnlv {

class TPrompter;

// The Export dialog: the template, the entries and the document's file.
class TfrmExport : public QDialog {
    Q_OBJECT
public:
    enum class TEntries { Checked, Shown, All };
    struct TCounts {
        int checked = 0;
        int shown = 0;
        int all = 0;
        bool filtered = false;
    };

    // catalogue is the open catalogue's file, which the document never
    // replaces; templateFolder the user's own templates.
    TfrmExport(TPrompter& prompter, const QString& catalogue, const QString& templateFolder,
               const TCounts& counts, QWidget* parent = nullptr);

    QLabel* lblTemplate;
    QComboBox* cbTemplate;
    QPushButton* btnTemplateFile;
    QGroupBox* gbEntries;
    QRadioButton* rbChecked;
    QRadioButton* rbShown;
    QRadioButton* rbAll;
    QLabel* lblFile;
    QLineEdit* ebFile;
    QPushButton* btnBrowse;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // A template by its name, or a file's path; selected when it is listed.
    void selectTemplate(const QString& choice);
    QString templateChoice() const;
    TEntries entries() const;
    void setEntries(TEntries which);
    QString fileName() const;

    void cbTemplateChange();
    void btnTemplateFileClick();
    void btnBrowseClick();
    // Whether the dialog may close with OK: the template reads without a
    // mistake, the file is named, and one that exists may be replaced.
    // Says what is wrong otherwise.
    bool FormCloseQuery();
    // The template FormCloseQuery read.
    const exportdoc::TDocTemplate& chosenTemplate() const { return m_template; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString extensionOf(const QString& choice) const;

    TPrompter& m_prompter;
    QString m_catalogue;
    QString m_templateFolder;
    QString m_confirmedFile; // a file the user agreed to replace
    exportdoc::TDocTemplate m_template;
};

} // namespace qnlv
