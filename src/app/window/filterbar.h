#pragma once

#include <QLineEdit>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace qnlv {

class TElidingLabel;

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

// The bar above the list: the filter box, what is wrong with its query, the
// catalogue's discs that are in a drive, and how many entries are shown.
class TFilterBar : public QWidget {
public:
    explicit TFilterBar(QWidget* parent);

    TFilterEdit* ebFilter;
    // A long sentence is cut to the room the bar has; never widens the window.
    TElidingLabel* lblFilterError;
    QLabel* lblHere;
    QLabel* lblShown;

    // Marks the box and says why its query is not valid; nothing clears it.
    void showError(const QString& sentence);
    // finding: a query over many entries takes a moment, and the count says
    // it is not yet the new query's; reading: the catalogue is still coming in.
    void showCounts(int shown, int all, bool finding, bool reading = false);
    // The labels of the catalogue's discs in a drive now, in the order
    // given; nothing at all for none.
    void showHere(const QStringList& labels);

    // Labels the line names before it only counts the rest; all of them
    // are in its tooltip.
    static constexpr int kHereNamed = 6;
};

} // namespace qnlv
