/*
 * Tests how the catalogue window reads, shows, saves, sorts and searches texts stored in a
 * catalogue's own single- or multi-byte encoding. Each test writes a catalogue into a fresh
 * temporary root through start(), optionally with a main settings file naming an encoding, and
 * opens a window on it through reopen(), which waits for the background encoding guess to end
 * before any check. Dialogs the window opens go to a test prompter that rejects them unless a test
 * installs its own handler, and the messages it collects are counted. encodingEntry() finds the
 * Encoding menu's actions by object name so tests can trigger a switch, and reopening the same
 * path shows whether a choice was remembered for that file.
 */
#include <memory>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "appsupport.h"
#include "dialogs/detailsdialog.h"
#include "dialogs/ownerdatadialog.h"
#include "util/inifile.h"
#include "window/catalogueencoding.h"
#include "window/cataloguewindow.h"
#include "window/columnorder.h"
#include "window/listmodel.h"

using namespace qnlv;
using namespace qnlv::test;

namespace {

// File-dialog name filter the save test selects before it picks the target file.
const QString kCatalogueType = QStringLiteral("MPEG Datafile Catalogue (*.m3d)");

// The texts of one entry as a catalogue stores them.
struct TTexts {
    // Raw bytes, not Unicode: each string holds the text exactly as a catalogue stores it, so the
    // same struct serves every code page and UTF-8.
    std::string artist, title, label, name;
};

// Builds entry n from sampleRecord with the four texts replaced; the file name is stored as
// D:\Music\<name>.mp3, which is why expected file names gain ".mp3" and the details caption gains
// the folder.
TMPEGAudioRecord recordWith(int n, const TTexts& t)
{
    TMPEGAudioRecord r = sampleRecord(n);
    r.Artist.assign(t.artist);
    r.Title.assign(t.title);
    r.VolumeLabel.assign(t.label);
    r.FileName.assign("D:\\Music\\" + t.name + ".mp3");
    return r;
}

// Creates missing parent folders first, since callers pass paths such as music/… under the
// temporary root. A failed open ends only this helper through QVERIFY, but the failure is still
// recorded for the running test.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Russian, a catalogue made where Windows-1251 is the ANSI code page.
const TTexts kCyrillic = {"\xCA\xE8\xED\xEE", "\xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8",
                          "\xC4\xE8\xF1\xEA 1", "\xCF\xE5\xF1\xED\xFF"};
// Unicode text the tests expect for kCyrillic.artist once the window reads the catalogue as
// Windows-1251.
const QString kCyrillicArtist = QStringLiteral("Кино");

} // namespace

// Each slot runs between init() and cleanup(), so every test gets its own temporary root, settings
// file and window.
class TestEncoding : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyPartShowsTheCatalogueEncoding_data();
    void everyPartShowsTheCatalogueEncoding();
    void theMenuSwitchesAtOnceAndRemembersPerFile();
    void choicesAreKeptForAnyPath();
    void offerForAnUnmarkedCatalogue_data();
    void offerForAnUnmarkedCatalogue();
    void noOfferWhereNothingReadsBetter_data();
    void noOfferWhereNothingReadsBetter();
    void unknownSettingIsToldOnceAndReadsAsWindows1252();
    void saveKeepsTheEncodingAndCutsWholeCharacters_data();
    void saveKeepsTheEncodingAndCutsWholeCharacters();
    void orderByTextColumnsFollowsTheEncoding();
    void playFindsAFileNamedInTheEncoding();
    void findingFollowsTheEncoding();

private:
    // A window on a catalogue of these entries at name, the main settings
    // file holding settings (none when empty).
    Tcatfrm& start(const std::vector<TMPEGAudioRecord>& records, std::string_view appId,
                   const QByteArray& settings = {}, const TContactData& owner = {},
                   const QString& name = QStringLiteral("catalogue.m3d"));
    // Replaces any open window with a new one on path; a Tcatfrm reference returned earlier is
    // destroyed here and must not be used afterwards.
    Tcatfrm& reopen(QString path);
    // Main settings file inside the per-test program folder; start() writes it only when given
    // content.
    QString settingsFile() const { return m_program + QStringLiteral("lyrathen.ini"); }
    QAction* encodingEntry(const char* name) const;

    // Removing it in cleanup() deletes the catalogues, the settings file and the config and cache
    // folders named by the XDG variables.
    std::unique_ptr<QTemporaryDir> m_root;
    // Ends in a slash, so settingsFile() can append a file name directly.
    QString m_program;
    // Shared with every window, so tests can answer its dialogs and read the messages it showed.
    std::shared_ptr<TTestPrompter> m_prompter;
    std::unique_ptr<Tcatfrm> m_window;
};

void TestEncoding::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_program = m_root->filePath(QStringLiteral("quenlor")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(m_program));
    // Whatever the application keeps in the XDG config and cache locations lands in this test's
    // root and disappears with it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("cache"))));
    m_prompter = std::make_shared<TTestPrompter>();
    // Default answer: any dialog the window opens is rejected unless a test installs its own
    // handler, as the details and save tests do.
    m_prompter->onDialog = [](QDialog&) { return int(QDialog::Rejected); };
}

void TestEncoding::cleanup()
{
    m_window.reset();
    m_root.reset();
}

Tcatfrm& TestEncoding::start(const std::vector<TMPEGAudioRecord>& records, std::string_view appId,
                             const QByteArray& settings, const TContactData& owner,
                             const QString& name)
{
    // With empty settings an earlier settings file, if any, is left as it is, so later start()
    // calls in one test keep the earlier setting.
    if (!settings.isEmpty()) writeFile(settingsFile(), settings);
    const QString path = m_root->filePath(name);
    // appId marks the catalogue: with kAppIdUtf8 it is read as UTF-8 whatever the setting says,
    // while kAppIdCodePage leaves the choice to the setting, a remembered choice or the guess.
    writeCatalogue(path, hkCatalogue, records, owner, appId);
    return reopen(path);
}

Tcatfrm& TestEncoding::reopen(QString path)
{
    // The old window is destroyed first, so two windows never hold the same catalogue at once.
    m_window.reset();
    m_window = openWindow(*m_root, path, m_prompter);
    // The guess runs on a thread; its offer, if any, is there once it ends.
    if (!QTest::qWaitFor([this] { return !m_window->encodings().isGuessing(); }, 10000))
        qWarning("the guess never ended");
    // A timeout only warns; the test goes on, and its own checks then show what is missing.
    return *m_window;
}

QAction* TestEncoding::encodingEntry(const char* name) const
{
    auto* menu = m_window->findChild<QMenu*>(QStringLiteral("pmEncoding"));
    if (!menu) return nullptr;
    // Actions are named mbtnEncoding followed by the encoding's name, e.g.
    // mbtnEncodingWindows-1251; the result is nullptr when there is no menu or no such action.
    return menu->findChild<QAction*>(QStringLiteral("mbtnEncoding") + QLatin1String(name));
}

// --- Showing ---------------------------------------------------------------------

void TestEncoding::everyPartShowsTheCatalogueEncoding_data()
{
    // One row per encoding: the stored bytes of the four texts, the settings value, whether the
    // catalogue carries the UTF-8 mark, and the four texts the window should show.
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<bool>("utf8Mark");
    QTest::addColumn<QByteArray>("artist");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QStringList>("shown"); // artist, title, label, file name

    // Copies the raw bytes of a TTexts into QByteArray columns; the tag names the encoding meant,
    // while the setting spells it as a user might.
    const auto row = [](const char* tag, const char* setting, bool mark, const TTexts& t,
                        QStringList shown) {
        QTest::newRow(tag) << QByteArray(setting) << mark << QByteArray::fromStdString(t.artist)
                           << QByteArray::fromStdString(t.title)
                           << QByteArray::fromStdString(t.label)
                           << QByteArray::fromStdString(t.name) << shown;
    };
    row("Windows-1251", "Windows-1251", false, kCyrillic,
        {kCyrillicArtist, QStringLiteral("Группа крови"), QStringLiteral("Диск 1"),
         QStringLiteral("Песня.mp3")});
    // The setting is spelled differently in each row (cp1253, 1250, windows-1254, shift_jis), and
    // each spelling is expected to select the encoding the row's tag names, Windows-932 included.
    row("Windows-1253", "cp1253", false,
        {"\xD7\xDC\xF1\xE9\xF2 \xC1\xEB\xE5\xEE\xDF\xEF\xF5", "\xC7 \xA2\xED\xEF\xE9\xEE\xE7",
         "\xC4\xDF\xF3\xEA\xEF\xF2", "\xD4\xF1\xE1\xE3\xEF\xFD\xE4\xE9"},
        {QStringLiteral("Χάρις Αλεξίου"), QStringLiteral("Η Άνοιξη"), QStringLiteral("Δίσκος"),
         QStringLiteral("Τραγούδι.mp3")});
    // Literals are split wherever a hex escape is followed by a letter that is also a hex digit,
    // such as \xB3 then a; otherwise the escape would take that letter in.
    row("Windows-1250", "1250", false,
        {"Czes\xB3"
         "aw Niemen",
         "Dziwny jest ten \x9Cwiat", "P\xB3yta", "Piosenka \xBF"},
        {QStringLiteral("Czesław Niemen"), QStringLiteral("Dziwny jest ten świat"),
         QStringLiteral("Płyta"), QStringLiteral("Piosenka ż.mp3")});
    row("Windows-1254", "windows-1254", false,
        {"Bar\xFD\xFE Man\xE7o", "G\xFClpembe",
         "\xDE"
         "ark\xFD",
         "Da\xF0lar"},
        {QStringLiteral("Barış Manço"), QStringLiteral("Gülpembe"), QStringLiteral("Şarkı"),
         QStringLiteral("Dağlar.mp3")});
    row("Windows-932", "shift_jis", false,
        {"\x94\xFC\x8B\xF3\x82\xD0\x82\xCE\x82\xE8",
         "\x90\xEC\x82\xCC\x97\xAC\x82\xEA\x82\xCC\x82\xE6\x82\xA4\x82\xC9",
         "\x83"
         "f\x83"
         "B\x83"
         "X\x83"
         "N",
         "\x89\xCC"},
        {QStringLiteral("美空ひばり"), QStringLiteral("川の流れのように"),
         QStringLiteral("ディスク"), QStringLiteral("歌.mp3")});
    // The mark wins over the setting.
    row("UTF-8 marked", "Windows-1251", true,
        {"Bj\xC3\xB6rk", "J\xC3\xB3ga \xE2\x80\x94 Homogenic", "\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA",
         "\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F"},
        {QStringLiteral("Björk"), QStringLiteral("Jóga — Homogenic"), QStringLiteral("Диск"),
         QStringLiteral("Песня.mp3")});
}

void TestEncoding::everyPartShowsTheCatalogueEncoding()
{
    QFETCH(QByteArray, setting);
    QFETCH(bool, utf8Mark);
    QFETCH(QByteArray, artist);
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, name);
    QFETCH(QStringList, shown);

    TContactData owner;
    // The owner's texts are in the catalogue's encoding too.
    owner.Title = title.toStdString();
    // City holds the artist bytes, so lblCity can be compared with shown[0] just as lblTitle is
    // with shown[1].
    owner.City = artist.toStdString();
    const TTexts texts{artist.toStdString(), title.toStdString(), label.toStdString(),
                       name.toStdString()};
    // Two entries, the second plain, with the settings file naming the row's encoding; in the
    // marked row the setting is expected to be overruled.
    Tcatfrm& w =
        start({recordWith(0, texts), sampleRecord(1)}, utf8Mark ? kAppIdUtf8 : kAppIdCodePage,
              "[QNLV]\nEncoding=" + setting + "\n", owner);
    // No message: every spelling of the setting is accepted.
    QVERIFY(m_prompter->messages.isEmpty());
    const TAudioListModel* model = w.listModel();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->cellText(0, TAudioListModel::colArtist), shown[0]);
    QCOMPARE(model->cellText(0, TAudioListModel::colTitle), shown[1]);
    QCOMPARE(model->cellText(0, TAudioListModel::colVolume), shown[2]);
    QCOMPARE(model->cellText(0, TAudioListModel::colFileName), shown[3]);
    QCOMPARE(w.lblTitle->text(), shown[1]);
    QCOMPARE(w.lblCity->text(), shown[0]);
    // A decided encoding is not offered another.
    QVERIFY(!w.pnlEncodingOffer->isVisible());
    // catalogueEncoding().name() supplies the object-name suffix, which ties the menu's check mark
    // to the encoding the window actually reads with.
    QVERIFY(encodingEntry(std::string(w.catalogueEncoding().name()).c_str())->isChecked());

    QString detailsArtist, detailsLabel, detailsCaption;
    // Replaces the rejecting default so that the details dialog's texts are captured before it is
    // accepted.
    m_prompter->onDialog = [&](QDialog& d) {
        if (auto* details = qobject_cast<TfrmDetails*>(&d)) {
            detailsArtist = details->lblArtist->text();
            detailsLabel = details->lblVolumeLabel->text();
            detailsCaption = details->windowTitle();
        }
        return int(QDialog::Accepted);
    };
    // Row 0, the entry with the encoded texts, is made current, because the details dialog is
    // expected to show that entry.
    w.ListView1->setCurrentIndex(w.listModel()->index(0, 0));
    w.mbtnDetailsClick();
    QCOMPARE(detailsArtist, shown[0]);
    QCOMPARE(detailsLabel, shown[2]);
    // The caption is the full stored path, folder included, and it is decoded as well.
    QCOMPARE(detailsCaption, QStringLiteral("D:\\Music\\") + shown[3]);
}

void TestEncoding::theMenuSwitchesAtOnceAndRemembersPerFile()
{
    TContactData owner;
    owner.Title = "\xD0\xF3\xF1\xF1\xEA\xE8\xE9 \xF0\xEE\xEA";
    Tcatfrm& w = start({recordWith(0, kCyrillic), sampleRecord(1)}, kAppIdCodePage, {}, owner);
    // Read as Windows-1252 until someone says otherwise.
    QCOMPARE(w.listModel()->cellText(0, TAudioListModel::colArtist), QStringLiteral("Êèíî"));
    QVERIFY(encodingEntry("Windows-1252")->isChecked());
    // Row 1 is made current so the switch can be shown to keep the selection rather than jump back
    // to row 0.
    w.ListView1->setCurrentIndex(w.listModel()->index(1, 0));

    QAction* cyrillic = encodingEntry("Windows-1251");
    QVERIFY(cyrillic);
    // The entry's text adds the script's name to the encoding's name.
    QCOMPARE(cyrillic->text(), QStringLiteral("Windows-1251 (Cyrillic)"));
    // trigger() acts at once: the checks below need no wait, unlike sorting and filtering.
    cyrillic->trigger();
    QCOMPARE(w.catalogueEncoding(), TTextEncoding(TEncodingId::Windows1251));
    QCOMPARE(w.listModel()->cellText(0, TAudioListModel::colArtist), kCyrillicArtist);
    QCOMPARE(w.lblTitle->text(), QStringLiteral("Русский рок"));
    // Still two files: the switch reads the texts again without changing the entries.
    QCOMPARE(w.lblFilesCount->text(), QStringLiteral("2"));
    QVERIFY(cyrillic->isChecked());
    QVERIFY(!encodingEntry("Windows-1252")->isChecked());
    // The rows stay: the same one is current.
    QCOMPARE(w.focusedRow(), 1);
    QVERIFY(!w.pnlEncodingOffer->isVisible());

    // Opened again, the catalogue is shown as it was chosen, with no offer.
    const QString path = w.CurrentFileName;
    // The fresh window reads the file as Windows-1251 with no settings file present, so the choice
    // was stored for this file.
    Tcatfrm& again = reopen(path);
    QCOMPARE(again.listModel()->cellText(0, TAudioListModel::colArtist), kCyrillicArtist);
    QVERIFY(!again.pnlEncodingOffer->isVisible());
    // Every encoding is listed once, the open catalogue's checked.
    auto* menu = again.findChild<QMenu*>(QStringLiteral("pmEncoding"));
    // One action for each encoding in TTextEncoding::all(), with the submenu placed in the View
    // menu.
    QCOMPARE(menu->actions().size(), int(TTextEncoding::all().size()));
    QVERIFY(again.pmView->actions().contains(menu->menuAction()));
    QVERIFY(encodingEntry("Windows-1251")->isChecked());

    // Back to Windows-1252, remembered as well.
    encodingEntry("Windows-1252")->trigger();
    QCOMPARE(again.listModel()->cellText(0, TAudioListModel::colArtist), QStringLiteral("Êèíî"));
    // A return to Windows-1252 is stored as well, so a third opening still reads the file that
    // way.
    Tcatfrm& third = reopen(path);
    QCOMPARE(third.listModel()->cellText(0, TAudioListModel::colArtist), QStringLiteral("Êèíî"));
}

void TestEncoding::choicesAreKeptForAnyPath()
{
    // Names that mean something in a settings file, and two that differ
    // only in letter case, which settings keys do not tell apart.
    const QStringList names = {QStringLiteral("a=b;c.m3d"), QStringLiteral("[QNLV].m3d"),
                               QStringLiteral("Кино и \"тексты\".m3d"), QStringLiteral("Case.m3d"),
                               QStringLiteral("case.m3d")};
    // Each name gets its own catalogue, and every one except case.m3d is switched to Windows-1251.
    for (const QString& name : names) {
        start({recordWith(0, kCyrillic)}, kAppIdCodePage, {}, {}, name);
        if (name != QStringLiteral("case.m3d")) encodingEntry("Windows-1251")->trigger();
    }
    // Each reopened file must show its own choice: case.m3d has to stay on Windows-1252 even
    // though Case.m3d was switched, so the stored keys keep letter case apart.
    for (const QString& name : names) {
        const QString shown =
            reopen(m_root->filePath(name)).listModel()->cellText(0, TAudioListModel::colArtist);
        QCOMPARE(shown,
                 name == QStringLiteral("case.m3d") ? QStringLiteral("Êèíî") : kCyrillicArtist);
    }
    // None of the paths led to a message.
    QVERIFY(m_prompter->messages.isEmpty());
    // The keys hold nothing a settings line could trip over.
    const std::string key = encodingSettingKey(QStringLiteral("/a\nb=c]"));
    // The key consists only of lowercase hex digits, so slashes, newlines, '=' and ']' in a path
    // never reach the settings line.
    QVERIFY(key.find_first_not_of("0123456789abcdef") == std::string::npos);
}

// --- The offer -------------------------------------------------------------------

void TestEncoding::offerForAnUnmarkedCatalogue_data()
{
    QTest::addColumn<bool>("accept");
    // Both answers are checked, since each must be remembered for the file.
    QTest::newRow("accepted") << true;
    QTest::newRow("declined") << false;
}

void TestEncoding::offerForAnUnmarkedCatalogue()
{
    QFETCH(bool, accept);
    std::vector<TMPEGAudioRecord> entries;
    // Three entries of Cyrillic bytes, two of them with an empty label, give the guess the text it
    // reads.
    const TTexts more[] = {
        kCyrillic,
        {"\xC0\xEB\xE8\xF1\xE0", "\xD2\xF0\xE0\xE2\xE0 \xEF\xEE \xEF\xEE\xFF\xF1", "", "x"},
        {"\xC4\xE4\xD2", "\xD7\xF2\xEE \xF2\xE0\xEA\xEE\xE5 \xEE\xF1\xE5\xED\xFC", "", "y"}};
    for (int i = 0; i < 3; ++i) entries.push_back(recordWith(i, more[i]));
    // An explicit Windows-1252 setting still leaves room for an offer, unlike the Windows-1251
    // setting in the no-offer rows, which already agrees with the text.
    Tcatfrm& w = start(entries, kAppIdCodePage, "[QNLV]\nEncoding=Windows-1252\n");
    QVERIFY(w.pnlEncodingOffer->isVisible());
    auto* label = w.findChild<QLabel*>(QStringLiteral("lblEncodingOffer"));
    QCOMPARE(label->text(),
             QStringLiteral("This catalogue looks like Windows-1251 (Cyrillic). Show it so?"));
    // Offered, not done.
    QCOMPARE(w.listModel()->cellText(0, TAudioListModel::colArtist), QStringLiteral("Êèíî"));

    // The button is found by object name and clicked like a user would.
    QTest::mouseClick(w.findChild<QPushButton*>(accept ? QStringLiteral("btnEncodingAccept")
                                                       : QStringLiteral("btnEncodingDecline")),
                      Qt::LeftButton);
    // Either button hides the panel.
    QVERIFY(!w.pnlEncodingOffer->isVisible());
    const QString expected = accept ? kCyrillicArtist : QStringLiteral("Êèíî");
    QCOMPARE(w.listModel()->cellText(0, TAudioListModel::colArtist), expected);
    // A decline leaves the menu on Windows-1252.
    QCOMPARE(encodingEntry("Windows-1251")->isChecked(), accept);

    // Either answer holds for the file: no second offer.
    Tcatfrm& again = reopen(w.CurrentFileName);
    // Reopening the file shows that no second offer is made.
    QVERIFY(!again.pnlEncodingOffer->isVisible());
    QCOMPARE(again.listModel()->cellText(0, TAudioListModel::colArtist), expected);
}

void TestEncoding::noOfferWhereNothingReadsBetter_data()
{
    QTest::addColumn<QByteArray>("artist");
    QTest::addColumn<bool>("utf8Mark");
    QTest::addColumn<QByteArray>("setting");
    // ASCII reads the same in every code page.
    QTest::newRow("plain ASCII") << QByteArray("Artist") << false << QByteArray();
    // Accented Latin letters already read correctly in Windows-1252.
    QTest::newRow("French in Windows-1252")
        << QByteArray("Th\xE9\xE2tre des \xC9toiles, for\xEAt") << false << QByteArray();
    // Cyrillic bytes, but the setting already names the encoding that reads them.
    QTest::newRow("Cyrillic, setting says so")
        << QByteArray::fromStdString(kCyrillic.title) << false
        << QByteArray("[QNLV]\nEncoding=Windows-1251\n");
    // The UTF-8 mark settles the encoding before any guess.
    QTest::newRow("UTF-8 marked") << QByteArray("\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE") << true
                                  << QByteArray();
}

void TestEncoding::noOfferWhereNothingReadsBetter()
{
    QFETCH(QByteArray, artist);
    QFETCH(bool, utf8Mark);
    QFETCH(QByteArray, setting);
    TMPEGAudioRecord r = sampleRecord(0);
    r.Artist.assign(artist.toStdString());
    r.Title.assign(artist.toStdString());
    // Three identical entries, the same count as in the offer test.
    Tcatfrm& w = start({r, r, r}, utf8Mark ? kAppIdUtf8 : kAppIdCodePage, setting);
    QVERIFY(!w.pnlEncodingOffer->isVisible());
    QVERIFY(m_prompter->messages.isEmpty());
}

void TestEncoding::unknownSettingIsToldOnceAndReadsAsWindows1252()
{
    // A value that matches no encoding name or spelling.
    Tcatfrm& w = start({recordWith(0, kCyrillic)}, kAppIdCodePage, "[QNLV]\nEncoding=klingon\n");
    // Exactly one message, and it must name the key, the bad value and the fallback.
    QCOMPARE(m_prompter->messages.size(), 1);
    const QString text = m_prompter->messages[0].text;
    QVERIFY2(text.contains(QStringLiteral("Encoding")) && text.contains(QStringLiteral("klingon")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Windows-1252")), qPrintable(text));
    // The fallback is applied: the Cyrillic bytes show as Windows-1252 letters.
    QCOMPARE(w.listModel()->cellText(0, TAudioListModel::colArtist), QStringLiteral("Êèíî"));
    // The next catalogue in the same window says nothing more.
    w.LoadCatalogue();
    QCOMPARE(m_prompter->messages.size(), 1);
}

// --- Saving ----------------------------------------------------------------------

void TestEncoding::saveKeepsTheEncodingAndCutsWholeCharacters_data()
{
    QTest::addColumn<bool>("utf8Mark");
    QTest::addColumn<QByteArray>("choose"); // an encoding chosen in the menu first
    // For the UTF-8 row, twenty Ж letters would take 40 bytes, and the expected stored title is
    // fifteen whole letters, 30 bytes, with no half letter left at the end.
    QTest::addColumn<QString>("typedTitle");
    QTest::addColumn<QByteArray>("storedTitle"); // empty: nothing saved
    // Thirty bytes hold fifteen two-byte letters: the sixteenth is left out whole.
    QTest::newRow("UTF-8 keeps its mark and cuts between letters")
        << true << QByteArray() << QString(20, QChar(0x0416))
        << QByteArray("\xD0\x96").repeated(15);
    // A title typed in Unicode must be stored as the bytes of the code page chosen in the menu.
    QTest::newRow("Windows-1251 as chosen")
        << false << QByteArray("Windows-1251") << QStringLiteral("Русский рок")
        << QByteArray("\xD0\xF3\xF1\xF1\xEA\xE8\xE9 \xF0\xEE\xEA");
    // With no menu choice and no mark the save uses Windows-1252, which can hold é.
    QTest::newRow("Windows-1252 as ever")
        << false << QByteArray() << QStringLiteral("Café Olé") << QByteArray("Caf\xE9 Ol\xE9");
    // A "?" in place of each letter would be stored as if typed.
    QTest::newRow("Windows-1252 cannot hold Cyrillic")
        << false << QByteArray() << QStringLiteral("Русский рок") << QByteArray();
}

void TestEncoding::saveKeepsTheEncodingAndCutsWholeCharacters()
{
    QFETCH(bool, utf8Mark);
    QFETCH(QByteArray, choose);
    QFETCH(QString, typedTitle);
    QFETCH(QByteArray, storedTitle);
    // UTF-8 bytes for the marked row; the other rows start from kCyrillic.
    const TTexts utf8Texts{"\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE", "Title", "CD", "a"};
    // Kept so the saved entries can be compared byte for byte with what was written.
    const std::vector<TMPEGAudioRecord> entries = {recordWith(0, utf8Mark ? utf8Texts : kCyrillic),
                                                   sampleRecord(1)};
    Tcatfrm& w = start(entries, utf8Mark ? kAppIdUtf8 : kAppIdCodePage);
    // Only the Windows-1251 row chooses an encoding before saving.
    if (!choose.isEmpty()) encodingEntry(choose.constData())->trigger();

    const QString saved = m_root->filePath(QStringLiteral("saved.m3d"));
    // Answers both save dialogs: the file dialog gets the filter and the target, and the owner
    // dialog gets the typed title; both are accepted.
    m_prompter->onDialog = [&](QDialog& d) {
        if (auto* files = qobject_cast<QFileDialog*>(&d)) {
            files->selectNameFilter(kCatalogueType);
            files->selectFile(saved);
        } else if (auto* owner = qobject_cast<TfrmOwnerData*>(&d)) {
            owner->ebCatalogueTitle->setText(typedTitle);
        }
        return int(QDialog::Accepted);
    };
    w.btnSaveClick();
    // A title the encoding cannot hold stops the save: no file is written, and one message names
    // the field and Windows-1252.
    if (storedTitle.isEmpty()) {
        QVERIFY(!QFile::exists(saved));
        QCOMPARE(m_prompter->messages.size(), 1);
        const QString text = m_prompter->messages[0].text;
        QVERIFY2(text.contains(QStringLiteral("Catalogue title")) &&
                     text.contains(QStringLiteral("Windows-1252")),
                 qPrintable(text));
        return;
    }
    QVERIFY(QFile::exists(saved));
    TMPEGAudioList list;
    TDatafileHeader header;
    // Reads the saved file back through the list's own reader to see what reached the disk.
    QCOMPARE(list.ReadDatafile(QFile::encodeName(saved).toStdString(), header), kResultOk);
    // The saved header keeps the AppId the catalogue was opened with, so the UTF-8 mark survives a
    // save.
    QCOMPARE(*header.AppId, std::string(utf8Mark ? kAppIdUtf8 : kAppIdCodePage));
    // The owner block's title holds the typed text as the bytes of the saved encoding.
    QCOMPARE(QByteArray::fromStdString(parseOwnerBlock(*header.HeaderData).Title), storedTitle);
    // The entries keep their bytes.
    QCOMPARE(list.Count(), 2);
    // Entries are written back with their bytes unchanged, whatever encoding the window showed
    // them in.
    for (int i = 0; i < 2; ++i) {
        const TMPEGAudioRecord& r = list.Items(i).Record;
        const TMPEGAudioRecord& e = entries[static_cast<std::size_t>(i)];
        QCOMPARE(r.Artist.str(), e.Artist.str());
        QCOMPARE(r.Title.str(), e.Title.str());
        QCOMPARE(r.VolumeLabel.str(), e.VolumeLabel.str());
        QCOMPARE(r.FileName.str(), e.FileName.str());
    }
}

// --- Ordering and files ------------------------------------------------------------

void TestEncoding::orderByTextColumnsFollowsTheEncoding()
{
    // Greek in Windows-1253: Ωμέγα, Άλφα, Βήτα. Read as Windows-1252 they
    // would sort by other letters (Ù, ¢, Â) into another order.
    const TTexts greek[] = {{"\xD9\xEC\xDD\xE3\xE1", "", "", "a"},
                            {"\xA2\xEB\xF6\xE1", "", "", "b"},
                            {"\xC2\xDE\xF4\xE1", "", "", "c"}};
    // The same three entries are sorted directly through columnOrder first, then through the
    // window.
    TMPEGAudio items[3];
    for (int i = 0; i < 3; ++i) items[i].Record = recordWith(i, greek[i]);
    const TMPEGAudio* pointers[] = {&items[0], &items[1], &items[2]};
    const TTextEncoding greekPage(TEncodingId::Windows1253);
    // Ascending by artist with Windows-1253 gives 1, 2, 0, which is Άλφα, Βήτα, Ωμέγα.
    QCOMPARE(columnOrder(pointers, TAudioListModel::colArtist, false, {}, {}, greekPage),
             (std::vector<std::size_t>{1, 2, 0}));
    // Descending reverses that order to 0, 2, 1.
    QCOMPARE(columnOrder(pointers, TAudioListModel::colArtist, true, {}, {}, greekPage),
             (std::vector<std::size_t>{0, 2, 1}));

    // In the window: a switch orders the list again by the letters it now shows.
    Tcatfrm& w = start({items[0].Record, items[1].Record, items[2].Record}, kAppIdCodePage);
    // Sorts by artist while the window still reads Windows-1252, so the later switch has an order
    // to redo.
    w.ListView1ColumnClick(TAudioListModel::colArtist);
    QVERIFY(QTest::qWaitFor([&] { return !w.isSorting(); }, 5000));
    // The switch starts a new sort, and the rows may be in the old order until it ends.
    encodingEntry("Windows-1253")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !w.isSorting(); }, 5000));
    QStringList shown;
    for (int row = 0; row < 3; ++row)
        shown << w.listModel()->cellText(row, TAudioListModel::colArtist);
    QCOMPARE(shown, (QStringList{QStringLiteral("Άλφα"), QStringLiteral("Βήτα"),
                                 QStringLiteral("Ωμέγα")}));
}

void TestEncoding::playFindsAFileNamedInTheEncoding()
{
    // A catalogue made on this computer, its file names in Windows-1251.
    const QString file = m_root->filePath(QStringLiteral("music/Песня.mp3"));
    // The file on disk has a Unicode name; its content is just "audio".
    writeFile(file, "audio");
    // The folder part uses the local file-name encoding of the real folder, so only the file name
    // itself is in Windows-1251.
    const QByteArray folder = QFile::encodeName(m_root->filePath(QStringLiteral("music/")));
    TMPEGAudioRecord r = recordWith(0, kCyrillic);
    r.FileName.assign(folder.toStdString() + kCyrillic.name + ".mp3");
    Tcatfrm& w = start({r}, kAppIdCodePage, "[QNLV]\nEncoding=Windows-1251\n");
    // The entry is checked and the list clicked before BuildFileList, which must return the one
    // file with its name decoded so that it matches the file on disk.
    w.listModel()->setChecked(0, true);
    w.ListView1Click();
    QCOMPARE(w.BuildFileList(), QStringList{file});
    QVERIFY(m_prompter->messages.isEmpty());
}

QTEST_MAIN(TestEncoding)
#include "test_encoding.moc"

void TestEncoding::findingFollowsTheEncoding()
{
    // No setting and no mark, so the window starts out reading Windows-1252.
    Tcatfrm& w = start({recordWith(0, kCyrillic), sampleRecord(1)}, kAppIdCodePage);
    // Sets the filter text, waits until filtering ends and returns how many rows are still shown.
    const auto shownFor = [&](const QString& query) {
        w.ebFilter->setText(query);
        // QVERIFY returns nothing on failure, which a lambda that returns the row count cannot do;
        // the inner void lambda holds it, so a timeout is recorded and the count is still
        // returned.
        [&] { QVERIFY(QTest::qWaitFor([&] { return !w.isFiltering(); }, 5000)); }();
        return w.listModel()->rowCount();
    };
    // As Windows-1252 reads them the texts hold no Cyrillic word.
    QCOMPARE(shownFor(QStringLiteral("кино")), 0);
    // After the switch the search must use the texts as they are now read.
    encodingEntry("Windows-1251")->trigger();
    // Letter case and the file name too, whatever the index had made before.
    QCOMPARE(shownFor(QStringLiteral("КИНО")), 1);
    // The word appears only in the file name, since the artist and title hold other words.
    QCOMPARE(shownFor(QStringLiteral("песня")), 1);
    // A leading '-' excludes matches, so only the second, plain entry is left.
    QCOMPARE(shownFor(QStringLiteral("-кино")), 1);
    QCOMPARE(w.listModel()->cellText(0, TAudioListModel::colArtist),
             QString::fromStdString(sampleRecord(1).Artist.str()));
}
