// Cataloguing from the window: a new catalogue, and a disc's files added to
// the open one in the background.
#include <atomic>
#include <filesystem>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "appsupport.h"
#include "commands/adddisccommand.h"
#include "dialogs/adddiscdialog.h"
#include "dialogs/discchangesdialog.h"
#include "dialogs/ownerdatadialog.h"
#include "dialogs/scanprogressdialog.h"
#include "support/fakedrives.h"
#include "support/tagfixtures.h"
#include "support/testfiles.h"

using namespace qnlv;
using namespace qnlv::test;
namespace fs = std::filesystem;

// Each test starts from a new temporary tree made by init: a fake CD-ROM folder with three MP3s
// (two of them in sub) and one text file, registered as the only drive, labelled NEWDISC, beside a
// two-entry catalogue music.m3d.
class TestAddDisc : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addsADiscAtTheEndOfFileAndList();
    void aListedLabelIsToldBeforeReading();
    void cancelDuringTheReadingChangesNothing();
    void newCatalogueIsEmptyWithTheOwnerBlock();
    void newCatalogueNeverReplacesACatalogue();
    void cdModeOffersNeitherCommand();
    void aChangedDiscIsShownThenUpdatedInPlace();
    void entriesKeepTheCataloguesEncoding();

private:
    // Differs from test to test, since each init makes a new temporary folder.
    QString catalogue() const { return m_root->filePath(QStringLiteral("music.m3d")); }
    std::unique_ptr<QTemporaryDir> m_root;
    fs::path m_disc;
    std::shared_ptr<TFakeDrives> m_drives;
    // The drive provider in place before init; cleanup puts it back so the fake drives do not
    // carry over into other tests.
    std::shared_ptr<TDriveProvider> m_before;
    std::shared_ptr<TTestPrompter> m_prompter;
};

void TestAddDisc::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    // Converted with QFile::encodeName so the temporary path reaches std::filesystem in the local
    // 8-bit encoding.
    m_disc = fs::path(QFile::encodeName(m_root->filePath(QStringLiteral("disc"))).toStdString());
    fs::create_directories(m_disc / "sub");
    const fs::path data = QNLV_TEST_DATA "/mp3";
    fs::copy_file(data / "mpeg1-l3-stereo.mp3", m_disc / "01 one.mp3");
    fs::copy_file(data / "vbr-mpeg2-stereo.mp3", m_disc / "sub" / "02 two.mp3");
    fs::copy_file(data / "mpeg25-l3-mono.mp3", m_disc / "sub" / "03 three.mp3");
    // A file that is not MPEG audio, which the reading must skip and name in its summary.
    writeText(m_disc / "notes.txt", "not a song\n");
    m_drives = std::make_shared<TFakeDrives>();
    m_drives->drives.push_back({m_disc, dtCDROM, "NEWDISC"});
    // SetDriveProvider hands back the provider it replaced, kept in m_before.
    m_before = SetDriveProvider(m_drives);
    // Two entries, so the disc's new entries are expected at indexes 2 onward.
    writeCatalogue(catalogue(), hkCatalogue, records({{1000, 60}, {2000, 120}}));
    m_prompter = std::make_shared<TTestPrompter>();
}

void TestAddDisc::cleanup()
{
    SetDriveProvider(m_before);
}

void TestAddDisc::addsADiscAtTheEndOfFileAndList()
{
    const Bytes before = readAll(QFile::encodeName(catalogue()).toStdString());
    auto w = openWindow(*m_root, catalogue(), m_prompter);
    QCOMPARE(w->AudioList.Count(), 2);
    // The prompter passes each dialog here instead of running it; any dialog other than the
    // add-disc one is rejected so it cannot add anything.
    m_prompter->onDialog = [&](QDialog& d) {
        auto* dialog = qobject_cast<TfrmAddDisc*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        // The removable disc comes first, with its label.
        QTreeWidgetItem* first = dialog->lvVolumes->topLevelItem(0);
        // The test expects the fake removable disc as the first row, showing its label in column
        // 0.
        if (!first || first->text(0) != QLatin1String("NEWDISC")) return int(QDialog::Rejected);
        dialog->lvVolumes->setCurrentItem(first);
        dialog->accept();
        return dialog->result();
    };
    w->mbtnAddDiscClick();

    // Three new entries for the three MP3s, making 5; notes.txt adds none.
    QCOMPARE(w->AudioList.Count(), 5);
    for (int i = 2; i < 5; ++i)
        QVERIFY(w->AudioList.Items(i).Record.VolumeLabel.view() == "NEWDISC");
    QCOMPARE(w->lblTotalFiles->text(), QStringLiteral("5"));
    QCOMPARE(w->lblFilesCount->text(), QStringLiteral("5"));
    QCOMPARE(w->listModel()->rowCount(), 5);

    // The file holds its old bytes, then the new entries.
    const Bytes after = readAll(QFile::encodeName(catalogue()).toStdString());
    QVERIFY(after.size() > before.size());
    // std::equal over the old range checks that the old bytes are an unchanged prefix of the new
    // file, so the entries were appended rather than the file rewritten.
    QVERIFY(std::equal(before.begin(), before.end(), after.begin()));
    TMPEGAudioList reread;
    TDatafileHeader header;
    // A fresh reader must parse the grown file whole and find all five records.
    QCOMPARE(reread.ReadDatafile(QFile::encodeName(catalogue()).toStdString(), header),
             int(kResultOk));
    QCOMPARE(reread.Count(), 5);

    // Exactly one message: the summary, which also names the skipped file and why it was skipped.
    QCOMPARE(m_prompter->messages.size(), 1);
    const QString summary = m_prompter->messages.first().text;
    QVERIFY2(summary.startsWith(QStringLiteral("Added 3 files (")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral(") from NEWDISC.")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("notes.txt: not MPEG audio")), qPrintable(summary));
}

void TestAddDisc::aListedLabelIsToldBeforeReading()
{
    auto w = openWindow(*m_root, catalogue(), m_prompter);
    QString note;
    m_prompter->onDialog = [&](QDialog& d) {
        if (auto* dialog = qobject_cast<TfrmAddDisc*>(&d)) {
            // The folder is chosen and a label typed while the dialog is up; the note is read
            // before the dialog closes, so it reflects only what was typed.
            dialog->chooseFolder(QFile::decodeName(m_disc.c_str()));
            dialog->ebLabel->setText(QStringLiteral("CD1"));
            note = dialog->lblNote->text();
        }
        // Rejected afterwards, so nothing is read: the catalogue stays at two entries and no
        // message appears.
        return int(QDialog::Rejected);
    };
    w->mbtnAddDiscClick();
    // The note counts one existing entry with the typed label.
    QVERIFY2(note.startsWith(QStringLiteral("CD1 is in the catalogue already (1 entry)")),
             qPrintable(note));
    QCOMPARE(w->AudioList.Count(), 2);
    QVERIFY(m_prompter->messages.isEmpty());
}

void TestAddDisc::cancelDuringTheReadingChangesNothing()
{
    const Bytes before = readAll(QFile::encodeName(catalogue()).toStdString());
    auto w = openWindow(*m_root, catalogue(), m_prompter);
    m_prompter->onDialog = [&](QDialog& d) {
        auto* dialog = qobject_cast<TfrmAddDisc*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        dialog->chooseFolder(QFile::decodeName(m_disc.c_str()));
        dialog->accept();
        return dialog->result();
    };
    // The reading waits until its progress window was cancelled.
    std::atomic<bool> cancelled{false};
    TAddDiscCommand& command = w->addDiscCommand();
    // Zero makes the progress window appear at once, so the timer can find and cancel it.
    command.progressAfterMs = 0;
    // Polls the flag every 10 ms for at most 500 rounds, about 5 s, so the reading waits for the
    // cancel but cannot hang the test; the flag is atomic because the timer's handler writes it
    // while this hook reads it.
    command.beforeReading = [&] {
        for (int i = 0; i < 500 && !cancelled; ++i) QThread::msleep(10);
    };
    QTimer poke;
    // Every 5 ms, while mbtnAddDiscClick is still running, looks for a visible progress window and
    // clicks its Cancel.
    connect(&poke, &QTimer::timeout, this, [&] {
        if (auto* progress = w->findChild<TfrmScanProgress*>(); progress && progress->isVisible()) {
            QTest::mouseClick(progress->btnCancel, Qt::LeftButton);
            cancelled = true;
        }
    });
    poke.start(5);
    w->mbtnAddDiscClick();
    poke.stop();

    // After the cancel the count, the model, the file's bytes and the messages are all as before.
    QVERIFY(cancelled);
    QCOMPARE(w->AudioList.Count(), 2);
    QCOMPARE(w->listModel()->rowCount(), 2);
    QVERIFY(readAll(QFile::encodeName(catalogue()).toStdString()) == before);
    QVERIFY(m_prompter->messages.isEmpty());
}

void TestAddDisc::newCatalogueIsEmptyWithTheOwnerBlock()
{
    auto w = openWindow(*m_root, catalogue(), m_prompter);
    // Chosen without an extension; the window's file name afterwards carries .m3d.
    const QString made = m_root->filePath(QStringLiteral("discs"));
    QString offeredTitle;
    // The file dialog is answered first, then the owner-data dialog, whose offered title is
    // recorded before being replaced.
    m_prompter->onDialog = [&](QDialog& d) {
        if (auto* files = qobject_cast<QFileDialog*>(&d)) {
            files->selectFile(made);
            return int(QDialog::Accepted);
        }
        if (auto* owner = qobject_cast<TfrmOwnerData*>(&d)) {
            offeredTitle = owner->ebCatalogueTitle->text();
            owner->ebCatalogueTitle->setText(QStringLiteral("My discs"));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    w->mbtnNewCatalogueClick();

    // The offered title is the chosen file's name without its extension.
    QCOMPARE(offeredTitle, QStringLiteral("discs"));
    QCOMPARE(w->CurrentFileName, made + QStringLiteral(".m3d"));
    QCOMPARE(w->AudioList.Count(), 0);
    QCOMPARE(w->lblTitle->text(), QStringLiteral("My discs"));
    TMPEGAudioList reread;
    TDatafileHeader header;
    QCOMPARE(reread.ReadDatafile(QFile::encodeName(w->CurrentFileName).toStdString(), header),
             int(kResultOk));
    // A header of kind hkCatalogue is written even though the catalogue holds no entries.
    QCOMPARE(int(*header.HeaderKind), int(hkCatalogue));
    QCOMPARE(reread.Count(), 0);
    QVERIFY(m_prompter->messages.isEmpty());
}

void TestAddDisc::newCatalogueNeverReplacesACatalogue()
{
    const Bytes before = readAll(QFile::encodeName(catalogue()).toStdString());
    auto w = openWindow(*m_root, catalogue(), m_prompter);
    // Every dialog is accepted, the file dialog pointing at the catalogue already on disk; the
    // command must refuse with one message and leave the bytes unchanged.
    m_prompter->onDialog = [&](QDialog& d) {
        if (auto* files = qobject_cast<QFileDialog*>(&d)) {
            files->selectFile(catalogue());
            return int(QDialog::Accepted);
        }
        return int(QDialog::Accepted);
    };
    w->mbtnNewCatalogueClick();
    QCOMPARE(m_prompter->messages.size(), 1);
    QVERIFY(m_prompter->messages.first().text.contains(
        QStringLiteral("which a new catalogue never replaces")));
    QVERIFY(readAll(QFile::encodeName(catalogue()).toStdString()) == before);
    QCOMPARE(w->AudioList.Count(), 2);
}

void TestAddDisc::cdModeOffersNeitherCommand()
{
    const QString program = m_root->filePath(QStringLiteral("quenlor")) + QLatin1Char('/');
    QDir().mkpath(program);
    TViewerStart s;
    // The /CDROM argument puts the window into CD mode.
    s.arguments = {QStringLiteral("qnlv"), catalogue(), QStringLiteral("/CDROM")};
    s.programFolder = program;
    s.configFolder = m_root->filePath(QStringLiteral("config/quenlor")) + QLatin1Char('/');
    s.prompter = m_prompter;
    Tcatfrm w(std::move(s));
    QVERIFY(w.CDROMMode);
    QVERIFY(!w.mbtnNewCatalogue->isEnabled());
    QVERIFY(!w.mbtnAddDisc->isEnabled());
    m_prompter->onDialog = [](QDialog&) { return int(QDialog::Accepted); };
    w.mbtnAddDiscClick();
    // Calling the handler directly still runs no dialog, so the refusal lies in the handler and
    // not only in the disabled button.
    QCOMPARE(m_prompter->dialogsRun, 0);
}

void TestAddDisc::aChangedDiscIsShownThenUpdatedInPlace()
{
    auto w = openWindow(*m_root, catalogue(), m_prompter);
    m_prompter->onDialog = [&](QDialog& d) {
        auto* dialog = qobject_cast<TfrmAddDisc*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        dialog->chooseFolder(QFile::decodeName(m_disc.c_str()));
        dialog->accept();
        return dialog->result();
    };
    w->mbtnAddDiscClick();
    QCOMPARE(w->AudioList.Count(), 5);
    // The first file of the disc is checked; it stays so.
    int first = -1;
    // Finds the row of the disc's first file by the end of its stored name.
    for (int row = 0; row < w->listModel()->rowCount(); ++row)
        if (w->listModel()->item(row)->Record.FileName.view().ends_with("01 one.mp3")) first = row;
    QVERIFY(first >= 0);
    w->listModel()->setChecked(first, true);
    // Lets the window take in the check set on the model, as a click on the list would.
    w->ListView1Click();

    // The row's menu offers the mounted disc.
    w->ListView1->setCurrentIndex(w->listModel()->index(first, 0));
    // Builds the row's context menu; the update entry is visible because the disc labelled NEWDISC
    // is mounted.
    w->pmViewPopup();
    QVERIFY(w->mbtnUpdateDisc->isVisible());
    QCOMPARE(w->mbtnUpdateDisc->text(), QStringLiteral("&Update disc NEWDISC..."));

    // One file removed, one added and one replaced by other audio, leaving 01 one.mp3 unchanged:
    // that gives the 1 new, 1 gone, 1 changed, 1 unchanged summary.
    fs::remove(m_disc / "sub" / "03 three.mp3");
    fs::copy_file(QNLV_TEST_DATA "/mp3/vbr-mpeg1-mono.mp3", m_disc / "04 four.mp3");
    fs::copy_file(QNLV_TEST_DATA "/mp3/mpeg2-l3-mono.mp3", m_disc / "sub" / "02 two.mp3",
                  fs::copy_options::overwrite_existing);
    m_prompter->messages.clear();
    QString summary, changes;
    // The changes dialog's summary and list are captured, then answered with Update.
    m_prompter->onDialog = [&](QDialog& d) {
        auto* dialog = qobject_cast<TfrmDiscChanges*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        summary = dialog->lblSummary->text();
        changes = dialog->memChanges->toPlainText();
        return int(TfrmDiscChanges::Update);
    };
    w->mbtnUpdateDiscClick();

    QCOMPARE(summary, QStringLiteral("NEWDISC now: 1 new, 1 gone, 1 changed, 1 unchanged."));
    // One line per file, + for new, - for gone, * for changed with the fields that differ;
    // MultilineOption lets ^ and $ match at each line.
    QVERIFY2(changes.contains(QRegularExpression(QStringLiteral("^\\+ .*04 four\\.mp3$"),
                                                 QRegularExpression::MultilineOption)),
             qPrintable(changes));
    QVERIFY2(changes.contains(QRegularExpression(QStringLiteral("^- .*03 three\\.mp3$"),
                                                 QRegularExpression::MultilineOption)),
             qPrintable(changes));
    QVERIFY2(
        changes.contains(QRegularExpression(QStringLiteral("^\\* .*02 two\\.mp3 \\(size, duration"),
                                            QRegularExpression::MultilineOption)),
        qPrintable(changes));
    // One message after the update, starting with the same counts and a CR LF.
    QCOMPARE(m_prompter->messages.size(), 1);
    QVERIFY(m_prompter->messages.first().text.startsWith(
        QStringLiteral("Updated NEWDISC: 1 new, 1 gone, 1 changed, 1 unchanged.\r\n")));

    // In the file and the list: the two other entries, then the disc's three.
    TMPEGAudioList reread;
    // The reread file and the window both hold the two earlier entries and the disc's three.
    TDatafileHeader header;
    QCOMPARE(reread.ReadDatafile(QFile::encodeName(catalogue()).toStdString(), header),
             int(kResultOk));
    QCOMPARE(reread.Count(), 5);
    QCOMPARE(w->AudioList.Count(), 5);
    // The check on 01 one.mp3 survives the update: one record has a nonzero Selection, and it is
    // that file, both in the file and in the model.
    int checked = 0;
    for (int i = 0; i < reread.Count(); ++i) {
        const TMPEGAudioRecord& r = reread.Items(i).Record;
        if (r.Selection != 0) {
            ++checked;
            QVERIFY(r.FileName.view().ends_with("01 one.mp3"));
        }
    }
    QCOMPARE(checked, 1);
    QCOMPARE(w->listModel()->checkedCount(), 1);
}

// QTEST_MAIN needs only the class declaration; the slot defined after it still runs, last in
// declaration order.
QTEST_MAIN(TestAddDisc)

void TestAddDisc::entriesKeepTheCataloguesEncoding()
{
    // A Cyrillic disc label and names; one Greek name, and a tag that does not fit.
    const std::string label = "\xD0\x94\xD0\x98\xD0\xA1\xD0\x9A"; // ДИСК
    // A second fake drive with its own folder and label, beside NEWDISC.
    const fs::path disc = m_disc.parent_path() / "ru";
    const fs::path data = QNLV_TEST_DATA "/mp3";
    fs::create_directories(disc);
    fs::copy_file(data / "mpeg1-l3-stereo.mp3", disc / "\xD0\x96.mp3"); // Ж
    fs::copy_file(data / "mpeg1-l3-stereo.mp3", disc / "\xCE\xB1.mp3"); // α
    // tagged.mp3 is MPEG audio prefixed by an ID3v2 tag whose title holds one Cyrillic and one
    // Greek character.
    writeAll(disc / "tagged.mp3", concat({id3v2Tag({id3v2Text("TIT2", "\xD0\x96\xCE\xB1")}),
                                          readAll(data / "mpeg2-l3-mono.mp3")}));
    m_drives->drives.push_back({disc, dtCDROM, label});
    auto w = openWindow(*m_root, catalogue(), m_prompter);
    m_prompter->onDialog = [&](QDialog& d) {
        auto* dialog = qobject_cast<TfrmAddDisc*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        dialog->chooseFolder(QFile::decodeName(disc.c_str()));
        dialog->accept();
        return dialog->result();
    };
    // run is called directly with Windows-1251 as the catalogue's encoding instead of going
    // through mbtnAddDiscClick.
    const TTextEncoding cp1251(TEncodingId::Windows1251);
    w->addDiscCommand().run(cp1251);

    // Four, not five: the file whose name Windows-1251 cannot hold is left out, keeping the
    // Cyrillic-named file and tagged.mp3.
    QCOMPARE(w->AudioList.Count(), 4);
    std::vector<std::string> names;
    for (int i = 2; i < 4; ++i) {
        const TMPEGAudioRecord& r = w->AudioList.Items(i).Record;
        // The label is stored in the catalogue's encoding, not as UTF-8.
        QVERIFY(r.VolumeLabel.view() == "\xC4\xC8\xD1\xCA");
        names.push_back(r.FileName.str());
        // The title keeps only the character Windows-1251 can hold; the summary counts the loss.
        if (r.FileName.view().ends_with("tagged.mp3")) QVERIFY(r.Title.view() == "\xC6");
    }
    QVERIFY(names[0] == "D:\\tagged.mp3" || names[1] == "D:\\tagged.mp3");
    QVERIFY(names[0] == "D:\\\xC6.mp3" || names[1] == "D:\\\xC6.mp3");

    QCOMPARE(m_prompter->messages.size(), 1);
    const QString summary = m_prompter->messages.first().text;
    // The skipped file is named with its reason.
    QVERIFY2(summary.contains(QString::fromUtf8("\xCE\xB1.mp3: its name holds a character that "
                                                "Windows-1251 cannot hold")),
             qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("1 text lost 1 character that Windows-1251 cannot "
                                             "hold")),
             qPrintable(summary));

    // The label reads back in the catalogue's encoding.
    QCOMPARE(w->addDiscCommand().mountedLabelOf(w->AudioList.Items(2), cp1251),
             QString::fromUtf8(label.c_str()));
}

#include "test_adddisc.moc"
