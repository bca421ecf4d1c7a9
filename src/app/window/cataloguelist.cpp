#include "window/cataloguelist.h"

#include <algorithm>
#include <new>
#include <utility>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include "dialogs/prompter.h"
#include "find/query.h"
#include "macros/builtinmacros.h"
#include "window/backgroundwork.h"
#include "window/columnorder.h"
#include "window/discpresence.h"
#include "window/filterbar.h"
#include "window/filterrunner.h"
#include "window/listmodel.h"

namespace qnlv {
namespace {

int cellPadding(const QTableView& view)
{
    return 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1) + 4;
}

// The design's column widths were made for another font: here each column is
// at least as wide as its caption and its widest value (a time up to
// "1092:15", a size up to "2048.0 MB") in the list's own font.
std::vector<int> designColumnWidths(const QTableView& view)
{
    std::vector<int> widths = {170, 170, 40, 56, 100, 100};
    const QStyle* style = view.style();
    const QHeaderView* header = view.horizontalHeader();
    const int padding = cellPadding(view);
    const int headerPadding = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    const TFormatSettings& format = FormatSettings();
    const QString time =
        QStringLiteral("0000") + fromCp1252(format.TimeSeparator) + QStringLiteral("00");
    const QString length =
        QStringLiteral("0000") + fromCp1252(format.DecimalSeparator) + QStringLiteral("0 MB");
    const QFontMetrics cell = view.fontMetrics();
    widths[TAudioListModel::colTime] =
        std::max(widths[TAudioListModel::colTime], cell.horizontalAdvance(time) + padding);
    widths[TAudioListModel::colLength] =
        std::max(widths[TAudioListModel::colLength], cell.horizontalAdvance(length) + padding);
    // A disc in a drive shows an icon before its label, which keeps its room.
    widths[TAudioListModel::colVolume] +=
        style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view) + 4;
    const QFontMetrics captions = header->fontMetrics();
    for (int c = 0; c < TAudioListModel::kColumnCount; ++c) {
        const QString caption = view.model()->headerData(c, Qt::Horizontal).toString();
        widths[c] = std::max(widths[c], captions.horizontalAdvance(caption) + headerPadding);
    }
    return widths;
}

// Columns whose values fit in an equal share of the room get what they need;
// the others share what is left alike, so that one long column cuts no short
// one. Room to spare is shared by need.
std::vector<int> shareRoom(const std::vector<int>& needs, const std::vector<int>& floors, int room)
{
    const std::size_t n = needs.size();
    std::vector<int> widths(n, 0);
    long total = 0;
    for (const int need : needs) total += need;
    if (total <= room) {
        const long spare = room - total;
        for (std::size_t c = 0; c < n; ++c)
            widths[c] = needs[c] + (total > 0 ? static_cast<int>(spare * needs[c] / total) : 0);
        return widths;
    }
    std::vector<bool> settled(n, false);
    long left = room;
    std::size_t open = n;
    for (bool changed = true; changed && open > 0;) {
        changed = false;
        const long share = left / static_cast<long>(open);
        for (std::size_t c = 0; c < n; ++c) {
            if (settled[c] || needs[c] > share) continue;
            widths[c] = needs[c];
            settled[c] = true;
            left -= needs[c];
            --open;
            changed = true;
        }
    }
    for (std::size_t c = 0; c < n; ++c)
        if (!settled[c])
            widths[c] = std::max(floors[c], static_cast<int>(left / static_cast<long>(open)));
    return widths;
}

} // namespace

void TRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Rows are selected whole; a focus frame round one cell says nothing.
    option->state &= ~QStyle::State_HasFocus;
}

void TListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit leftClicked();
}

void TListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit doubleClickedAnywhere();
}

QModelIndex TListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // A table's Home and End move along the row; rows are what this list has.
    if ((action == MoveHome || action == MoveEnd) && model() && model()->rowCount() > 0) {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        return model()->index(action == MoveHome ? 0 : model()->rowCount() - 1, column);
    }
    return QTableView::moveCursor(action, modifiers);
}

void TListView::keyPressEvent(QKeyEvent* event)
{
    const bool plain = event->modifiers() == Qt::NoModifier;
    if (event->key() == Qt::Key_Escape && plain && state() != EditingState) {
        event->ignore();
        return;
    }
    if ((event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) ||
        (event->key() == Qt::Key_Menu && plain)) {
        const QRect current = visualRect(currentIndex());
        const QPoint at = current.isValid() ? current.center() : QPoint(0, 0);
        emit customContextMenuRequested(at);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TListView::mouseMoveEvent(QMouseEvent* event)
{
    QTableView::mouseMoveEvent(event);
    emit mouseMoved(event->buttons(), event->modifiers());
}

void TListView::mousePressEvent(QMouseEvent* event)
{
    emit mousePressed();
    QTableView::mousePressEvent(event);
}

// ---------------------------------------------------------------------------

TCatalogueList::TCatalogueList(TMPEGAudioList& entries, TFilterBar& filterBar, TPrompter& prompter,
                               std::function<bool()> busy, QWidget* parent)
    : QObject(parent), m_entries(entries), m_filterBar(filterBar), m_prompter(prompter),
      m_busy(std::move(busy)), m_model(new TAudioListModel(entries, parent)),
      m_view(new TListView(parent)), m_filterRunner(new TFilterRunner(parent)),
      m_sortWork(new TBackgroundWork(parent))
{
    buildView();
    connect(m_filterRunner, &TFilterRunner::finished, this,
            [this](const std::vector<int>& matches) { showFiltered(&matches); });
    connect(m_filterRunner, &TFilterRunner::failed, this, [this] {
        m_filterBar.showError(QStringLiteral("not enough memory to filter"));
        showCounts();
    });
    showCounts();
}

TCatalogueList::~TCatalogueList()
{
    stopWork();
}

void TCatalogueList::stopWork()
{
    m_filterRunner->stop();
    m_sortWork->cancel();
    if (m_presence) m_presence->stop();
}

void TCatalogueList::followVolumes(std::shared_ptr<platform::TVolumeChangeSource> source,
                                   std::function<std::filesystem::path()> folder)
{
    delete m_presence;
    m_presence = new TDiscPresence(std::move(source), std::move(folder), this);
    connect(m_presence, &TDiscPresence::found, this,
            [this](const find::TPresence& presence) { presenceFound(presence); });
    // The mark of a disc in a drive, in the desktop's own look where it has one.
    m_model->setHereIcon(QIcon::fromTheme(QStringLiteral("media-optical"),
                                          m_view->style()->standardIcon(QStyle::SP_DriveCDIcon)));
}

bool TCatalogueList::isFindingPresence() const
{
    return m_presence && m_presence->isWorking();
}

void TCatalogueList::presenceFound(const find::TPresence& presence)
{
    const bool changed = m_model->setPresence(presence.here);
    m_hereLabels = presence.labels;
    showHereLabels();
    const bool asked = std::exchange(m_filterAwaitsPresence, false);
    if (asked || (changed && find::compileQuery(m_filterBar.ebFilter->text().toStdString(),
                                                m_model->encoding())
                                 .query.needsPresence()))
        applyFilter();
}

void TCatalogueList::showHereLabels()
{
    QStringList labels;
    for (const std::string& label : m_hereLabels)
        labels << controlsAsSpaces(fromRecord(m_model->encoding(), label));
    m_filterBar.showHere(labels);
}

void TCatalogueList::setEncoding(TTextEncoding encoding)
{
    if (encoding == m_model->encoding()) return;
    m_model->setEncoding(encoding);
    showHereLabels();
    measureColumns();
    fitColumns();
    // The index folded the texts, and the discs were looked for by labels,
    // as the old encoding read them.
    if (!m_loading && m_model->entryCount() == m_entries.Count()) {
        const auto items = m_entries.items();
        std::vector<const TMPEGAudio*> entries(items.begin(), items.end());
        if (m_presence) m_presence->reset(entries, encoding);
        m_filterRunner->reset(std::move(entries), encoding);
        applyFilter();
    }
    if (m_sortColumn == TAudioListModel::colArtist || m_sortColumn == TAudioListModel::colTitle ||
        m_sortColumn == TAudioListModel::colFileName || m_sortColumn == TAudioListModel::colVolume)
        orderBy(m_sortColumn, m_sortDescending);
}

void TCatalogueList::buildView()
{
    m_view->setObjectName(QStringLiteral("ListView1"));
    m_view->setModel(m_model);
    // A table without grid or row numbers is the report list; unlike a tree
    // it keeps nothing per row, so a million rows cost nothing to lay out.
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->setCornerButtonEnabled(false);
    m_view->setTabKeyNavigation(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 2);
    m_view->setItemDelegate(new TRowDelegate(m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The window orders the catalogue list itself, so that what is saved,
    // played and copied follows what is shown; the view only reports clicks.
    m_view->setSortingEnabled(false);
    QHeaderView* header = m_view->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    // Width the window gains goes to the last column, not to empty space.
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_columnNeeds = designColumnWidths(*m_view);
    for (int c = 0; c < TAudioListModel::kColumnCount; ++c)
        m_view->setColumnWidth(c, m_columnNeeds[c]);
    // Any width set from now on but the fitting's, the last column's stretch
    // aside, is the user's or the settings' choice.
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (!m_fittingColumns && column != TAudioListModel::kColumnCount - 1) m_fitColumns = false;
    });
    m_view->viewport()->installEventFilter(this);
    m_view->setAccessibleName(QStringLiteral("Catalogue entries"));
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Moves without a button clear the drag mark as well.
    m_view->setMouseTracking(true);
}

int TCatalogueList::focusedRow() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

int TCatalogueList::selectedRow() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool TCatalogueList::isFiltering() const
{
    return m_filterRunner->isRunning() || m_filterAwaitsPresence;
}

bool TCatalogueList::isIndexing() const
{
    return m_filterRunner->isIndexing();
}

bool TCatalogueList::isSorting() const
{
    return m_sortWork->isRunning() || !m_pendingOrder.empty();
}

void TCatalogueList::clear()
{
    // The running filter and sort read the entries about to go.
    m_filterRunner->reset({});
    m_sortWork->cancel();
    if (m_presence) m_presence->reset({});
    m_filterAwaitsPresence = false;
    m_hereLabels.clear();
    m_filterBar.showHere({});
    m_pendingOrder.clear();
    m_loading = false;
    m_orderAfterLoad.reset();
    m_model->clearRows();
    m_sortColumn = -1;
    m_sortDescending = false;
    m_view->horizontalHeader()->setSortIndicatorShown(false);
}

void TCatalogueList::showRows(std::vector<std::uint8_t> checked)
{
    m_model->setRows(std::move(checked));
    takeInAllRows();
}

void TCatalogueList::takeInAllRows()
{
    measureColumns();
    fitColumns();
    const auto items = m_entries.items();
    std::vector<const TMPEGAudio*> entries(items.begin(), items.end());
    if (m_presence) m_presence->reset(entries, m_model->encoding());
    m_filterRunner->reset(std::move(entries), m_model->encoding());
    applyFilter();
    showCounts();
}

bool TCatalogueList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) fitColumns();
    return QObject::eventFilter(watched, event);
}

void TCatalogueList::measureColumns()
{
    std::vector<int> needs = designColumnWidths(*m_view);
    const int rows = m_model->rowCount();
    if (rows > 0) {
        const QFontMetrics metrics = m_view->fontMetrics();
        const QStyle* style = m_view->style();
        const QHeaderView* header = m_view->horizontalHeader();
        const int padding = cellPadding(*m_view);
        const int headerPadding =
            2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
        // The first screens and rows spread over the rest: a million rows
        // are not all measured for a width.
        constexpr int kFirstRows = 200;
        constexpr int kSpreadRows = 800;
        std::vector<int> sample;
        for (int row = 0; row < std::min(rows, kFirstRows); ++row) sample.push_back(row);
        if (rows > kFirstRows) {
            const int step = std::max(1, (rows - kFirstRows) / kSpreadRows);
            for (int row = kFirstRows; row < rows; row += step) sample.push_back(row);
        }
        const int checkBox =
            style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_view) +
            2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1);
        const int icon = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_view) + 4;
        for (const int c : {int(TAudioListModel::colArtist), int(TAudioListModel::colTitle),
                            int(TAudioListModel::colFileName), int(TAudioListModel::colVolume)}) {
            int widest = 0;
            for (const int row : sample)
                widest = std::max(widest, metrics.horizontalAdvance(m_model->cellText(row, c)));
            widest += padding;
            if (c == TAudioListModel::colArtist) widest += checkBox;
            if (c == TAudioListModel::colVolume) widest += icon;
            const QString caption = m_model->headerData(c, Qt::Horizontal).toString();
            needs[c] =
                std::max(widest, header->fontMetrics().horizontalAdvance(caption) + headerPadding);
        }
    }
    m_columnNeeds = std::move(needs);
}

void TCatalogueList::fitColumns()
{
    if (!m_fitColumns || m_columnNeeds.size() != TAudioListModel::kColumnCount) return;
    const int room = m_view->viewport()->width() - m_columnNeeds[TAudioListModel::colTime] -
                     m_columnNeeds[TAudioListModel::colLength];
    if (room <= 0) return;
    const int shared[] = {TAudioListModel::colArtist, TAudioListModel::colTitle,
                          TAudioListModel::colFileName, TAudioListModel::colVolume};
    const QHeaderView* header = m_view->horizontalHeader();
    const int headerPadding =
        2 * m_view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    std::vector<int> needs;
    std::vector<int> floors;
    for (const int c : shared) {
        needs.push_back(m_columnNeeds[c]);
        const QString caption = m_model->headerData(c, Qt::Horizontal).toString();
        floors.push_back(std::min(
            m_columnNeeds[c], header->fontMetrics().horizontalAdvance(caption) + headerPadding));
    }
    const std::vector<int> widths = shareRoom(needs, floors, room);
    m_fittingColumns = true;
    m_view->setColumnWidth(TAudioListModel::colTime, m_columnNeeds[TAudioListModel::colTime]);
    m_view->setColumnWidth(TAudioListModel::colLength, m_columnNeeds[TAudioListModel::colLength]);
    for (std::size_t i = 0; i < widths.size(); ++i) m_view->setColumnWidth(shared[i], widths[i]);
    m_fittingColumns = false;
}

void TCatalogueList::beginLoad()
{
    m_loading = true;
    m_orderAfterLoad.reset();
    showCounts();
}

void TCatalogueList::appendLoaded(const std::vector<std::uint8_t>& checked)
{
    const bool first = m_model->rowCount() == 0;
    m_model->appendRows(checked);
    // The first screen is laid out for what it shows; the whole catalogue
    // has its say when the reading ends.
    if (first) {
        measureColumns();
        fitColumns();
    }
    showCounts();
}

void TCatalogueList::finishLoad()
{
    m_loading = false;
    takeInAllRows();
    if (const auto order = std::exchange(m_orderAfterLoad, std::nullopt))
        orderBy(order->first, order->second);
}

void TCatalogueList::appendRows(std::size_t added)
{
    const int current = m_model->entryOf(focusedRow());
    const bool selected = current >= 0 && selectedRow() == focusedRow();
    std::vector<std::uint8_t> checked = m_model->entryChecks();
    checked.resize(checked.size() + added, 0);
    showRows(std::move(checked));
    putCurrentRowBack(m_model->rowOf(current), selected);
    // The new entries stand at the end until the order takes them in.
    if (m_sortColumn >= 0) startSort(m_sortColumn, m_sortDescending);
}

void TCatalogueList::applyFilter()
{
    const find::TCompiled compiled =
        find::compileQuery(m_filterBar.ebFilter->text().toStdString(), m_model->encoding());
    if (!compiled.ok()) {
        // The rows of the last valid query stay, and so does its run.
        m_filterBar.showError(QString::fromStdString(compiled.error));
        return;
    }
    m_filterBar.showError({});
    // Between emptying the rows and handing over a new catalogue's there is
    // nothing to filter; the load filters once it has all its rows.
    if (m_loading || m_model->entryCount() != m_entries.Count()) return;
    m_filterAwaitsPresence = false;
    if (compiled.query.selectsAll()) {
        m_filterRunner->cancel();
        showFiltered(nullptr);
        return;
    }
    if (compiled.query.needsPresence() && isFindingPresence()) {
        // The answer would be the last catalogue's, or none; the presence
        // on its way runs the query again.
        m_filterRunner->cancel();
        m_filterAwaitsPresence = true;
        showCounts();
        return;
    }
    m_filterRunner->start(compiled.query, m_model->entryChecks(),
                          compiled.query.needsPresence() ? m_model->entryPresence()
                                                         : std::vector<std::uint8_t>());
    showCounts();
}

void TCatalogueList::showFiltered(const std::vector<int>* entries)
{
    if (!entries && !m_model->isFiltered()) {
        showCounts();
        return;
    }
    // The current entry, and whether it was the selected one, by list position.
    const int current = m_model->entryOf(focusedRow());
    const bool selected = current >= 0 && selectedRow() == focusedRow();
    if (entries)
        m_model->showEntries(*entries);
    else
        m_model->showAllEntries();
    putCurrentRowBack(m_model->rowOf(current), selected);
    showCounts();
}

void TCatalogueList::putCurrentRowBack(int row, bool selected)
{
    if (row < 0) return;
    // Putting the row back changes no check: the row-change handling has
    // nothing to do.
    m_changeMuted = true;
    m_view->selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                              selected ? QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows
                                                       : QItemSelectionModel::NoUpdate);
    m_changeMuted = false;
    m_view->scrollTo(m_model->index(row, 0));
}

void TCatalogueList::showCounts()
{
    m_filterBar.showCounts(m_model->rowCount(), m_model->entryCount(), isFiltering(), m_loading);
}

void TCatalogueList::orderByColumn(int column)
{
    if (m_busy() || m_loading || column < 0 || column >= TAudioListModel::kColumnCount ||
        m_model->entryCount() != m_entries.Count() || m_entries.Count() == 0) {
        // The header turned its arrow on the click; it shows what is so.
        showSortIndicator();
        return;
    }
    startSort(column, column == m_sortColumn && !m_sortDescending);
}

void TCatalogueList::orderBy(int column, bool descending)
{
    if (m_loading) {
        m_orderAfterLoad = {column, descending};
        return;
    }
    if (m_busy() || column < 0 || column >= TAudioListModel::kColumnCount ||
        m_model->entryCount() != m_entries.Count() || m_entries.Count() == 0)
        return;
    startSort(column, descending);
}

void TCatalogueList::startSort(int column, bool descending)
{
    const std::pair<int, bool> before{m_sortColumn, m_sortDescending};
    m_sortColumn = column;
    m_sortDescending = descending;
    showSortIndicator();

    const auto items = m_entries.items();
    std::vector<const TMPEGAudio*> entries(items.begin(), items.end());
    // Indexing for finding would take a core from the sort, which reads the
    // texts the index does not yet hold from the entries themselves.
    m_filterRunner->pause();
    // The work before this one has stopped once this one starts: one sort
    // at a time uses the space.
    if (!m_sortSpace) m_sortSpace = makeColumnSortSpace();
    m_sortWork->start([this, entries = std::move(entries), column, descending, before,
                       indexed = m_filterRunner->indexedTexts(), encoding = m_model->encoding(),
                       space = m_sortSpace](std::stop_token stop) -> TBackgroundWork::TAnswer {
        std::vector<std::size_t> order;
        try {
            order = columnOrder(entries, column, descending, stop, indexed, encoding, space.get());
        } catch (const std::bad_alloc&) {
            // The list keeps its order, and the header says which it is.
            return [this, before] {
                m_filterRunner->resume();
                m_sortColumn = before.first;
                m_sortDescending = before.second;
                showSortIndicator();
                m_prompter.message(m_view->window(),
                                   QStringLiteral("There is not enough memory to order the list."),
                                   TMsgDlgType::mtWarning, mbOK);
            };
        }
        if (stop.stop_requested()) return {};
        return [this, order = std::move(order)]() mutable {
            // Saving or copying walks the list meanwhile: its order holds
            // until they are done.
            if (m_busy())
                m_pendingOrder = std::move(order);
            else
                arrangeRows(order);
            m_filterRunner->resume();
        };
    });
}

void TCatalogueList::workEnded()
{
    if (!m_pendingOrder.empty()) arrangeRows(std::exchange(m_pendingOrder, {}));
}

void TCatalogueList::showSortIndicator()
{
    QHeaderView* header = m_view->horizontalHeader();
    if (m_sortColumn >= 0)
        header->setSortIndicator(m_sortColumn,
                                 m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    header->setSortIndicatorShown(m_sortColumn >= 0);
}

void TCatalogueList::arrangeRows(const std::vector<std::size_t>& order)
{
    const int current = m_model->entryOf(focusedRow());
    const bool selected = current >= 0 && selectedRow() == focusedRow();
    // A run under way answers in positions of the old order: it starts again.
    const bool wasFiltering = m_filterRunner->isRunning();
    m_filterRunner->cancel();

    if (m_model->arrange(order)) {
        m_filterRunner->arrange(order);
        if (m_presence) {
            const auto items = m_entries.items();
            m_presence->reorder(std::vector<const TMPEGAudio*>(items.begin(), items.end()));
        }
        if (current >= 0) {
            const auto at =
                std::find(order.begin(), order.end(), static_cast<std::size_t>(current));
            putCurrentRowBack(m_model->rowOf(static_cast<int>(at - order.begin())), selected);
        }
    }
    if (wasFiltering) applyFilter();
}

} // namespace qnlv
