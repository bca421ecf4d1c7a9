/*
 * A Qt table model over a TMPEGAudioList, with six fixed columns, a check box on the artist column
 * and a mark on the volume column for entries found in a drive. State is kept per entry in vectors
 * indexed by list position. m_checked holds one byte per entry the model knows, and its size is
 * the unfiltered row count. m_here stays empty until presence is first set. While filtered, m_rows
 * holds the entry positions shown, ascending. Every row number passes through entryOf before it
 * reaches the list, so filtering never changes the list, and arrange reorders the list and all
 * three vectors within a single model reset.
 */
#include "window/listmodel.h"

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
// data and headerData index kColumns by column number, so the table must match kColumnCount.
static_assert(std::size(kColumns) == TAudioListModel::kColumnCount);

// The TIME and LENGTH cells hold the locale's separators, not the catalogue's texts.
QString shownLocal(const std::string& cp1252)
{
    return controlsAsSpaces(QString::fromStdString(cp1252ToUtf8(cp1252)));
}

} // namespace

QString controlsAsSpaces(QString text)
{
    // Worked example: tab (0x09), DEL (0x7F) and every character from 0x80 to 0x9F become spaces,
    // while 0xA0 and above stay as they are.
    for (QChar& c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            c = QLatin1Char(' ');
    return text;
}

QString fromCp1252(std::string_view bytes)
{
    return QString::fromStdString(cp1252ToUtf8(bytes));
}

QString fromRecord(TTextEncoding encoding, std::string_view bytes)
{
    // The default encoding reads the bytes as CP1252; any other encoding goes through toUtf8, and
    // only its converted text is kept.
    if (encoding == TTextEncoding()) return fromCp1252(bytes);
    return QString::fromStdString(toUtf8(encoding, bytes).text);
}

TAudioListModel::TAudioListModel(TMPEGAudioList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list)
{
}

void TAudioListModel::clearRows()
{
    // With nothing known and nothing filtered, there is no reset, so views see no signal.
    if (m_checked.empty() && !m_filtered) return;
    beginResetModel();
    m_checked.clear();
    // shrink_to_fit asks for the memory back, since these vectors are sized by the whole
    // catalogue.
    m_checked.shrink_to_fit();
    m_here.clear();
    m_here.shrink_to_fit();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_filtered = false;
    m_checkedCount = 0;
    endResetModel();
}

void TAudioListModel::setRows(std::vector<std::uint8_t> checked)
{
    beginResetModel();
    // A longer check vector is cut to the list's count; a shorter one is kept, and appendRows
    // continues from its end.
    checked.resize(std::min<std::size_t>(checked.size(), static_cast<std::size_t>(m_list.Count())));
    m_checked = std::move(checked);
    // A new catalogue's entries are here once someone has looked.
    m_here.clear();
    m_here.shrink_to_fit();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_filtered = false;
    // The count is recomputed from the bytes, and any nonzero byte counts as checked.
    m_checkedCount = static_cast<int>(
        std::count_if(m_checked.begin(), m_checked.end(), [](std::uint8_t c) { return c != 0; }));
    endResetModel();
}

void TAudioListModel::appendRows(const std::vector<std::uint8_t>& checked)
{
    const std::size_t first = m_checked.size();
    // Only entries the list has beyond the rows already known are added. Worked example: with 100
    // known, a list of 150 and 80 bytes given, 50 are added. If the known rows already cover the
    // whole list, 0 are added.
    const std::size_t added =
        std::min(checked.size(), static_cast<std::size_t>(m_list.Count()) -
                                     std::min(first, static_cast<std::size_t>(m_list.Count())));
    // While the view is filtered, the call adds nothing at all, not even to m_checked.
    if (added == 0 || m_filtered) return;
    // Room first: a failure leaves the rows as they were.
    if (m_checked.capacity() < first + added)
        m_checked.reserve(std::max(first + added, 2 * m_checked.capacity()));
    // Rows first to first+added-1 are announced; unfiltered, row numbers equal entry positions.
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + added - 1));
    m_checked.insert(m_checked.end(), checked.begin(),
                     checked.begin() + static_cast<std::ptrdiff_t>(added));
    m_checkedCount += static_cast<int>(
        std::count_if(checked.begin(), checked.begin() + static_cast<std::ptrdiff_t>(added),
                      [](std::uint8_t c) { return c != 0; }));
    endInsertRows();
}

void TAudioListModel::showEntries(std::vector<int> entries)
{
    const int count = entryCount();
    // The entries are kept in the order given, and rowOf searches them with lower_bound, so they
    // must arrive ascending.
    std::erase_if(entries, [count](int e) { return e < 0 || e >= count; });
    beginResetModel();
    m_rows = std::move(entries);
    m_filtered = true;
    endResetModel();
}

void TAudioListModel::showAllEntries()
{
    if (!m_filtered) return;
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_filtered = false;
    endResetModel();
}

int TAudioListModel::entryOf(int row) const
{
    if (row < 0 || row >= rowCount()) return -1;
    // When filtered, row r shows the entry at m_rows[r]; otherwise row and entry are the same.
    return m_filtered ? m_rows[static_cast<std::size_t>(row)] : row;
}

int TAudioListModel::rowOf(int entry) const
{
    if (entry < 0 || entry >= entryCount()) return -1;
    if (!m_filtered) return entry;
    // An entry that is filtered out gives -1.
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), entry);
    return at != m_rows.end() && *at == entry ? static_cast<int>(at - m_rows.begin()) : -1;
}

bool TAudioListModel::arrange(const std::vector<std::size_t>& order)
{
    // The order must cover exactly the rows known; anything else changes nothing and returns
    // false.
    if (order.size() != m_checked.size()) return false;
    beginResetModel();
    // If the list refuses the order, the vectors stay as they were, but the reset still ends.
    const bool arranged = m_list.Arrange(order);
    if (arranged) {
        std::vector<std::uint8_t> checked(m_checked.size());
        // m_here stays empty if presence has never been set.
        std::vector<std::uint8_t> here(m_here.empty() ? 0 : m_checked.size());
        // placeOf is the inverse of order. Worked example: order {2,0,1} gives placeOf {1,2,0}, so
        // shown rows {0,2} become {1,0}, which sort to {0,1}.
        std::vector<int> placeOf(m_checked.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            checked[i] = m_checked[order[i]];
            if (!here.empty()) here[i] = isEntryHere(static_cast<int>(order[i])) ? 1 : 0;
            placeOf[order[i]] = static_cast<int>(i);
        }
        m_checked = std::move(checked);
        m_here = std::move(here);
        // The same entries stay shown; rows follow the list's new order.
        for (int& e : m_rows) e = placeOf[static_cast<std::size_t>(e)];
        std::sort(m_rows.begin(), m_rows.end());
    }
    endResetModel();
    return arranged;
}

TMPEGAudio* TAudioListModel::item(int row) const
{
    const int entry = entryOf(row);
    if (entry < 0) return nullptr;
    // Going through entryOf means a row out of range gives nullptr.
    return m_list.items()[static_cast<std::size_t>(entry)];
}

bool TAudioListModel::isChecked(int row) const
{
    return isEntryChecked(entryOf(row));
}

void TAudioListModel::setChecked(int row, bool checked)
{
    const int entry = entryOf(row);
    // Setting a row to the state it already has emits nothing.
    if (entry < 0 || isEntryChecked(entry) == checked) return;
    m_checked[static_cast<std::size_t>(entry)] = checked ? 1 : 0;
    m_checkedCount += checked ? 1 : -1;
    // Only the check cell changes, and checkChanged carries the row, not the entry.
    const QModelIndex cell = index(row, colArtist);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
    emit checkChanged(row);
}

void TAudioListModel::setAllChecked(TCheckAll how)
{
    const int rows = rowCount();
    if (rows == 0) return;
    // apply keeps m_checkedCount right in every mode. Worked example: toggling a checked byte
    // gives now = 0 and adds 0 - 1.
    const auto apply = [&](std::uint8_t& c) {
        const std::uint8_t now = how == TCheckAll::check     ? 1
                                 : how == TCheckAll::uncheck ? 0
                                                             : (c == 0 ? 1 : 0);
        m_checkedCount += int(now) - int(c != 0);
        c = now;
    };
    // When filtered, only the shown entries change, and hidden ones keep their state.
    if (m_filtered)
        for (const int e : m_rows) apply(m_checked[static_cast<std::size_t>(e)]);
    else
        for (std::uint8_t& c : m_checked) apply(c);
    // One signal covers the check column across all shown rows.
    emit dataChanged(index(0, colArtist), index(rows - 1, colArtist), {Qt::CheckStateRole});
}

bool TAudioListModel::setPresence(std::vector<std::uint8_t> here)
{
    // Shorter input is padded with 0 and longer input is cut, and every nonzero byte becomes 1, so
    // the comparison below is byte for byte.
    here.resize(m_checked.size(), 0);
    for (std::uint8_t& h : here) h = h != 0 ? 1 : 0;
    // Before the first look nothing was marked.
    const bool same =
        m_here.empty() ? std::find(here.begin(), here.end(), 1) == here.end() : here == m_here;
    // The vector is stored even when unchanged, so after the first call m_here is no longer empty.
    m_here = std::move(here);
    if (same) return false;
    // Presence affects only the volume column's mark, tooltip and accessible text.
    if (const int rows = rowCount(); rows > 0)
        emit dataChanged(index(0, colVolume), index(rows - 1, colVolume),
                         {Qt::DecorationRole, Qt::AccessibleTextRole, Qt::ToolTipRole});
    return true;
}

void TAudioListModel::setEncoding(TTextEncoding encoding)
{
    if (encoding == m_encoding) return;
    m_encoding = encoding;
    // The signal covers every cell, although TIME and LENGTH do not depend on the encoding.
    if (const int rows = rowCount(); rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, kColumnCount - 1),
                         {Qt::DisplayRole, Qt::AccessibleTextRole, Qt::ToolTipRole});
}

int TAudioListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_filtered ? m_rows.size() : m_checked.size());
}

int TAudioListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QString TAudioListModel::cellText(int row, int column) const
{
    const TMPEGAudio* entry = item(row);
    if (!entry) return {};
    const auto shown = [this](const std::string& bytes) {
        return controlsAsSpaces(fromRecord(m_encoding, bytes));
    };
    switch (column) {
    case colArtist:
        return shown(entry->GetArtist());
    case colTitle:
        return shown(entry->GetTitle());
    case colTime:
        // TIME and LENGTH are trimmed and read as CP1252 whatever m_encoding is, and LENGTH gets "
        // MB" appended.
        return shownLocal(StrTrim(macrofn::DurationForm(*entry)));
    case colLength:
        return shownLocal(StrTrim(macrofn::LengthMB(*entry)) + " MB");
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
    // An index that fails checkIndex gets an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::CheckStateRole:
        if (index.column() != colArtist) return {};
        // Only the artist column carries a check box, which matches flags.
        return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(kColumns[index.column()].alignment | Qt::AlignVCenter);
    case Qt::DecorationRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: {
        // Entries that are not here, and every other column, get no mark, tooltip or accessible
        // text.
        if (index.column() != colVolume || !isEntryHere(entryOf(index.row()))) return {};
        if (role == Qt::DecorationRole) return m_hereIcon;
        // The mark says nothing to whoever does not see it.
        const QString label = cellText(index.row(), colVolume);
        // With no volume label, the texts speak of the file rather than a disc.
        if (role == Qt::ToolTipRole)
            return label.isEmpty() ? QStringLiteral("The file is on this computer")
                                   : QStringLiteral("Disc %1 is in a drive").arg(label);
        return label.isEmpty() ? QStringLiteral("no label, file present")
                               : label + QStringLiteral(", in a drive");
    }
    default:
        return {};
    }
}

QVariant TAudioListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections out of range answer nothing.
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
    // Only the artist cell is checkable, and setData accepts only the check role there.
    if (index.column() == colArtist) f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TAudioListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != colArtist ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Any value other than Qt::Checked unchecks the row. setChecked emits only on a change, but
    // true is returned either way.
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

} // namespace qnlv
