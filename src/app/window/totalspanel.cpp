/*
 * Builds the panel under the list and keeps its six total labels up to date. The constructor sets
 * the labels in a grid, each with its caption, and beside them seven buttons in a grid of their
 * own. showTotals, showChecked and showNoneChecked write new texts and then call fitTotals, which
 * raises each label's minimum width to fit its text, so the layout widens the window rather than
 * cutting a value. showOverLimits only recolours labels, and setButtonsEnabled switches all
 * buttons through their shared container.
 */
#include "window/totalspanel.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "macros/builtinmacros.h"
#include "util/stringb.h"
#include "widgets/valuelabel.h"
#include "window/listmodel.h"

namespace qnlv {
namespace {

// Strong focus lets both Tab and a click give the button focus.
QPushButton* button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// Divides by 1048576, so 3145728 bytes is passed on as 3.
QString megabytesText(double bytes)
{
    return QString::fromStdString(StrReal(5, 1, bytes / 1048576.0));
}

} // namespace

// Each part is padded to at least two digits, never cut: 3725 seconds gives "01:02:05", and 360000
// seconds gives "100:00:00" because hours do not wrap.
QString checkedDurationText(std::uint64_t seconds, const QString& timeSeparator)
{
    const std::uint64_t h = seconds / 3600;
    const std::uint64_t m = seconds % 3600 / 60;
    const std::uint64_t s = seconds % 60;
    const auto two = [](std::uint64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QChar('0')); };
    return two(h) + timeSeparator + two(m) + timeSeparator + two(s);
}

// SecondsToHMS takes an int, so only values that fit go to it; larger ones are formatted here with
// unpadded hours, e.g. 4294967296 seconds gives "1193046:28:16".
QString totalDurationText(std::uint64_t seconds)
{
    if (seconds <= static_cast<std::uint64_t>(INT32_MAX))
        return QString::fromStdString(SecondsToHMS(static_cast<int>(seconds)));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds % 3600 / 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

TTotalsPanel::TTotalsPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlBottom"));
    setFixedHeight(76);

    lblTotalDuration = valueLabel(this, "lblTotalDuration", "Total duration:", true);
    lblTotalFiles = valueLabel(this, "lblTotalFiles", "Total Files:", true);
    lblTotalLength = valueLabel(this, "lblTotalLength", "Total length (MB):", true);
    lblCheckedDuration = valueLabel(this, "lblCheckedDuration", "Selected duration:", true);
    lblCheckedFiles = valueLabel(this, "lblCheckedFiles", "Selected files:", true);
    lblCheckedLength = valueLabel(this, "lblCheckedLength", "Selected length (MB):", true);
    // The placeholder texts show until the first totals arrive, and a minimum width of
    // "0000:00:00" keeps four-digit hours from moving the layout.
    const std::pair<QLabel*, const char*> designTexts[] = {
        {lblTotalDuration, "--:--:--"},   {lblTotalFiles, "-"},   {lblTotalLength, "-.-"},
        {lblCheckedDuration, "--:--:--"}, {lblCheckedFiles, "-"}, {lblCheckedLength, "-.-"}};
    for (const auto& [label, text] : designTexts) {
        label->setText(QString::fromLatin1(text));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setMinimumWidth(
            label->fontMetrics().horizontalAdvance(QStringLiteral("0000:00:00")));
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    auto* totals = new QGridLayout;
    totals->setVerticalSpacing(2);
    totals->setHorizontalSpacing(2);
    // Captions go in columns 0 and 3 and values in 1 and 4; column 2 holds no widget and only
    // keeps a 6-pixel gap between the two groups.
    const std::tuple<int, int, const char*, QLabel*> cells[] = {
        {0, 0, "Total duration:", lblTotalDuration},
        {1, 0, "Total Files:", lblTotalFiles},
        {2, 0, "Total length (MB):", lblTotalLength},
        {0, 3, "Selected duration:", lblCheckedDuration},
        {1, 3, "Selected files:", lblCheckedFiles},
        {2, 3, "Selected length (MB):", lblCheckedLength},
    };
    for (const auto& [row, column, caption, label] : cells) {
        auto* c = captionLabel(this, caption);
        c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        c->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        totals->addWidget(c, row, column);
        totals->addWidget(label, row, column + 1);
    }
    totals->setColumnMinimumWidth(2, 6);
    // Spare width goes to the value columns, not the captions, which are fixed.
    totals->setColumnStretch(1, 1);
    totals->setColumnStretch(4, 1);

    btnPlayChecked = button(this, "btnPlayChecked", "&Open");
    btnPlay = button(this, "btnPlay", "&Play");
    btnSave = button(this, "btnSave", "S&ave");
    btnTagView = button(this, "btnTagView", "&About");
    btnSetup = button(this, "btnSetup", "&Setup");
    btnHellp = button(this, "btnHellp", "&Help");
    btnExit = button(this, "btnExit", "E&xit");
    // Open is the default button, so Enter in the window presses it.
    btnPlayChecked->setDefault(true);
    btnPlay->setEnabled(false);
    btnSave->setEnabled(false);
    for (QPushButton* b :
         {btnPlayChecked, btnPlay, btnSave, btnTagView, btnSetup, btnHellp, btnExit})
        b->setFixedWidth(56);
    // Expanding lets Exit fill the two rows it spans in the button grid.
    btnExit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    m_buttons = new QWidget(this);
    m_buttons->setObjectName(QStringLiteral("pnlButtons"));
    auto* grid = new QGridLayout(m_buttons);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    grid->addWidget(btnPlayChecked, 0, 0);
    grid->addWidget(btnPlay, 0, 1);
    grid->addWidget(btnSave, 0, 2);
    grid->addWidget(btnTagView, 1, 0);
    grid->addWidget(btnSetup, 1, 1);
    grid->addWidget(btnHellp, 1, 2);
    grid->addWidget(btnExit, 0, 3, 2, 1);

    auto* bottom = new QHBoxLayout(this);
    bottom->setContentsMargins(4, 6, 4, 6);
    bottom->setSpacing(3);
    // Stretch 1 gives the totals any extra width while the buttons keep their fixed size.
    bottom->addLayout(totals, 1);
    bottom->addWidget(m_buttons);
}

void TTotalsPanel::showTotals(int files, std::uint64_t duration, double length)
{
    lblTotalDuration->setText(totalDurationText(duration));
    lblTotalLength->setText(megabytesText(length));
    lblTotalFiles->setText(QString::number(files));
    fitTotals();
}

void TTotalsPanel::showNoneChecked()
{
    // Fixed zero texts, with hours unpadded and a colon, unlike checkedDurationText.
    lblCheckedDuration->setText(QStringLiteral("0:00:00"));
    lblCheckedLength->setText(QStringLiteral("0.0"));
    lblCheckedFiles->setText(QStringLiteral("0"));
    fitTotals();
}

void TTotalsPanel::showChecked(int files, std::uint64_t duration, double length)
{
    // The separator comes from the format settings as Windows-1252 bytes and is converted first.
    lblCheckedDuration->setText(
        checkedDurationText(duration, fromCp1252(FormatSettings().TimeSeparator)));
    lblCheckedLength->setText(megabytesText(length));
    lblCheckedFiles->setText(QString::number(files));
    fitTotals();
}

void TTotalsPanel::showOverLimits(bool lengthOver, bool durationOver)
{
    // "Black" is the window's own text colour, which is black unless the user
    // chose a dark theme, where black would vanish.
    const QColor normal = palette().color(QPalette::WindowText);
    // Each label is set on every call, so one that drops back under its limit returns to the
    // normal colour.
    for (const auto& [label, over] :
         {std::pair{lblCheckedLength, lengthOver}, std::pair{lblCheckedDuration, durationOver}}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, over ? QColor(255, 0, 0) : normal);
        label->setPalette(p);
    }
}

void TTotalsPanel::setButtonsEnabled(bool enabled)
{
    // Disabling the container disables every button in it at once.
    m_buttons->setEnabled(enabled);
}

void TTotalsPanel::fitTotals()
{
    for (QLabel* l : {lblTotalDuration, lblTotalFiles, lblTotalLength, lblCheckedDuration,
                      lblCheckedFiles, lblCheckedLength}) {
        // Two pixels of slack beyond the text's advance, and never less than the placeholder
        // width, so a shorter text lets the minimum shrink back only to that.
        const QFontMetrics fm = l->fontMetrics();
        l->setMinimumWidth(std::max(fm.horizontalAdvance(QStringLiteral("0000:00:00")),
                                    fm.horizontalAdvance(l->text()) + 2));
    }
    // The layout then raises the window's minimum, and its width with it.
}

} // namespace qnlv
