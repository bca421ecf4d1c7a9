/*
 * Drives the catalogue window through start-up, loading, selection, keyboard, layout and closing,
 * each test against a fresh temporary root that holds a program folder and XDG config and data
 * folders. start() builds a TViewerStart from the test's arguments and folders, a file-type
 * registration counter, the recording prompter and an available-memory hook, then shows and
 * activates the window and waits until its catalogue is read whole. Tests first write settings or
 * catalogue files, pass them on the command line or pick them through the prompter's onDialog
 * callback, and then check labels, list cells, actions and colours. Closing writes the settings
 * file, which many tests read back with TBINIFile.
 */
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "appsupport.h"
#include "dialogs/progressdialog.h"
#include "dialogs/setupdialog.h"
#include "help/helpviewer.h"
#include "support/sparsefiles.h"
#include "util/inifile.h"
#include "widgets/gauge.h"
#include "window/cataloguewindow.h"
#include "window/listmodel.h"

using namespace qnlv;
using namespace qnlv::test;

namespace {

// One mebibyte, 2^20 bytes. Sizes given as multiples of it show as whole megabytes, so 3 * kMiB
// reads "3.0 MB".
constexpr std::int32_t kMiB = 1048576;

// A missing label yields a text that names it instead of a null dereference, so a failed
// comparison says which label was meant.
QString labelText(const Tcatfrm& w, const char* name)
{
    const auto* label = w.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}

// The colour the label paints its text in, read from its palette; the limit tests compare it with
// pure red and pure black.
QColor labelColour(const Tcatfrm& w, const char* name)
{
    return w.findChild<QLabel*>(QString::fromLatin1(name))->palette().color(QPalette::WindowText);
}

} // namespace

// Each test gets its own temporary root in init(), and cleanup() drops the window before the root
// so the window goes while its folders still exist.
class TestCatmain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsWithDesignStateAndWritesSettingsAtClose();
    void settingsChooseLimitsAndDefault_data();
    void settingsChooseLimitsAndDefault();
    void untouchedCopyFolderKeepsItsBytes();
    void cdromModeNeedsTheSecondArgument_data();
    void cdromModeNeedsTheSecondArgument();
    void missingCommandLineFileOpensNothing();
    void commandLineArgumentThatIsNoFileIsNamed();
    void showsCatalogueHeaderRowsAndTotals();
    void headerLabelsByKind_data();
    void headerLabelsByKind();
    void emptyCatalogueLabels();
    void totalLengthIsNotCutToFiveCharacters();
    void unsupportedFilesAreRejected_data();
    void unsupportedFilesAreRejected();
    void hugeFileThatIsNoCatalogueIsRejectedUnread();
    void damagedCatalogueIsListedAndReported_data();
    void damagedCatalogueIsListedAndReported();
    void clickingAndCheckingUpdateTheTotals();
    void checkingAnotherRowMovesTheSelection();
    void contextMenuFollowsTheFocusedRow();
    void limitColoursTheCheckedTotals();
    void setupDialogChoosesTheLimit();
    void listKeysOpenTheMenuAndEscapeExits_data();
    void listKeysOpenTheMenuAndEscapeExits();
    void keyboardReachesTheListTheButtonsAndTheOrder();
    void windowSnapsBackToItsWidth();
    void enterAndEscapeKeys();
    void valuesAreNeverCutAndFollowTheWindow();
    void columnsFitTheirValues_data();
    void columnsFitTheirValues();
    void aColumnTheUserSizedStays();
    void windowAndColumnsAreRemembered();
    void homeEndAndCheckingEveryRow();
    void controlCharactersAreShownAsSpaces();
    void newerCatalogueVersionIsNamed();
    void screenReadersHearCaptionsAndCells();
    void refusedSettingsWriteIsShownAndTheWindowCloses();
    void aCatalogueTooLargeForMemoryIsRefusedAndTheShownOneStays();

private:
    // Returns the window held in m_window, so a second call in one test replaces the first window.
    Tcatfrm& start(const QStringList& args, bool waitForActivation = true);
    // Beside the program in m_program, where a normal start reads and writes its settings; CD mode
    // uses m_config instead.
    QString settingsFile() const { return m_program + QStringLiteral("lyrathen.ini"); }
    void writeSettings(const QByteArray& text);
    QString catalogue(const std::vector<TEntry>& entries, std::uint8_t kind = hkCatalogue,
                      const TContactData& contact = {});
    void clickRow(int row, bool onCheckBox);

    std::unique_ptr<QTemporaryDir> m_root;
    // Ends in a slash, so settingsFile() can append the file name directly.
    QString m_program;
    // Folder under XDG_CONFIG_HOME where CD mode keeps qnlv.ini.
    QString m_config;
    // Counted by the registerFileType hook: a normal start makes it 1, while CD mode leaves it at
    // 0.
    int m_registrations = 0;
    std::shared_ptr<TTestPrompter> m_prompter;
    std::unique_ptr<Tcatfrm> m_window;
    // Returned by the memory hook. start() sets it to 1 GiB, and a test may lower it afterwards to
    // make the next open too large.
    std::uint64_t m_available = 0;
    std::optional<std::string> m_undecodable; // for the next start only
};

void TestCatmain::initTestCase()
{
    // Tests close their windows, and this keeps the application from quitting each time the last
    // one closes.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestCatmain::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_program = m_root->filePath(QStringLiteral("quenlor")) + QLatin1Char('/');
    m_config = m_root->filePath(QStringLiteral("config/quenlor")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(m_program));
    // Points the window's config and data folders into the root, so nothing touches the user's own
    // folders.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("data"))));
    // Reset for each test, since start() may run several times within one test.
    m_registrations = 0;
    m_prompter = std::make_shared<TTestPrompter>();
}

void TestCatmain::cleanup()
{
    m_window.reset();
    m_root.reset();
}

Tcatfrm& TestCatmain::start(const QStringList& args, bool waitForActivation)
{
    TViewerStart s;
    // The first argument stands for the program name, so args begin with the window's first real
    // argument.
    s.arguments = QStringList{QStringLiteral("qnlv")} + args;
    s.programFolder = m_program;
    s.configFolder = m_config;
    s.registerFileType = [this] { ++m_registrations; };
    s.prompter = m_prompter;
    // 1 GiB by default, which is enough for every catalogue here; the value is set again on each
    // start.
    m_available = std::uint64_t{1} << 30;
    s.availableMemory = [this] { return std::optional(m_available); };
    // exchange takes the value and leaves nullopt behind, so an undecodable argument applies to
    // one start only.
    s.undecodableArgument = std::exchange(m_undecodable, std::nullopt);
    // Assigning drops any earlier window of the same test.
    m_window = std::make_unique<Tcatfrm>(std::move(s));
    if (waitForActivation) {
        m_window->show();
        m_window->activateWindow();
        // These failures only warn; a test that needs activation then fails on its own checks.
        if (!QTest::qWaitFor([this] { return m_window->firstActivationDone(); }, 5000) ||
            !QTest::qWaitForWindowActive(m_window.get()))
            qWarning("the window was never activated");
        // Tests can read totals right after start() because the whole catalogue is in by then,
        // unless waitForActivation was false.
        if (!waitForLoad(*m_window)) qWarning("the catalogue was never read whole");
    }
    return *m_window;
}

void TestCatmain::writeSettings(const QByteArray& text)
{
    QFile f(settingsFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QString TestCatmain::catalogue(const std::vector<TEntry>& entries, std::uint8_t kind,
                               const TContactData& contact)
{
    // Shared by every call in the run, so each catalogue gets a new name (cat1.m3d, cat2.m3d and
    // so on) that is never reused, even after the root changes.
    static int n = 0;
    const QString path = m_root->filePath(QStringLiteral("cat%1.m3d").arg(++n));
    writeCatalogue(path, kind, records(entries), contact);
    return path;
}

void TestCatmain::clickRow(int row, bool onCheckBox)
{
    TListView* view = m_window->ListView1;
    const QRect r = view->visualRect(view->model()->index(row, 0));
    // A check-box click lands 10 pixels in from the cell's left edge; any other click lands in the
    // middle of the cell, away from the box.
    const QPoint at = onCheckBox ? QPoint(r.left() + 10, r.center().y()) : r.center();
    // Sent to the viewport, because the rect from visualRect is in viewport coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// --- Start-up and close ------------------------------------------------------

void TestCatmain::startsWithDesignStateAndWritesSettingsAtClose()
{
    // With no arguments nothing opens, so every label shows its design text.
    Tcatfrm& w = start({});
    QCOMPARE(w.windowTitle(), QStringLiteral("Quenlor 1.6"));
    QCOMPARE(w.objectName(), QStringLiteral("catfrm"));
    QVERIFY(!w.CDROMMode);
    // A normal start registers the file type exactly once.
    QCOMPARE(m_registrations, 1);
    QCOMPARE(w.HelpFile, QString::fromLatin1(kHelpFile));
    QCOMPARE(w.size(), QSize(658, 449));
    QCOMPARE(w.AudioList.DefaultArtist.str(), std::string("Unknown Artist"));
    QCOMPARE(w.AudioList.DefaultTitle.str(), std::string("Unknown Title"));

    for (const char* name :
         {"lblTitle", "lblFilesCount", "lblFileType", "lblAppId", "lblName", "lblCity", "lblZIP",
          "lblCountry", "lblStreet", "lblPhoneNo", "lblFaxNo", "lblEmail", "lblWWWURL"})
        QVERIFY2(labelText(w, name).isEmpty(), name);
    // Placeholder texts shown before any catalogue is read.
    const std::pair<const char*, const char*> design[] = {
        {"lblTotalDuration", "--:--:--"},   {"lblTotalFiles", "-"},   {"lblTotalLength", "-.-"},
        {"lblCheckedDuration", "--:--:--"}, {"lblCheckedFiles", "-"}, {"lblCheckedLength", "-.-"}};
    for (const auto& [name, text] : design) QCOMPARE(labelText(w, name), QString::fromLatin1(text));

    // Play and Save start disabled because they need a catalogue; the other five are usable at
    // once.
    const std::tuple<const char*, const char*, bool> buttons[] = {
        {"btnPlayChecked", "&Open", true}, {"btnPlay", "&Play", false},
        {"btnSave", "S&ave", false},       {"btnTagView", "&About", true},
        {"btnSetup", "&Setup", true},      {"btnHellp", "&Help", true},
        {"btnExit", "E&xit", true}};
    for (const auto& [name, caption, enabled] : buttons) {
        const auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
        QVERIFY2(b, name);
        QCOMPARE(b->text(), QString::fromLatin1(caption));
        QCOMPARE(b->isEnabled(), enabled);
    }
    QVERIFY(w.btnPlayChecked->isDefault());
    // Exit is taller than one and a half Open buttons.
    QVERIFY(w.btnExit->height() > w.btnPlayChecked->height() * 3 / 2);

    // The first five menu entries with their captions and keys, checked by position below.
    const std::tuple<const char*, const char*, QKeySequence> entries[] = {
        {"mbtnDetails", "&Details", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"mbtnPlay", "Play", QKeySequence(Qt::Key_Return)},
        {"mbtnPlayChecked", "Play checked", QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {"mbtnCheck", "Check", QKeySequence(Qt::Key_Space)},
        {"mbtnCopy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C)}};
    // The list's own five and Export, then the commands on every row, then
    // cataloguing: New catalogue, Add disc and the row's Update disc, then
    // the Order by and Text encoding submenus.
    QCOMPARE(w.pmView->actions().size(), 18);
    // Position 15 is the Order by submenu, and the last entry is the encoding submenu, as the
    // comment above lays out.
    QCOMPARE(w.pmView->actions().at(15)->menu(), w.pmView->pmOrderBy);
    QCOMPARE(w.pmView->actions().last()->menu()->objectName(), QStringLiteral("pmEncoding"));
    QCOMPARE(w.pmView->actions().at(5), w.mbtnExport);
    QCOMPARE(w.pmView->actions().at(11), w.mbtnNewCatalogue);
    QCOMPARE(w.mbtnNewCatalogue->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    QCOMPARE(w.mbtnAddDisc->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    // Update disc belongs to a row, so it is hidden when no catalogue is shown.
    QVERIFY(!w.mbtnUpdateDisc->isVisible());
    for (int i = 0; i < 5; ++i) {
        const auto& [name, caption, key] = entries[i];
        QAction* a = w.pmView->actions().at(i);
        QCOMPARE(a->objectName(), QString::fromLatin1(name));
        QCOMPARE(a->text(), QString::fromLatin1(caption));
        QCOMPARE(a->shortcut(), key);
        QVERIFY(a->isVisible() && a->isEnabled());
    }
    QCOMPARE(w.pmView->defaultAction(), w.mbtnDetails);

    const QStringList columns{"ARTIST", "TITLE", "TIME", "LENGTH", "FILE NAME", "VOLUME"};
    // The design's widths, shared out over the list's width in this font:
    // every caption whole, and nothing past the list's right edge.
    int total = 0;
    for (int c = 0; c < columns.size(); ++c) {
        QCOMPARE(w.listModel()->headerData(c, Qt::Horizontal).toString(), columns[c]);
        // Each column is wider than its caption in the header's font.
        QVERIFY(w.ListView1->columnWidth(c) >
                w.ListView1->horizontalHeader()->fontMetrics().horizontalAdvance(columns[c]));
        total += w.ListView1->columnWidth(c);
    }
    QVERIFY(w.ListView1->columnWidth(0) >= 150);
    // The widths fill the viewport exactly, so there is no gap and no scrolling.
    QCOMPARE(total, w.ListView1->viewport()->width());
    QCOMPARE(w.odLoadFIle->windowTitle(), QStringLiteral("Load MPEG Audio Datafile"));
    const auto* name = w.odLoadFIle->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    // The dialog starts with the pattern already in its name box.
    QCOMPARE(name->text(), QStringLiteral("*.m3d"));
    QCOMPARE(w.odLoadFIle->nameFilters().first(), QStringLiteral("MPEG Audo Datafile (*.m3d)"));
    QCOMPARE(w.odLoadFIle->defaultSuffix(), QStringLiteral("m3d"));

    QVERIFY(w.close());
    const TBINIFile ini(QFile::encodeName(settingsFile()).toStdString());
    // With no catalogue opened, both folders are written empty and the default limit is written as
    // -1.
    QCOMPARE(ini.ReadString("QNLV", "LastDirectory", "unset"), std::string());
    QCOMPARE(ini.ReadString("QNLV", "LastCopyDirectory", "unset"), std::string());
    QCOMPARE(ini.ReadString("QNLV", "DefaultLimiter", "unset"), std::string("-1"));
    QVERIFY(m_prompter->messages.isEmpty());
}

void TestCatmain::settingsChooseLimitsAndDefault_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QStringList>("limits");
    QTest::addColumn<int>("defaultLimiter");

    // Three limits in name;size;unit;seconds form; the Floppy line has no seconds.
    const QByteArray three = "Limiter0=CD-R 74 min;650;M;4440\nLimiter1=CD-R 80 min;700;M;4800\n"
                             "Limiter2=Floppy;1440;K\n";
    const QStringList names{"CD-R 74 min", "CD-R 80 min", "Floppy"};
    // Without a settings file there are no limits and no default.
    QTest::newRow("no file") << QByteArray() << QStringList() << -1;
    // Limits are read from 0 upward and stop at the first missing key, so Limiter3 is never
    // reached; with limits present the default becomes 0.
    QTest::newRow("keys 0, 1 and 3")
        << QByteArray("[QNLV]\nLimiter0=A;1\nLimiter1=B;2\nLimiter3=D;4\n") << QStringList{"A", "B"}
        << 0;
    // An empty Limiter0 ends the list before Limiter1 is read.
    QTest::newRow("key 0 empty") << QByteArray("[QNLV]\nLimiter0=\nLimiter1=B;2\n") << QStringList()
                                 << -1;
    // 5 is past the three limits, so the default becomes -1.
    QTest::newRow("default 5 of three") << "[QNLV]\n" + three + "DefaultLimiter=5\n" << names << -1;
    // A negative default other than -1 is kept as it stands.
    QTest::newRow("default -3") << "[QNLV]\n" + three + "DefaultLimiter=-3\n" << names << -3;
    // A 0x prefix is read as a number, giving 2.
    QTest::newRow("default 0x2") << "[QNLV]\n" + three + "DefaultLimiter=0x2\n" << names << 2;
    // Text that is no number gives 0.
    QTest::newRow("default no number") << "[QNLV]\n" + three + "DefaultLimiter=two\n" << names << 0;
    // Section and keys are matched in any case, and an empty unit field is accepted.
    QTest::newRow("names any case") << QByteArray("[qnlv]\nLIMITER0=Tape;1;;60\ndefaultlimiter=0\n")
                                    << QStringList{"Tape"} << 0;
}

void TestCatmain::settingsChooseLimitsAndDefault()
{
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, limits);
    QFETCH(int, defaultLimiter);
    // The empty row writes no file, so the window starts without one.
    if (!settings.isEmpty()) writeSettings(settings);

    Tcatfrm& w = start({});
    QStringList names;
    for (const auto& l : w.Limiters) names << QString::fromStdString(l.Name);
    QCOMPARE(names, limits);
    QCOMPARE(w.DefaultLimiter, defaultLimiter);

    QVERIFY(w.close());
    const TBINIFile ini(QFile::encodeName(settingsFile()).toStdString());
    // The default is written back at close as the window holds it; reading 99 would mean it was
    // never written.
    QCOMPARE(ini.ReadInteger("QNLV", "DefaultLimiter", 99), defaultLimiter);
    // The limits are the user's: the close leaves their lines alone.
    for (const QByteArray& line : settings.split('\n'))
        if (line.toLower().startsWith("limiter")) {
            // Each limiter line, found in any case, must still be in the file byte for byte.
            QFile f(settingsFile());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll().contains(line));
        }
}

// A copy folder written by another system, in bytes that are no UTF-8, is
// left as it was when the user did not copy; a copy stores what was typed.
void TestCatmain::untouchedCopyFolderKeepsItsBytes()
{
    const QByteArray line = "LastCopyDirectory=/media/M\xfcsik/\n";
    writeSettings("[QNLV]\n" + line + "DefaultLimiter=-1\n");
    Tcatfrm& first = start({});
    QVERIFY(first.close());
    QFile f(settingsFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The search includes the newline before the line, so the line must still start where it did.
    QVERIFY2(f.readAll().contains("\n" + line), "the folder's bytes changed");
    f.close();

    Tcatfrm& second = start({});
    // Setting the folder counts as the user's copy, so it is stored as UTF-8.
    second.LastCopyDirectory = QStringLiteral("/media/M\u00fcsik/");
    QVERIFY(second.close());
    const TBINIFile ini(QFile::encodeName(settingsFile()).toStdString());
    QCOMPARE(ini.ReadString("QNLV", "LastCopyDirectory", ""), std::string("/media/M\xc3\xbcsik/"));
}

void TestCatmain::cdromModeNeedsTheSecondArgument_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("cdrom");
    // The second argument matches in any case.
    QTest::newRow("second argument, small letters") << QStringList{"missing.m3d", "/cdrom"} << true;
    QTest::newRow("second argument, mixed case") << QStringList{"missing.m3d", "/CdRom"} << true;
    // Alone, "/CDROM" is taken as a catalogue path; CD mode needs it in second place.
    QTest::newRow("only argument") << QStringList{"/CDROM"} << false;
    QTest::newRow("something else") << QStringList{"missing.m3d", "/CD"} << false;
}

void TestCatmain::cdromModeNeedsTheSecondArgument()
{
    QFETCH(QStringList, args);
    QFETCH(bool, cdrom);
    Tcatfrm& w = start(args);
    QCOMPARE(w.CDROMMode, cdrom);
    // CD mode skips the file-type registration.
    QCOMPARE(m_registrations, cdrom ? 0 : 1);
    const QString expected = cdrom ? m_config + QStringLiteral("qnlv.ini") : settingsFile();
    // The settings file the window chose, compared as decoded text with the expected path.
    QCOMPARE(QFile::decodeName(QByteArray::fromStdString(w.Settings->FileName().string())),
             expected);
    QVERIFY(w.close());
    // The close writes the chosen file in either mode.
    QVERIFY(QFile::exists(expected));
    // CD mode never writes beside the program, which may be on the disc.
    QCOMPARE(QFile::exists(settingsFile()), !cdrom);
    // "/CDROM" alone was a catalogue path that does not exist: nothing opened.
    QVERIFY(w.listModel()->rowCount() == 0);
    QVERIFY(m_prompter->messages.isEmpty());
}

void TestCatmain::missingCommandLineFileOpensNothing()
{
    Tcatfrm& w = start({QStringLiteral("nowhere/missing.m3d")});
    QCOMPARE(w.windowTitle(), QStringLiteral("Quenlor 1.6"));
    QVERIFY(m_prompter->messages.isEmpty());
    // A relative argument is made absolute against the current folder even when the file is
    // missing, and no message is shown.
    QCOMPARE(w.CurrentFileName, QDir::current().filePath(QStringLiteral("nowhere/missing.m3d")));
    QVERIFY(w.close());
    const TBINIFile ini(QFile::encodeName(settingsFile()).toStdString());
    // The missing file's folder is stored as the last folder, with a trailing slash.
    QCOMPARE(QString::fromStdString(ini.ReadString("QNLV", "LastDirectory", "")),
             QDir::current().filePath(QStringLiteral("nowhere")) + QLatin1Char('/'));
}

void TestCatmain::commandLineArgumentThatIsNoFileIsNamed()
{
    const QString folder = m_root->filePath(QStringLiteral("folder.m3d"));
    QVERIFY(QDir().mkpath(folder));
    const QString fifo = m_root->filePath(QStringLiteral("pipe.m3d"));
    // A named pipe with mode 0600, which is neither a folder nor a regular file.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::pair<QString, QString> cases[] = {
        {folder, QStringLiteral("is a directory")},
        {fifo, QStringLiteral("is not a regular file")},
        {QStringLiteral("/dev/null"), QStringLiteral("is not a regular file")}};
    // Each case starts a new window, which shows one error naming the path and the reason and
    // opens nothing.
    for (const auto& [file, reason] : cases) {
        m_prompter->messages.clear();
        Tcatfrm& w = start({file});
        QCOMPARE(m_prompter->messages.size(), 1);
        QCOMPARE(m_prompter->messages[0].text, QStringLiteral("File ") + file +
                                                   QStringLiteral(" cannot be read: ") + reason +
                                                   QLatin1Char('.'));
        QCOMPARE(m_prompter->messages[0].type, TMsgDlgType::mtError);
        QVERIFY(w.CurrentFileName.isEmpty());
        QCOMPARE(w.listModel()->rowCount(), 0);
        // Dropped before the next case starts another window.
        m_window.reset();
    }

    // A Latin-1 name has no faithful QString; the bytes are shown escaped.
    m_prompter->messages.clear();
    // The window receives the text with a replacement character, while the real bytes of the name
    // come through m_undecodable.
    m_undecodable = "Caf\xE9.m3d";
    Tcatfrm& w = start({QStringLiteral("Caf\uFFFD.m3d")});
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("File Caf\\xE9.m3d cannot be read: its name is not valid UTF-8."));
    QVERIFY(w.CurrentFileName.isEmpty());
}

// --- Loading ---------------------------------------------------------------------

void TestCatmain::showsCatalogueHeaderRowsAndTotals()
{
    TContactData owner;
    owner.Title = "My \xC9toiles"; // Windows-1252 bytes
    owner.Name = "Ann";
    owner.City = "Sometown";
    owner.ZIP = "12345";
    owner.Country = "Nowhere";
    owner.Address = "1 Main Street";
    owner.Phone = "555-1";
    owner.Fax = "555-2";
    owner.EMail = "ann@example.org";
    owner.WEB = "https://example.org";
    // Entries given as bytes, seconds and mark: 3 MiB unchecked, half a MiB with mark 5, and 1000
    // bytes with mark 1.
    auto recs = records({{3 * kMiB, 3725, 0}, {kMiB / 2, 61, 5}, {1000, 1, 1}});
    // Empty tags must show the list's default artist and title.
    recs[2].Artist.assign("");
    recs[2].Title.assign("");
    const QString path = m_root->filePath(QStringLiteral("owner.m3d"));
    writeCatalogue(path, hkCatalogue, recs, owner);

    Tcatfrm& w = start({path});
    // The title bar appends the open file's path.
    QCOMPARE(w.windowTitle(), QStringLiteral("Quenlor 1.6: ") + path);
    QCOMPARE(w.CurrentFileName, path);
    const std::pair<const char*, QString> header[] = {
        {"lblTitle", QStringLiteral("My \u00C9toiles")},
        {"lblFilesCount", "3"},
        {"lblFileType", "Catalogue"},
        {"lblAppId", "QNLV1.6"},
        {"lblName", "Ann"},
        {"lblCity", "Sometown"},
        {"lblZIP", "12345"},
        {"lblCountry", "Nowhere"},
        {"lblStreet", "1 Main Street"},
        {"lblPhoneNo", "555-1"},
        {"lblFaxNo", "555-2"},
        {"lblEmail", "ann@example.org"},
        {"lblWWWURL", "https://example.org"}};
    for (const auto& [name, text] : header) QCOMPARE(labelText(w, name), text);
    QVERIFY(w.lblTitle->font().bold());

    const TAudioListModel& m = *w.listModel();
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(m.cellText(0, TAudioListModel::colArtist), QStringLiteral("Artist 0"));
    QCOMPARE(m.cellText(0, TAudioListModel::colTitle), QStringLiteral("Title 0"));
    QCOMPARE(m.cellText(0, TAudioListModel::colTime), QStringLiteral("2:05"));
    // 3 * kMiB is exactly 3.0 MB.
    QCOMPARE(m.cellText(0, TAudioListModel::colLength), QStringLiteral("3.0 MB"));
    QCOMPARE(m.cellText(0, TAudioListModel::colFileName), QStringLiteral("Song 0.mp3"));
    QCOMPARE(m.cellText(1, TAudioListModel::colVolume), QStringLiteral("CD2"));
    QCOMPARE(m.cellText(2, TAudioListModel::colArtist), QStringLiteral("Unknown Artist"));
    QCOMPARE(m.cellText(2, TAudioListModel::colTitle), QStringLiteral("Unknown Title"));
    // Only the horizontal part of the alignment is compared; times line up on the right.
    QCOMPARE(
        m.data(m.index(0, TAudioListModel::colTime), Qt::TextAlignmentRole).value<Qt::Alignment>() &
            Qt::AlignHorizontal_Mask,
        Qt::AlignRight);

    // 3725 + 61 + 1 = 3787 seconds, which is 1:03:07. 3 MiB + 0.5 MiB + 1000 bytes is about 3.50
    // MB, shown right-aligned in five characters.
    QCOMPARE(labelText(w, "lblTotalDuration"), QStringLiteral("1:03:07"));
    QCOMPARE(labelText(w, "lblTotalFiles"), QStringLiteral("3"));
    QCOMPARE(labelText(w, "lblTotalLength"), QStringLiteral("  3.5"));
    // Rows come in checked, and the selected totals count them at once.
    QVERIFY(!m.isChecked(0) && m.isChecked(1) && m.isChecked(2));
    // Rows 1 and 2 give 61 + 1 = 62 seconds, and 0.5 MiB + 1000 bytes rounds to 0.5. The checked
    // duration shows two-digit hours, unlike the total.
    QCOMPARE(labelText(w, "lblCheckedDuration"), QStringLiteral("00:01:02"));
    QCOMPARE(labelText(w, "lblCheckedLength"), QStringLiteral("  0.5"));
    QCOMPARE(labelText(w, "lblCheckedFiles"), QStringLiteral("2"));
    // A checked row's mark is exactly 1, whatever the file held.
    QCOMPARE(w.AudioList.Items(1).Record.Selection.get(), 1);
    // Turning the mark of 5 into 1 counts as a change, and Save is offered.
    QVERIFY(w.CheckChanged);
    QVERIFY(w.btnPlay->isEnabled());
    QVERIFY(w.btnSave->isEnabled());

    // A click on an unchecked row's text does not check it, so the checked totals stay.
    clickRow(0, false);
    QCOMPARE(labelText(w, "lblCheckedFiles"), QStringLiteral("2"));
    QCOMPARE(labelText(w, "lblCheckedDuration"), QStringLiteral("00:01:02"));
    QCOMPARE(labelText(w, "lblCheckedLength"), QStringLiteral("  0.5"));

    QVERIFY(w.close());
    const TBINIFile ini(QFile::encodeName(settingsFile()).toStdString());
    // Opening from the command line stores the catalogue's folder.
    QCOMPARE(QString::fromStdString(ini.ReadString("QNLV", "LastDirectory", "")),
             m_root->path() + QLatin1Char('/'));
}

void TestCatmain::headerLabelsByKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    // Kind 0 names its type but shows no owner data.
    QTest::newRow("custom") << 0 << "Custom"
                            << ""
                            << ""
                            << "";
    // Kind 2 shows a fixed title plus the owner's name and e-mail.
    QTest::newRow("order form") << 2 << "Order form"
                                << "Order form"
                                << "Bob"
                                << "bob@example.org";
    // An unknown kind leaves every header label empty, yet its entry still loads.
    QTest::newRow("unknown kind") << 7 << ""
                                  << ""
                                  << ""
                                  << "";
}

void TestCatmain::headerLabelsByKind()
{
    QFETCH(int, kind);
    QFETCH(QString, type);
    QFETCH(QString, title);
    QFETCH(QString, name);
    QFETCH(QString, email);
    TContactData order;
    order.Name = "Bob";
    order.EMail = "bob@example.org";
    // The web address is never shown for any of these kinds.
    order.WEB = "never shown";
    Tcatfrm& w = start({catalogue({{1000, 10}}, static_cast<std::uint8_t>(kind), order)});
    QCOMPARE(labelText(w, "lblFileType"), type);
    QCOMPARE(labelText(w, "lblTitle"), title);
    QCOMPARE(labelText(w, "lblName"), name);
    QCOMPARE(labelText(w, "lblEmail"), email);
    QCOMPARE(labelText(w, "lblWWWURL"), QString());
    QCOMPARE(labelText(w, "lblFilesCount"), QStringLiteral("1"));
}

void TestCatmain::emptyCatalogueLabels()
{
    // A catalogue with no entries still opens and counts zero, while Save and Play stay off.
    Tcatfrm& w = start({catalogue({})});
    QCOMPARE(labelText(w, "lblFilesCount"), QStringLiteral("0"));
    QCOMPARE(labelText(w, "lblTotalFiles"), QStringLiteral("0"));
    QCOMPARE(labelText(w, "lblTotalDuration"), QStringLiteral("0:00:00"));
    QCOMPARE(labelText(w, "lblTotalLength"), QStringLiteral("  0.0"));
    QCOMPARE(labelText(w, "lblFileType"), QStringLiteral("Catalogue"));
    QVERIFY(!w.btnSave->isEnabled());
    QVERIFY(!w.btnPlay->isEnabled());
    QVERIFY(m_prompter->messages.isEmpty());
}

void TestCatmain::totalLengthIsNotCutToFiveCharacters()
{
    // 2 * 768 MiB = 1536 MiB, which takes six characters where smaller values are padded to five,
    // as in "  3.5".
    Tcatfrm& w = start({catalogue({{768 * kMiB, 1}, {768 * kMiB, 1}})});
    QCOMPARE(labelText(w, "lblTotalLength"), QStringLiteral("1536.0"));
}

void TestCatmain::unsupportedFilesAreRejected_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("MP3") << QStringLiteral(QNLV_TEST_DATA "/mp3/mpeg1-l3-stereo.mp3");
    QTest::newRow("playlist") << QStringLiteral("playlist.m3u");
    QTest::newRow("text") << QStringLiteral("notes.txt");
}

void TestCatmain::unsupportedFilesAreRejected()
{
    QFETCH(QString, file);
    // Relative names are created in the root with playlist text, so the playlist and the text file
    // hold the same bytes.
    if (!QFileInfo(file).isAbsolute()) {
        file = m_root->filePath(file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#EXTM3U\r\nD:\\Music\\a.mp3\r\n");
    }
    // A good catalogue is opened first, so the test can see what the failed open keeps.
    Tcatfrm& w = start({catalogue({{1000, 10, 1}})});
    QCOMPARE(w.listModel()->rowCount(), 1);

    // Through "All files" in the Open dialog.
    m_prompter->onDialog = [&](QDialog& d) {
        auto* open = qobject_cast<QFileDialog*>(&d);
        if (!open) return int(QDialog::Rejected);
        // Choosing "All files" lets the dialog accept a name without the .m3d pattern.
        open->selectNameFilter(QStringLiteral("All files (*)"));
        open->selectFile(file);
        return int(QDialog::Accepted);
    };
    w.btnPlayChecked->click();
    QCOMPARE(m_prompter->dialogsRun, 1);
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("File ") + file +
                 QStringLiteral(" not supported!\r\nIt cannot be read by this application."));
    QCOMPARE(m_prompter->messages[0].type, TMsgDlgType::mtError);
    QCOMPARE(m_prompter->messages[0].buttons, TMsgDlgButtons(mbOK));
    // The title keeps its colon, with no path after it.
    QCOMPARE(w.windowTitle(), QStringLiteral("Quenlor 1.6: "));
    QVERIFY(w.CurrentFileName.isEmpty());
    QCOMPARE(w.listModel()->rowCount(), 0);
    QCOMPARE(w.AudioList.Count(), 0);
    QCOMPARE(labelText(w, "lblFileType"), QString());
    // The totals and buttons stay as the last catalogue left them.
    QCOMPARE(labelText(w, "lblTotalFiles"), QStringLiteral("1"));
    QVERIFY(w.btnSave->isEnabled());

    QVERIFY(w.close());
    const TBINIFile ini(QFile::encodeName(settingsFile()).toStdString());
    // After the failed open no current file is left, so no folder is stored.
    QCOMPARE(ini.ReadString("QNLV", "LastDirectory", "unset"), std::string());
}

void TestCatmain::hugeFileThatIsNoCatalogueIsRejectedUnread()
{
    // Gigabytes of hole: what the file is besides no catalogue is not worth reading it.
    const QString file = m_root->filePath(QStringLiteral("x.m3d"));
    // A 3 GiB sparse file: large by its size, but it takes little room on disk.
    QVERIFY(makeSparseFile(QFile::encodeName(file).toStdString(), std::uint64_t{3} << 30));
    // Counts the bytes the process reads between here and done().
    const TReadMeter meter;
    Tcatfrm& w = start({file});
    const TReadCount read = meter.done();
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("File ") + file +
                 QStringLiteral(" not supported!\r\nIt cannot be read by this application."));
    QVERIFY(w.CurrentFileName.isEmpty());
    QVERIFY(w.btnExit->isEnabled());
    // The byte bound is checked only where the meter can count; elsewhere only the message is
    // tested.
    if (meter.available())
        QVERIFY2(read.Bytes < 64u << 20, QByteArray::number(qulonglong(read.Bytes)).constData());
}

void TestCatmain::damagedCatalogueIsListedAndReported_data()
{
    QTest::addColumn<qint64>("sizeChange");
    QTest::addColumn<int>("rows");
    // One byte short leaves the second entry partial, so only the first is listed.
    QTest::newRow("cut inside the second entry") << qint64{-1} << 1;
    // Seven extra bytes keep both whole entries listed and still raise the warning.
    QTest::newRow("bytes added after the last") << qint64{7} << 2;
}

void TestCatmain::damagedCatalogueIsListedAndReported()
{
    QFETCH(qint64, sizeChange);
    QFETCH(int, rows);
    const QString path = catalogue({{1000, 10}, {2000, 20}});
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // resize grows or shrinks the file by sizeChange bytes.
    QVERIFY(f.resize(f.size() + sizeChange));
    f.close();
    Tcatfrm& w = start({path});
    QCOMPARE(labelText(w, "lblFileType"), QStringLiteral("Catalogue"));
    QCOMPARE(w.listModel()->rowCount(), rows);
    QCOMPARE(labelText(w, "lblTotalFiles"), QString::number(rows));
    QCOMPARE(m_prompter->messages.size(), 1);
    // A warning rather than an error: the file still opens and keeps its name.
    QCOMPARE(m_prompter->messages[0].type, TMsgDlgType::mtWarning);
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("File ") + path +
                 QStringLiteral(" is damaged!\r\nIts size does not match whole entries; the %1 "
                                "entries before the damage are listed, the rest could not be "
                                "read.")
                     .arg(rows));
    QCOMPARE(w.CurrentFileName, path);
}

// --- Selection and totals -----------------------------------------------------------

void TestCatmain::clickingAndCheckingUpdateTheTotals()
{
    // 1, 2 and 4 MiB with 60, 120 and 240 seconds, none of them checked.
    Tcatfrm& w = start({catalogue({{kMiB, 60}, {2 * kMiB, 120}, {4 * kMiB, 240}})});
    TAudioListModel& m = *w.listModel();

    // A check box of no selected row leaves the selection alone ...
    clickRow(1, true);
    QVERIFY(m.isChecked(1));
    QCOMPARE(w.AudioList.Items(1).Record.Selection.get(), 1);
    // Clicking a box selects nothing.
    QCOMPARE(w.selectedRow(), -1);
    QCOMPARE(labelText(w, "lblCheckedFiles"), QStringLiteral("1"));
    QCOMPARE(labelText(w, "lblCheckedDuration"), QStringLiteral("00:02:00"));
    QCOMPARE(labelText(w, "lblCheckedLength"), QStringLiteral("  2.0"));

    // The check command works on the focused row, from its key in the list.
    w.ListView1->setFocus();
    w.ListView1->setCurrentIndex(m.index(2, 0));
    QTest::keyClick(w.ListView1, Qt::Key_Space);
    QVERIFY(m.isChecked(2));
    QCOMPARE(labelText(w, "lblCheckedFiles"), QStringLiteral("2"));
    // Rows 1 and 2 together: 2 + 4 MiB is 6.0.
    QCOMPARE(labelText(w, "lblCheckedLength"), QStringLiteral("  6.0"));
    QTest::keyClick(w.ListView1, Qt::Key_Space);
    QVERIFY(!m.isChecked(2));
    QCOMPARE(w.AudioList.Items(2).Record.Selection.get(), 0);
    QCOMPARE(labelText(w, "lblCheckedFiles"), QStringLiteral("1"));

    // Unchecking by a click on the box again.
    clickRow(1, true);
    QVERIFY(!m.isChecked(1));
    QCOMPARE(labelText(w, "lblCheckedFiles"), QStringLiteral("0"));
    QVERIFY(w.btnPlay->isEnabled()); // a row is still selected

    // A click in empty space still recomputes.
    w.ListView1->selectionModel()->clear();
    QTest::mouseClick(w.ListView1->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, w.ListView1->viewport()->height() - 5));
    // With no row selected, Play turns off once the click recomputes.
    QVERIFY(!w.btnPlay->isEnabled());
}

void TestCatmain::checkingAnotherRowMovesTheSelection()
{
    Tcatfrm& w = start({catalogue({{100, 1}, {200, 2}, {300, 3}})});
    TAudioListModel& m = *w.listModel();
    clickRow(0, false);
    QCOMPARE(w.selectedRow(), 0);
    // Cleared so that the check below is what sets it.
    w.CheckChanged = false;
    // A check set in the model, as the list's check box does, moves both the selection and the
    // focus to that row.
    m.setChecked(2, true);
    QCOMPARE(w.selectedRow(), 2);
    QCOMPARE(w.focusedRow(), 2);
    QVERIFY(w.CheckChanged);
    QCOMPARE(w.AudioList.Items(2).Record.Selection.get(), 1);
    // The totals wait for the click.
    QCOMPARE(labelText(w, "lblCheckedFiles"), QStringLiteral("0"));
}

void TestCatmain::contextMenuFollowsTheFocusedRow()
{
    Tcatfrm& w = start({catalogue({{100, 1}, {200, 2}})});
    // Without a focused row the menu and the check command change nothing.
    w.ListView1->selectionModel()->clearCurrentIndex();
    w.pmViewPopup();
    w.mbtnCheckClick();
    // Without a focused row the popup leaves the design caption, without the & that a focused row
    // gives it.
    QCOMPARE(w.mbtnCheck->text(), QStringLiteral("Check"));
    QVERIFY(w.mbtnPlayChecked->isEnabled());
    QCOMPARE(w.listModel()->checkedCount(), 0);

    w.ListView1->setCurrentIndex(w.listModel()->index(0, 0));
    w.pmViewPopup();
    QCOMPARE(w.mbtnCheck->text(), QStringLiteral("&Check"));
    // No row is checked yet, so Play checked is off.
    QVERIFY(!w.mbtnPlayChecked->isEnabled());

    w.mbtnCheck->trigger();
    w.pmViewPopup();
    // A checked focused row turns the caption into Uncheck.
    QCOMPARE(w.mbtnCheck->text(), QStringLiteral("Un&check"));
    QVERIFY(w.mbtnPlayChecked->isEnabled());
    QCOMPARE(labelText(w, "lblCheckedFiles"), QStringLiteral("1"));
}

void TestCatmain::limitColoursTheCheckedTotals()
{
    // Limit 0 allows 650 MB and 4440 seconds; limit 1 has only a name.
    writeSettings(
        "[QNLV]\nLimiter0=CD-R 74 min;650;M;4440\nLimiter1=Name only\nDefaultLimiter=0\n");
    // Entries given as bytes, seconds and mark, so rows 0 and 3 come checked.
    Tcatfrm& w = start(
        {catalogue({{650 * kMiB - 100, 4000, 1}, {100, 441}, {1, 0}, {0, 65535, 1}, {0, 30465}})});
    TAudioListModel& m = *w.listModel();
    const QColor red(255, 0, 0);
    const QColor black(0, 0, 0);
    // Entries stored checked are measured against the limit as they come in.
    QCOMPARE(labelText(w, "lblCheckedFiles"), QStringLiteral("2"));
    // Rows 0 and 3 add up to 4000 + 65535 seconds, past 4440, so the duration is red. Their 650
    // MiB - 100 bytes stay within 650 MB, so the length is black.
    QCOMPARE(labelColour(w, "lblCheckedDuration"), red);
    QCOMPARE(labelColour(w, "lblCheckedLength"), black);
    auto checkOnly = [&](std::initializer_list<int> rows) {
        for (int r = 0; r < m.rowCount(); ++r)
            m.setChecked(r, std::find(rows.begin(), rows.end(), r) != rows.end());
        // Totals and colours are recomputed only in the list's click handler, so each change ends
        // with a call to it.
        w.ListView1Click();
    };

    checkOnly({0, 1}); // exactly 650 MB, 4441 seconds
    // (650 MiB - 100) + 100 bytes is exactly the limit, and equal is not over, so the length stays
    // black. 4441 seconds is one more than 4440, so the duration is red.
    QCOMPARE(labelText(w, "lblCheckedLength"), QStringLiteral("650.0"));
    QCOMPARE(labelColour(w, "lblCheckedLength"), black);
    QCOMPARE(labelText(w, "lblCheckedDuration"), QStringLiteral("01:14:01"));
    QCOMPARE(labelColour(w, "lblCheckedDuration"), red);

    checkOnly({0, 1, 2}); // one byte more
    QCOMPARE(labelColour(w, "lblCheckedLength"), red);

    checkOnly({3, 4});
    // Rows 3 and 4 give 65535 + 30465 = 96000 seconds, which is 26:40:00; their 0 bytes keep the
    // length black.
    QCOMPARE(labelText(w, "lblCheckedDuration"), QStringLiteral("26:40:00"));
    QCOMPARE(labelColour(w, "lblCheckedLength"), black);

    // A limit without numbers colours nothing; neither does no limit.
    for (int limit : {1, -1}) {
        // Limit 1 has no numbers and -1 is no limit, so neither colours anything.
        w.DefaultLimiter = limit;
        checkOnly({0, 1, 2, 3});
        QCOMPARE(labelColour(w, "lblCheckedLength"), black);
        QCOMPARE(labelColour(w, "lblCheckedDuration"), black);
    }
    // The whole catalogue's totals never change colour.
    QCOMPARE(labelColour(w, "lblTotalLength"), black);
}

void TestCatmain::setupDialogChoosesTheLimit()
{
    // Under limit 0 the single 100-byte entry stays black; under Tiny its checked length goes red.
    writeSettings(
        "[QNLV]\nLimiter0=CD-R 74 min;650;M;4440\nLimiter1=Tiny;1;;1\nDefaultLimiter=0\n");
    Tcatfrm& w = start({catalogue({{100, 10}})});
    w.listModel()->setChecked(0, true);
    w.ListView1Click();
    QCOMPARE(labelColour(w, "lblCheckedLength"), QColor(0, 0, 0));

    QStringList offered;
    // A combo box never reports -2, so this value shows whether the callback ran.
    int shownIndex = -2;
    m_prompter->onDialog = [&](QDialog& d) {
        // The prompter runs every dialog through this callback; any dialog other than setup is
        // rejected.
        auto* setup = qobject_cast<TfrmSetup*>(&d);
        if (!setup) return int(QDialog::Rejected);
        auto* list = setup->findChild<QComboBox*>(QStringLiteral("cbLimiters"));
        for (int i = 0; i < list->count(); ++i) offered << list->itemText(i);
        shownIndex = list->currentIndex();
        // The checks sit in a lambda that returns void, because QCOMPARE and QVERIFY return on
        // failure and this callback has to return an int.
        [&] {
            QCOMPARE(setup->windowTitle(), QStringLiteral("Setup"));
            QCOMPARE(setup->size(), QSize(350, 162));
            QCOMPARE(list->width(), 236);
            QVERIFY(!list->isEditable());
            QVERIFY(setup->lblNoLimits->isHidden());
        }();
        list->setCurrentIndex(1);
        setup->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        // The dialog's result after OK, returned as if the dialog had been run.
        return setup->result();
    };
    w.btnSetup->click();
    QCOMPARE(offered, (QStringList{"CD-R 74 min", "Tiny"}));
    QCOMPARE(shownIndex, 0);
    QCOMPARE(w.DefaultLimiter, 1);
    // The colours wait for the next click in the list.
    QCOMPARE(labelColour(w, "lblCheckedLength"), QColor(0, 0, 0));
    w.ListView1Click();
    QCOMPARE(labelColour(w, "lblCheckedLength"), QColor(255, 0, 0));

    // Closed by its close box with no limits to choose from: no limit.
    w.Limiters.clear();
    QString hint;
    // The dialog is shown and then closed by close(), as its close box would do, and whatever
    // result that leaves is returned.
    m_prompter->onDialog = [&](QDialog& d) {
        d.show();
        if (auto* setup = qobject_cast<TfrmSetup*>(&d); setup && setup->lblNoLimits->isVisible())
            hint = setup->lblNoLimits->text();
        d.close();
        return d.result();
    };
    w.btnSetup->click();
    QCOMPARE(w.DefaultLimiter, -1);
    // With none to choose, the dialog says how to add one, and where.
    QVERIFY2(hint.contains(QStringLiteral("Limiter0=")) && hint.contains(settingsFile()),
             qPrintable(hint));

    QVERIFY(w.close());
    const TBINIFile ini(QFile::encodeName(settingsFile()).toStdString());
    QCOMPARE(ini.ReadInteger("QNLV", "DefaultLimiter", 99), -1);
}

void TestCatmain::listKeysOpenTheMenuAndEscapeExits_data()
{
    QTest::addColumn<bool>("rowSelected");
    QTest::newRow("no row selected") << false;
    QTest::newRow("a row selected") << true;
}

void TestCatmain::listKeysOpenTheMenuAndEscapeExits()
{
    QFETCH(bool, rowSelected);
    Tcatfrm& w = start({catalogue({{100, 10}, {200, 20}})});
    w.ListView1->setFocus();
    // Row 1 is current; the unselected case clears the selection but keeps the row current.
    w.ListView1->setCurrentIndex(w.listModel()->index(1, 1));
    if (!rowSelected) w.ListView1->selectionModel()->clearSelection();
    // Shift+F10 and the Menu key each have to open the menu.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        QTest::keyClick(w.ListView1, key, modifiers);
        // The popup may show after the key click returns, so the check retries.
        QTRY_VERIFY(w.pmView->isVisible());
        w.pmView->close();
    }
    QVERIFY(w.isVisible());
    // Escape in the list closes the window whether or not a row is selected.
    QTest::keyClick(w.ListView1, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

// Tab goes the way the eye does, and every column orders from the keyboard
// as its header's click does.
void TestCatmain::keyboardReachesTheListTheButtonsAndTheOrder()
{
    Tcatfrm& w = start({catalogue({{300, 10}, {100, 30}, {200, 20}})});
    // The list has the focus after start.
    QCOMPARE(QApplication::focusWidget(), w.ListView1);
    // Starting from the filter, Tab runs through the list, Open, Save and About.
    w.ebFilter->setFocus(Qt::TabFocusReason);
    const QWidget* expected[] = {w.ListView1, w.btnPlayChecked, w.btnSave, w.btnTagView};
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    w.ListView1->setFocus();
    // Ctrl+3 orders by the third column, time. The times are 10, 20 and 30 seconds, and the
    // shortest comes first.
    QTest::keyClick(w.ListView1, Qt::Key_3, Qt::ControlModifier);
    // Ordering runs apart from the window, so the checks retry until it lands.
    QTRY_COMPARE(w.sortColumn(), int(TAudioListModel::colTime));
    QTRY_COMPARE(w.listModel()->cellText(0, TAudioListModel::colTime), QStringLiteral("0:10"));
    // The same key again turns the order round.
    QTest::keyClick(w.ListView1, Qt::Key_3, Qt::ControlModifier);
    QTRY_COMPARE(w.listModel()->cellText(0, TAudioListModel::colTime), QStringLiteral("0:30"));
    QVERIFY(w.sortDescending());
    w.pmView->popup(w.ListView1->mapToGlobal(QPoint(10, 30)));
    // Called directly so that the Order by entries reflect the current order before they are read.
    w.pmViewPopup();
    const QList<QAction*> order = w.pmView->mbtnOrderBy;
    QCOMPARE(order.size(), int(TAudioListModel::kColumnCount));
    for (int c = 0; c < order.size(); ++c) {
        QCOMPARE(order[c]->isChecked(), c == TAudioListModel::colTime);
        // Column c has Ctrl with the digit c + 1.
        QCOMPARE(order[c]->shortcut(), QKeySequence(Qt::CTRL | (Qt::Key_1 + c)));
    }
    w.pmView->close();
}

// --- Window behaviour ------------------------------------------------------------------

void TestCatmain::windowSnapsBackToItsWidth()
{
    Tcatfrm& w = start({});
    // A width under the design's 658 returns to 658, while the height of 300 is kept.
    w.resize(500, 300);
    QCOMPARE(w.width(), 658);
    QCOMPARE(w.height(), 300);
    // Larger sizes are kept as asked.
    w.resize(900, 700);
    QCOMPARE(w.size(), QSize(900, 700));
}

// Times from 10:00, sizes from 100 MB and a duration of more than 100,000
// hours are shown whole, and a wider window gives the values room.
void TestCatmain::valuesAreNeverCutAndFollowTheWindow()
{
    // 6000 entries of INT32_MAX bytes, which is just under 2 GiB and shown as 2048.0 MB, each
    // 65535 seconds long.
    std::vector<TEntry> entries(6000, TEntry{INT32_MAX, 65535});
    // 3599 seconds is 59:59, the widest time under an hour.
    entries[0].duration = 3599;
    Tcatfrm& w = start({catalogue(entries)});
    QCOMPARE(w.listModel()->cellText(0, TAudioListModel::colTime), QStringLiteral("59:59"));
    QCOMPARE(w.listModel()->cellText(0, TAudioListModel::colLength), QStringLiteral("2048.0 MB"));
    const QFontMetrics cells = w.ListView1->fontMetrics();
    // Each value must have more than 4 pixels to spare beyond the width of its text.
    for (const int column : {int(TAudioListModel::colTime), int(TAudioListModel::colLength)})
        QVERIFY2(w.ListView1->columnWidth(column) >
                     cells.horizontalAdvance(w.listModel()->cellText(0, column)) + 4,
                 qPrintable(w.listModel()->cellText(0, column)));
    // 5999 x 65535 + 3599 seconds.
    QCOMPARE(labelText(w, "lblTotalDuration"), QStringLiteral("109207:47:44"));
    QCoreApplication::processEvents();
    // A label fits when its contents area is at least as wide as its text.
    const auto fits = [&](QLabel* l) {
        return l->contentsRect().width() >= l->fontMetrics().horizontalAdvance(l->text());
    };
    // Every caption and value of the totals, whole, once the window has
    // grown to the widths its last totals ask for.
    for (QLabel* l : w.pnlBottom->findChildren<QLabel*>())
        QTRY_VERIFY2(fits(l), qPrintable(l->text()));
    // Growing to fit the totals never leaves the window under the design width.
    QVERIFY(w.width() >= Tcatfrm::kDesignWidth);

    const auto namesWidth = [&] {
        int sum = 0;
        for (const int c : {int(TAudioListModel::colArtist), int(TAudioListModel::colTitle),
                            int(TAudioListModel::colFileName), int(TAudioListModel::colVolume)})
            sum += w.ListView1->columnWidth(c);
        return sum;
    };
    const int namesBefore = namesWidth();
    const int totalWidth = w.lblTotalDuration->width();
    const int urlWidth = w.lblWWWURL->width();
    // 300 pixels wider: the four name columns take at least 290 of them, and the totals and the
    // web label widen too.
    w.resize(w.width() + 300, w.height());
    QCoreApplication::processEvents();
    QVERIFY(namesWidth() >= namesBefore + 290);
    QVERIFY(w.lblTotalDuration->width() > totalWidth);
    QVERIFY(w.lblWWWURL->width() > urlWidth);
    // The design's minimum still holds.
    w.resize(100, w.height());
    QVERIFY(w.width() >= Tcatfrm::kDesignWidth);
}

// Until the user sizes a column, the columns share the list's width by what
// their values need: short ones whole, long ones alike, none past the edge.
void TestCatmain::columnsFitTheirValues_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("room");
    QTest::newRow("room for all") << QStringLiteral("Morning Tide")
                                  << QStringLiteral("01 Morning Tide (live at the Harbour).mp3")
                                  << true;
    QTest::newRow("more than the room")
        << QString(28, QLatin1Char('W')) + QStringLiteral(" and more words than fit here")
        << QString(40, QLatin1Char('M')) + QStringLiteral(".mp3") << false;
}

void TestCatmain::columnsFitTheirValues()
{
    QFETCH(QString, title);
    QFETCH(QString, fileName);
    QFETCH(bool, room);
    std::vector<TMPEGAudioRecord> rows;
    // Thirty equal rows give the fit values to measure.
    for (int n = 0; n < 30; ++n) {
        TMPEGAudioRecord r = sampleRecord(n, "CD1");
        r.Title.assign(title.toStdString());
        r.FileName.assign("D:\\Music\\" + fileName.toStdString());
        rows.push_back(r);
    }
    const QString path = m_root->filePath(QStringLiteral("fit.m3d"));
    writeCatalogue(path, hkCatalogue, rows);
    Tcatfrm& w = start({path});
    QCoreApplication::processEvents();
    int total = 0;
    for (int c = 0; c < TAudioListModel::kColumnCount; ++c) total += w.ListView1->columnWidth(c);
    // The columns fill the viewport to the pixel.
    QCOMPARE(total, w.ListView1->viewport()->width());
    const QFontMetrics cells = w.ListView1->fontMetrics();
    const auto whole = [&](int c) {
        return w.ListView1->columnWidth(c) > cells.horizontalAdvance(w.listModel()->cellText(0, c));
    };
    QVERIFY(whole(TAudioListModel::colArtist));
    QVERIFY(whole(TAudioListModel::colVolume));
    // With room, the title and the file name show whole; without room, the two long columns get
    // the same width.
    if (room) {
        QVERIFY(whole(TAudioListModel::colTitle));
        QVERIFY(whole(TAudioListModel::colFileName));
    } else {
        QCOMPARE(w.ListView1->columnWidth(TAudioListModel::colTitle),
                 w.ListView1->columnWidth(TAudioListModel::colFileName));
    }
}

// A width the user chose stays when the window changes.
void TestCatmain::aColumnTheUserSizedStays()
{
    Tcatfrm& w = start({});
    // A header resize counts as the user's, which stops the fitting, so widening the window leaves
    // the column at 260.
    w.ListView1->horizontalHeader()->resizeSection(TAudioListModel::colTitle, 260);
    w.resize(w.width() + 200, w.height());
    QCoreApplication::processEvents();
    QCOMPARE(w.ListView1->columnWidth(TAudioListModel::colTitle), 260);
    QVERIFY(!w.catalogueList().fitsColumns());
}

void TestCatmain::windowAndColumnsAreRemembered()
{
    {
        Tcatfrm& w = start({});
        w.resize(900, 610);
        w.move(40, 50);
        w.ListView1->setColumnWidth(TAudioListModel::colArtist, 222);
        QVERIFY(w.close());
        // Reset so that the next start begins with no window.
        m_window.reset();
    }
    const TBINIFile ini(QFile::encodeName(settingsFile()).toStdString());
    QVERIFY(!ini.ReadString("QNLV", "WindowGeometry", "").empty());
    // Widths are stored separated by commas, artist first.
    QCOMPARE(ini.ReadString("QNLV", "ColumnWidths", "").substr(0, 4), std::string("222,"));
    {
        // A catalogue shown keeps the widths brought back.
        Tcatfrm& w = start({catalogue({{1000, 10}})});
        QCOMPARE(w.size(), QSize(900, 610));
        QCOMPARE(w.pos(), QPoint(40, 50));
        // The fit for the catalogue shown does not override the width brought back.
        QCOMPARE(w.ListView1->columnWidth(TAudioListModel::colArtist), 222);
        // A window kept far off every screen comes back onto one.
        w.move(20000, 20000);
        QVERIFY(w.close());
        m_window.reset();
    }
    {
        Tcatfrm& w = start({});
        // Geometry brought back from far off every screen is moved onto a screen's available area.
        QVERIFY(w.screen()->availableGeometry().intersects(w.frameGeometry()));
        QVERIFY(w.close());
        m_window.reset();
    }
    // Values that are no window state are passed over.
    writeSettings("[QNLV]\nWindowGeometry=@@@\nColumnWidths=1,2,x,4,5,6\n");
    Tcatfrm& w = start({});
    // Geometry that cannot be read and widths that include a non-number are both passed over, so
    // the columns are fitted again and the design width holds.
    QVERIFY(w.ListView1->columnWidth(TAudioListModel::colArtist) >= 150);
    QVERIFY(w.catalogueList().fitsColumns());
    QVERIFY(w.width() >= Tcatfrm::kDesignWidth);
}

void TestCatmain::homeEndAndCheckingEveryRow()
{
    // Five entries of 1 MiB and 60 seconds, with only row 3 checked.
    Tcatfrm& w =
        start({catalogue({{kMiB, 60}, {kMiB, 60}, {kMiB, 60}, {kMiB, 60, 1}, {kMiB, 60}})});
    w.ListView1->setFocus();
    w.ListView1->setCurrentIndex(w.listModel()->index(2, 1));
    QTest::keyClick(w.ListView1, Qt::Key_End);
    QCOMPARE(w.focusedRow(), 4);
    QTest::keyClick(w.ListView1, Qt::Key_Home);
    QCOMPARE(w.focusedRow(), 0);

    // Each command's key, with the checked count and duration it leaves.
    const std::tuple<const char*, QKeySequence, QString, QString> commands[] = {
        {"mbtnCheckAll", QKeySequence(Qt::CTRL | Qt::Key_A), "5", "0:05:00"},
        {"mbtnUncheckAll", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), "0", "0:00:00"},
    };
    for (const auto& [name, key, files, duration] : commands) {
        QCOMPARE(w.findChild<QAction*>(QString::fromLatin1(name))->shortcut(), key);
        QTest::keySequence(w.ListView1, key);
        QCOMPARE(labelText(w, "lblCheckedFiles"), files);
        // The checked duration shows hours in two digits, so "0:05:00" is read as "00:05:00".
        QCOMPARE(labelText(w, "lblCheckedDuration"), QStringLiteral("00:") + duration.right(5));
    }
    // Only row 1 is checked before the inversion.
    w.listModel()->setChecked(1, true);
    w.ListView1Click();
    // Inverting all five turns row 1 off and the other four on, giving 4.
    QTest::keySequence(w.ListView1, QKeySequence(Qt::CTRL | Qt::Key_I));
    QCOMPARE(labelText(w, "lblCheckedFiles"), QStringLiteral("4"));
    QVERIFY(!w.listModel()->isChecked(1));
    QVERIFY(w.listModel()->isChecked(0) && w.listModel()->isChecked(4));
    // The entries' marks follow, as for a single check.
    QCOMPARE(int(w.AudioList.Items(0).Record.Selection), 1);
    QCOMPARE(int(w.AudioList.Items(1).Record.Selection), 0);
    QVERIFY(w.CheckChanged);
    QVERIFY(w.btnPlay->isEnabled());
}

void TestCatmain::controlCharactersAreShownAsSpaces()
{
    TContactData owner;
    owner.Title = "Two\r\nlines";
    owner.Name = "Ann\tSmith";
    std::vector<TMPEGAudioRecord> recs = records({{kMiB, 60}});
    recs[0].Artist.assign("Esc\x1B[31mRed");
    const QString path = m_root->filePath(QStringLiteral("controls.m3d"));
    writeCatalogue(path, hkCatalogue, recs, owner);
    Tcatfrm& w = start({path});
    // Each control character becomes one space, so a carriage return and line feed give two.
    QCOMPARE(labelText(w, "lblTitle"), QStringLiteral("Two  lines"));
    QCOMPARE(labelText(w, "lblName"), QStringLiteral("Ann Smith"));
    QCOMPARE(w.listModel()->cellText(0, TAudioListModel::colArtist), QStringLiteral("Esc [31mRed"));
}

void TestCatmain::newerCatalogueVersionIsNamed()
{
    // A header of version 259 with one entry of today's size after it.
    Bytes bytes = datafileHeader(259, kViewerAppId, hkCatalogue, {});
    // The size matches one whole entry, so only the version refuses the file.
    bytes.resize(bytes.size() + kRecordSize, 'x');
    const QString path = m_root->filePath(QStringLiteral("newer.m3d"));
    writeAll(QFile::encodeName(path).toStdString(), bytes);
    start({path});
    QCOMPARE(m_prompter->messages.size(), 1);
    // The message names the file's version and the highest version that can be read.
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("File ") + path +
                 QStringLiteral(" was written by a newer version of the program (datafile "
                                "version 259; this version reads up to 258) and cannot be read."));
}

void TestCatmain::screenReadersHearCaptionsAndCells()
{
    setUpApplication();
    // No display name of its own, which window systems append to captions.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    TContactData owner;
    owner.Name = "Ann";
    Tcatfrm& w = start({catalogue({{kMiB, 3725}, {kMiB, 61}}, hkCatalogue, owner)});
    // 3725 + 61 seconds give 1:03:06; nothing is checked, so the checked length is 0.0.
    const std::tuple<QLabel*, QString, QString> labels[] = {
        {w.lblTotalDuration, "Total duration", "1:03:06"},
        {w.lblCheckedLength, "Selected length (MB)", "0.0"},
        {w.lblFilesCount, "File count", "2"},
        {w.lblName, "Name", "Ann"},
    };
    for (const auto& [label, name, value] : labels) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), name);
        QCOMPARE(a->text(QAccessible::Value), value);
    }
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.ListView1);
    QVERIFY(list && list->tableInterface());
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Catalogue entries"));
    QCOMPARE(list->tableInterface()->rowCount(), 2);
    // Row 1 holds 61 seconds, which reads as 1:01.
    QAccessibleInterface* cell = list->tableInterface()->cellAt(1, TAudioListModel::colTime);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("1:01"));
}

void TestCatmain::enterAndEscapeKeys()
{
    Tcatfrm& w = start({catalogue({{100, 1}})});
    // Enter in the list plays the focused row; it never opens a file.
    QSignalSpy play(w.mbtnPlay, &QAction::triggered);
    w.ListView1->setFocus();
    w.ListView1->setCurrentIndex(w.listModel()->index(0, 0));
    QTest::keyClick(w.ListView1, Qt::Key_Return);
    QCOMPARE(play.count(), 1);
    // No dialog was opened, so Enter did not reach Open.
    QCOMPARE(m_prompter->dialogsRun, 0);
    // Elsewhere Enter presses the default button, "&Open".
    w.btnSetup->setFocus();
    // With Setup focused, Return presses Setup, and its dialog counts as the first.
    QTest::keyClick(&w, Qt::Key_Return);
    QCOMPARE(m_prompter->dialogsRun, 1); // the Setup button had the focus
    w.lblTitle->setFocus();
    w.setFocus();
    // Keypad Enter with no button focused presses the default Open button, whose file dialog
    // counts as the second.
    QTest::keyClick(&w, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(m_prompter->dialogsRun, 2);
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

void TestCatmain::refusedSettingsWriteIsShownAndTheWindowCloses()
{
    // A folder where the file should be refuses every write, root's too.
    QVERIFY(QDir().mkpath(settingsFile()));
    // A directory stands where the settings file should be written.
    Tcatfrm& w = start({});
    // The close still succeeds after the error is shown.
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text, QStringLiteral("Unable to write to ") + settingsFile());
    QCOMPARE(m_prompter->messages[0].type, TMsgDlgType::mtError);
}

void TestCatmain::aCatalogueTooLargeForMemoryIsRefusedAndTheShownOneStays()
{
    const QString shown = catalogue({{1000, 10}, {2000, 20}});
    Tcatfrm& w = start({shown});
    QCOMPARE(w.listModel()->rowCount(), 2);

    const QString big = m_root->filePath(QStringLiteral("big.m3d"));
    writeCatalogue(big, hkCatalogue, records({{1, 1}, {2, 2}, {3, 3}}));
    // 1000 bytes of memory are far less than three entries need.
    m_available = 1000;
    m_prompter->onDialog = [&](QDialog& d) {
        auto* open = qobject_cast<QFileDialog*>(&d);
        if (!open) return int(QDialog::Rejected);
        open->selectFile(big);
        return int(QDialog::Accepted);
    };
    // The Open button runs the file dialog, which picks the big catalogue.
    w.btnPlayChecked->click();
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("The catalogue ") + big +
                 QStringLiteral(" holds 3 entries and needs about 0.0 GB of memory; only 0.0 GB "
                                "are available."));
    QCOMPARE(m_prompter->messages[0].type, TMsgDlgType::mtWarning);
    // The refused file leaves the shown catalogue's name, rows and totals as they were.
    QCOMPARE(w.CurrentFileName, shown);
    QCOMPARE(w.listModel()->rowCount(), 2);
    QCOMPARE(labelText(w, "lblTotalFiles"), QStringLiteral("2"));

    // Given the memory, the same file opens.
    m_available = std::uint64_t{1} << 30;
    // The same onDialog picks the big file again, and no new message is shown.
    w.btnPlayChecked->click();
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(w.CurrentFileName, big);
    QCOMPARE(w.listModel()->rowCount(), 3);
}

QTEST_MAIN(TestCatmain)
#include "test_catmain.moc"
