/*
 * Presents a catalogue's audio entries as a six-column table model with a check box on the Artist
 * column. The number of rows is the size of the check array, not the size of the list, and a
 * running checked count is kept in step with every change. Cell text is built from the entry's
 * fields, converted from cp1252 to UTF-8, and has its control characters replaced by spaces. Views
 * edit the checks through setData, which goes through setChecked, so the count and the signals
 * stay consistent.
 */
#include "listmodel.h"

#include <algorithm>

#include "macros/builtinmacros.h"
#include "util/stringb.h"
#include "util/textcodec.h"

namespace qnlv {
namespace {

struct ColumnInfo {
    const char* caption;
    Qt::Alignment alignment;
};

constexpr ColumnInfo kColumns[] = {
    {"ARTIST", Qt::AlignLeft},  {"TITLE", Qt::AlignLeft},     {"TIME", Qt::AlignRight},
    {"LENGTH", Qt::AlignRight}, {"FILE NAME", Qt::AlignLeft}, {"VOLUME", Qt::AlignLeft},
};
// Keeps the caption table the same length as the column count the rest of the model indexes by.
static_assert(std::size(kColumns) == TAudioListModel::kColumnCount);

QString shown(const std::string& cp1252)
{
    return controlsAsSpaces(QString::fromStdString(cp1252ToUtf8(cp1252)));
}

} // namespace

QString controlsAsSpaces(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) c = QLatin1Char(' ');
    return text;
}

TAudioListModel::TAudioListModel(TMPEGAudioList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list)
{
}

void TAudioListModel::clearRows()
{
    // An already empty model skips the reset, so views are not reset for nothing.
    if (m_checked.empty()) return;
    beginResetModel();
    m_checked.clear();
    // Releases the memory that a large catalogue's checks held.
    m_checked.shrink_to_fit();
    m_checkedCount = 0;
    endResetModel();
}

void TAudioListModel::setRows(std::vector<std::uint8_t> checked)
{
    beginResetModel();
    // The checks are cut to the list's length and never padded: five checks for three entries give
    // three rows, and two checks give only two rows.
    checked.resize(std::min<std::size_t>(checked.size(), static_cast<std::size_t>(m_list.Count())));
    m_checked = std::move(checked);
    m_checkedCount = static_cast<int>(
        std::count_if(m_checked.begin(), m_checked.end(), [](std::uint8_t c) { return c != 0; }));
    endResetModel();
}

TMPEGAudio* TAudioListModel::item(int row) const
{
    if (row < 0 || row >= rowCount()) return nullptr;
    // A row number is also the entry's index in the list.
    return m_list.items()[static_cast<std::size_t>(row)];
}

bool TAudioListModel::isChecked(int row) const
{
    return row >= 0 && row < rowCount() && m_checked[static_cast<std::size_t>(row)] != 0;
}

void TAudioListModel::setChecked(int row, bool checked)
{
    // Setting a check to the state it already has returns early, so the count is not changed twice
    // and no signal is sent.
    if (row < 0 || row >= rowCount() || isChecked(row) == checked) return;
    m_checked[static_cast<std::size_t>(row)] = checked ? 1 : 0;
    m_checkedCount += checked ? 1 : -1;
    const QModelIndex cell = index(row, colArtist);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
    emit checkChanged(row);
}

void TAudioListModel::setAllChecked(TCheckAll how)
{
    if (m_checked.empty()) return;
    for (std::uint8_t& c : m_checked)
        c = how == TCheckAll::check ? 1 : how == TCheckAll::uncheck ? 0 : (c == 0 ? 1 : 0);
    // After inverting, the new count is the rows that were unchecked; 10 rows with 3 checked gives
    // 7.
    m_checkedCount = how == TCheckAll::check     ? rowCount()
                     : how == TCheckAll::uncheck ? 0
                                                 : rowCount() - m_checkedCount;
    // Only the Artist column is reported as changed, since only it has a check box; the early
    // return above guarantees at least one row.
    emit dataChanged(index(0, colArtist), index(rowCount() - 1, colArtist), {Qt::CheckStateRole});
}

int TAudioListModel::rowCount(const QModelIndex& parent) const
{
    // Rows come from the check array, so the model is empty until setRows is called.
    return parent.isValid() ? 0 : static_cast<int>(m_checked.size());
}

int TAudioListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QString TAudioListModel::cellText(int row, int column) const
{
    const TMPEGAudio* entry = item(row);
    if (!entry) return {};
    switch (column) {
    case colArtist:
        return shown(entry->GetArtist());
    case colTitle:
        return shown(entry->GetTitle());
    case colTime:
        return shown(StrTrim(macrofn::DurationForm(*entry)));
    case colLength:
        // " MB" is added before conversion, so it goes through the same cleaning as the number.
        return shown(StrTrim(macrofn::LengthMB(*entry)) + " MB");
    case colFileName:
        return shown(StrTrim(macrofn::FileName(*entry)));
    case colVolume:
        return shown(entry->Record.VolumeLabel.str());
    default:
        return {};
    }
}

QVariant TAudioListModel::data(const QModelIndex& index, int role) const
{
    // Rejects out-of-range cells, so the column lookup below stays inside the table.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::CheckStateRole:
        if (index.column() != colArtist) return {};
        return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(kColumns[index.column()].alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TAudioListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(kColumns[section].caption);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kColumns[section].alignment | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TAudioListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only the Artist column can be checked.
    if (index.column() == colArtist) f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TAudioListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != colArtist ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Any value other than Checked, including PartiallyChecked, unchecks the row; the call reports
    // success even when nothing changes.
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

} // namespace qnlv
