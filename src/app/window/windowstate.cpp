#include "window/windowstate.h"

#include <string>

#include <QByteArray>
#include <QStringList>
#include <QTableView>

#include "util/textcodec.h"
#include "window/listmodel.h"

namespace qnlv {
namespace {

const char kGeometryKey[] = "WindowGeometry";
const char kColumnsKey[] = "ColumnWidths";
constexpr int kMaxLimiterKey = 1000;

} // namespace

TRestoredState restoreWindowState(QWidget& window, QTableView& list, TBINIFile& settings)
{
    TRestoredState restored;
    const QByteArray geometry = QByteArray::fromBase64(
        QByteArray::fromStdString(settings.ReadString("QNLV", kGeometryKey, "")));
    // Qt puts a window kept on a screen that is gone back onto one that is there.
    restored.geometry = !geometry.isEmpty() && window.restoreGeometry(geometry);

    const QStringList widths = QString::fromStdString(settings.ReadString("QNLV", kColumnsKey, ""))
                                   .split(QLatin1Char(','));
    if (widths.size() != TAudioListModel::kColumnCount) return restored;
    std::vector<int> values;
    for (const QString& w : widths) {
        bool ok = false;
        const int v = w.trimmed().toInt(&ok);
        // A width from a damaged file would hide a column or push it away.
        if (!ok || v < 8 || v > 4000) return restored;
        values.push_back(v);
    }
    for (int c = 0; c < TAudioListModel::kColumnCount; ++c) list.setColumnWidth(c, values[c]);
    restored.columns = true;
    return restored;
}

void saveWindowState(const QWidget& window, const QTableView& list, TBINIFile& settings)
{
    settings.WriteString("QNLV", kGeometryKey, window.saveGeometry().toBase64().toStdString());
    QStringList widths;
    for (int c = 0; c < TAudioListModel::kColumnCount; ++c)
        widths << QString::number(list.columnWidth(c));
    settings.WriteString("QNLV", kColumnsKey, widths.join(QLatin1Char(',')).toStdString());
}

std::vector<TLimiter> readLimiters(TBINIFile& settings)
{
    std::vector<TLimiter> limiters;
    for (int n = 0; n <= kMaxLimiterKey; ++n) {
        const std::string value = settings.ReadString("QNLV", "Limiter" + std::to_string(n), "");
        if (value.empty()) break;
        // A name written on Windows is Windows-1252.
        limiters.push_back(ParseLimiter(settingToUtf8(value)));
    }
    return limiters;
}

} // namespace qnlv
