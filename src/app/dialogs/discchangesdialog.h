#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qnlv {

struct TDiscDifferences;

// What a fresh reading of a listed disc would change, shown before anything
// changes: new files, files gone, files changed and with what, and how many
// stay as they are. The user updates the disc's entries, adds the new
// reading beside them, or leaves the catalogue as it is.
class TfrmDiscChanges : public QDialog {
    Q_OBJECT
public:
    enum TChoice { Cancelled = 0, Update = 1, AddBeside = 2 };

    TfrmDiscChanges(const QString& label, const TDiscDifferences& differences,
                    QWidget* parent = nullptr);

    QLabel* lblSummary;
    QPlainTextEdit* memChanges;
    QPushButton* btnUpdate;
    QPushButton* btnAddBeside;
    QPushButton* btnCancel;
};

// The summary line: "12 new, 3 gone, 5 changed, 980 unchanged".
QString differencesSummary(const TDiscDifferences& differences);
// One line per difference: "+ path", "- path", "* path (size, duration)".
QString differencesText(const TDiscDifferences& differences);

} // namespace qnlv
