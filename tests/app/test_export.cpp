/*
 * Exercises the catalogue window's export command end to end. Each test writes a catalogue into a
 * fresh temporary folder, opens a window on it and drives the export dialog through a
 * TTestPrompter. The prompter's onDialog hook hands any TfrmExport to the test's m_onExport lambda
 * and rejects every other dialog, while message boxes are recorded in messages and answered in
 * turn from the answers list, so tests check both the texts shown and the files written. File URLs
 * from QDesktopServices are routed to an OpenedFiles object, so opening the exported document only
 * records its path.
 */
#include <memory>

#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include "appsupport.h"
#include "dialogs/copyprogressdialog.h"
#include "dialogs/exportdialog.h"
#include "help/helpviewer.h"
#include "window/cataloguewindow.h"
#include "window/listmodel.h"

using namespace qnlv;
using namespace qnlv::test;

namespace {

// Receives the file URLs that QDesktopServices is asked to open and keeps their local paths, so a
// test can see which document the export offered to open.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    QStringList files;
public slots:
    // QDesktopServices calls this slot by the name passed to setUrlHandler in initTestCase, so
    // renaming it breaks the routing.
    void open(const QUrl& url) { files << url.toLocalFile(); }
};

// Index i is entry i's title; the csv checks compare against these strings in file order.
const char* const kTitles[] = {"Waterloo", "Radio Ga Ga", "Paper Boats", "Innuendo", "Untagged"};

// Five entries: odd positions get volume CD2 and even ones CD1, entries 1 and 3 are by Queen and
// the rest by Abba, so the filter "queen" shows entries 1 and 3.
std::vector<TMPEGAudioRecord> songs()
{
    std::vector<TMPEGAudioRecord> out;
    for (int i = 0; i < 5; ++i) {
        TMPEGAudioRecord r = sampleRecord(i, i % 2 ? "CD2" : "CD1");
        r.Title.assign(kTitles[i]);
        r.Artist.assign(i == 1 || i == 3 ? "Queen" : "Abba");
        out.push_back(r);
    }
    return out;
}

// The csv's Title column.
QStringList csvTitles(const QString& path)
{
    QFile f(path);
    // A missing file gives the single item "(no file)", which differs from every expected title
    // list, the empty one included.
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("(no file)")};
    QStringList titles;
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Starts at 1 to skip the header line, skips empty lines such as the one after the final
    // newline, and takes the third comma-separated field; value(2) yields an empty string for a
    // line with fewer fields. The five test titles contain no commas, so the naive split is enough
    // here.
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty()) titles << QString::fromUtf8(lines[i].split(',').value(2));
    return titles;
}

} // namespace

// QtTest runs init before and cleanup after every test slot, so each test gets its own folder,
// prompter and window.
class TestExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void dialogChoosesTemplateEntriesAndFile_data();
    void dialogChoosesTemplateEntriesAndFile();
    void aTemplateMistakeKeepsTheDialogOpen();
    void anExistingFileIsReplacedOnlyWhenTheUserSaysSo();
    void aNameWithoutExtensionGetsTheTemplates();
    void aCatalogueOrAudioFileIsNeverReplaced();
    void thePageCarriesTheCataloguesTitleAndOwner();
    void aLongExportShowsProgressAndCancelWritesNothing();

private:
    Tcatfrm& start(const std::vector<TMPEGAudioRecord>& records, const TContactData& owner = {});
    QString userTemplate(const QString& name, const QByteArray& text);

    // Owns the per-test folder; cleanup removes it only after the window is gone.
    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<TTestPrompter> m_prompter;
    std::unique_ptr<Tcatfrm> m_window;
    // Lives for the whole test case because the URL handler set once in initTestCase points at it;
    // init only empties its list.
    OpenedFiles m_opened;
    // Answers the export dialog; other dialogs are cancelled.
    std::function<int(TfrmExport&)> m_onExport;
};

void TestExport::initTestCase()
{
    // Closing the window or its dialogs must not end the application between tests.
    QApplication::setQuitOnLastWindowClosed(false);
    // Registered once for the run and removed in cleanupTestCase, so no handler is left pointing
    // at m_opened afterwards.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");
}

void TestExport::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestExport::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    // Set before any window opens, so settings, cache and user templates resolve inside the new
    // folder and every test starts without remembered export choices, which is why the dialog
    // defaults to html.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("cache"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("data"))));
    m_prompter = std::make_shared<TTestPrompter>();
    m_opened.files.clear();
    m_onExport = nullptr;
    // Only a TfrmExport is handed over, and only while m_onExport is set; anything else is
    // answered Rejected.
    m_prompter->onDialog = [this](QDialog& d) {
        auto* dialog = qobject_cast<TfrmExport*>(&d);
        return dialog && m_onExport ? m_onExport(*dialog) : int(QDialog::Rejected);
    };
}

void TestExport::cleanup()
{
    // The window goes first, then the help viewer if instance() returns one, and the folder last,
    // so the folder is deleted only after the window that used it.
    m_window.reset();
    if (THelpViewer* v = THelpViewer::instance()) delete v;
    m_root.reset();
}

// Returns a reference owned by m_window, valid until the next start or cleanup. The catalogue is
// named catalogue.m3d, which is why default export names are catalogue.html, catalogue.csv and so
// on.
Tcatfrm& TestExport::start(const std::vector<TMPEGAudioRecord>& records, const TContactData& owner)
{
    const QString path = m_root->filePath(QStringLiteral("catalogue.m3d"));
    writeCatalogue(path, hkCatalogue, records, owner);
    m_window = openWindow(*m_root, path, m_prompter);
    return *m_window;
}

QString TestExport::userTemplate(const QString& name, const QByteArray& text)
{
    // Under XDG_DATA_HOME as set in init; a file named mine.tmpl is listed in the dialog as
    // "mine", after the built-in templates.
    const QString folder = m_root->filePath(QStringLiteral("data/quenlor/templates"));
    QDir().mkpath(folder);
    QFile f(folder + QLatin1Char('/') + name);
    // A failed open is not reported here; the test then fails when the template is missing from
    // the dialog. The full path is returned because error messages quote it.
    if (f.open(QIODevice::WriteOnly)) f.write(text);
    return f.fileName();
}

void TestExport::dialogChoosesTemplateEntriesAndFile_data()
{
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QStringList>("titles");
    // With entries 1 and 4 checked and the filter "queen" showing entries 1 and 3: checked gives
    // Radio Ga Ga and Untagged, shown gives Radio Ga Ga and Innuendo, all gives the five titles in
    // file order.
    QTest::newRow("checked") << QStringLiteral("rbChecked")
                             << QStringList{QStringLiteral("Radio Ga Ga"),
                                            QStringLiteral("Untagged")};
    QTest::newRow("shown") << QStringLiteral("rbShown")
                           << QStringList{QStringLiteral("Radio Ga Ga"),
                                          QStringLiteral("Innuendo")};
    QTest::newRow("all") << QStringLiteral("rbAll") << QStringList(kTitles, kTitles + 5);
}

void TestExport::dialogChoosesTemplateEntriesAndFile()
{
    QFETCH(QString, entries);
    QFETCH(QStringList, titles);
    userTemplate(QStringLiteral("mine.tmpl"), "@item\n%T,T%\n");
    Tcatfrm& w = start(songs());
    // Two checked entries, giving the "(2)" expected in the checked button's text.
    w.listModel()->setChecked(1, true);
    w.listModel()->setChecked(4, true);
    QTest::keyClicks(w.ebFilter, QStringLiteral("queen"));
    // Filtering finishes asynchronously; waiting here makes the shown count in the dialog final.
    QVERIFY(QTest::qWaitFor([&] { return !w.isFiltering(); }, 5000));
    // The window must be active for the Ctrl+E shortcut sent to the list to fire.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.ListView1->setFocus();
    QVERIFY(w.pmView->actions().contains(w.mbtnExport));
    QCOMPARE(w.mbtnExport->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));

    const QString expectedFile = m_root->filePath(QStringLiteral("catalogue.csv"));
    m_onExport = [&](TfrmExport& d) {
        QStringList names;
        for (int i = 0; i < d.cbTemplate->count(); ++i) names << d.cbTemplate->itemText(i);
        // QCOMPARE and QVERIFY end in a bare return, which does not compile inside this
        // int-returning lambda; the immediately called void lambda gives them somewhere to return,
        // and the dialog is still completed after a failed check.
        [&] {
            QCOMPARE(names, (QStringList{QStringLiteral("html"), QStringLiteral("csv"),
                                         QStringLiteral("text"), QStringLiteral("mine")}));
            QCOMPARE(d.ebFile->text(), m_root->filePath(QStringLiteral("catalogue.html")));
            QVERIFY(d.rbChecked->isChecked());
            QCOMPARE(d.rbChecked->text(), QStringLiteral("&Checked entries (2)"));
            QCOMPARE(d.rbShown->text(), QStringLiteral("Entries &shown by the filter (2)"));
            QVERIFY(d.rbShown->isEnabled());
            QCOMPARE(d.rbAll->text(), QStringLiteral("&All entries (5)"));
            // The file follows the template's extension.
            d.cbTemplate->setCurrentIndex(d.cbTemplate->findText(QStringLiteral("mine")));
            QCOMPARE(d.ebFile->text(), m_root->filePath(QStringLiteral("catalogue.txt")));
            d.cbTemplate->setCurrentIndex(d.cbTemplate->findText(QStringLiteral("csv")));
            QCOMPARE(d.ebFile->text(), expectedFile);
        }();
        // The data column holds the radio button's object name.
        d.findChild<QRadioButton*>(entries)->click();
        d.btnOK->click();
        return d.result();
    };
    // The only message, asking whether to open the document, is answered Yes, which sends
    // catalogue.csv to m_opened.
    m_prompter->answers = {mbYes};
    bool listOnWhenTold = false;
    // Records whether the list was enabled again when the closing message appeared, that is,
    // whether the export had handed the commands back before asking.
    m_prompter->onMessage = [&](const TTestPrompter::Message&) {
        listOnWhenTold = w.ListView1->isEnabled();
    };
    QTest::keyClick(w.ListView1, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(listOnWhenTold);
    QCOMPARE(m_prompter->dialogsRun, 1);
    QCOMPARE(m_prompter->messages.size(), 1);
    // For the "checked" row this expects "2 entries exported to …/catalogue.csv." followed by the
    // question.
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("%1 entries exported to %2.\r\nDo you want to open the document now?")
                 .arg(titles.size())
                 .arg(expectedFile));
    QCOMPARE(csvTitles(expectedFile), titles);
    QCOMPARE(m_opened.files, QStringList{expectedFile});
    QVERIFY(w.ListView1->isEnabled());

    // The next export offers the same template, entries and folder.
    m_onExport = [&](TfrmExport& d) {
        // The second export only checks that template, entries and file are remembered, and
        // rejects; so nothing is written and no message is added.
        [&] {
            QCOMPARE(d.templateChoice(), QStringLiteral("csv"));
            QVERIFY(d.findChild<QRadioButton*>(entries)->isChecked());
            QCOMPARE(d.ebFile->text(), expectedFile);
        }();
        return int(QDialog::Rejected);
    };
    w.mbtnExport->trigger();
    QCOMPARE(m_prompter->dialogsRun, 2);
    QCOMPARE(m_prompter->messages.size(), 1);
}

void TestExport::aTemplateMistakeKeepsTheDialogOpen()
{
    const QString broken = userTemplate(QStringLiteral("broken.tmpl"), "@item\n@oops\n");
    Tcatfrm& w = start(songs());
    // Counts calls of m_onExport; staying at 1 shows that the template error kept the same dialog
    // open instead of ending the run.
    int runs = 0;
    m_onExport = [&](TfrmExport& d) {
        ++runs;
        d.cbTemplate->setCurrentIndex(d.cbTemplate->findText(QStringLiteral("broken")));
        d.btnOK->click();
        if (d.result() == QDialog::Accepted) return int(QDialog::Accepted);
        // Shown again as the user left it; this time the text template.
        d.cbTemplate->setCurrentIndex(d.cbTemplate->findText(QStringLiteral("text")));
        d.btnOK->click();
        return d.result();
    };
    // mbOK dismisses the template error, mbNo declines opening the text export.
    m_prompter->answers = {mbOK, mbNo};
    w.mbtnExport->trigger();
    QCOMPARE(runs, 1);
    QCOMPARE(m_prompter->messages.size(), 2);
    QCOMPARE(m_prompter->messages[0].type, TMsgDlgType::mtError);
    QVERIFY2(m_prompter->messages[0].text.startsWith(
                 QStringLiteral("The template cannot be used:\r\n%1, line 2: unknown directive "
                                "'@oops'")
                     .arg(broken)),
             qPrintable(m_prompter->messages[0].text));
    // The text template's export went to catalogue.txt, the name the dialog derived for it.
    QVERIFY(QFile::exists(m_root->filePath(QStringLiteral("catalogue.txt"))));

    // A mistake found after the dialog closed shows the dialog again.
    QFile::remove(m_root->filePath(QStringLiteral("catalogue.txt")));
    // The file is removed first so the final check cannot see the first phase's export.
    m_prompter->messages.clear();
    runs = 0;
    // Returning Accepted without clicking OK skips the dialog's own check, so the broken template
    // is found only by the export itself; the dialog then runs a second time, where Rejected ends
    // it with no file written.
    m_onExport = [&](TfrmExport& d) {
        if (runs++ == 0) {
            d.cbTemplate->setCurrentIndex(d.cbTemplate->findText(QStringLiteral("broken")));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    w.mbtnExport->trigger();
    QCOMPARE(runs, 2);
    QCOMPARE(m_prompter->messages.size(), 1);
    QVERIFY(!QFile::exists(m_root->filePath(QStringLiteral("catalogue.txt"))));
}

void TestExport::anExistingFileIsReplacedOnlyWhenTheUserSaysSo()
{
    Tcatfrm& w = start(songs());
    const QString target = m_root->filePath(QStringLiteral("list.csv"));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old list");
    }
    m_onExport = [&](TfrmExport& d) {
        d.cbTemplate->setCurrentIndex(d.cbTemplate->findText(QStringLiteral("csv")));
        d.ebFile->setText(target);
        d.btnOK->click();
        return d.result() == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    // No to the replace question: the old contents must stay untouched.
    m_prompter->answers = {mbNo};
    w.mbtnExport->trigger();
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("File %1 already exists.\r\nDo you want to replace it?").arg(target));
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the old list"));
    kept.close();

    // Yes replaces the file, No declines opening it, so m_opened stays empty.
    m_prompter->answers = {mbYes, mbNo};
    w.mbtnExport->trigger();
    QCOMPARE(csvTitles(target).size(), 5);
    QVERIFY(m_opened.files.isEmpty());
}

void TestExport::aNameWithoutExtensionGetsTheTemplates()
{
    Tcatfrm& w = start(songs());
    // The name contains "csv" but has no extension, so the export appends the template's ".csv"
    // and writes walk-csv.csv.
    const QString typed = m_root->filePath(QStringLiteral("walk-csv"));
    const QString target = typed + QStringLiteral(".csv");
    m_onExport = [&](TfrmExport& d) {
        d.cbTemplate->setCurrentIndex(d.cbTemplate->findText(QStringLiteral("csv")));
        d.ebFile->setText(typed);
        d.btnOK->click();
        return d.result() == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    m_prompter->answers = {mbNo};
    w.mbtnExport->trigger();
    QVERIFY(!QFile::exists(typed));
    QCOMPARE(csvTitles(target).size(), 5);
    QCOMPARE(m_prompter->messages.size(), 1);
    QVERIFY(m_prompter->messages[0].text.contains(QStringLiteral(" exported to ") + target +
                                                  QStringLiteral(".\r\n")));

    // The question about replacing names the file that would be replaced.
    m_prompter->answers = {mbNo};
    // A second export to the same typed name finds walk-csv.csv, and the question must name that
    // file rather than the typed one; No keeps it.
    w.mbtnExport->trigger();
    QCOMPARE(m_prompter->messages.size(), 2);
    QCOMPARE(m_prompter->messages[1].text,
             QStringLiteral("File %1 already exists.\r\nDo you want to replace it?").arg(target));
}

// Another catalogue, and an audio file by a document's name: the user may
// say Yes to anything, the list is not written over them.
void TestExport::aCatalogueOrAudioFileIsNeverReplaced()
{
    Tcatfrm& w = start(songs());
    // The open catalogue's bytes, written below under other names.
    QByteArray catalogue;
    {
        QFile own(m_root->filePath(QStringLiteral("catalogue.m3d")));
        QVERIFY(own.open(QIODevice::ReadOnly));
        catalogue = own.readAll();
    }
    // Three MPEG-1 Layer III frames of 417 bytes, 128 kbit/s at 44.1 kHz.
    QByteArray frames;
    // Each frame is 4 header bytes followed by 413 zero bytes, 417 bytes in all.
    for (int i = 0; i < 3; ++i) {
        frames += QByteArray("\xFF\xFB\x90\x00", 4);
        frames += QByteArray(413, '\0');
    }
    // "list.txt" holds catalogue bytes under a .txt name and "song.txt" holds audio frames, so the
    // refusal does not depend on the file's extension.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* kind;
    } cases[] = {
        {"other.m3d", catalogue, "a catalogue"},
        {"list.txt", catalogue, "a catalogue"},
        {"song.txt", frames, "an audio file"},
    };
    for (const auto& c : cases) {
        const QString target = m_root->filePath(QString::fromLatin1(c.name));
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        int runs = 0;
        // The click shows the error while the dialog is open; returning Rejected afterwards ends
        // the run, so runs stays 1 and mbOK answers the single error.
        m_onExport = [&](TfrmExport& d) {
            ++runs;
            d.cbTemplate->setCurrentIndex(d.cbTemplate->findText(QStringLiteral("text")));
            d.ebFile->setText(target);
            d.btnOK->click();
            return int(QDialog::Rejected);
        };
        m_prompter->messages.clear();
        m_prompter->answers = {mbOK};
        w.mbtnExport->trigger();
        QCOMPARE(runs, 1);
        QCOMPARE(m_prompter->messages.size(), 1);
        QCOMPARE(m_prompter->messages[0].type, TMsgDlgType::mtError);
        QCOMPARE(m_prompter->messages[0].text,
                 QStringLiteral("File %1 is %2, which a list never replaces; choose another file.")
                     .arg(target, QString::fromLatin1(c.kind)));
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), c.bytes);
    }
}

void TestExport::thePageCarriesTheCataloguesTitleAndOwner()
{
    TContactData owner;
    // The title holds <, & and >, which the page must escape as &lt;&amp;&gt;.
    owner.Title = "Songs <&> more";
    owner.Name = "Jo Owner";
    Tcatfrm& w = start(songs(), owner);
    const QString target = m_root->filePath(QStringLiteral("page.html"));
    m_onExport = [&](TfrmExport& d) {
        // A fresh configuration offers html first.
        [&] { QCOMPARE(d.templateChoice(), QStringLiteral("html")); }();
        d.ebFile->setText(target);
        d.btnOK->click();
        return d.result();
    };
    m_prompter->answers = {mbNo};
    w.mbtnExport->trigger();
    QFile page(target);
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    QVERIFY(html.contains("<title>Songs &lt;&amp;&gt; more</title>"));
    QVERIFY(html.contains("<span>Jo Owner</span>"));
    // The five songs carry two volume labels, CD1 and CD2, and the page is expected to hold two
    // section elements.
    QCOMPARE(html.count("<section>"), 2);
}

void TestExport::aLongExportShowsProgressAndCancelWritesNothing()
{
    // The export is held at its first write until it is cancelled, however
    // fast the machine, so that its progress window shows.
    userTemplate(QStringLiteral("slow.tmpl"),
                 "@item\n" + QByteArray("%T,L,1%").repeated(400) + "\n");
    // 30000 entries make the progress title end in " of 30000".
    std::vector<TMPEGAudioRecord> many;
    for (int i = 0; i < 30000; ++i) many.push_back(sampleRecord(i % 300));
    const QString path = m_root->filePath(QStringLiteral("catalogue.m3d"));
    writeCatalogue(path, hkCatalogue, many);
    // The last argument is called with the export's cancel flag; it sleeps in 5 ms steps until the
    // flag is set, with a 10-second bound so the test cannot hang if cancel never arrives.
    m_window = openWindow(*m_root, path, m_prompter, {}, {}, [](const std::atomic<bool>& cancel) {
        QElapsedTimer held;
        held.start();
        while (!cancel.load() && held.elapsed() < 10000) QThread::msleep(5);
    });
    Tcatfrm& w = *m_window;
    const QString target = m_root->filePath(QStringLiteral("slow.txt"));
    m_onExport = [&](TfrmExport& d) {
        d.cbTemplate->setCurrentIndex(d.cbTemplate->findText(QStringLiteral("slow")));
        d.ebFile->setText(target);
        d.btnOK->click();
        return d.result();
    };
    QString title;
    bool commandsOff = false;
    // Polls every 20 ms while trigger runs; once the progress window is visible it records its
    // title and whether the list was disabled, clicks Cancel, and stops itself so it acts only
    // once.
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] {
        auto* progress = w.findChild<TfrmCopyProgress*>(QStringLiteral("frmExportProgress"));
        if (!progress || !progress->isVisible()) return;
        title = progress->windowTitle();
        commandsOff = !w.ListView1->isEnabled();
        progress->btnCancel->click();
        watcher.stop();
    });
    watcher.start(20);
    w.mbtnExport->trigger();
    QVERIFY2(title.startsWith(QStringLiteral("Exporting: ")) &&
                 title.endsWith(QStringLiteral(" of 30000")),
             qPrintable(title));
    QVERIFY(commandsOff);
    QVERIFY(w.ListView1->isEnabled());
    QVERIFY(m_prompter->messages.isEmpty());
    QVERIFY(!QFile::exists(target));
    // QDir::Files excludes the config, cache and data folders, and Hidden is included so no
    // partial or temporary file left by the cancelled export escapes the check.
    QCOMPARE(QDir(m_root->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("catalogue.m3d")});
}

QTEST_MAIN(TestExport)
#include "test_export.moc"
