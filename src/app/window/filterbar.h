#pragma once

#include <QLineEdit>
#include <QWidget>

class QLabel;

namespace qnlv {

// The filter box: Escape empties it, and never reaches the window, where it
// would press Exit; Down, Enter and Return go on into the list.
class TFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void leaveDown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The bar above the list: the filter box, what is wrong with its query, and
// how many entries are shown.
class TFilterBar : public QWidget {
public:
    explicit TFilterBar(QWidget* parent);

    TFilterEdit* ebFilter;
    QLabel* lblFilterError;
    QLabel* lblShown;

    // Marks the box and says why its query is not valid; nothing clears it.
    void showError(const QString& sentence);
    // finding: a query over many entries takes a moment, and the count says
    // it is not yet the new query's.
    void showCounts(int shown, int all, bool finding);
};

} // namespace qnlv
