/*
 * Builds the main catalogue window from panels, a list part, an encoding part and command objects,
 * then wires their signals to its handlers. It also keeps the settings, totals and media limits
 * those commands share. Construction runs createParts, connectParts and the layout, then
 * FormCreate reads the settings; the first activation opens the catalogue named on the command
 * line. Most handlers return early while isBusy is true. TLongWork counts nested work so commands
 * stay disabled while any of it runs, and a close asked for meanwhile is retried once the last
 * work ends. The checked totals are summed over every entry in the model's check vector, whether
 * or not a filter shows it.
 */
#include "window/cataloguewindow.h"

#include <algorithm>
#include <utility>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "commands/adddisccommand.h"
#include "commands/copycommand.h"
#include "commands/exportcommand.h"
#include "commands/newcataloguecommand.h"
#include "commands/opencommand.h"
#include "commands/playcommand.h"
#include "commands/savecommand.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/detailsdialog.h"
#include "dialogs/progressdialog.h"
#include "dialogs/prompter.h"
#include "dialogs/setupdialog.h"
#include "help/helpviewer.h"
#include "macros/macrodefs.h"
#include "platform/locations.h"
#include "util/pending.h"
#include "widgets/centring.h"
#include "widgets/elidinglabel.h"
#include "widgets/gauge.h"
#include "window/windowstate.h"

namespace qnlv {
namespace {

const QString kCaption = QStringLiteral("Quenlor 1.6");

// Settings hold paths in the file system's own encoding.
std::string toSetting(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The inverse of toSetting's plain form, so a path written and read back gives the same text.
QString fromSetting(const std::string& value)
{
    return QFile::decodeName(QByteArray::fromStdString(value));
}

// A path the user left as it was read keeps the bytes it was read from,
// even ones that no text holds, such as a folder name from another system.
std::string toSetting(const QString& path, const std::string& stored)
{
    // A stored value whose decoded text equals path is written back byte for byte; any other path
    // is encoded afresh.
    return fromSetting(stored) == path ? stored : toSetting(path);
}

} // namespace

void setUpApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("qnlv"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.6"));
    // No display name: X11 window systems would append it to every caption,
    // and the window's caption is its own, version and file alone. The
    // desktop names the running program from its desktop entry instead.
    QGuiApplication::setDesktopFileName(QStringLiteral("qnlv"));
}

void processPendingQtEvents()
{
    // The timer is static, so events are processed at most once per 15 ms across all callers; the
    // first call always processes, because the timer is not valid until started.
    static QElapsedTimer sinceLast;
    if (sinceLast.isValid() && sinceLast.elapsed() < 15) return;
    QCoreApplication::processEvents();
    sinceLast.start();
}

Tcatfrm::TLongWork::TLongWork(Tcatfrm& window) : m_window(window)
{
    // Only the outermost TLongWork stops the guess and disables the commands; nested ones only add
    // to the count.
    if (m_window.m_busy++ == 0) {
        // Work may change the entries the guess reads.
        m_window.m_encoding->stopGuess();
        m_window.setCommandsEnabled(false);
    }
}

Tcatfrm::TLongWork::~TLongWork()
{
    // Only the last TLongWork to end re-enables the commands and tells the list that work is over.
    if (--m_window.m_busy > 0) return;
    m_window.setCommandsEnabled(true);
    m_window.m_list->workEnded();
    if (m_window.m_closeWhenIdle) {
        m_window.m_closeWhenIdle = false;
        // After the command that ran the work has finished its own steps.
        QMetaObject::invokeMethod(&m_window, &QWidget::close, Qt::QueuedConnection);
    }
}

// --- The parts and their wiring ------------------------------------------------

Tcatfrm::Tcatfrm(TViewerStart start, QWidget* parent)
    : QWidget(parent, Qt::Window), m_start(std::move(start)),
      m_prompter(m_start.prompter ? m_start.prompter : std::make_shared<TMessageBoxPrompter>())
{
    setObjectName(QStringLiteral("catfrm"));
    // Long work calls this hook to keep the window painting; the destructor removes it after the
    // commands are gone.
    SetPendingMessagesHook(&processPendingQtEvents);
    createParts();
    connectParts();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlHeader);
    layout->addWidget(pnlFilter);
    layout->addWidget(pnlEncodingOffer);
    layout->addWidget(ListView1, 1);
    layout->addWidget(pnlBottom);
    // Tab goes the way the eye does: the box, the encoding offer's buttons
    // when it shows, the list, then the buttons.
    QList<QWidget*> chain{ebFilter};
    for (QAbstractButton* b : pnlEncodingOffer->findChildren<QAbstractButton*>()) chain << b;
    chain << ListView1 << btnPlayChecked << btnPlay << btnSave << btnTagView << btnSetup << btnHellp
          << btnExit;
    // Each widget is chained to the one after it, so the order in the list is the Tab order and
    // Shift+Tab runs it backwards.
    for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
    // The list keeps the keyboard when the window opens, as ever: its keys
    // and the default button's Enter work at once; the box is a Shift+Tab or
    // a Ctrl+F away.
    ListView1->setFocus(Qt::OtherFocusReason);
    setHelpContext(*this, kTopicMainWindow);
    dragRunner = [this](const TDropFileSource& source) { source.Execute(ListView1); };

    // The window's minimum is the layout's, so larger fonts and longer totals
    // than the design's widen it; the design's 658 pixels hold below that.
    pnlHeader->setMinimumWidth(kDesignWidth);
    // The width is the larger of the design width and the layout's minimum, so large fonts widen
    // the window instead of cutting off its contents.
    resize(std::max(kDesignWidth, layout->minimumSize().width()), kDesignHeight);
    FormCreate();
}

Tcatfrm::~Tcatfrm()
{
    // Work and the guess are stopped before the open command is destroyed, because they may still
    // call into the window.
    stopWork();
    m_open.reset();
    SetPendingMessagesHook(nullptr);
}

void Tcatfrm::stopWork()
{
    // m_open may already be empty, so it is checked before the load is cancelled.
    if (m_open) m_open->cancelLoad();
    m_list->stopWork();
    m_encoding->stopGuess();
}

void Tcatfrm::createParts()
{
    pnlHeader = new THeaderPanel(this);
    pnlFilter = new TFilterBar(this);
    m_list = new TCatalogueList(
        AudioList, *pnlFilter, *m_prompter, [this] { return isBusy(); }, this);
    // The folder is asked for on each volume change, so it follows CurrentFileName after another
    // catalogue opens.
    m_list->followVolumes(m_start.volumeChanges, [this] { return catalogueFolder(); });
    ListView1 = m_list->view();
    pnlBottom = new TTotalsPanel(this);
    pmView = new TViewMenu(ListView1, this);
    m_encoding = new TCatalogueEncoding(*m_prompter, this);
    pnlEncodingOffer = m_encoding->offerBar();
    pmView->addEncodingMenu(m_encoding->menu());

    m_open = std::make_unique<TOpenCommand>(*this);
    m_play = std::make_unique<TPlayCommand>(*this);
    m_save = std::make_unique<TSaveCommand>(*this);
    m_copy = std::make_unique<TCopyCommand>(*this);
    m_drag = std::make_unique<TDragCommand>(*this);
    m_export = std::make_unique<TExportCommand>(*this);
    m_newCatalogue = std::make_unique<TNewCatalogueCommand>(*this);
    m_addDisc = std::make_unique<TAddDiscCommand>(*this);
    // The file dialogs belong to the commands; the window keeps plain pointers to them for
    // settings and filters.
    odLoadFIle = m_open->dialog();
    sdFileSave = m_save->dialog();

    // These are aliases to widgets the panels own and delete; the window only reads and connects
    // them.
    lblTitle = pnlHeader->lblTitle;
    lblFilesCount = pnlHeader->lblFilesCount;
    lblFileType = pnlHeader->lblFileType;
    lblAppId = pnlHeader->lblAppId;
    lblName = pnlHeader->lblName;
    lblStreet = pnlHeader->lblStreet;
    lblZIP = pnlHeader->lblZIP;
    lblCity = pnlHeader->lblCity;
    lblCountry = pnlHeader->lblCountry;
    lblPhoneNo = pnlHeader->lblPhoneNo;
    lblFaxNo = pnlHeader->lblFaxNo;
    lblEmail = pnlHeader->lblEmail;
    lblWWWURL = pnlHeader->lblWWWURL;
    ebFilter = pnlFilter->ebFilter;
    lblFilterError = pnlFilter->lblFilterError;
    lblShown = pnlFilter->lblShown;
    lblTotalDuration = pnlBottom->lblTotalDuration;
    lblTotalFiles = pnlBottom->lblTotalFiles;
    lblTotalLength = pnlBottom->lblTotalLength;
    lblCheckedDuration = pnlBottom->lblCheckedDuration;
    lblCheckedFiles = pnlBottom->lblCheckedFiles;
    lblCheckedLength = pnlBottom->lblCheckedLength;
    btnPlayChecked = pnlBottom->btnPlayChecked;
    btnPlay = pnlBottom->btnPlay;
    btnSave = pnlBottom->btnSave;
    btnTagView = pnlBottom->btnTagView;
    btnSetup = pnlBottom->btnSetup;
    btnHellp = pnlBottom->btnHellp;
    btnExit = pnlBottom->btnExit;
    mbtnDetails = pmView->mbtnDetails;
    mbtnPlay = pmView->mbtnPlay;
    mbtnPlayChecked = pmView->mbtnPlayChecked;
    mbtnCheck = pmView->mbtnCheck;
    mbtnCopy = pmView->mbtnCopy;
    mbtnExport = pmView->mbtnExport;
    mbtnCheckAll = pmView->mbtnCheckAll;
    mbtnUncheckAll = pmView->mbtnUncheckAll;
    mbtnInvertChecks = pmView->mbtnInvertChecks;
    mbtnNewCatalogue = pmView->mbtnNewCatalogue;
    mbtnAddDisc = pmView->mbtnAddDisc;
    mbtnUpdateDisc = pmView->mbtnUpdateDisc;
}

void Tcatfrm::connectParts()
{
    actFindFocus = new QAction(QStringLiteral("Find"), this);
    actFindFocus->setObjectName(QStringLiteral("actFindFocus"));
    actFindFocus->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    actFindFocus->setShortcutContext(Qt::WindowShortcut);
    addAction(actFindFocus);
    connect(actFindFocus, &QAction::triggered, this, [this] {
        // A disabled box, during loading or work, does not take the focus from the shortcut.
        if (!ebFilter->isEnabled()) return;
        ebFilter->setFocus(Qt::ShortcutFocusReason);
        ebFilter->selectAll();
    });
    connect(ebFilter, &QLineEdit::textChanged, this, &Tcatfrm::ebFilterChange);
    connect(ebFilter, &TFilterEdit::leaveDown, this, [this] {
        ListView1->setFocus(Qt::TabFocusReason);
        // When no row is current, the first row is made current so the arrow keys have a place to
        // start.
        if (!ListView1->currentIndex().isValid() && listModel()->rowCount() > 0)
            ListView1->selectionModel()->setCurrentIndex(listModel()->index(0, 0),
                                                         QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    });

    connect(ListView1, &TListView::leftClicked, this, &Tcatfrm::ListView1Click);
    connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &Tcatfrm::ListView1ColumnClick);
    for (QAction* a : pmView->mbtnOrderBy)
        connect(a, &QAction::triggered, this,
                [this, column = a->data().toInt()] { ListView1ColumnClick(column); });
    connect(ListView1, &TListView::doubleClickedAnywhere, this, &Tcatfrm::ListView1DblClick);
    connect(ListView1, &QWidget::customContextMenuRequested, this, &Tcatfrm::showContextMenu);
    connect(ListView1, &TListView::mouseMoved, this, &Tcatfrm::ListView1MouseMove);
    connect(ListView1, &TListView::mousePressed, this, [this] { m_drag->buttonPressed(); });
    connect(listModel(), &TAudioListModel::checkChanged, this, &Tcatfrm::ListView1Change);
    auto* selection = ListView1->selectionModel();
    connect(selection, &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) ListView1Change(current.row());
            });
    // A row that loses its selection or focus was reported before the one
    // that gains it; only the gaining row has anything to do.
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                // A whole-row selection reports one index per column; keeping only column 0
                // handles each row once.
                for (const QModelIndex& i : selected.indexes())
                    if (i.column() == 0) ListView1Change(i.row());
            });

    connect(btnPlayChecked, &QPushButton::clicked, this, &Tcatfrm::btnOpenClick);
    connect(btnPlay, &QPushButton::clicked, this, &Tcatfrm::btnPlayClick);
    connect(btnSave, &QPushButton::clicked, this, &Tcatfrm::btnSaveClick);
    connect(btnTagView, &QPushButton::clicked, this, &Tcatfrm::btnTagViewClick);
    connect(btnSetup, &QPushButton::clicked, this, &Tcatfrm::btnSetupClick);
    connect(btnHellp, &QPushButton::clicked, this, &Tcatfrm::btnHellpClick);
    connect(btnExit, &QPushButton::clicked, this, &Tcatfrm::btnExitClick);

    connect(mbtnDetails, &QAction::triggered, this, &Tcatfrm::mbtnDetailsClick);
    connect(mbtnPlay, &QAction::triggered, this, &Tcatfrm::ListView1DblClick);
    connect(mbtnPlayChecked, &QAction::triggered, this, &Tcatfrm::btnPlayClick);
    connect(mbtnCheck, &QAction::triggered, this, &Tcatfrm::mbtnCheckClick);
    connect(mbtnCopy, &QAction::triggered, this, &Tcatfrm::mbtnCopyClick);
    connect(mbtnExport, &QAction::triggered, this, &Tcatfrm::mbtnExportClick);
    connect(mbtnCheckAll, &QAction::triggered, this,
            [this] { checkAllRows(TAudioListModel::TCheckAll::check); });
    connect(mbtnUncheckAll, &QAction::triggered, this,
            [this] { checkAllRows(TAudioListModel::TCheckAll::uncheck); });
    connect(mbtnInvertChecks, &QAction::triggered, this,
            [this] { checkAllRows(TAudioListModel::TCheckAll::invert); });
    connect(mbtnNewCatalogue, &QAction::triggered, this, &Tcatfrm::mbtnNewCatalogueClick);
    connect(mbtnAddDisc, &QAction::triggered, this, &Tcatfrm::mbtnAddDiscClick);
    connect(mbtnUpdateDisc, &QAction::triggered, this, &Tcatfrm::mbtnUpdateDiscClick);
    connect(m_encoding, &TCatalogueEncoding::changed, this, &Tcatfrm::encodingChanged);
}

void Tcatfrm::encodingChanged(TTextEncoding encoding)
{
    // Relative paths written and fields laid out meet the texts in it.
    AudioList.TextEncoding = encoding;
    MacroDefinitions().Encoding = encoding;
    m_list->setEncoding(encoding);
    // Between the reading and the rows the header is shown by the load itself.
    if (m_list->model()->entryCount() != AudioList.Count() || CurrentFileName.isEmpty()) return;
    pnlHeader->clear();
    pnlHeader->showHeader(m_header, encoding);
    pnlHeader->showFileCount(AudioList.Count());
}

TAudioListModel* Tcatfrm::listModel() const
{
    return m_list->model();
}

// --- Start-up and close ----------------------------------------------------

void Tcatfrm::FormCreate()
{
    const QStringList& args = m_start.arguments;
    // The third argument selects CD mode, upper-cased before the comparison, so "/cdrom" works
    // too; the second is the file to open.
    CDROMMode = args.size() > 2 && args.at(2).toUpper() == QLatin1String("/CDROM");
    // The manual travels inside the program, so it always matches it.
    HelpFile = QString::fromLatin1(kHelpFile);
    THelpKey::install(HelpFile);

    // In CD mode the settings file is located differently, and the file type is not registered.
    Settings = std::make_unique<TBINIFile>(pathFromText(
        platform::mainSettingsFile(CDROMMode, m_start.programFolder, m_start.configFolder)));
    if (!CDROMMode && m_start.registerFileType) m_start.registerFileType();

    const QString lastDirectory = fromSetting(Settings->ReadString("QNLV", "LastDirectory", ""));
    if (!lastDirectory.isEmpty()) {
        odLoadFIle->setDirectory(lastDirectory);
        // A new folder takes the name the dialog had; it starts with the pattern.
        odLoadFIle->selectFile(QStringLiteral("*.m3d"));
    }
    LastCopyDirectory = fromSetting(Settings->ReadString("QNLV", "LastCopyDirectory", ""));

    listModel()->clearRows();
    setCaption(kCaption);
    pnlHeader->clear();

    AudioList.DefaultArtist.assign("Unknown Artist");
    AudioList.DefaultTitle.assign("Unknown Title");
    // These callbacks serve work done on the window's own list; the reader thread fills a list of
    // its own.
    AudioList.OnLoadProgress = [this](const TMPEGAudio& item, const std::string& fileName,
                                      int count, int total) {
        return LoadProgress(item, fileName, count, total);
    };
    AudioList.OnSaveProgress = [this](const TMPEGAudio& item, int position) {
        return ItemProgress(item, position);
    };

    sdFileSave->setNameFilters(sdFileSave->nameFilters()
                               << QStringLiteral("MPEG Datafile Catalogue (*.m3d)")
                               << QStringLiteral("M3U8 playlist for this computer (*.m3u8)"));

    m_encoding->readSettings(*Settings);
    Limiters = readLimiters(*Settings);
    DefaultLimiter = Settings->ReadInteger("QNLV", "DefaultLimiter", 0);
    // A stored index past the end of the limiter list becomes -1, meaning no limit: with 3
    // limiters, a stored 5 gives -1.
    if (DefaultLimiter > static_cast<std::int32_t>(Limiters.size()) - 1) DefaultLimiter = -1;
    const TRestoredState restored = restoreWindowState(*this, *ListView1, *Settings);
    // Restored geometry counts as already centred, so the first Show does not move the window.
    if (restored.geometry) m_centred = true;
    if (restored.columns) m_list->keepColumnWidths();
    // A catalogue on a CD stays as it is.
    mbtnNewCatalogue->setEnabled(!CDROMMode);
    mbtnAddDisc->setEnabled(!CDROMMode);
}

bool Tcatfrm::event(QEvent* e)
{
    // Centring happens on the first Show only, and never when a saved geometry was restored.
    if (e->type() == QEvent::Show && !m_centred) {
        m_centred = true;
        centreOnScreen(*this);
    }
    if (e->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        // Once the activation itself is over, so that a long load does not
        // run inside the window system's event.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // FormActivate runs after the activation event returns, then first activation is
                // marked done and announced, in that order.
                FormActivate();
                m_firstActivationDone = true;
                emit firstActivationFinished();
            },
            Qt::QueuedConnection);
    }
    return QWidget::event(e);
}

void Tcatfrm::FormActivate()
{
    // The file to open is the second argument; with fewer than two there is nothing to open.
    if (m_start.arguments.size() < 2) return;
    m_open->openArgument(m_start.arguments.at(1), m_start.undecodableArgument);
}

void Tcatfrm::closeEvent(QCloseEvent* e)
{
    // While work runs the close is refused and remembered; the last TLongWork to end queues close
    // again.
    if (isBusy()) {
        m_closeWhenIdle = true;
        e->ignore();
        return;
    }
    m_open->cancelLoad();
    // The settings are written once, even if the window is closed again after a first accepted
    // close.
    if (!m_formClosed) {
        m_formClosed = true;
        FormClose();
    }
    e->accept();
}

void Tcatfrm::FormClose()
{
    // A refused write is shown and ends the writing, never the closing.
    try {
        Settings->WriteString("QNLV", "LastDirectory",
                              toSetting(platform::folderOf(CurrentFileName)));
        Settings->WriteString(
            "QNLV", "LastCopyDirectory",
            toSetting(LastCopyDirectory, Settings->ReadString("QNLV", "LastCopyDirectory", "")));
        Settings->WriteInteger("QNLV", "DefaultLimiter", DefaultLimiter);
        saveWindowState(*this, *ListView1, *Settings);
    } catch (const EIniFileError& error) {
        ApplicationHandleException(error);
    }
}

void Tcatfrm::ApplicationHandleException(const std::exception& error)
{
    m_prompter->message(this, QString::fromStdString(error.what()), TMsgDlgType::mtError, mbOK);
}

void Tcatfrm::reportOutOfMemory()
{
    // Files are replaced only once written whole, so an interrupted command
    // leaves the old ones as they were.
    m_prompter->message(this,
                        QStringLiteral("There is not enough memory to finish the command; no file "
                                       "was changed."),
                        TMsgDlgType::mtError, mbOK);
}

void Tcatfrm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FormResize();
}

void Tcatfrm::FormResize()
{
    // The window is kept at least as wide as its minimum, even if a resize comes through with a
    // smaller width.
    if (width() < minimumWidth()) resize(minimumWidth(), height());
}

void Tcatfrm::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter with any modifier other than the keypad goes to the base class unhandled.
        if (e->modifiers() & ~Qt::KeypadModifier) break;
        // Enter presses the button that has the focus, else the default one.
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
            focused && focused->isEnabled())
            focused->click();
        else if (btnPlayChecked->isEnabled())
            btnPlayChecked->click();
        return;
    case Qt::Key_Escape:
        // Escape acts like Exit only without modifiers, and only while Exit is enabled.
        if (e->modifiers() != Qt::NoModifier) break;
        if (btnExit->isEnabled()) btnExit->click();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(e);
}

void Tcatfrm::btnExitClick()
{
    close();
}

void Tcatfrm::setCaption(const QString& caption)
{
    // "[*]" would be taken for the unsaved-changes mark.
    QString title = caption;
    // Qt shows "[*][*]" as a literal "[*]", so a file name containing "[*]" appears as written.
    title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    setWindowTitle(title);
}

void Tcatfrm::showFileInCaption()
{
    setCaption(kCaption + QStringLiteral(": ") + CurrentFileName);
}

void Tcatfrm::setCommandsEnabled(bool enabled)
{
    // The focused widget is remembered when commands are disabled and gets the focus back
    // afterwards, if it is still inside this window.
    if (!enabled) m_focusBeforeWork = QApplication::focusWidget();
    pnlBottom->setButtonsEnabled(enabled);
    ListView1->setEnabled(enabled);
    // The filter stays disabled while a load runs, even after other work ends.
    pnlFilter->setEnabled(enabled && !isLoading());
    // Taking another encoding changes how the work's files name their paths.
    pnlEncodingOffer->setEnabled(enabled);
    if (enabled && m_focusBeforeWork && isAncestorOf(m_focusBeforeWork))
        m_focusBeforeWork->setFocus();
    if (enabled) m_focusBeforeWork = nullptr;
}

// --- Opening -------------------------------------------------------------------

void Tcatfrm::btnOpenClick()
{
    if (isBusy()) return;
    m_open->run();
}

bool Tcatfrm::isLoading() const
{
    return m_open && m_open->isLoading();
}

void Tcatfrm::setLoading(bool loading)
{
    if (loading) btnSave->setEnabled(false);
    // The filter needs both no load and no work; the CD-only actions also stay off in CD mode.
    pnlFilter->setEnabled(!loading && !isBusy());
    mbtnCopy->setEnabled(!loading);
    mbtnExport->setEnabled(!loading);
    mbtnNewCatalogue->setEnabled(!loading && !CDROMMode);
    mbtnAddDisc->setEnabled(!loading && !CDROMMode);
    mbtnUpdateDisc->setEnabled(!loading);
}

void Tcatfrm::LoadCatalogue()
{
    m_open->LoadCatalogue();
}

bool Tcatfrm::LoadProgress(const TMPEGAudio&, const std::string&, int count, int total)
{
    if (m_progress) {
        // The maximum is set on every call because the total is reported alongside each entry.
        m_progress->Gauge->setMaxValue(total);
        m_progress->Gauge->setProgress(count);
    }
    return true;
}

bool Tcatfrm::ItemProgress(const TMPEGAudio&, int position)
{
    if (m_progress) m_progress->Gauge->setProgress(position);
    return true;
}

// --- Selection, totals and media limits ---------------------------------------

int Tcatfrm::focusedRow() const
{
    return m_list->focusedRow();
}

int Tcatfrm::selectedRow() const
{
    return m_list->selectedRow();
}

void Tcatfrm::ListView1Click()
{
    if (isBusy()) return;
    CheckedLength = 0;
    CheckedDuration = 0;
    CheckedFiles = 0;
    // Play is enabled when a row is selected or when the loop below finds any checked entry.
    btnPlay->setEnabled(selectedRow() >= 0);
    // Every checked entry counts, whether a filter shows it or not.
    const auto items = AudioList.items();
    const std::vector<std::uint8_t>& checks = listModel()->entryChecks();
    // The shorter of the two lengths bounds the loop, so a check vector and entry list of
    // different sizes never index past either.
    const std::size_t entries = std::min(items.size(), checks.size());
    for (std::size_t i = 0; i < entries; ++i) {
        TMPEGAudio* entry = items[i];
        if (checks[i] != 0) {
            btnPlay->setEnabled(true);
            CheckedLength += entry->Record.FileLength;
            CheckedDuration += entry->Record.Duration;
            ++CheckedFiles;
            // Each checked entry's mark is set to 1, so a stored mark above 1 is overwritten;
            // unchecked entries get 0.
            entry->SetSelection(1);
        } else {
            entry->SetSelection(0);
        }
    }
    showCheckedTotals();
}

void Tcatfrm::showCheckedTotals()
{
    pnlBottom->showChecked(CheckedFiles, CheckedDuration, CheckedLength);

    bool lengthOver = false;
    bool durationOver = false;
    // Only a valid limiter index is used, and a maximum of 0 means that measure has no limit:
    // MaxBytes 0 never reports the length as over.
    if (DefaultLimiter >= 0 && DefaultLimiter < static_cast<std::int32_t>(Limiters.size())) {
        const TLimiter& limit = Limiters[static_cast<std::size_t>(DefaultLimiter)];
        lengthOver = limit.MaxBytes > 0 && CheckedLength > limit.MaxBytes;
        durationOver =
            limit.MaxSeconds > 0 && CheckedDuration > static_cast<std::uint64_t>(limit.MaxSeconds);
    }
    pnlBottom->showOverLimits(lengthOver, durationOver);
}

void Tcatfrm::ListView1Change(int row)
{
    // Moving the current row below emits currentChanged, which calls back here; the mute flag
    // stops that reentry.
    if (m_list->changesMuted()) return;
    m_list->muteChanges(true);
    const int selected = selectedRow();
    // The current row is moved to the changed row only when a different row is selected; with no
    // selection it stays as it is.
    if (selected >= 0 && selected != row)
        ListView1->selectionModel()->setCurrentIndex(listModel()->index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    if (TMPEGAudio* entry = listModel()->item(row)) {
        // Only the entry's mark follows the check; totals wait for ListView1Click.
        entry->SetSelection(listModel()->isChecked(row) ? 1 : 0);
        CheckChanged = true;
    }
    m_list->muteChanges(false);
}

void Tcatfrm::mbtnCheckClick()
{
    if (isBusy()) return;
    const int row = focusedRow();
    if (row < 0) return;
    // The focused row's check is toggled, then the totals and marks are recomputed over all
    // entries.
    listModel()->setChecked(row, !listModel()->isChecked(row));
    ListView1Click();
}

void Tcatfrm::checkAllRows(TAudioListModel::TCheckAll how)
{
    if (isBusy() || listModel()->rowCount() == 0) return;
    listModel()->setAllChecked(how);
    CheckChanged = true;
    // The totals and the entries' marks, as a click sets them.
    ListView1Click();
}

void Tcatfrm::pmViewPopup()
{
    pmView->showOrder(m_list->sortColumn());
    const int row = focusedRow();
    // Without a focused row only the ordering is shown in the menu; the row-dependent items are
    // not prepared.
    if (row < 0) return;
    QString mounted;
    // The mounted-disc label is looked up only outside CD mode; in CD mode it stays empty.
    if (!CDROMMode)
        if (const TMPEGAudio* entry = listModel()->item(row))
            mounted = m_addDisc->mountedLabelOf(*entry, catalogueEncoding());
    pmView->prepare(listModel()->isChecked(row), listModel()->checkedCount() > 0, mounted);
}

void Tcatfrm::showContextMenu(const QPoint& position)
{
    if (isBusy()) return;
    pmViewPopup();
    pmView->popup(ListView1->viewport()->mapToGlobal(position));
}

void Tcatfrm::btnSetupClick()
{
    if (isBusy()) return;
    TfrmSetup setup(Limiters, DefaultLimiter, this,
                    Settings ? pathText(Settings->FileName()) : QString());
    m_prompter->run(setup);
}

// --- Finding and ordering ------------------------------------------------------

void Tcatfrm::ebFilterChange()
{
    m_list->applyFilter();
}

void Tcatfrm::ListView1ColumnClick(int column)
{
    m_list->orderByColumn(column);
}

int Tcatfrm::sortColumn() const
{
    return m_list->sortColumn();
}

bool Tcatfrm::sortDescending() const
{
    return m_list->sortDescending();
}

bool Tcatfrm::isFiltering() const
{
    return m_list->isFiltering();
}

bool Tcatfrm::isIndexing() const
{
    return m_list->isIndexing();
}

bool Tcatfrm::isSorting() const
{
    return m_list->isSorting();
}

// --- The commands on entries ---------------------------------------------------

std::vector<const TMPEGAudio*> Tcatfrm::chosenEntries() const
{
    std::vector<const TMPEGAudio*> entries;
    const TAudioListModel* model = listModel();
    // With any entry checked, the result is every checked entry in list order; otherwise it holds
    // the selected row's entry, if the model gives one.
    if (model->checkedCount() > 0) {
        // The checked entries in list order, those a filter hides as well.
        const auto items = AudioList.items();
        for (int e = 0; e < model->entryCount(); ++e)
            if (model->isEntryChecked(e)) entries.push_back(items[static_cast<std::size_t>(e)]);
    } else if (const TMPEGAudio* entry = model->item(selectedRow())) {
        entries.push_back(entry);
    }
    return entries;
}

TFileResolver Tcatfrm::fileResolver() const
{
    // A catalogue that stores its paths relative to itself is read from the
    // folder it lies in, wherever the program was started.
    return MakeCatalogueResolver(catalogueFolder(), catalogueEncoding());
}

std::filesystem::path Tcatfrm::catalogueFolder() const
{
    return pathFromText(platform::folderOf(CurrentFileName));
}

void Tcatfrm::mbtnDetailsClick()
{
    if (isBusy()) return;
    const TMPEGAudio* entry = listModel()->item(focusedRow());
    if (!entry) return;
    TfrmDetails details(*entry, this, catalogueEncoding());
    m_prompter->run(details);
}

void Tcatfrm::ListView1DblClick()
{
    if (isBusy()) return;
    if (const TMPEGAudio* entry = listModel()->item(focusedRow())) m_play->playEntry(*entry);
}

void Tcatfrm::btnPlayClick()
{
    if (isBusy()) return;
    try {
        // Out-of-memory during playing is reported in a message instead of ending the program.
        m_play->playChecked();
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
    }
}

void Tcatfrm::btnSaveClick()
{
    // Saving, copying, exporting and dragging are refused during a load, because the list is still
    // being filled.
    if (isBusy() || isLoading()) return;
    m_save->run();
}

void Tcatfrm::mbtnCopyClick()
{
    if (isBusy() || isLoading()) return;
    try {
        m_copy->run();
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
    }
}

void Tcatfrm::mbtnExportClick()
{
    if (isBusy() || isLoading()) return;
    m_export->run();
}

void Tcatfrm::ListView1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers)
{
    if (isBusy() || isLoading()) return;
    m_drag->mouseMoved(buttons);
}

QStringList Tcatfrm::BuildFileList()
{
    return m_drag->BuildFileList();
}

void Tcatfrm::btnTagViewClick()
{
    if (isBusy()) return;
    TfrmAbout about(this);
    m_prompter->run(about);
}

void Tcatfrm::mbtnNewCatalogueClick()
{
    // CD mode is checked here as well as by the disabled action, so no call path can build a
    // catalogue on a CD.
    if (isBusy() || isLoading() || CDROMMode) return;
    m_newCatalogue->run();
}

void Tcatfrm::mbtnAddDiscClick()
{
    if (isBusy() || isLoading()) return;
    try {
        m_addDisc->run(catalogueEncoding());
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
    }
}

void Tcatfrm::mbtnUpdateDiscClick()
{
    if (isBusy() || isLoading() || CDROMMode) return;
    // The action's data holds the disc label; an empty label means there is nothing to update.
    const QString label = mbtnUpdateDisc->data().toString();
    if (label.isEmpty()) return;
    try {
        m_addDisc->updateDisc(label, catalogueEncoding());
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
    }
}

void Tcatfrm::btnHellpClick()
{
    THelpViewer::showTopic(HelpFile, kTopicMainWindow);
}

} // namespace qnlv
