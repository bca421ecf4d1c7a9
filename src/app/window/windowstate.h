#pragma once

#include <vector>

#include "util/inifile.h"
#include "util/limiter.h"

class QTableView;
class QWidget;

namespace qnlv {

// The window's geometry and the list's column widths, kept from one run to
// the next, and which of them were put back.
struct TRestoredState {
    bool geometry = false;
    bool columns = false;
};
TRestoredState restoreWindowState(QWidget& window, QTableView& list, TBINIFile& settings);
void saveWindowState(const QWidget& window, const QTableView& list, TBINIFile& settings);

// The media limits of the settings, in the order of their keys.
std::vector<TLimiter> readLimiters(TBINIFile& settings);

} // namespace qnlv
