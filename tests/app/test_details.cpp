/*
 * Builds entries by hand and checks what TfrmDetails shows for them: each value label's text in
 * its format, the user's decimal and time separators, the size on show, which keys close it, how a
 * long text is cut, and the accessible name and value of each value label. mpeg25Entry decodes a
 * fixed frame header and fills the record fields that the first test reads back.
 */
#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "audio/mpegaudio.h"
#include "dialogs/detailsdialog.h"
#include "macros/builtinmacros.h"

using namespace qnlv;

namespace {

// An MPEG-2.5 layer III frame header: 64 kbps, 8000 Hz, single channel.
constexpr std::uint32_t kMpeg25Header = 0xFFE388C0;

TMPEGAudio mpeg25Entry()
{
    TMPEGAudio item;
    item.Reset();
    item.Record.FileLength = 1048576;
    // DecodeHeader gives the version, layer, sample rate and bit rate that the first test expects:
    // 3, III, 8.0kHz and 64kbps.
    item.DecodeHeader(kMpeg25Header);
    item.Record.Duration = 45;
    // \xE9 is a single byte, and the window title shows it as é, so the name is read one byte per
    // character and not as UTF-8.
    item.Record.FileName.assign("D:\\Music\\Caf\xE9.mp3");
    item.Record.Title.assign("Title");
    item.Record.VolumeLabel.assign("DISC 7");
    item.Record.Track = 9;
    item.Record.Selection = 1;
    return item;
}

} // namespace

class TestDetails : public QObject {
    Q_OBJECT

private slots:
    // FormatSettings is shared state, so it is reset before each test; otherwise the separators
    // set by numbersTakeTheUsersSeparators would change the texts the other tests expect.
    void init() { FormatSettings() = TFormatSettings(); }

    void showsEveryFieldInItsFormat()
    {
        const TMPEGAudio item = mpeg25Entry();
        TfrmDetails d(item);
        QCOMPARE(d.windowTitle(), QStringLiteral("D:\\Music\\Café.mp3"));
        QCOMPARE(d.lblTitle->text(), QStringLiteral("Title"));
        QCOMPARE(d.lblVersion->text(), QStringLiteral("3"));
        QCOMPARE(d.lblLayer->text(), QStringLiteral("III"));
        // 1048576 bytes is exactly 1.0MB, which is shown in parentheses after the byte count.
        QCOMPARE(d.lblLength->text(), QStringLiteral("1048576(1.0MB)"));
        QCOMPARE(d.lblDuration->text(), QStringLiteral("00:00:45"));
        QCOMPARE(d.lblSampleRate->text(), QStringLiteral("8.0kHz"));
        QCOMPARE(d.lblBitRate->text(), QStringLiteral("64kbps"));
        QCOMPARE(d.lblModified->text(), QStringLiteral("30.12.1899. 00:00:00"));
        QCOMPARE(d.lblTrack->text(), QStringLiteral("9"));
        QCOMPARE(d.lblSelection->text(), QStringLiteral("1"));
        QCOMPARE(d.lblVolumeLabel->text(), QStringLiteral("DISC 7"));
        QCOMPARE(d.lblOriginal->text(), QStringLiteral("No"));
    }

    // The decimal separator changes only the MB and kHz figures, and the time separator only the
    // clock parts; the date keeps its points in every row.
    void numbersTakeTheUsersSeparators_data()
    {
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("modified");
        QTest::newRow("point and colon") << "."
                                         << ":"
                                         << "1048576(1.0MB)"
                                         << "01:02:05"
                                         << "44.1kHz"
                                         << "17.5.2001. 12:30:10";
        QTest::newRow("comma and point") << ","
                                         << "."
                                         << "1048576(1,0MB)"
                                         << "01.02.05"
                                         << "44,1kHz"
                                         << "17.5.2001. 12.30.10";
        // A separator that is also a pattern letter stays a literal.
        QTest::newRow("letter h") << "."
                                  << "h"
                                  << "1048576(1.0MB)"
                                  << "01h02h05"
                                  << "44.1kHz"
                                  << "17.5.2001. 12h30h10";
    }
    void numbersTakeTheUsersSeparators()
    {
        QFETCH(QString, decimal);
        QFETCH(QString, time);
        FormatSettings().DecimalSeparator = decimal.toStdString();
        FormatSettings().TimeSeparator = time.toStdString();
        TMPEGAudio item;
        item.Reset();
        item.Record.FileLength = 1048576;
        // 3725 seconds is 1 hour, 2 minutes and 5 seconds, so 01:02:05 with the row's separator.
        item.Record.Duration = 3725;
        item.Record.SampleRate = 44100;
        item.Record.BitRate = 128;
        // The DOS date goes in the high half: years since 1980 from bit 9, month from bit 5, day
        // in bits 0 to 4. The DOS time goes in the low half: hours from bit 11, minutes from bit
        // 5, and seconds halved in bits 0 to 4, so 5 stands for the 10 seconds in 12:30:10.
        item.Record.FileDate =
            (std::uint32_t((2001 - 1980) << 9 | 5 << 5 | 17) << 16) | (12 << 11 | 30 << 5 | 5);
        TfrmDetails d(item);
        QTEST(d.lblLength->text(), "length");
        QTEST(d.lblDuration->text(), "duration");
        QTEST(d.lblSampleRate->text(), "rate");
        QCOMPARE(d.lblBitRate->text(), QStringLiteral("128kbps"));
        QTEST(d.lblModified->text(), "modified");
    }

    void enterClosesAndEscapeDoesNothing()
    {
        const TMPEGAudio item = mpeg25Entry();
        TfrmDetails d(item);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The dialog opens at 300 by 363 unless its minimum size is larger in either direction.
        QCOMPARE(d.size(), QSize(300, 363).expandedTo(d.minimumSize()));
        QCOMPARE(d.focusWidget(), d.btnOK);
        // Escape must leave the dialog open; only Return on OK closes it, and closing it reports
        // Accepted.
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(d.isVisible());
        QTest::keyClick(d.btnOK, Qt::Key_Return);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    void longTextsAreCutNotWrapped()
    {
        TMPEGAudio item = mpeg25Entry();
        // The width check below only holds when the text is wider than the label, and thirty W's
        // make sure of that within a 300 wide dialog.
        item.Record.Comment.assign(std::string(30, 'W'));
        TfrmDetails d(item);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.width(), 300);
        QVERIFY(!d.lblComment->wordWrap());
        QVERIFY(d.lblComment->width() <
                d.lblComment->fontMetrics().horizontalAdvance(d.lblComment->text()));
    }

    void aScreenReaderHearsEachValueWithItsCaption()
    {
        const TMPEGAudio item = mpeg25Entry();
        TfrmDetails d(item);
        const std::pair<QLabel*, const char*> values[] = {
            {d.lblTitle, "Title"},
            {d.lblArtist, "Artist"},
            {d.lblAlbum, "Album"},
            {d.lblYear, "Year"},
            {d.lblGenre, "Genre"},
            {d.lblComment, "Comment"},
            {d.lblTrack, "Track"},
            {d.lblDuration, "Duration"},
            {d.lblVersion, "Version"},
            {d.lblLength, "Length"},
            {d.lblLayer, "Layer"},
            {d.lblMode, "Mode"},
            {d.lblSampleRate, "Sample rate"},
            {d.lblBitRate, "Bit rate"},
            {d.lblBPM, "BPM"},
            {d.lblCopyrighted, "Copyrighted"},
            {d.lblOriginal, "Original"},
            {d.lblErrorProtection, "Error protection"},
            {d.lblCRC, "CRC"},
            {d.lblSelection, "Selection"},
            {d.lblModified, "Modify time"},
            {d.lblVolumeLabel, "Volume label"},
        };
        // Each value label must report its caption as the accessible name and its own shown text
        // as the value, so a screen reader speaks both.
        for (const auto& [label, caption] : values) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
            QVERIFY(a);
            QCOMPARE(a->text(QAccessible::Name), QLatin1String(caption));
            QCOMPARE(a->text(QAccessible::Value), label->text());
        }
        // Layer's value is also checked against a fixed text, because the loop would pass even if
        // the label and its value were both empty.
        QCOMPARE(QAccessible::queryAccessibleInterface(d.lblLayer)->text(QAccessible::Value),
                 QStringLiteral("III"));
    }
};

QTEST_MAIN(TestDetails)
#include "test_details.moc"
