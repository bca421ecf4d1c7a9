#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <QAbstractTableModel>
#include <QIcon>

#include "catalogue/audiolist.h"
#include "util/textencoding.h"

namespace qnlv {

// Texts from files may hold line breaks and other controls, which would
// break a row or a label in two; they are shown as spaces.
QString controlsAsSpaces(QString text);
// The locale's separators are Windows-1252 bytes.
QString fromCp1252(std::string_view bytes);
// A text of the catalogue, its bytes read in the catalogue's encoding; bytes
// that are no character there show as U+FFFD.
QString fromRecord(TTextEncoding encoding, std::string_view bytes);

// The catalogue list as the window's list shows it: all of its entries in
// list order, or those a filter chose, still in list order. Rows only point
// at the entries, by their positions; texts are made when the view asks for
// them, so a catalogue of a million entries costs one byte per entry here and
// four more per row while a filter is on.
//
// Check boxes belong to the entries, not the rows: an entry keeps its check
// while a filter hides it.
//
// The list may change under the model only while it shows no rows: the
// window empties the model before it clears or fills the list and hands
// over the finished rows in one reset, or, while a reading goes on, appends
// the rows of each batch it has read. Reordering goes through arrange().
class TAudioListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colArtist, colTitle, colTime, colLength, colFileName, colVolume, kColumnCount };

    explicit TAudioListModel(TMPEGAudioList& list, QObject* parent = nullptr);

    // Removes every row; the list itself is not touched.
    void clearRows();
    // Shows the list's first checked.size() entries with these check boxes.
    void setRows(std::vector<std::uint8_t> checked);
    // Rows for the list's next checked.size() entries, which a reading has
    // just appended, after those shown; the model shows every entry.
    void appendRows(const std::vector<std::uint8_t>& checked);
    // Shows only these entries, given by ascending list positions; positions
    // outside the list are left out.
    void showEntries(std::vector<int> entries);
    // Shows every entry again.
    void showAllEntries();
    bool isFiltered() const { return m_filtered; }
    int entryCount() const { return static_cast<int>(m_checked.size()); }
    // The list position a row shows, and the row showing a position; -1 for none.
    int entryOf(int row) const;
    int rowOf(int entry) const;
    // Reorders the list: position i receives the entry that was at order[i].
    // Checks go with their entries; the rows shown stay the same entries, in
    // the new order. False, and nothing changed, for anything but a permutation.
    bool arrange(const std::vector<std::size_t>& order);

    // The entry a row is linked to; null outside the rows shown.
    TMPEGAudio* item(int row) const;
    bool isChecked(int row) const;
    bool isEntryChecked(int entry) const
    {
        return entry >= 0 && entry < entryCount() &&
               m_checked[static_cast<std::size_t>(entry)] != 0;
    }
    // Every entry's check, by list position.
    const std::vector<std::uint8_t>& entryChecks() const { return m_checked; }
    // Changes a row's check box; checkChanged follows a real change only.
    void setChecked(int row, bool checked);
    // Checked entries, shown or not.
    int checkedCount() const { return m_checkedCount; }
    enum class TCheckAll { check, uncheck, invert };
    // Every row shown at once, in one change of the view; entries a filter
    // hides keep their checks. checkChanged is not sent.
    void setAllChecked(TCheckAll how);

    // Which entries are here (find/presence.h), by list position; their
    // VOLUME cells carry the mark. Positions past the end are not here.
    // Answers whether anything changed; the view hears of it in one change.
    bool setPresence(std::vector<std::uint8_t> here);
    bool isEntryHere(int entry) const
    {
        return entry >= 0 && static_cast<std::size_t>(entry) < m_here.size() &&
               m_here[static_cast<std::size_t>(entry)] != 0;
    }
    const std::vector<std::uint8_t>& entryPresence() const { return m_here; }
    // The VOLUME cell's mark for an entry that is here.
    void setHereIcon(const QIcon& icon) { m_hereIcon = icon; }

    // What the entries' texts are written in. A change shows every row
    // anew in one change of the view; rows, checks and selection stay.
    void setEncoding(TTextEncoding encoding);
    TTextEncoding encoding() const { return m_encoding; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The text a cell shows, as the list's column defines it.
    QString cellText(int row, int column) const;

signals:
    void checkChanged(int row);

private:
    TMPEGAudioList& m_list;
    std::vector<std::uint8_t> m_checked; // by list position
    std::vector<std::uint8_t> m_here;    // by list position; may be shorter
    QIcon m_hereIcon;
    TTextEncoding m_encoding;
    bool m_filtered = false;
    std::vector<int> m_rows; // list positions, ascending, while filtered
    int m_checkedCount = 0;
};

} // namespace qnlv
