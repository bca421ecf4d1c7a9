/*
 * Exercises the catalogue window's commands end to end: details, playing one entry or the checked
 * ones, the four save types, copying into a folder, dragging, About and Help, and how each reacts
 * to missing discs and to stored paths that name no file. Every dialog the window would run goes
 * through TTestPrompter::onDialog, which init routes to m_onSave for file dialogs, m_onCopy for
 * the folder dialog and m_onData for the rest, recording each in m_dialogs; messages are captured
 * by the prompter and answered from scripted replies. File addresses go to OpenedFiles instead of
 * the desktop. start writes a catalogue into the per-test temporary tree and builds the window
 * with its program and config folders there; cleanup destroys the window, any help viewer, then
 * the tree.
 */
#include <memory>

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include "appsupport.h"
#include "commands/dragcommand.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/copyfolderdialog.h"
#include "dialogs/copyprogressdialog.h"
#include "dialogs/detailsdialog.h"
#include "dialogs/ownerdatadialog.h"
#include "dialogs/userdatadialog.h"
#include "help/helpviewer.h"
#include "support/fakedrives.h"
#include "util/inifile.h"
#include "util/textcodec.h"
#include "window/cataloguewindow.h"
#include "window/listmodel.h"

using namespace qnlv;
using namespace qnlv::test;

namespace {

// Filter texts as the save dialog lists them; selectNameFilter needs the exact text, so a change
// to the window's filters must be made here too.
const QString kOrderType = QStringLiteral("MPEG Datafile Order (*.m3d)");
const QString kPlaylistType = QStringLiteral("WinAmp playlist (*.m3u)");
const QString kCatalogueType = QStringLiteral("MPEG Datafile Catalogue (*.m3d)");
const QString kHereType = QStringLiteral("M3U8 playlist for this computer (*.m3u8)");

// Reads the bytes as UTF-8, so Windows-1252 values compare equal to the expected text only when
// they are plain ASCII.
QString textOf(const std::string& bytes)
{
    return QString::fromStdString(bytes);
}

// Splits on LF and drops a trailing CR, so CR LF and LF files give the same lines; the empty piece
// after a final newline is removed. A missing file gives a single line naming it, which makes a
// failing comparison readable.
QStringList linesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<no file %1>").arg(path)};
    QStringList lines;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        lines << QFile::decodeName(line);
    }
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The files a playlist for this computer names, without its header and
// entry information.
QStringList filesOf(const QString& path)
{
    QStringList files;
    for (const QString& line : linesOf(path))
        if (!line.startsWith(QLatin1Char('#'))) files << line;
    return files;
}

// A missing file reads as "<missing>", so a comparison with expected bytes fails visibly instead
// of matching an empty file.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& content)
{
    // Creates the parent folders first; a failed open stops only this helper, and its caller
    // carries on.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

// Stands in for the desktop's handler of file addresses.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    // Local paths, converted from the file URLs passed to open, in call order.
    QStringList files;
public slots:
    void open(const QUrl& url) { files << url.toLocalFile(); }
};

// Test functions run in the order declared below, each wrapped by init and cleanup.
class TestCatCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void detailsOfTheFocusedRow();
    void playOneEntryOrSayItIsNotThere();
    void playCheckedWritesExactlyTheCheckedEntries();
    void playCheckedLeavesOutAbsentDiscsAndNamesThem();
    void playSaysWhenNoApplicationTakesTheFile();
    void saveTypesQuestionAndConfirmations_data();
    void saveTypesQuestionAndConfirmations();
    void orderFormCutsTheNameInHeaderAndSettings();
    void catalogueTakesTheOwnerFileAndTheWindowsTitle();
    void windows1252SettingsAreShownAndKept();
    void refusedSettingsWriteSavesNothing();
    void anEmptyListIsNotSaved();
    void failedWriteNamesTheFileAndTheReason();
    void aPlaylistNeverReplacesTheOpenCatalogue();
    void playlistForThisComputerBesideTheStoredOne();
    void saveDialogStartsInTheCataloguesFolder();
    void copiesDiscByDiscIntoTheFolderAsTyped();
    void overwritePoliciesAndAll();
    void missingDiscRetryAndCancelBetweenFiles();
    void folderThatDoesNotExistKeepsTheDialogOpen();
    void folderBrowserStartsAtTheTypedFolder();
    void dragOffersTheFilesOnlyOnAMoveAfterTheChange();
    void buildFileListCheckedSelectedAndMissing();
    void missingDiscToldOncePerPressWithThePathAsStored();
    void pathsThatNameNoFileAreShownAndSkippedWithTheirReason();
    void savedPlaylistLeavesOutPathsThatWouldBreakItsLines();
    void aboutAndHelp();

private:
    // kind and contact set the header written into the catalogue; by default it is a catalogue
    // with empty contact data.
    Tcatfrm& start(const std::vector<TMPEGAudioRecord>& records, std::uint8_t kind = hkCatalogue,
                   const TContactData& contact = {});
    // An entry whose file lies at path (when content is given) on a disc
    // with that label.
    TMPEGAudioRecord entry(int n, const char* label, const QString& path,
                           const QByteArray& content = "audio");
    // Play checked's playlist, in the user's cache folder.
    QString tempPlaylist() const
    {
        // Lies under XDG_CACHE_HOME, which init points into the temporary tree.
        return m_root->filePath(QStringLiteral("cache/quenlor/$temp$.m3u"));
    }
    QString disc(const char* label, const char* name) const
    {
        // disc("A", "a.mp3") is <root>/discs/A/a.mp3, a path the program can open directly.
        return m_root->filePath(QStringLiteral("discs/%1/%2").arg(label, name));
    }
    void check(std::initializer_list<int> rows);
    void focus(int row);
    // The save dialog's answer: this name and file type.
    void answerSave(const QString& fileName, const QString& type);
    // The copy destination's answer: this text, this policy, then Copy.
    void answerCopy(const QString& folder, QRadioButton* TfrmFolderSelect::*policy = nullptr);

    // Remade by each init and removed by cleanup, after the window that reads from it.
    std::unique_ptr<QTemporaryDir> m_root;
    // Program folder with a trailing slash; the lyrathen.ini and corvane.ini settings files are
    // written and read there.
    QString m_program;
    QString m_config;
    std::shared_ptr<TTestPrompter> m_prompter;
    std::unique_ptr<Tcatfrm> m_window;
    OpenedFiles m_opened;
    // Hooks set by the tests and cleared by init; null means the matching dialog is accepted
    // unchanged.
    std::function<int(QDialog&)> m_onSave;
    std::function<int(QDialog&)> m_onCopy;
    std::function<int(QDialog&)> m_onData;
    // Every dialog run since init, in order, for counting which dialogs a command opened.
    QList<QDialog*> m_dialogs;
};

void TestCatCommands::initTestCase()
{
    // Keeps the application running when a test's window closes, so the later tests are not ended
    // with it.
    QApplication::setQuitOnLastWindowClosed(false);
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");
}

void TestCatCommands::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestCatCommands::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_program = m_root->filePath(QStringLiteral("quenlor")) + QLatin1Char('/');
    m_config = m_root->filePath(QStringLiteral("config/quenlor")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(m_program));
    // Pointing the XDG folders into the temporary tree keeps the user's own settings and cache
    // untouched and gives each test an empty cache.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("cache"))));
    m_prompter = std::make_shared<TTestPrompter>();
    m_opened.files.clear();
    // A hook left by the previous test could otherwise answer this one's dialogs.
    m_onSave = m_onCopy = m_onData = nullptr;
    m_dialogs.clear();
    // File dialogs and the folder dialog are matched first, so m_onData sees only the other
    // dialogs; any dialog without a hook is accepted.
    m_prompter->onDialog = [this](QDialog& d) {
        m_dialogs << &d;
        if (qobject_cast<QFileDialog*>(&d) && m_onSave) return m_onSave(d);
        if (qobject_cast<TfrmFolderSelect*>(&d) && m_onCopy) return m_onCopy(d);
        if (m_onData) return m_onData(d);
        return int(QDialog::Accepted);
    };
}

void TestCatCommands::cleanup()
{
    // The window is destroyed before the tree it reads from; the help viewer is deleted outright
    // because it can outlive the window.
    m_window.reset();
    if (THelpViewer* v = THelpViewer::instance()) delete v;
    m_root.reset();
}

Tcatfrm& TestCatCommands::start(const std::vector<TMPEGAudioRecord>& records, std::uint8_t kind,
                                const TContactData& contact)
{
    const QString path = m_root->filePath(QStringLiteral("catalogue.m3d"));
    writeCatalogue(path, kind, records, contact);
    TViewerStart s;
    s.arguments = {QStringLiteral("qnlv"), path};
    s.programFolder = m_program;
    s.configFolder = m_config;
    s.prompter = m_prompter;
    m_window = std::make_unique<Tcatfrm>(std::move(s));
    m_window->show();
    m_window->activateWindow();
    // Waits up to 5 s for the first activation, then for the whole catalogue; a timeout only warns
    // and leaves the test's own checks to fail.
    if (!QTest::qWaitFor([this] { return m_window->firstActivationDone(); }, 5000))
        qWarning("the window was never activated");
    if (!waitForLoad(*m_window)) qWarning("the catalogue was never read whole");
    return *m_window;
}

TMPEGAudioRecord TestCatCommands::entry(int n, const char* label, const QString& path,
                                        const QByteArray& content)
{
    TMPEGAudioRecord r = sampleRecord(n, label);
    // Catalogues store their paths in Windows-1252.
    r.FileName.assign(utf8ToCp1252(path.toStdString()));
    // Passing {} gives a null QByteArray, so no file is written and the entry's file is absent;
    // the default writes "audio".
    if (!content.isNull()) writeFile(path, content);
    return r;
}

void TestCatCommands::check(std::initializer_list<int> rows)
{
    for (const int row : rows) m_window->listModel()->setChecked(row, true);
    // setChecked changes only the model; this makes the window take the checks in as a click on
    // the list would.
    m_window->ListView1Click();
}

void TestCatCommands::focus(int row)
{
    // Sets the current index on column 0 of that row, which the commands take as the focused row.
    m_window->ListView1->setCurrentIndex(m_window->listModel()->index(row, 0));
}

void TestCatCommands::answerSave(const QString& fileName, const QString& type)
{
    // Name and type are captured by value, so the answer stays valid after the caller's strings
    // are gone.
    m_onSave = [fileName, type](QDialog& d) {
        auto& dialog = static_cast<QFileDialog&>(d);
        dialog.selectNameFilter(type);
        dialog.selectFile(fileName);
        return int(QDialog::Accepted);
    };
}

// policy points at one of the dialog's radio-button members, e.g.
// &TfrmFolderSelect::rbKeepExisting; null keeps the dialog's default. btnOK->click() runs the
// dialog's own checks, so the result returned says whether it really accepted.
void TestCatCommands::answerCopy(const QString& folder, QRadioButton* TfrmFolderSelect::*policy)
{
    m_onCopy = [folder, policy](QDialog& d) {
        auto& dialog = static_cast<TfrmFolderSelect&>(d);
        dialog.ebSelectedFolder->setText(folder);
        if (policy) (dialog.*policy)->setChecked(true);
        dialog.btnOK->click();
        return dialog.result();
    };
}

// --- Details and playing -----------------------------------------------------------

void TestCatCommands::detailsOfTheFocusedRow()
{
    Tcatfrm& w = start({entry(0, "A", disc("A", "a.mp3")), entry(1, "B", disc("B", "b.mp3"))});
    // With no row focused, Details opens no dialog.
    w.mbtnDetailsClick();
    QCOMPARE(m_dialogs.size(), 0);

    focus(1);
    QString caption, label;
    m_onData = [&](QDialog& d) {
        if (auto* details = qobject_cast<TfrmDetails*>(&d)) {
            caption = details->windowTitle();
            label = details->lblVolumeLabel->text();
        }
        // Any nonzero result will do; only the captured caption and label matter.
        return 1;
    };
    w.mbtnDetailsClick();
    QCOMPARE(m_dialogs.size(), 1);
    // The dialog's caption is the entry's full path.
    QCOMPARE(caption, disc("B", "b.mp3"));
    QCOMPARE(label, QStringLiteral("B"));
}

void TestCatCommands::playOneEntryOrSayItIsNotThere()
{
    // The third entry is stored relative to the catalogue, as a catalogue
    // kept beside its files is; the program's current folder is elsewhere.
    TMPEGAudioRecord beside = entry(2, "A", disc("A", "c.mp3"));
    // A relative path, with backslashes as stored on Windows.
    beside.FileName.assign("discs\\A\\c.mp3");
    // Moving the current folder away means the file can only be found relative to the catalogue,
    // not to the process.
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    Tcatfrm& w =
        start({entry(0, "A", disc("A", "a.mp3")), entry(1, "B", disc("B", "b.mp3"), {}), beside});
    focus(0);
    w.ListView1DblClick();
    QCOMPARE(m_opened.files, QStringList{disc("A", "a.mp3")});
    focus(2);
    w.ListView1DblClick();
    QCOMPARE(m_opened.files.size(), 2);
    QCOMPARE(m_opened.files[1], disc("A", "c.mp3"));
    m_opened.files.clear();

    // Play with nothing checked plays the focused row as well.
    focus(1);
    // Nothing checked: Play acts on focused row 1, whose file was never written, so it reports
    // instead of opening anything.
    w.btnPlayClick();
    QVERIFY(m_opened.files.isEmpty());
    QCOMPARE(m_prompter->messages.size(), 1);
    // The message names the path and then the disc's label, with CR LF between its two lines.
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("File: ") + disc("B", "b.mp3") +
                 QStringLiteral(" not found.\r\nIt is on the disc labelled B."));
    QCOMPARE(m_prompter->messages[0].type, TMsgDlgType::mtInformation);
    QCOMPARE(m_prompter->messages[0].buttons, TMsgDlgButtons(mbOK));
}

void TestCatCommands::playCheckedWritesExactlyTheCheckedEntries()
{
    // The third entry names a Windows drive; its disc is mounted here.
    const QString mounted = m_root->filePath(QStringLiteral("mnt/DISC A"));
    writeFile(mounted + QStringLiteral("/Music/2.mp3"), "audio");
    // The disc labelled A is mounted at a folder whose name holds a space; the entry storing
    // D:\Music\2.mp3 must be played from under that mount point.
    TScopedFakeDrives drives({{QFile::encodeName(mounted).toStdString(), dtCDROM, "A"}});
    Tcatfrm& w = start({entry(0, "B", disc("B", "0.mp3")), entry(1, "A", disc("A", "1.mp3")),
                        entry(2, "A", QStringLiteral("D:\\Music\\2.mp3"), {}),
                        entry(3, "C", disc("C", "3 \u00e9t\u00e9.mp3"))});
    // Checked out of order, yet the playlist lists rows 0, 2 and 3 in row order and leaves out
    // focused row 1.
    check({3, 0, 2});
    focus(1);
    // Links that others could plant where a playlist of a guessable name
    // once went, beside the program, are never written through.
    const QString victim = m_root->filePath(QStringLiteral(".bashrc"));
    writeFile(victim, "safe");
    // A link, named as the playlist in the program folder, to a file outside; that file must still
    // read "safe" at the end.
    QVERIFY(QFile::link(victim, m_program + QStringLiteral("$temp$.m3u")));
    w.btnPlayClick();
    const QString playlist = tempPlaylist();
    QCOMPARE(m_opened.files, QStringList{playlist});
    // Masking with 0x7777 keeps all of QFileDevice's permission bits; the cache folder must give
    // exactly 0x7700, read, write and execute for the owner and nothing for group or others.
    QCOMPARE(QFileInfo(QFileInfo(playlist).path()).permissions() & 0x7777,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                 QFile::WriteUser | QFile::ExeUser);
    // Each entry has an #EXTINF line with its duration and "artist - title", then its path; the
    // file on disc A appears under its mount point.
    QCOMPARE(
        linesOf(playlist),
        (QStringList{QStringLiteral("#EXTM3U"), QStringLiteral("#EXTINF:250,Artist 0 - Title 0"),
                     disc("B", "0.mp3"), QStringLiteral("#EXTINF:250,Artist 2 - Title 2"),
                     mounted + QStringLiteral("/Music/2.mp3"),
                     QStringLiteral("#EXTINF:250,Artist 3 - Title 3"),
                     disc("C", "3 \u00e9t\u00e9.mp3")}));

    // Rewritten, not appended to.
    m_window->listModel()->setChecked(3, false);
    // After unchecking row 3, playing again leaves just two files, so the playlist is rewritten
    // rather than appended to.
    w.ListView1Click();
    w.btnPlayClick();
    QCOMPARE(filesOf(playlist),
             (QStringList{disc("B", "0.mp3"), mounted + QStringLiteral("/Music/2.mp3")}));
    QVERIFY(m_prompter->messages.isEmpty());

    // Not even a link in the program's own cache folder is followed.
    QVERIFY(QFile::remove(playlist));
    // This time the playlist itself is a link: the write is refused, nothing new is opened (the
    // count stays 2), and the link's target keeps its bytes.
    QVERIFY(QFile::link(victim, playlist));
    w.btnPlayClick();
    QCOMPARE(m_opened.files.size(), 2);
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("The playlist ") + playlist +
                 QStringLiteral(" could not be written.\r\nis a link; not followed"));
    QCOMPARE(contentOf(victim), QByteArray("safe"));
}

void TestCatCommands::playCheckedLeavesOutAbsentDiscsAndNamesThem()
{
    TScopedFakeDrives drives;
    // An entry that stores a drive-letter path and has no local file, so it could only be found on
    // a mounted disc; no drive is mounted here.
    const auto away = [this](int n, const char* label) {
        return entry(n, label, QStringLiteral("D:\\Music\\%1.mp3").arg(n), {});
    };
    Tcatfrm& w = start({away(0, "MUSIC05"), entry(1, "A", disc("A", "a.mp3")), away(2, "MUSIC02"),
                        away(3, "MUSIC02")});
    check({0, 1, 2, 3});
    // rootsListed counts listings of the mount roots; resetting it lets the test check a single
    // listing for all four entries.
    drives.fake().rootsListed = 0;
    w.btnPlayClick();
    const QString playlist = tempPlaylist();
    QCOMPARE(filesOf(playlist), QStringList{disc("A", "a.mp3")});
    QCOMPARE(m_opened.files, QStringList{playlist});
    QCOMPARE(m_prompter->messages.size(), 1);
    // Absent discs are grouped by label in sorted order, each with its count: MUSIC02 holds
    // entries 2 and 3, MUSIC05 entry 0.
    QCOMPARE(
        m_prompter->messages[0].text,
        QStringLiteral("3 files are on discs that are not mounted: MUSIC02 (2), MUSIC05 (1)."));
    QCOMPARE(m_prompter->messages[0].type, TMsgDlgType::mtInformation);
    QCOMPARE(drives.fake().rootsListed, 1);

    // Nothing present: said, and nothing played.
    m_window->listModel()->setChecked(1, false);
    // Only rows 0 and 2 remain checked, both on absent discs: one more message, nothing new
    // opened, and the earlier playlist untouched.
    m_window->listModel()->setChecked(3, false);
    w.ListView1Click();
    w.btnPlayClick();
    QCOMPARE(m_opened.files.size(), 1);
    QCOMPARE(m_prompter->messages.size(), 2);
    QCOMPARE(
        m_prompter->messages[1].text,
        QStringLiteral("2 files are on discs that are not mounted: MUSIC02 (1), MUSIC05 (1)."));
    QCOMPARE(filesOf(playlist), QStringList{disc("A", "a.mp3")});
}

void TestCatCommands::playSaysWhenNoApplicationTakesTheFile()
{
    Tcatfrm& w = start({entry(0, "A", disc("A", "a.mp3")), entry(1, "A", disc("A", "b.mp3"))});
    // Without a handler the offscreen platform has nothing to open files with.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    focus(0);
    w.ListView1DblClick();
    check({1});
    w.btnPlayClick();
    // The handler is put back before the checks, so a failing compare cannot leave file addresses
    // unhandled for later tests.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");

    const auto told = [](const QString& path) {
        return QStringLiteral("No application is set up on this system to open ") + path +
               QStringLiteral(".\r\nInstall a player, or choose one for files of this kind in "
                              "the desktop's settings.");
    };
    QCOMPARE(m_prompter->messages.size(), 2);
    QCOMPARE(m_prompter->messages[0].text, told(disc("A", "a.mp3")));
    // The second message names the playlist, since playing checked rows opens the playlist and not
    // the files.
    QCOMPARE(m_prompter->messages[1].text, told(tempPlaylist()));
    QCOMPARE(m_prompter->messages[1].type, TMsgDlgType::mtWarning);
}

// --- Saving ------------------------------------------------------------------------------

void TestCatCommands::saveTypesQuestionAndConfirmations_data()
{
    // Rows 0 and 2 are checked when checkSome is set; answer is the reply to the checked-only
    // question, 0 when none should be asked.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("checkSome");
    QTest::addColumn<int>("answer");
    // The file expected on disk after the type's extension has been added.
    QTest::addColumn<QString>("savedAs");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("confirmation");
    const QString order = QStringLiteral("MPEG Audio Datafile Order Form saved");
    const QString list = QStringLiteral("WinAmp playlist saved.");
    const QString cat = QStringLiteral("MPEG Audio Datafile Catalogue saved");
    const QString here = QStringLiteral("M3U8 playlist saved.");
    // "out" gains the type's extension while "out.m3d" keeps it as typed. Yes saves the 2 checked
    // rows, No all 3; with nothing checked no question is asked and all 3 are saved.
    QTest::newRow("order, checked only")
        << kOrderType << "out" << true << int(mbYes) << "out.m3d" << 2 << order;
    QTest::newRow("order, all") << kOrderType << "out.m3d" << true << int(mbNo) << "out.m3d" << 3
                                << order;
    QTest::newRow("order, none checked")
        << kOrderType << "out" << false << 0 << "out.m3d" << 3 << order;
    QTest::newRow("playlist, checked only")
        << kPlaylistType << "out" << true << int(mbYes) << "out.m3u" << 2 << list;
    QTest::newRow("playlist, all")
        << kPlaylistType << "out.m3u" << true << int(mbNo) << "out.m3u" << 3 << list;
    QTest::newRow("playlist, none checked")
        << kPlaylistType << "out" << false << 0 << "out.m3u" << 3 << list;
    QTest::newRow("catalogue, checked only")
        << kCatalogueType << "out" << true << int(mbYes) << "out.m3d" << 2 << cat;
    QTest::newRow("catalogue, all")
        << kCatalogueType << "out" << true << int(mbNo) << "out.m3d" << 3 << cat;
    QTest::newRow("catalogue, none checked")
        << kCatalogueType << "out" << false << 0 << "out.m3d" << 3 << cat;
    QTest::newRow("here, checked only")
        << kHereType << "out" << true << int(mbYes) << "out.m3u8" << 2 << here;
    QTest::newRow("here, all") << kHereType << "out.m3u8" << true << int(mbNo) << "out.m3u8" << 3
                               << here;
}

void TestCatCommands::saveTypesQuestionAndConfirmations()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(bool, checkSome);
    QFETCH(int, answer);
    QFETCH(QString, savedAs);
    QFETCH(int, entries);
    QFETCH(QString, confirmation);

    Tcatfrm& w = start({entry(0, "A", disc("A", "0.mp3")), entry(1, "A", disc("A", "1.mp3")),
                        entry(2, "A", disc("A", "2.mp3"))});
    if (checkSome) check({0, 2});
    answerSave(m_root->filePath(name), type);
    // Scripted only when a question is expected; TMsgDlgBtn(answer) turns the stored int back into
    // the button.
    if (answer) m_prompter->answers = {TMsgDlgBtn(answer)};
    w.btnSaveClick();

    QStringList texts;
    for (const auto& m : m_prompter->messages) texts << m.text;
    const QStringList expected =
        checkSome
            ? QStringList{QStringLiteral("Do you want to save checked items only?"), confirmation}
            : QStringList{confirmation};
    QCOMPARE(texts, expected);
    // The checked-only question offers Yes and No alone.
    if (checkSome) QCOMPARE(m_prompter->messages[0].buttons, mbYes | mbNo);
    QCOMPARE(m_prompter->messages.last().type, TMsgDlgType::mtInformation);

    const QString saved = m_root->filePath(savedAs);
    // Playlists are counted by their non-comment lines; no data dialog runs, so the file dialog is
    // the only one.
    if (type == kPlaylistType || type == kHereType) {
        QCOMPARE(filesOf(saved).size(), entries);
        QCOMPARE(m_dialogs.size(), 1); // no data dialog for a playlist
    } else {
        TMPEGAudioList list;
        TDatafileHeader header;
        QCOMPARE(list.ReadDatafile(QFile::encodeName(saved).toStdString(), header), kResultOk);
        QCOMPARE(list.Count(), entries);
        // Eight characters: the control character 7, then the name.
        QCOMPARE(*header.AppId, std::string("\x07QNLV1.6"));
        // Header kind 2 for an order form and 1 for a catalogue.
        QCOMPARE(int(*header.HeaderKind), type == kOrderType ? 2 : 1);
        // The file dialog plus the user-data or owner-data dialog.
        QCOMPARE(m_dialogs.size(), 2);
    }
    // The one save dialog of the window remembers the type chosen last.
    QCOMPARE(w.sdFileSave->selectedNameFilter(), type);
}

void TestCatCommands::orderFormCutsTheNameInHeaderAndSettings()
{
    Tcatfrm& w = start({entry(0, "A", disc("A", "0.mp3"))});
    // 40 characters: ten letters then thirty x's.
    const QString longName = QStringLiteral("Abcdefghij") + QString(30, QLatin1Char('x'));
    m_onData = [&](QDialog& d) {
        auto& user = static_cast<TfrmUserData&>(d);
        user.ebName->setText(longName);
        user.ebEmail->setText(QStringLiteral("me@example.org"));
        // Twelve digits typed; the block and the settings keep the first ten.
        user.ebZIP->setText(QStringLiteral("123456789012"));
        // The close box: the result does not matter.
        return int(QDialog::Rejected);
    };
    answerSave(m_root->filePath(QStringLiteral("order.m3d")), kOrderType);
    w.btnSaveClick();

    TMPEGAudioList list;
    TDatafileHeader header;
    QCOMPARE(list.ReadDatafile(m_root->filePath(QStringLiteral("order.m3d")).toStdString(), header),
             kResultOk);
    const std::vector<std::uint8_t>& block = *header.HeaderData;
    // The order form's header block is 204 bytes: 16 reserved zero bytes, then length-prefixed
    // fields starting with the name, its length byte at index 16 and its text from index 17.
    QCOMPARE(block.size(), std::size_t(204));
    // The reserved first field: sixteen zero bytes.
    QVERIFY(std::all_of(block.begin(), block.begin() + 16, [](auto b) { return b == 0; }));
    // Name: length 30, the first 30 characters, nothing after them.
    QCOMPARE(int(block[16]), 30);
    // The first 30 of the 40 characters typed: ten letters and twenty x's.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&block[17]), 30),
             longName.left(30).toLatin1());
    const TContactData data = parseOrderFormBlock(block);
    QCOMPARE(textOf(data.ZIP), QStringLiteral("1234567890"));
    QCOMPARE(textOf(data.EMail), QStringLiteral("me@example.org"));

    // The cut values are also kept under UserInfo in lyrathen.ini in the program folder, so the
    // settings agree with the block.
    TBINIFile settings(QFile::encodeName(m_program + QStringLiteral("lyrathen.ini")).toStdString());
    QCOMPARE(textOf(settings.ReadString("UserInfo", "Name", "")), longName.left(30));
    QCOMPARE(textOf(settings.ReadString("UserInfo", "ZIP", "")), QStringLiteral("1234567890"));
    QCOMPARE(textOf(settings.ReadString("UserInfo", "EMail", "")),
             QStringLiteral("me@example.org"));

    // The next order offers what was kept.
    QString offered;
    // The next save offers the kept, cut name and not the 40 characters typed.
    m_onData = [&](QDialog& d) {
        offered = static_cast<TfrmUserData&>(d).ebName->text();
        return int(QDialog::Accepted);
    };
    w.btnSaveClick();
    QCOMPARE(offered, longName.left(30));
}

void TestCatCommands::catalogueTakesTheOwnerFileAndTheWindowsTitle()
{
    TContactData contact;
    contact.Name = "Orderer";
    // Opened as an order form that carries a contact name; the window's title reads "Order form".
    Tcatfrm& w = start({entry(0, "A", disc("A", "0.mp3"))}, hkOrderForm, contact);
    QCOMPARE(w.lblTitle->text(), QStringLiteral("Order form"));
    const QString ownerFile = m_program + QStringLiteral("corvane.ini");
    // Owner settings as if written earlier, holding only Name, E-Mail and WEB.
    writeFile(ownerFile, "[OwnerInfo]\nName=Harbour Records\nE-Mail=shop@example.org\n"
                         "WEB=https://example.org\n");

    QString offeredTitle, ownerName;
    m_onData = [&](QDialog& d) {
        auto& owner = static_cast<TfrmOwnerData&>(d);
        offeredTitle = owner.ebCatalogueTitle->text();
        ownerName = owner.ebName->text();
        // A 36-character title, longer than the block's field.
        owner.ebCatalogueTitle->setText(QStringLiteral("Harbour Nights, the complete edition"));
        return int(QDialog::Accepted);
    };
    answerSave(m_root->filePath(QStringLiteral("cat.m3d")), kCatalogueType);
    w.btnSaveClick();
    QCOMPARE(offeredTitle, QStringLiteral("Order form"));
    QCOMPARE(ownerName, QStringLiteral("Harbour Records"));

    TMPEGAudioList list;
    TDatafileHeader header;
    QCOMPARE(list.ReadDatafile(m_root->filePath(QStringLiteral("cat.m3d")).toStdString(), header),
             kResultOk);
    const TContactData data = parseOwnerBlock(*header.HeaderData);
    // The title is cut to 30 characters, as the name was in the order form.
    QCOMPARE(textOf(data.Title), QStringLiteral("Harbour Nights, the complete e"));
    QCOMPARE(textOf(data.Name), QStringLiteral("Harbour Records"));
    QCOMPARE(textOf(data.EMail), QStringLiteral("shop@example.org"));
    QCOMPARE(textOf(data.WEB), QStringLiteral("https://example.org"));

    // Every key but Name is written back; the title is kept nowhere.
    const QByteArray ini = contentOf(ownerFile);
    // Keys the file did not hold are written too, while Name stays a single key.
    for (const char* key : {"City=", "ZIP=", "Country=", "Address=", "Phone=", "Fax="})
        QVERIFY2(ini.contains(key), key);
    QCOMPARE(ini.count("Name="), 1);
    QVERIFY(!ini.contains("Harbour Nights"));

    // The next catalogue save offers the window's title again.
    w.btnSaveClick();
    // The offered title comes from the window again, not from the title typed last time.
    QCOMPARE(offeredTitle, QStringLiteral("Order form"));
}

// Settings files written on Windows hold Windows-1252: shown as the text it
// is, saved into the catalogue as such, and written back byte for byte.
void TestCatCommands::windows1252SettingsAreShownAndKept()
{
    const QString mainFile = m_program + QStringLiteral("lyrathen.ini");
    // Limiter0's name and the user's City hold Windows-1252 bytes, not UTF-8.
    writeFile(mainFile, "[QNLV]\r\nLimiter0=Gr\xF6\xDF"
                        "e;700;MB\r\n[UserInfo]\r\nCity=K\xF6ln\r\n");
    const QString ownerFile = m_program + QStringLiteral("corvane.ini");
    writeFile(ownerFile, "[OwnerInfo]\r\nName=M\xFCller\r\nCity=Z\xFCrich\r\nZIP=8000\r\n");
    Tcatfrm& w = start({entry(0, "A", disc("A", "0.mp3"))});
    // Only the name part of the limiter entry, before its first ';', is compared.
    QCOMPARE(QString::fromStdString(w.Limiters.at(0).Name), QStringLiteral("Gr\u00F6\u00DF"
                                                                           "e"));

    QString offeredCity, offeredName;
    m_onData = [&](QDialog& d) {
        auto& owner = static_cast<TfrmOwnerData&>(d);
        offeredName = owner.ebName->text();
        offeredCity = owner.ebCity->text();
        // A changed value with a non-ASCII character, to see how it is written back.
        owner.ebZIP->setText(QStringLiteral("1201 Gen\u00E8ve"));
        return int(QDialog::Accepted);
    };
    answerSave(m_root->filePath(QStringLiteral("cat.m3d")), kCatalogueType);
    w.btnSaveClick();
    QCOMPARE(offeredName, QStringLiteral("M\u00FCller"));
    QCOMPARE(offeredCity, QStringLiteral("Z\u00FCrich"));
    TMPEGAudioList list;
    TDatafileHeader header;
    QCOMPARE(list.ReadDatafile(m_root->filePath(QStringLiteral("cat.m3d")).toStdString(), header),
             kResultOk);
    const TContactData owner = parseOwnerBlock(*header.HeaderData);
    // In the catalogue's owner block the values are Windows-1252 bytes again, not UTF-8.
    QCOMPARE(QByteArray::fromStdString(owner.Name), QByteArray("M\xFCller"));
    QCOMPARE(QByteArray::fromStdString(owner.City), QByteArray("Z\xFCrich"));
    const QByteArray ownerIni = contentOf(ownerFile);
    // An unchanged value goes back byte for byte, CR LF included.
    QVERIFY(ownerIni.contains("City=Z\xFCrich\r\n"));
    // A changed value is written as typed, in UTF-8.
    QVERIFY(ownerIni.contains("ZIP=1201 Gen\xC3\xA8ve\r\n"));

    QString offeredUserCity;
    m_onData = [&](QDialog& d) {
        offeredUserCity = static_cast<TfrmUserData&>(d).ebCity->text();
        return int(QDialog::Accepted);
    };
    // The same round trip for the user data in lyrathen.ini, through an order form.
    answerSave(m_root->filePath(QStringLiteral("order.m3d")), kOrderType);
    w.btnSaveClick();
    QCOMPARE(offeredUserCity, QStringLiteral("K\u00F6ln"));
    QCOMPARE(list.ReadDatafile(m_root->filePath(QStringLiteral("order.m3d")).toStdString(), header),
             kResultOk);
    QCOMPARE(QByteArray::fromStdString(parseOrderFormBlock(*header.HeaderData).City),
             QByteArray("K\xF6ln"));
    QVERIFY(contentOf(mainFile).contains("City=K\xF6ln\r\n"));
}

void TestCatCommands::refusedSettingsWriteSavesNothing()
{
    Tcatfrm& w = start({entry(0, "A", disc("A", "0.mp3"))});
    // A folder where the file should be refuses every write, root's too.
    const QString settings = m_program + QStringLiteral("lyrathen.ini");
    // A folder at the settings file's path, so opening it for writing fails whatever the
    // permissions.
    QVERIFY(QDir().mkpath(settings));
    answerSave(m_root->filePath(QStringLiteral("order.m3d")), kOrderType);
    w.btnSaveClick();
    QCOMPARE(m_prompter->messages.size(), 1);
    // One error naming the settings path; the failed write stops the save before the order file is
    // created.
    QCOMPARE(m_prompter->messages[0].text, QStringLiteral("Unable to write to ") + settings);
    QCOMPARE(m_prompter->messages[0].type, TMsgDlgType::mtError);
    QVERIFY(!QFile::exists(m_root->filePath(QStringLiteral("order.m3d"))));
}

void TestCatCommands::anEmptyListIsNotSaved()
{
    // A rejected file empties the list but leaves Save as it was.
    Tcatfrm& w = start({entry(0, "A", disc("A", "0.mp3"))});
    QVERIFY(w.btnSave->isEnabled());
    // Pointing CurrentFileName at an audio file makes LoadCatalogue reject it and empty the list.
    w.CurrentFileName = m_root->filePath(QStringLiteral("discs/A/0.mp3"));
    w.LoadCatalogue();
    QVERIFY(w.btnSave->isEnabled());
    m_prompter->messages.clear();
    // A real button click: the empty list is caught before the file dialog, so no dialog runs.
    w.btnSave->click();
    QCOMPARE(m_dialogs.size(), 0);
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("The list is empty: there is nothing to save."));
}

void TestCatCommands::failedWriteNamesTheFileAndTheReason()
{
    Tcatfrm& w = start({entry(0, "A", disc("A", "0.mp3"))});
    // The folder "gone" does not exist, so the write fails and the message carries the system's
    // reason after the path.
    const QString target = m_root->filePath(QStringLiteral("gone/list.m3u"));
    answerSave(target, kPlaylistType);
    w.btnSaveClick();
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].type, TMsgDlgType::mtError);
    QVERIFY(m_prompter->messages[0].text.startsWith(QStringLiteral("File ") + target +
                                                    QStringLiteral(" could not be saved.\r\n")));
    QVERIFY(m_prompter->messages[0].text.contains(QStringLiteral("No such file or directory")));
}

void TestCatCommands::aPlaylistNeverReplacesTheOpenCatalogue()
{
    Tcatfrm& w = start({entry(0, "A", disc("A", "0.mp3"))});
    const QString catalogue = w.CurrentFileName;
    // A symbolic link to the catalogue, so the open catalogue must be recognised through the link
    // as well as by its own name.
    QFile::link(catalogue, m_root->filePath(QStringLiteral("link.m3d")));
    QFile original(catalogue);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    const QString names[] = {catalogue, m_root->filePath(QStringLiteral("link.m3d"))};
    // Both playlist types against both names: four attempts, each with one error and the
    // catalogue's bytes unchanged.
    for (const QString& type : {kPlaylistType, kHereType}) {
        for (const QString& name : names) {
            m_prompter->messages.clear();
            answerSave(name, type);
            w.btnSaveClick();
            QCOMPARE(m_prompter->messages.size(), 1);
            QCOMPARE(m_prompter->messages[0].type, TMsgDlgType::mtError);
            QVERIFY(m_prompter->messages[0].text.contains(
                QStringLiteral("is the open catalogue; a playlist cannot replace it.")));
            QVERIFY(original.open(QIODevice::ReadOnly));
            QCOMPARE(original.readAll(), before);
            original.close();
        }
    }
}

// The playlist for this computer names the files where they are found now;
// the stored one keeps the catalogue's Windows-1252 paths and CR LF.
void TestCatCommands::playlistForThisComputerBesideTheStoredOne()
{
    const QString mounted = m_root->filePath(QStringLiteral("mnt/DISC A"));
    writeFile(mounted + QStringLiteral("/Music/Caf\u00e9.mp3"), "audio");
    TScopedFakeDrives drives({{QFile::encodeName(mounted).toStdString(), dtCDROM, "A"}});
    // Entry 0 has a local path, entry 1 a Windows path with a non-ASCII name on mounted disc A,
    // entry 2 a path on a disc that is not mounted.
    Tcatfrm& w = start({entry(0, "B", disc("B", "0.mp3")),
                        entry(1, "A", QStringLiteral("D:\\Music\\Caf\u00e9.mp3"), {}),
                        entry(2, "MUSIC02", QStringLiteral("D:\\Music\\b.mp3"), {})});
    const QString lists = m_root->filePath(QStringLiteral("lists"));
    QVERIFY(QDir().mkpath(lists));

    answerSave(lists + QStringLiteral("/here"), kHereType);
    w.btnSaveClick();
    // LF line ends, paths as found on this computer in the file-name encoding, and no line for the
    // unmounted entry, which the confirmation names instead.
    QCOMPARE(contentOf(lists + QStringLiteral("/here.m3u8")),
             "#EXTM3U\n#EXTINF:250,Artist 0 - Title 0\n" + QFile::encodeName(disc("B", "0.mp3")) +
                 "\n#EXTINF:250,Artist 1 - Title 1\n" +
                 QFile::encodeName(mounted + QStringLiteral("/Music/Caf\u00e9.mp3")) + "\n");
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("M3U8 playlist saved.\r\n1 file is on a disc that is not mounted: "
                            "MUSIC02 (1)."));
    QCOMPARE(m_prompter->messages[0].type, TMsgDlgType::mtInformation);

    answerSave(lists + QStringLiteral("/stored"), kPlaylistType);
    w.btnSaveClick();
    // The stored playlist keeps the paths as stored, in Windows-1252 with CR LF, includes the
    // unmounted entry and has no #EXTINF lines.
    QCOMPARE(contentOf(lists + QStringLiteral("/stored.m3u")),
             QByteArray::fromStdString(utf8ToCp1252(disc("B", "0.mp3").toStdString())) +
                 "\r\nD:\\Music\\Caf\xE9.mp3\r\nD:\\Music\\b.mp3\r\n");

    // Nothing on this computer: said, and nothing saved.
    drives.fake().drives.clear();
    m_prompter->messages.clear();
    // No drives left and the local file removed: nothing can be found, so nothing is written and a
    // warning names all three discs.
    QVERIFY(QFile::remove(disc("B", "0.mp3")));
    answerSave(lists + QStringLiteral("/none.m3u8"), kHereType);
    w.btnSaveClick();
    QVERIFY(!QFile::exists(lists + QStringLiteral("/none.m3u8")));
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("None of these files is on this computer; nothing was saved.\r\n3 "
                            "files are on discs that are not mounted: A (1), B (1), MUSIC02 (1)."));
    QCOMPARE(m_prompter->messages[0].type, TMsgDlgType::mtWarning);
}

void TestCatCommands::saveDialogStartsInTheCataloguesFolder()
{
    // The current folder lies elsewhere, so the dialog's first folder has to come from the
    // catalogue's path.
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    Tcatfrm& w = start({entry(0, "A", disc("A", "0.mp3"))});
    const QString lists = m_root->filePath(QStringLiteral("lists"));
    QVERIFY(QDir().mkpath(lists));
    QStringList startedIn;
    m_onSave = [&](QDialog& d) {
        auto& dialog = static_cast<QFileDialog&>(d);
        startedIn << dialog.directory().absolutePath();
        dialog.selectNameFilter(kPlaylistType);
        dialog.selectFile(lists + QStringLiteral("/out.m3u"));
        return int(QDialog::Accepted);
    };
    w.btnSaveClick();
    // Then where the user went.
    w.btnSaveClick();
    // The first save starts in the catalogue's folder, the second in the folder chosen the first
    // time.
    QCOMPARE(startedIn, (QStringList{QDir(m_root->path()).absolutePath(), lists}));
}

// --- Copying ------------------------------------------------------------------------------

void TestCatCommands::copiesDiscByDiscIntoTheFolderAsTyped()
{
    // Each file holds its own name as content, so a new copy can be told from an "old" one.
    Tcatfrm& w =
        start({entry(0, "B", disc("B", "b1.mp3"), "b1"), entry(1, "A", disc("A", "a1.mp3"), "a1"),
               entry(2, "B", disc("B", "b2.mp3"), "b2"), entry(3, "C", disc("C", "c.mp3"))});
    check({0, 1, 2});
    const QString target = m_root->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    // Existing copies show the order in which the files come.
    for (const char* name : {"a1.mp3", "b1.mp3", "b2.mp3"})
        writeFile(target + QLatin1Char('/') + QLatin1String(name), "old");
    answerCopy(target);
    w.mbtnCopyClick();

    QStringList asked;
    for (const auto& m : m_prompter->messages) asked << m.text;
    const auto question = [&](const char* name) {
        return QStringLiteral("File ") + target + QLatin1Char('/') + QLatin1String(name) +
               QStringLiteral(" already exists.\r\nDo you want to owerwrite it? ");
    };
    // One question per existing copy, disc by disc in label order: A's file first, then B's two in
    // row order, though the rows are B, A, B.
    QCOMPARE(asked, (QStringList{question("a1.mp3"), question("b1.mp3"), question("b2.mp3")}));
    // Yes, No and All are offered.
    QCOMPARE(m_prompter->messages[0].buttons, mbYes | mbNo | mbAll);
    // a1.mp3 and b2.mp3 end up replaced under the unscripted answers, and unchecked entry 3 is not
    // copied.
    QCOMPARE(contentOf(target + QStringLiteral("/a1.mp3")), QByteArray("a1"));
    QCOMPARE(contentOf(target + QStringLiteral("/b2.mp3")), QByteArray("b2"));
    QVERIFY(!QFile::exists(target + QStringLiteral("/c.mp3")));

    // The folder is remembered exactly as typed and offered next time.
    QCOMPARE(w.LastCopyDirectory, target);
    QString offered;
    m_onCopy = [&](QDialog& d) {
        offered = static_cast<TfrmFolderSelect&>(d).ebSelectedFolder->text();
        return int(QDialog::Rejected);
    };
    w.mbtnCopyClick();
    QCOMPARE(offered, target);

    // Nothing checked: the selected row alone; nothing selected: nothing at all.
    m_window->listModel()->setChecked(0, false);
    // With nothing checked and no selection, Copy runs no dialog at all.
    m_window->listModel()->setChecked(1, false);
    m_window->listModel()->setChecked(2, false);
    w.ListView1Click();
    m_window->ListView1->clearSelection();
    const int before = m_dialogs.size();
    w.mbtnCopyClick();
    QCOMPARE(m_dialogs.size(), before);
    focus(3);
    // A trailing slash typed this time; it is remembered as typed, slash included.
    answerCopy(target + QLatin1Char('/'));
    w.mbtnCopyClick();
    QCOMPARE(contentOf(target + QStringLiteral("/c.mp3")), QByteArray("audio"));
    QCOMPARE(w.LastCopyDirectory, target + QLatin1Char('/'));
}

void TestCatCommands::overwritePoliciesAndAll()
{
    Tcatfrm& w = start(
        {entry(0, "A", disc("A", "x.mp3"), "new x"), entry(1, "A", disc("A", "y.mp3"), "new y")});
    check({0, 1});
    const QString target = m_root->filePath(QStringLiteral("target"));
    // Puts both old copies back and forgets the messages, so each policy starts from the same
    // state.
    const auto reset = [&] {
        writeFile(target + QStringLiteral("/x.mp3"), "old x");
        writeFile(target + QStringLiteral("/y.mp3"), "old y");
        m_prompter->messages.clear();
    };

    reset();
    // Overwrite policy: no question, both files replaced.
    answerCopy(target, &TfrmFolderSelect::rbOwerwrite);
    w.mbtnCopyClick();
    QCOMPARE(m_prompter->messages.size(), 0);
    QCOMPARE(contentOf(target + QStringLiteral("/y.mp3")), QByteArray("new y"));

    reset();
    // Keep-existing policy: no question, the old copies stay.
    answerCopy(target, &TfrmFolderSelect::rbKeepExisting);
    w.mbtnCopyClick();
    QCOMPARE(m_prompter->messages.size(), 0);
    QCOMPARE(contentOf(target + QStringLiteral("/x.mp3")), QByteArray("old x"));

    // Each copy starts asking; All answers for the rest of the run.
    reset();
    answerCopy(target);
    // A single All answers the first question and also covers the second file, so only one message
    // appears.
    m_prompter->answers = {mbAll};
    w.mbtnCopyClick();
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(contentOf(target + QStringLiteral("/x.mp3")), QByteArray("new x"));
    QCOMPARE(contentOf(target + QStringLiteral("/y.mp3")), QByteArray("new y"));

    reset();
    // A new run asks again: No keeps x old, Yes replaces y, and the All from the run before no
    // longer applies.
    m_prompter->answers = {mbNo, mbYes};
    w.mbtnCopyClick();
    QCOMPARE(m_prompter->messages.size(), 2);
    QCOMPARE(contentOf(target + QStringLiteral("/x.mp3")), QByteArray("old x"));
    QCOMPARE(contentOf(target + QStringLiteral("/y.mp3")), QByteArray("new y"));
}

void TestCatCommands::missingDiscRetryAndCancelBetweenFiles()
{
    TScopedFakeDrives drives;
    Tcatfrm& w = start({entry(0, "A", disc("A", "a.mp3")),
                        entry(1, "B", QStringLiteral("D:\\Music\\b.mp3"), {}),
                        entry(2, "C", disc("C", "c.mp3"))});
    check({0, 1, 2});
    const QString target = m_root->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));

    // The disc labelled B is put in while the question is up.
    const QString mounted = m_root->filePath(QStringLiteral("mnt/B"));
    // Retry, answered after the hook has mounted disc B: the file is looked for again and copied,
    // then the copy goes on to c.mp3.
    m_prompter->answers = {mbRetry};
    m_prompter->onMessage = [&](const TTestPrompter::Message&) {
        writeFile(mounted + QStringLiteral("/MUSIC/b.mp3"), "inserted");
        drives.fake().drives.push_back({QFile::encodeName(mounted).toStdString(), dtCDROM, "B"});
    };
    answerCopy(target);
    w.mbtnCopyClick();
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("File D:\\Music\\b.mp3 cannot be found.\r\nPlease check if disk "
                            "labeled as B is in drive."));
    // A missing disc offers Cancel, Retry and Ignore.
    QCOMPARE(m_prompter->messages[0].buttons, mbCancel | mbRetry | mbIgnore);
    QCOMPARE(contentOf(target + QStringLiteral("/b.mp3")), QByteArray("inserted"));
    QVERIFY(QFile::exists(target + QStringLiteral("/c.mp3")));

    // Cancel in the progress window takes effect before the next file.
    QDir(target).removeRecursively();
    QVERIFY(QDir().mkpath(target));
    // An existing a.mp3 makes the first copy ask a question, which fires onMessage while the copy
    // is running.
    writeFile(target + QStringLiteral("/a.mp3"), "old");
    m_prompter->messages.clear();
    bool undisturbed = false;
    m_prompter->onMessage = [&](const TTestPrompter::Message&) {
        // The running copy keeps the window's commands off.
        const auto dialogsBefore = m_dialogs.size();
        w.mbtnCopyClick();
        w.btnSaveClick();
        undisturbed = w.isBusy() && m_dialogs.size() == dialogsBefore;
        auto* progress = w.findChild<TfrmCopyProgress*>();
        QVERIFY(progress && progress->isVisible());
        // The title counts copied files out of the 3 checked; 0 while the first is still being
        // asked about.
        QVERIFY(progress->windowTitle().startsWith(QStringLiteral("Copied 0 of 3")));
        // Cancel clicked during the question: a.mp3 is still copied under the default answer, and
        // the copy stops before b.mp3.
        progress->btnCancel->click();
    };
    w.mbtnCopyClick();
    QVERIFY(undisturbed);
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(contentOf(target + QStringLiteral("/a.mp3")), QByteArray("audio"));
    QVERIFY(!QFile::exists(target + QStringLiteral("/b.mp3")));
    // Afterwards the progress window is gone and the window no longer reports itself busy.
    QVERIFY(!w.findChild<TfrmCopyProgress*>());
    QVERIFY(!w.isBusy());
}

void TestCatCommands::folderThatDoesNotExistKeepsTheDialogOpen()
{
    Tcatfrm& w = start({entry(0, "A", disc("A", "a.mp3"))});
    check({0});
    const QString missing = m_root->filePath(QStringLiteral("nowhere"));
    bool designState = false;
    bool stayedOpen = false;
    bool f1ShowedTheTopic = false;
    m_onCopy = [&](QDialog& d) {
        auto& dialog = static_cast<TfrmFolderSelect&>(d);
        // The dialog's starting state: its title, the ask policy, and cbCopyDir disabled and
        // unchecked.
        designState = dialog.windowTitle() == QStringLiteral("Insert Files From Folder") &&
                      dialog.rbaskWhatToDo->isChecked() && !dialog.cbCopyDir->isEnabled() &&
                      !dialog.cbCopyDir->isChecked() && dialog.btnSelectFolder->isEnabled();
        dialog.ebSelectedFolder->setText(missing);
        dialog.btnOK->click();
        // OK with a folder that does not exist shows one message and keeps the dialog open, its
        // result not Accepted.
        stayedOpen = dialog.result() != QDialog::Accepted;
        QTest::keyClick(dialog.ebSelectedFolder, Qt::Key_F1);
        // F1 inside the open dialog brings up help topic 14.
        f1ShowedTheTopic = THelpViewer::instance() && THelpViewer::instance()->topic() == 14;
        dialog.btnCancel->click();
        return dialog.result();
    };
    w.mbtnCopyClick();
    QVERIFY(designState);
    QVERIFY(stayedOpen);
    QVERIFY(f1ShowedTheTopic);
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text, QStringLiteral("Folder \"") + missing +
                                               QStringLiteral("\" does not exist.\r\nSelect "
                                                              "existing folder."));
    QCOMPARE(m_prompter->messages[0].buttons, TMsgDlgButtons(mbOK));
    // The folder is not created and no folder is remembered for the next copy.
    QVERIFY(!QFile::exists(missing));
    QVERIFY(w.LastCopyDirectory.isEmpty());
}

void TestCatCommands::folderBrowserStartsAtTheTypedFolder()
{
    Tcatfrm& w = start({entry(0, "A", disc("A", "a.mp3"))});
    check({0});
    const QString music = m_root->filePath(QStringLiteral("Music"));
    const QString chosen = m_root->filePath(QStringLiteral("Music/From discs"));
    QVERIFY(QDir().mkpath(chosen));
    QString title, startedIn, afterBrowsing;
    // The folder browser is a QFileDialog, so m_onSave answers it.
    m_onSave = [&](QDialog& d) {
        auto& browser = static_cast<QFileDialog&>(d);
        title = browser.windowTitle();
        startedIn = browser.directory().absolutePath();
        browser.selectFile(chosen);
        return int(QDialog::Accepted);
    };
    m_onCopy = [&](QDialog& d) {
        auto& dialog = static_cast<TfrmFolderSelect&>(d);
        // Typed with a trailing slash; the browser still starts at the Music folder itself.
        dialog.ebSelectedFolder->setText(music + QLatin1Char('/'));
        dialog.btnSelectFolder->click();
        afterBrowsing = dialog.ebSelectedFolder->text();
        return int(QDialog::Rejected);
    };
    w.mbtnCopyClick();
    QCOMPARE(title, QStringLiteral("Select a folder"));
    QCOMPARE(startedIn, music);
    // The chosen folder replaces the typed text, with no slash added.
    QCOMPARE(afterBrowsing, chosen);
}

// --- Dragging ------------------------------------------------------------------------------

void TestCatCommands::dragOffersTheFilesOnlyOnAMoveAfterTheChange()
{
    Tcatfrm& w = start({entry(0, "A", disc("A", "a.mp3")), entry(1, "B", disc("B", "b.mp3"))});
    QList<QUrl> dragged;
    int drags = 0;
    // Replaces the real drag, counting drags and recording the URLs offered.
    w.dragRunner = [&](const TDropFileSource& source) {
        ++drags;
        dragged = source.MimeData()->urls();
    };
    // No row selected: never.
    w.ListView1MouseMove(Qt::LeftButton, {});
    w.ListView1MouseMove(Qt::LeftButton, {});
    QCOMPARE(drags, 0);

    // Focusing a row sets CheckChanged; the next left-button move only clears it and starts no
    // drag.
    focus(1);
    QVERIFY(w.CheckChanged);
    w.ListView1MouseMove(Qt::LeftButton, {});
    QCOMPARE(drags, 0);
    QVERIFY(!w.CheckChanged);
    // A move with no button starts nothing; the next move with a button held, here the right one,
    // offers the focused row's file as a file URL.
    w.ListView1MouseMove(Qt::NoButton, {});
    QCOMPARE(drags, 0);
    w.ListView1MouseMove(Qt::RightButton, {});
    QCOMPARE(drags, 1);
    QCOMPARE(dragged, QList<QUrl>{QUrl::fromLocalFile(disc("B", "b.mp3"))});
}

void TestCatCommands::buildFileListCheckedSelectedAndMissing()
{
    Tcatfrm& w = start({entry(0, "B", disc("B", "b1.mp3")), entry(1, "A", disc("A", "a1.mp3")),
                        entry(2, "B", disc("B", "b2.mp3")), entry(3, "C", disc("C", "c.mp3"), {})});
    focus(0);
    // Nothing checked: the focused row alone.
    QCOMPARE(w.BuildFileList(), QStringList{disc("B", "b1.mp3")});

    check({0, 1, 2});
    focus(3);
    // With rows checked the focused row is ignored, and the files come grouped by disc label, A
    // before B.
    QCOMPARE(w.BuildFileList(),
             (QStringList{disc("A", "a1.mp3"), disc("B", "b1.mp3"), disc("B", "b2.mp3")}));
    QVERIFY(m_prompter->messages.isEmpty());

    // One missing disc: one message, and no file at all.
    check({3});
    QVERIFY(w.BuildFileList().isEmpty());
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("File ") + disc("C", "c.mp3") +
                 QStringLiteral(" cannot be found.\r\nPlease check if disk labeled as C is in "
                                "drive."));
    // Only OK here, unlike the copy's question, which also offers Retry and Ignore.
    QCOMPARE(m_prompter->messages[0].buttons, TMsgDlgButtons(mbOK));
    int drags = 0;
    w.dragRunner = [&](const TDropFileSource&) { ++drags; };
    // With the missing disc checked, a drag offers nothing.
    w.CheckChanged = false;
    w.ListView1MouseMove(Qt::LeftButton, {});
    QCOMPARE(drags, 0);
}

void TestCatCommands::missingDiscToldOncePerPressWithThePathAsStored()
{
    TScopedFakeDrives drives;
    Tcatfrm& w = start({entry(0, "A", disc("A", "a.mp3")),
                        entry(1, "C", QStringLiteral("D:\\Harbour Lights\\01 Low Tide.mp3"), {})});
    int drags = 0;
    w.dragRunner = [&](const TDropFileSource&) { ++drags; };
    check({0, 1});
    focus(1);
    w.CheckChanged = false;
    // Three left-button moves, as during one held press.
    const auto moves = [&] {
        for (int i = 0; i < 3; ++i) w.ListView1MouseMove(Qt::LeftButton, {});
    };
    moves();
    // Three moves during one press give a single message.
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("File D:\\Harbour Lights\\01 Low Tide.mp3 cannot be found.\r\nPlease "
                            "check if disk labeled as C is in drive."));

    // The button let go (seen by a move without it), then held again.
    w.ListView1MouseMove(Qt::NoButton, {});
    moves();
    QCOMPARE(m_prompter->messages.size(), 2);

    // Let go where the list did not see it, and pressed again in the list.
    const QPoint row = w.ListView1->visualRect(w.listModel()->index(1, 1)).center();
    // A real press in the list's viewport on row 1, then moves and a release; the press counts as
    // a new one, so the message comes once more, third in all.
    QTest::mousePress(w.ListView1->viewport(), Qt::LeftButton, {}, row);
    moves();
    QTest::mouseRelease(w.ListView1->viewport(), Qt::LeftButton, {}, row);
    QCOMPARE(m_prompter->messages.size(), 3);
    QCOMPARE(drags, 0);
}

// --- Paths from another's catalogue ---------------------------------------------------

void TestCatCommands::pathsThatNameNoFileAreShownAndSkippedWithTheirReason()
{
    // The first path names a file of the reader's and, after a NUL, what the
    // list shows; the second climbs out of the catalogue's folder.
    const QString secret = m_root->filePath(QStringLiteral("secret.txt"));
    writeFile(secret, "secret");
    TMPEGAudioRecord hidden = sampleRecord(0, "A");
    // std::string(1, '\0') puts a real NUL byte inside the stored name; the displayed form spells
    // it as \x00.
    hidden.FileName.assign(utf8ToCp1252(secret.toStdString()) + std::string(1, '\0') +
                           "\\Music\\Harbour Lights - Song.mp3");
    TMPEGAudioRecord climb = sampleRecord(1, "A");
    // Backslashes as stored in a catalogue, climbing four folders up.
    climb.FileName.assign("..\\..\\..\\..\\etc\\passwd");
    Tcatfrm& w = start({hidden, climb, entry(2, "A", disc("A", "a.mp3"))});
    const QString shown = secret + QStringLiteral("\\x00\\Music\\Harbour Lights - Song.mp3");
    // why(p, "played", "holds a control character") gives "File p cannot be played: its path holds
    // a control character.".
    const auto why = [](const QString& path, const char* action, const char* problem) {
        return QStringLiteral("File ") + path + QStringLiteral(" cannot be ") +
               QLatin1String(action) + QStringLiteral(": its path ") + QLatin1String(problem) +
               QLatin1Char('.');
    };

    // The details show the whole path.
    QString caption;
    m_onData = [&](QDialog& d) {
        caption = d.windowTitle();
        return int(QDialog::Accepted);
    };
    focus(0);
    w.mbtnDetailsClick();
    QCOMPARE(caption, shown);

    // Played alone: said why, nothing opened.
    w.ListView1DblClick();
    // Played alone: nothing opened, one message with the reason.
    QVERIFY(m_opened.files.isEmpty());
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text, why(shown, "played", "holds a control character"));

    // Played checked: only the file that is there.
    check({0, 1, 2});
    m_prompter->messages.clear();
    w.btnPlayClick();
    QCOMPARE(filesOf(tempPlaylist()), QStringList{disc("A", "a.mp3")});
    QCOMPARE(m_prompter->messages.size(), 1);
    // Both bad entries are left out; the message counts 2 and names the displayed path of the
    // control-character one.
    QCOMPARE(m_prompter->messages[0].text,
             QStringLiteral("2 files were left out, among them one whose path holds a control "
                            "character: ") +
                 shown + QLatin1Char('.'));

    // Copied: each said, Ignore skips it; the reader's file lands under no name.
    m_prompter->messages.clear();
    const QString target = m_root->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    // Ignore for each of the two refusals; only a.mp3 reaches the target folder, under no other
    // name.
    m_prompter->answers = {mbIgnore, mbIgnore};
    answerCopy(target);
    w.mbtnCopyClick();
    QCOMPARE(m_prompter->messages.size(), 2);
    QCOMPARE(m_prompter->messages[0].text, why(shown, "copied", "holds a control character"));
    // No Retry for a path that can never name a file: only Cancel and Ignore.
    QCOMPARE(m_prompter->messages[0].buttons, mbCancel | mbIgnore);
    QCOMPARE(m_prompter->messages[1].text, why(QStringLiteral("..\\..\\..\\..\\etc\\passwd"),
                                               "copied", "leads out of the catalogue's folder"));
    QCOMPARE(QDir(target).entryList(QDir::Files), QStringList{QStringLiteral("a.mp3")});

    // Dragged: the first such entry is named and nothing is offered.
    m_prompter->messages.clear();
    // BuildFileList stops at the first such entry and returns nothing.
    QVERIFY(w.BuildFileList().isEmpty());
    QCOMPARE(m_prompter->messages.size(), 1);
    QCOMPARE(m_prompter->messages[0].text, why(shown, "dragged", "holds a control character"));
}

void TestCatCommands::savedPlaylistLeavesOutPathsThatWouldBreakItsLines()
{
    TMPEGAudioRecord injected = sampleRecord(1, "A");
    // A stored name with CR LF inside, which would add lines of its own to a playlist.
    injected.FileName.assign("C:\\Music\\a.mp3\r\nhttp://evil.example/x.mp3\r\n/etc/passwd");
    Tcatfrm& w = start({entry(0, "A", QStringLiteral("C:\\Music\\b.mp3"), {}), injected});
    const QString lists = m_root->filePath(QStringLiteral("lists"));
    QVERIFY(QDir().mkpath(lists));
    answerSave(lists + QStringLiteral("/stored"), kPlaylistType);
    w.btnSaveClick();
    // Only the clean entry is written, with CR LF.
    QCOMPARE(contentOf(lists + QStringLiteral("/stored.m3u")), QByteArray("C:\\Music\\b.mp3\r\n"));
    QCOMPARE(m_prompter->messages.size(), 2);
    QCOMPARE(m_prompter->messages[0].text, QStringLiteral("WinAmp playlist saved."));
    // The warning shows the left-out path with its CR and LF spelled as \x0D\x0A, after the saved
    // confirmation.
    QCOMPARE(m_prompter->messages[1].text,
             QStringLiteral("1 entry was left out of the playlist: its path holds a control "
                            "character, which would break the list's lines:\r\nC:\\Music\\a."
                            "mp3\\x0D\\x0Ahttp://evil.example/x.mp3\\x0D\\x0A/etc/passwd"));
    QCOMPARE(m_prompter->messages[1].type, TMsgDlgType::mtWarning);
}

// --- About and help ------------------------------------------------------------------------

void TestCatCommands::aboutAndHelp()
{
    TViewerStart s;
    // A window started with no catalogue argument.
    s.arguments = {QStringLiteral("qnlv")};
    s.programFolder = m_program;
    s.configFolder = m_config;
    s.prompter = m_prompter;
    m_window = std::make_unique<Tcatfrm>(std::move(s));
    Tcatfrm& w = *m_window;
    w.show();

    bool aboutSaidItsVersion = false;
    bool f1DidNothing = false;
    // The About box runs through the prompter, so this hook shows it, checks version and build,
    // and checks that F1 opens no help.
    m_onData = [&](QDialog& d) {
        auto* about = qobject_cast<TfrmAbout*>(&d);
        if (!about) return 0;
        about->show();
        aboutSaidItsVersion = about->lblVersion->text() == QStringLiteral("Version 1.6") &&
                              about->lblBuild->text() == QStringLiteral("Build 6332");
        QTest::keyClick(about, Qt::Key_F1);
        f1DidNothing = !THelpViewer::instance();
        about->close();
        return 1;
    };
    // In this window btnTagView opens the About box.
    w.btnTagView->click();
    QVERIFY(aboutSaidItsVersion);
    QVERIFY(f1DidNothing);

    // The Help button with no catalogue open, and F1 anywhere in the window.
    w.btnHellp->click();
    QVERIFY(THelpViewer::instance());
    QCOMPARE(THelpViewer::instance()->topic(), 1);
    // Deleted directly so that instance() reports none before the F1 press.
    delete THelpViewer::instance();
    // F1 in the list with no catalogue open gives topic 1 as well.
    QTest::keyClick(w.ListView1, Qt::Key_F1);
    QVERIFY(THelpViewer::instance());
    QCOMPARE(THelpViewer::instance()->topic(), 1);
}

// Provides main() with the QApplication the window needs; the .moc include covers the Q_OBJECT
// classes in this file.
QTEST_MAIN(TestCatCommands)
#include "test_catcmds.moc"
