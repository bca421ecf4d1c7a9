#pragma once

#include <cstdint>
#include <vector>

#include <QAbstractTableModel>

#include "catalogue/audiolist.h"

namespace qnlv {

// Texts from files may hold line breaks and other controls, which would
// break a row or a label in two; they are shown as spaces.
QString controlsAsSpaces(QString text);

// The catalogue list as the window's list shows it: row i is entry i of the
// list, with a check box in the first column. The rows only point at the
// entries; texts are made when the view asks for them, so a catalogue of a
// million entries costs one byte per row here.
//
// The list may change under the model only while it shows no rows: the
// window empties the model before it clears or fills the list and hands
// over the finished rows in one reset.
class TAudioListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colArtist, colTitle, colTime, colLength, colFileName, colVolume, kColumnCount };

    explicit TAudioListModel(TMPEGAudioList& list, QObject* parent = nullptr);

    // Removes every row; the list itself is not touched.
    void clearRows();
    // Shows the list's first checked.size() entries with these check boxes.
    void setRows(std::vector<std::uint8_t> checked);

    // The entry a row is linked to; null outside the rows shown.
    TMPEGAudio* item(int row) const;
    bool isChecked(int row) const;
    // Changes a row's check box; checkChanged follows a real change only.
    void setChecked(int row, bool checked);
    int checkedCount() const { return m_checkedCount; }
    enum class TCheckAll { check, uncheck, invert };
    // Every row at once, in one change of the view; checkChanged is not sent.
    void setAllChecked(TCheckAll how);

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
    std::vector<std::uint8_t> m_checked;
    int m_checkedCount = 0;
};

} // namespace qnlv
