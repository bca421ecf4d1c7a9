#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>
#include <QStyledItemDelegate>
#include <QTableView>

#include "catalogue/audiolist.h"
#include "util/textencoding.h"

namespace qnlv::find {
struct TPresence;
}
namespace qnlv::platform {
class TVolumeChangeSource;
}

namespace qnlv {

struct TColumnSortSpace;

class TAudioListModel;
class TBackgroundWork;
class TDiscPresence;
class TFilterBar;
class TFilterRunner;
class TPrompter;

// Draws a row's cells without a focus frame of their own.
class TRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The list view: a click anywhere in it, on a row, a check box or empty
// space, is reported after the view has handled it, so that the change the
// click made is already there.
class TListView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

signals:
    void leftClicked();
    void doubleClickedAnywhere();
    // Every move of the mouse over the list, with or without a button held.
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void mousePressed();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Home and End go to the first and last row, as in any list.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Shift+F10 opens the context menu as the Menu key does; Escape is the
    // window's (Exit), whatever row is selected.
    void keyPressEvent(QKeyEvent* event) override;
};

// The catalogue's entries as the window lists them: the view with its rows,
// and what chooses and orders the rows, the filter bar's query and a column
// header's click. Finding and ordering run on threads of their own; their
// answers arrive here.
class TCatalogueList : public QObject {
public:
    // busy: whether long work walks the list, which keeps its order until
    // the work has ended.
    TCatalogueList(TMPEGAudioList& entries, TFilterBar& filterBar, TPrompter& prompter,
                   std::function<bool()> busy, QWidget* parent);
    ~TCatalogueList() override;
    // Stops the threads that read the entries; the window's entries go
    // before its children do.
    void stopWork();
    // Shows which entries are here, in their VOLUME cells and in the filter
    // bar's line of discs, and answers is:here, from now on and after each
    // change that source reports; folder: where relative paths start.
    void followVolumes(std::shared_ptr<platform::TVolumeChangeSource> source,
                       std::function<std::filesystem::path()> folder);

    TListView* view() const { return m_view; }
    TAudioListModel* model() const { return m_model; }
    // The row that has the keyboard focus and the selected row; -1 for none.
    int focusedRow() const;
    int selectedRow() const;

    // No rows, and nothing running that reads the entries about to go; the
    // next catalogue opens in its file order.
    void clear();
    // A catalogue's rows with their entries' check marks; the query typed
    // before stays on for it.
    void showRows(std::vector<std::uint8_t> checked);
    // A catalogue read in the background: its rows arrive in batches with
    // their entries' check marks and are shown as they come; finding, the
    // discs' presence and ordering wait for the last of them.
    void beginLoad();
    void appendLoaded(const std::vector<std::uint8_t>& checked);
    // Every row is there: the query typed before runs on them, and an order
    // asked for meanwhile is put in place.
    void finishLoad();
    bool isLoading() const { return m_loading; }
    // Rows for entries just added at the end of the list, unchecked; the
    // current row, the query and the order stay.
    void appendRows(std::size_t added);
    // Runs the filter bar's query when it is valid; says what is wrong when not.
    void applyFilter();
    void showCounts();
    // Orders the list by a column, or the other way round on a second click.
    void orderByColumn(int column);
    // Orders the list as a header click would, in the direction given.
    void orderBy(int column, bool descending);
    // A sorted order that arrived during long work, put in place at its end.
    void workEnded();
    // Shows the entries' texts read in another encoding: the rows show them
    // anew, finding indexes them again and runs the query again, and an
    // order by a text column is worked out again.
    void setEncoding(TTextEncoding encoding);

    // Widths the user chose or the settings brought back stay as they are;
    // until then the columns share the list's width by what their values need.
    void keepColumnWidths() { m_fitColumns = false; }
    bool fitsColumns() const { return m_fitColumns; }

    // The column the list is ordered by, -1 for the file's own order.
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_sortDescending; }
    bool isFiltering() const;
    // The entries' texts are still being indexed for finding.
    bool isIndexing() const;
    // A header click's order is worked out on a thread; the rows follow.
    bool isSorting() const;
    // Which entries are here is being worked out.
    bool isFindingPresence() const;

    // Row changes made here put back what was there: whoever handles row
    // changes has nothing to do meanwhile.
    bool changesMuted() const { return m_changeMuted; }
    void muteChanges(bool muted) { m_changeMuted = muted; }

private:
    void buildView();
    // Works out the order by a column on a thread; the rows follow.
    void startSort(int column, bool descending);
    // Shows these list positions (all entries for none), keeping the current
    // entry current where it is still shown.
    void showFiltered(const std::vector<int>* entries);
    // The header's arrow for the order the list is in, or none.
    void showSortIndicator();
    // Puts the list in a sorted order, keeping the current entry current.
    void arrangeRows(const std::vector<std::size_t>& order);
    // The row that was current before the rows changed, current again, and
    // selected when it was.
    void putCurrentRowBack(int row, bool selected);
    void presenceFound(const find::TPresence& presence);
    // What each column's values need, measured on a sample of the rows, and
    // the columns fitted to the list's width by it.
    void measureColumns();
    // Every row there: the columns fitted to them, finding and disc presence
    // given all the entries, the query run and the counts shown.
    void takeInAllRows();
    void fitColumns();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showHereLabels();

    TMPEGAudioList& m_entries;
    TFilterBar& m_filterBar;
    TPrompter& m_prompter;
    std::function<bool()> m_busy;
    TAudioListModel* m_model;
    TListView* m_view;
    TFilterRunner* m_filterRunner;
    TBackgroundWork* m_sortWork;
    // The sorts' buffers, kept from one sort to the next, for as long as
    // the window lives: a million entries' first sort after a load would
    // else spend more time having fresh memory touched than sorting.
    std::shared_ptr<TColumnSortSpace> m_sortSpace;
    TDiscPresence* m_presence = nullptr;
    // The labels of the discs that are here, as stored, for the filter bar.
    std::vector<std::string> m_hereLabels;
    // A query that asks is:here waits for the entries' presence to be known.
    bool m_filterAwaitsPresence = false;
    // A sorted order that arrived while long work was walking the list.
    std::vector<std::size_t> m_pendingOrder;
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    bool m_changeMuted = false;
    bool m_fitColumns = true;
    bool m_fittingColumns = false;
    std::vector<int> m_columnNeeds;
    bool m_loading = false;
    // An order asked for while the rows were still coming in.
    std::optional<std::pair<int, bool>> m_orderAfterLoad;
};

} // namespace qnlv
