/*
 * Shows one catalogue entry's audio details in a grid of captioned, read-only labels. The
 * constructor creates the labels, lays them out with each value spanning three columns except the
 * Duration and Length rows, which also hold Version and Layer, then calls fill to write every
 * value from the entry's record. Stored text is decoded with the given encoding, or as CP1252 when
 * the encoding is the default one; times and decimals follow the user's format settings. Escape is
 * swallowed so the dialog closes through OK, and it is centred each time it is shown.
 */
#include "dialogs/detailsdialog.h"

#include <charconv>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "audio/mpegaudio.h"
#include "macros/builtinmacros.h"
#include "util/storedpath.h"
#include "util/stringb.h"
#include "util/textcodec.h"
#include "widgets/accessibility.h"
#include "widgets/centring.h"
#include "widgets/valuelabel.h"

namespace qnlv {
namespace {

QString fromCp1252(std::string_view bytes)
{
    return QString::fromStdString(cp1252ToUtf8(bytes));
}

// The user's separator as a literal of the pattern language, quoted when it
// holds a letter the patterns would take for a field.
std::string patternLiteral(const std::string& text)
{
    // Text with no pattern letter and no quote comes back unchanged, so ":" stays ":" while "h"
    // becomes "'h'".
    if (text.find_first_of("dmyhnsDMYHNS'\"") == std::string::npos) return text;
    // Single quotes are used unless the text holds one; "it's" is wrapped in double quotes
    // instead.
    const char quote = text.find('\'') == std::string::npos ? '\'' : '"';
    return quote + text + quote;
}

// "%3.1f" with the user's decimal separator.
std::string fixedOneDecimal(double value)
{
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("0.0");
    const auto point = text.find('.');
    // With a comma as the user's separator "44.1" becomes "44,1".
    if (point != std::string::npos) text.replace(point, 1, FormatSettings().DecimalSeparator);
    // The width is at least three characters, as %3.1f gives it; "44,1" is already four and stays
    // as it is.
    return StrPadLeft(text, std::max<int>(3, static_cast<int>(text.size())), ' ');
}

QLabel* valueLabel(QWidget* parent, const char* name, bool fixedWidth = true)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    // A fixed-width label cuts a long text at its right edge instead of
    // widening the dialog.
    if (fixedWidth) label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// The caption of value, which a screen reader also hears as value's name.
QLabel* caption(QWidget* parent, const char* text, QLabel* value)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValueCaption(value, captionName(label->text()));
    return label;
}

} // namespace

TfrmDetails::TfrmDetails(const TMPEGAudio& entry, QWidget* parent, TTextEncoding encoding)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmDetails"));

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("pnlDetails"));
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    lblTitle = valueLabel(frame, "lblTitle");
    lblArtist = valueLabel(frame, "lblArtist");
    lblAlbum = valueLabel(frame, "lblAlbum");
    lblYear = valueLabel(frame, "lblYear");
    lblGenre = valueLabel(frame, "lblGenre");
    lblComment = valueLabel(frame, "lblComment");
    lblTrack = valueLabel(frame, "lblTrack");
    lblDuration = valueLabel(frame, "lblDuration");
    lblVersion = valueLabel(frame, "lblVersion");
    lblLength = valueLabel(frame, "lblLength");
    lblLayer = valueLabel(frame, "lblLayer");
    lblMode = valueLabel(frame, "lblMode");
    lblSampleRate = valueLabel(frame, "lblSampleRate");
    lblBitRate = valueLabel(frame, "lblBitRate");
    lblBPM = valueLabel(frame, "lblBPM");
    lblCopyrighted = valueLabel(frame, "lblCopyrighted");
    // These two keep their default size policy, so they ask for their text's full width instead of
    // being cut.
    lblOriginal = valueLabel(frame, "lblOriginal", false);
    lblErrorProtection = valueLabel(frame, "lblErrorProtection", false);
    lblCRC = valueLabel(frame, "lblCRC");
    lblSelection = valueLabel(frame, "lblSelection");
    lblModified = valueLabel(frame, "lblModified");
    lblVolumeLabel = valueLabel(frame, "lblVolumeLabel");

    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(4);
    // Version and Layer have no row of their own; they share the Duration and Length rows.
    const std::pair<const char*, QLabel*> rows[] = {
        {"Title:", lblTitle},
        {"Artist:", lblArtist},
        {"Album:", lblAlbum},
        {"Year:", lblYear},
        {"Genre:", lblGenre},
        {"Comment:", lblComment},
        {"Track:", lblTrack},
        {"Duration:", lblDuration},
        {"Length:", lblLength},
        {"Mode:", lblMode},
        {"Sample rate:", lblSampleRate},
        {"Bit rate:", lblBitRate},
        {"BPM:", lblBPM},
        {"Copyrighted:", lblCopyrighted},
        {"Original:", lblOriginal},
        {"Error protection:", lblErrorProtection},
        {"CRC:", lblCRC},
        {"Selection:", lblSelection},
        {"Modify time:", lblModified},
        {"Volume label:", lblVolumeLabel},
    };
    int row = 0;
    for (const auto& [text, label] : rows) {
        grid->addWidget(caption(frame, text, label), row, 0);
        // Duration and Length sit in column 1 with Version or Layer and its caption in columns 2
        // and 3; every other value spans columns 1 to 3.
        if (label == lblDuration || label == lblLength) {
            QLabel* second = label == lblDuration ? lblVersion : lblLayer;
            grid->addWidget(label, row, 1);
            grid->addWidget(caption(frame, label == lblDuration ? "Version:" : "Layer:", second),
                            row, 2);
            grid->addWidget(second, row, 3);
        } else {
            grid->addWidget(label, row, 1, 1, 3);
        }
        ++row;
    }
    // Column 1 takes all spare width.
    grid->setColumnStretch(1, 1);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmDetails::btnOKClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);

    // fill must come before the loop below, which measures the filled text of the shared rows.
    fill(entry, encoding);
    // The pairs of the two shared rows are never cut: the numbers would lie.
    for (QLabel* l : {lblDuration, lblVersion, lblLength, lblLayer}) {
        // Each shared-row label is at least as wide as its text, and its Minimum policy lets it
        // grow but not shrink below that.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(l->text()));
        l->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    }
    btnOK->setFocus();
    // A larger font than the design's gets the room it needs.
    setFixedSize(QSize(kDesignWidth, kDesignHeight).expandedTo(layout->minimumSize()));
}

void TfrmDetails::fill(const TMPEGAudio& entry, TTextEncoding encoding)
{
    const TMPEGAudioRecord& r = entry.Record;
    // With "." as the user's time separator, time becomes "hh.nn.ss"; a separator holding a
    // pattern letter is quoted first.
    const std::string sep = patternLiteral(FormatSettings().TimeSeparator);
    const std::string time = "hh" + sep + "nn" + sep + "ss";

    // A control character in the path is shown, never lets the caption end early.
    setWindowTitle(QString::fromStdString(storedPathText(entry.Record.FileName.view(), encoding)));
    const auto text = [encoding](std::string_view bytes) {
        // A default-constructed encoding means the stored bytes are CP1252.
        if (encoding == TTextEncoding()) return fromCp1252(bytes);
        return QString::fromStdString(toUtf8(encoding, bytes).text);
    };
    lblTitle->setText(text(entry.GetTitle()));
    lblArtist->setText(text(entry.GetArtist()));
    lblAlbum->setText(text(r.Album.view()));
    lblYear->setText(text(r.Year.view()));
    lblGenre->setText(text(entry.GetGenreText()));
    lblComment->setText(text(r.Comment.view()));
    lblTrack->setText(QString::number(r.Track));
    // The record's duration in seconds is turned into a time and formatted with the user's
    // separator.
    lblDuration->setText(fromCp1252(formatDateTime(time, SecondsToTime(r.Duration.get()))));
    lblVersion->setText(QString::number(r.Version));
    // For 5242880 bytes the label reads "5242880(5.0MB)", since 5242880 / 1048576 is 5.
    lblLength->setText(QString::number(r.FileLength.get()) + QLatin1Char('(') +
                       fromCp1252(fixedOneDecimal(r.FileLength.get() / 1048576.0)) +
                       QStringLiteral("MB)"));
    lblLayer->setText(fromCp1252(entry.GetLayerText()));
    lblMode->setText(fromCp1252(entry.GetModeText()));
    // The sample rate is scaled by 0.001, so 44100 shows as "44.1kHz".
    lblSampleRate->setText(fromCp1252(fixedOneDecimal(r.SampleRate.get() * 0.001)) +
                           QStringLiteral("kHz"));
    lblBitRate->setText(QString::number(r.BitRate.get()) + QStringLiteral("kbps"));
    lblBPM->setText(QString::number(r.BPM.get()));
    // The Yes and No texts are passed in for the getter to choose from.
    lblCopyrighted->setText(fromCp1252(entry.GetCopyrightText("Yes", "No")));
    lblOriginal->setText(fromCp1252(entry.GetOriginalText("Yes", "No")));
    lblErrorProtection->setText(fromCp1252(entry.GetErrorProtectionText("Yes", "No")));
    lblCRC->setText(QString::number(r.CRC.get()));
    lblSelection->setText(QString::number(r.Selection.get()));
    // The date part keeps its own fixed pattern and separators, while the time part uses the
    // user's separator.
    lblModified->setText(fromCp1252(formatDateTime("d.m.yyyy. " + time, entry.GetFileDateTime())));
    lblVolumeLabel->setText(text(r.VolumeLabel.view()));
}

void TfrmDetails::btnOKClick()
{
    accept();
}

void TfrmDetails::keyPressEvent(QKeyEvent* event)
{
    // Escape is consumed here, so it never reaches QDialog's reject; with no close button in the
    // title bar, OK or Enter closes the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmDetails::showEvent(QShowEvent* event)
{
    // Centring comes after the base class's handling, on every show.
    QDialog::showEvent(event);
    centreOnScreen(*this);
}

} // namespace qnlv
