// The window's finding and ordering: the filter box above the list and the
// column headers.

#include <algorithm>
#include <new>
#include <utility>

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>

#include "window/cataloguewindow.h"
#include "window/columnorder.h"
#include "find/query.h"
#include "dialogs/prompter.h"

namespace qnlv {

void TFilterEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        switch (e->key()) {
        case Qt::Key_Escape:
            clear();
            e->accept();
            return;
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit leaveDown();
            e->accept();
            return;
        default:
            break;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void Tcatfrm::buildFilterPanel()
{
    pnlFilter = new QWidget(this);
    pnlFilter->setObjectName(QStringLiteral("pnlFilter"));
    ebFilter = new TFilterEdit(pnlFilter);
    ebFilter->setObjectName(QStringLiteral("ebFilter"));
    ebFilter->setPlaceholderText(QStringLiteral("Filter: words, artist:..., year:1990..1999"));
    ebFilter->setAccessibleName(QStringLiteral("Filter"));
    ebFilter->setClearButtonEnabled(true);
    lblFilterError = new QLabel(pnlFilter);
    lblFilterError->setObjectName(QStringLiteral("lblFilterError"));
    lblFilterError->setTextFormat(Qt::PlainText);
    {
        QPalette p = lblFilterError->palette();
        p.setColor(QPalette::WindowText, QColor(255, 0, 0));
        lblFilterError->setPalette(p);
    }
    lblFilterError->hide();
    lblShown = new QLabel(pnlFilter);
    lblShown->setObjectName(QStringLiteral("lblShown"));
    lblShown->setTextFormat(Qt::PlainText);
    lblShown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* row = new QHBoxLayout(pnlFilter);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(6);
    row->addWidget(ebFilter, 1);
    row->addWidget(lblFilterError);
    row->addWidget(lblShown);

    actFindFocus = new QAction(QStringLiteral("Find"), this);
    actFindFocus->setObjectName(QStringLiteral("actFindFocus"));
    actFindFocus->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    actFindFocus->setShortcutContext(Qt::WindowShortcut);
    addAction(actFindFocus);
    connect(actFindFocus, &QAction::triggered, this, [this] {
        if (!ebFilter->isEnabled()) return;
        ebFilter->setFocus(Qt::ShortcutFocusReason);
        ebFilter->selectAll();
    });
    connect(ebFilter, &QLineEdit::textChanged, this, &Tcatfrm::ebFilterChange);
    connect(ebFilter, &TFilterEdit::leaveDown, this, [this] {
        ListView1->setFocus(Qt::TabFocusReason);
        if (!ListView1->currentIndex().isValid() && m_model->rowCount() > 0)
            ListView1->selectionModel()->setCurrentIndex(m_model->index(0, 0),
                                                         QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    });
    connect(m_filterRunner, &TFilterRunner::finished, this,
            [this](const std::vector<int>& matches) { showFiltered(&matches); });
    connect(m_filterRunner, &TFilterRunner::failed, this, [this] {
        showFilterError(QStringLiteral("not enough memory to filter"));
        showCounts();
    });
    showCounts();
}

void Tcatfrm::ebFilterChange()
{
    applyFilter();
}

void Tcatfrm::applyFilter()
{
    const find::TCompiled compiled = find::compileQuery(ebFilter->text().toStdString());
    if (!compiled.ok()) {
        // The rows of the last valid query stay, and so does its run.
        showFilterError(QString::fromStdString(compiled.error));
        return;
    }
    showFilterError({});
    // Between emptying the rows and handing over a new catalogue's there is
    // nothing to filter; the load filters once it has its rows.
    if (m_model->entryCount() != AudioList.Count()) return;
    if (compiled.query.selectsAll()) {
        m_filterRunner->cancel();
        showFiltered(nullptr);
        return;
    }
    m_filterRunner->start(compiled.query, m_model->entryChecks());
    showCounts();
}

void Tcatfrm::showFilterError(const QString& sentence)
{
    lblFilterError->setText(sentence);
    lblFilterError->setVisible(!sentence.isEmpty());
    ebFilter->setToolTip(sentence);
    ebFilter->setProperty("queryError", !sentence.isEmpty());
    ebFilter->setStyleSheet(
        sentence.isEmpty() ? QString()
                           : QStringLiteral("QLineEdit { border: 2px solid rgb(255, 0, 0); }"));
}

void Tcatfrm::showFiltered(const std::vector<int>* entries)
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

void Tcatfrm::putCurrentRowBack(int row, bool selected)
{
    if (row < 0) return;
    // Putting the row back changes no check: the row-change handling has
    // nothing to do.
    m_changeMuted = true;
    ListView1->selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                                 selected ? QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows
                                                          : QItemSelectionModel::NoUpdate);
    m_changeMuted = false;
    ListView1->scrollTo(m_model->index(row, 0));
}

void Tcatfrm::showCounts()
{
    const QLocale locale;
    // A query over many entries takes a moment: the count says it is not
    // yet the new query's.
    lblShown->setText(
        QStringLiteral("Shown: %1 of %2%3")
            .arg(locale.toString(static_cast<qlonglong>(m_model->rowCount())),
                 locale.toString(static_cast<qlonglong>(m_model->entryCount())),
                 m_filterRunner->isRunning() ? QStringLiteral(", finding...") : QString()));
}

void Tcatfrm::ListView1ColumnClick(int column)
{
    if (isBusy() || column < 0 || column >= TAudioListModel::kColumnCount ||
        m_model->entryCount() != AudioList.Count() || AudioList.Count() == 0) {
        // The header turned its arrow on the click; it shows what is so.
        showSortIndicator();
        return;
    }
    const bool descending = column == m_sortColumn && !m_sortDescending;
    const std::pair<int, bool> before{m_sortColumn, m_sortDescending};
    m_sortColumn = column;
    m_sortDescending = descending;
    showSortIndicator();

    const auto items = AudioList.items();
    std::vector<const TMPEGAudio*> entries(items.begin(), items.end());
    m_sortWork->start([this, entries = std::move(entries), column, descending, before,
                       indexed = m_filterRunner->indexedTexts()](
                          std::stop_token stop) -> TBackgroundWork::TAnswer {
        std::vector<std::size_t> order;
        try {
            order = columnOrder(entries, column, descending, stop, indexed);
        } catch (const std::bad_alloc&) {
            // The list keeps its order, and the header says which it is.
            return [this, before] {
                m_sortColumn = before.first;
                m_sortDescending = before.second;
                showSortIndicator();
                m_prompter->message(this,
                                    QStringLiteral("There is not enough memory to order the list."),
                                    TMsgDlgType::mtWarning, mbOK);
            };
        }
        if (stop.stop_requested()) return {};
        return [this, order = std::move(order)]() mutable {
            // Saving or copying walks the list meanwhile: its order holds
            // until they are done.
            if (isBusy())
                m_pendingOrder = std::move(order);
            else
                arrangeRows(order);
        };
    });
}

void Tcatfrm::showSortIndicator()
{
    QHeaderView* header = ListView1->horizontalHeader();
    if (m_sortColumn >= 0)
        header->setSortIndicator(m_sortColumn,
                                 m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    header->setSortIndicatorShown(m_sortColumn >= 0);
}

void Tcatfrm::arrangeRows(const std::vector<std::size_t>& order)
{
    const int current = m_model->entryOf(focusedRow());
    const bool selected = current >= 0 && selectedRow() == focusedRow();
    // A run under way answers in positions of the old order: it starts again.
    const bool wasFiltering = m_filterRunner->isRunning();
    m_filterRunner->cancel();

    if (m_model->arrange(order)) {
        m_filterRunner->arrange(order);
        if (current >= 0) {
            const auto at =
                std::find(order.begin(), order.end(), static_cast<std::size_t>(current));
            putCurrentRowBack(m_model->rowOf(static_cast<int>(at - order.begin())), selected);
        }
    }
    if (wasFiltering) applyFilter();
}

} // namespace qnlv
