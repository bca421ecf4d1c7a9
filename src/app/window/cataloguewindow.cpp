#include "window/cataloguewindow.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "audio/filekind.h"
#include "catalogue/datafile.h"
#include "catalogue/loadcheck.h"
#include "widgets/centring.h"
#include "commands/dragcommand.h"
#include "dialogs/progressdialog.h"
#include "dialogs/setupdialog.h"
#include "widgets/gauge.h"
#include "help/helpviewer.h"
#include "window/listmodel.h"
#include "macros/builtinmacros.h"
#include "platform/locations.h"
#include "platform/memory.h"
#include "dialogs/prompter.h"
#include "util/fileio.h"
#include "util/pending.h"
#include "util/stringb.h"
#include "util/textcodec.h"
#include "widgets/valuelabel.h"

namespace qnlv {
namespace {

const QString kCaption = QStringLiteral("Quenlor 1.6");
constexpr int kDatafileKind = 2;
constexpr int kMaxLimiterKey = 1000;

QString fromCp1252(std::string_view bytes)
{
    return QString::fromStdString(cp1252ToUtf8(bytes));
}

std::filesystem::path toFsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Settings hold paths in the file system's own encoding.
std::string toSetting(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString fromSetting(const std::string& value)
{
    return QFile::decodeName(QByteArray::fromStdString(value));
}

// A path the user left as it was read keeps the bytes it was read from,
// even ones that no text holds, such as a folder name from another system.
std::string toSetting(const QString& path, const std::string& stored)
{
    return fromSetting(stored) == path ? stored : toSetting(path);
}

// The identifier starts with the length of its proper text.
QString appIdText(const std::string& appId)
{
    if (appId.empty()) return {};
    const std::size_t n = static_cast<unsigned char>(appId[0]);
    return controlsAsSpaces(fromCp1252(std::string_view(appId).substr(1, n)));
}

QString withoutColon(const char* caption)
{
    QString name = QString::fromLatin1(caption);
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    return name;
}

// caption: what a screen reader says the value is, as the caption beside it
// says on screen; the contact values have none on screen.
QLabel* valueLabel(QWidget* parent, const char* name, const char* caption, bool bold = false)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Before any text: the label's accessible form is made once.
    setValueCaption(label, withoutColon(caption));
    // Texts come from files: shown as they are, never as markup, and cut
    // rather than widening the window.
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

// The design's column widths were made for another font: here each column is
// at least as wide as its caption and its widest value (a time up to
// "1092:15", a size up to "2048.0 MB") in the list's own font.
std::vector<int> designColumnWidths(const QTableView& view)
{
    std::vector<int> widths = {170, 170, 40, 56, 100, 100};
    const QStyle* style = view.style();
    const QHeaderView* header = view.horizontalHeader();
    const int cellPadding =
        2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1) + 4;
    const int headerPadding = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    const TFormatSettings& format = FormatSettings();
    const QString time = QStringLiteral("0000") + fromCp1252(format.TimeSeparator) +
                         QStringLiteral("00");
    const QString length = QStringLiteral("0000") + fromCp1252(format.DecimalSeparator) +
                           QStringLiteral("0 MB");
    const QFontMetrics cell = view.fontMetrics();
    widths[TAudioListModel::colTime] =
        std::max(widths[TAudioListModel::colTime], cell.horizontalAdvance(time) + cellPadding);
    widths[TAudioListModel::colLength] =
        std::max(widths[TAudioListModel::colLength], cell.horizontalAdvance(length) + cellPadding);
    const QFontMetrics captions = header->fontMetrics();
    for (int c = 0; c < TAudioListModel::kColumnCount; ++c) {
        const QString caption = view.model()->headerData(c, Qt::Horizontal).toString();
        widths[c] = std::max(widths[c], captions.horizontalAdvance(caption) + headerPadding);
    }
    return widths;
}

QLabel* captionLabel(QWidget* parent, const char* text)
{
    return new QLabel(QString::fromLatin1(text), parent);
}

QPushButton* button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

QAction* menuEntry(QObject* parent, const char* name, const char* caption,
                   QList<QKeySequence> shortcuts)
{
    auto* a = new QAction(QString::fromLatin1(caption), parent);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcuts(shortcuts);
    // The entries' keys belong to the list: there they win over the window's
    // default and cancel buttons, and elsewhere Enter and Space do their usual.
    a->setShortcutContext(Qt::WidgetShortcut);
    return a;
}

} // namespace

void setUpApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("qnlv"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.6"));
    // The program's own title, which the desktop shows for the running
    // program; the window's caption carries the viewer's version.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quenlor 1.0"));
    QGuiApplication::setDesktopFileName(QStringLiteral("qnlv"));
}

void processPendingQtEvents()
{
    static QElapsedTimer sinceLast;
    if (sinceLast.isValid() && sinceLast.elapsed() < 15) return;
    QCoreApplication::processEvents();
    sinceLast.start();
}

QString checkedDurationText(std::uint64_t seconds, const QString& timeSeparator)
{
    const std::uint64_t h = seconds / 3600;
    const std::uint64_t m = seconds % 3600 / 60;
    const std::uint64_t s = seconds % 60;
    const auto two = [](std::uint64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QChar('0')); };
    return two(h) + timeSeparator + two(m) + timeSeparator + two(s);
}

QString totalDurationText(std::uint64_t seconds)
{
    if (seconds <= static_cast<std::uint64_t>(INT32_MAX))
        return QString::fromStdString(SecondsToHMS(static_cast<int>(seconds)));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds % 3600 / 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

// ---------------------------------------------------------------------------

void TRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Rows are selected whole; a focus frame round one cell says nothing.
    option->state &= ~QStyle::State_HasFocus;
}

void TListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit leftClicked();
}

void TListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit doubleClickedAnywhere();
}

QModelIndex TListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // A table's Home and End move along the row; rows are what this list has.
    if ((action == MoveHome || action == MoveEnd) && model() && model()->rowCount() > 0) {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        return model()->index(action == MoveHome ? 0 : model()->rowCount() - 1, column);
    }
    return QTableView::moveCursor(action, modifiers);
}

void TListView::mouseMoveEvent(QMouseEvent* event)
{
    QTableView::mouseMoveEvent(event);
    emit mouseMoved(event->buttons(), event->modifiers());
}

void TListView::mousePressEvent(QMouseEvent* event)
{
    emit mousePressed();
    QTableView::mousePressEvent(event);
}

// ---------------------------------------------------------------------------

Tcatfrm::TLongWork::TLongWork(Tcatfrm& window) : m_window(window)
{
    if (m_window.m_busy++ == 0) m_window.setCommandsEnabled(false);
}

Tcatfrm::TLongWork::~TLongWork()
{
    if (--m_window.m_busy > 0) return;
    m_window.setCommandsEnabled(true);
    if (!m_window.m_pendingOrder.empty())
        m_window.arrangeRows(std::exchange(m_window.m_pendingOrder, {}));
    if (m_window.m_closeWhenIdle) {
        m_window.m_closeWhenIdle = false;
        // After the command that ran the work has finished its own steps.
        QMetaObject::invokeMethod(&m_window, &QWidget::close, Qt::QueuedConnection);
    }
}

Tcatfrm::Tcatfrm(TViewerStart start, QWidget* parent)
    : QWidget(parent, Qt::Window), m_start(std::move(start)),
      m_prompter(m_start.prompter ? m_start.prompter : std::make_shared<TMessageBoxPrompter>())
{
    setObjectName(QStringLiteral("catfrm"));
    SetPendingMessagesHook(&processPendingQtEvents);
    m_model = new TAudioListModel(AudioList, this);
    m_filterRunner = new TFilterRunner(this);
    m_sortWork = new TBackgroundWork(this);

    buildHeaderPanel();
    buildFilterPanel();
    buildListView();
    buildBottomPanel();
    buildContextMenu();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlHeader);
    layout->addWidget(pnlFilter);
    layout->addWidget(ListView1, 1);
    layout->addWidget(pnlBottom);
    // The list keeps the keyboard when the window opens, as ever: its keys
    // and the default button's Enter work at once; the box is a Tab or a
    // Ctrl+F away.
    setTabOrder(ListView1, ebFilter);

    odLoadFIle = new QFileDialog(this, QStringLiteral("Load MPEG Audio Datafile"));
    odLoadFIle->setObjectName(QStringLiteral("odLoadFIle"));
    // "*.*" would hide files without a dot here; every file is "*".
    odLoadFIle->setNameFilters(
        {QStringLiteral("MPEG Audo Datafile (*.m3d)"), QStringLiteral("All files (*)")});
    odLoadFIle->setDefaultSuffix(QStringLiteral("m3d"));
    odLoadFIle->setFileMode(QFileDialog::ExistingFile);
    odLoadFIle->setAcceptMode(QFileDialog::AcceptOpen);
    odLoadFIle->selectFile(QStringLiteral("*.m3d"));
    createSaveDialog();
    setHelpContext(*this, kTopicMainWindow);
    dragRunner = [this](const TDropFileSource& source) { source.Execute(ListView1); };

    // The window's minimum is the layout's, so larger fonts and longer totals
    // than the design's widen it; the design's 658 pixels hold below that.
    pnlHeader->setMinimumWidth(kDesignWidth);
    resize(std::max(kDesignWidth, layout->minimumSize().width()), kDesignHeight);
    FormCreate();
}

Tcatfrm::~Tcatfrm()
{
    // Their threads read the entries, which go before the children do.
    m_filterRunner->stop();
    m_sortWork->cancel();
    SetPendingMessagesHook(nullptr);
}

void Tcatfrm::buildHeaderPanel()
{
    pnlHeader = new QFrame(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Four lines of text, however large the user's font.
    pnlHeader->setFixedHeight(std::max(81, 4 * pnlHeader->fontMetrics().lineSpacing() + 13));

    lblTitle = valueLabel(pnlHeader, "lblTitle", "Title:", true);
    lblFilesCount = valueLabel(pnlHeader, "lblFilesCount", "File count:");
    lblFileType = valueLabel(pnlHeader, "lblFileType", "Type:");
    lblAppId = valueLabel(pnlHeader, "lblAppId", "AppID:");
    lblName = valueLabel(pnlHeader, "lblName", "Name");
    lblStreet = valueLabel(pnlHeader, "lblStreet", "Address");
    lblZIP = valueLabel(pnlHeader, "lblZIP", "ZIP");
    lblCity = valueLabel(pnlHeader, "lblCity", "City");
    lblCountry = valueLabel(pnlHeader, "lblCountry", "Country");
    lblPhoneNo = valueLabel(pnlHeader, "lblPhoneNo", "Phone:");
    lblFaxNo = valueLabel(pnlHeader, "lblFaxNo", "Fax:");
    lblEmail = valueLabel(pnlHeader, "lblEmail", "E-mail");
    lblWWWURL = valueLabel(pnlHeader, "lblWWWURL", "Web site");

    auto* left = new QGridLayout;
    left->setVerticalSpacing(0);
    left->setHorizontalSpacing(6);
    const std::pair<const char*, QLabel*> leftRows[] = {{"Title:", lblTitle},
                                                        {"File count:", lblFilesCount},
                                                        {"Type:", lblFileType},
                                                        {"AppID:", lblAppId}};
    for (int row = 0; row < 4; ++row) {
        left->addWidget(captionLabel(pnlHeader, leftRows[row].first), row, 0);
        left->addWidget(leftRows[row].second, row, 1);
    }

    left->setColumnStretch(1, 1);

    auto* contact = new QWidget(pnlHeader);
    contact->setObjectName(QStringLiteral("pnlContact"));
    // The design's width at least; a wider window gives both halves room.
    contact->setMinimumWidth(449);
    auto* right = new QGridLayout(contact);
    right->setContentsMargins(0, 0, 0, 0);
    right->setVerticalSpacing(0);
    right->setHorizontalSpacing(6);
    auto* zipCity = new QHBoxLayout;
    zipCity->setSpacing(6);
    lblZIP->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    zipCity->addWidget(lblZIP);
    zipCity->addWidget(lblCity, 1);
    right->addWidget(lblName, 0, 0);
    right->addWidget(lblStreet, 1, 0);
    right->addLayout(zipCity, 2, 0);
    right->addWidget(lblCountry, 3, 0);
    right->addWidget(captionLabel(contact, "Phone:"), 0, 1);
    right->addWidget(lblPhoneNo, 0, 2);
    right->addWidget(captionLabel(contact, "Fax:"), 1, 1);
    right->addWidget(lblFaxNo, 1, 2);
    right->addWidget(lblEmail, 2, 1, 1, 2);
    right->addWidget(lblWWWURL, 3, 1, 1, 2);
    right->setColumnStretch(0, 1);
    right->setColumnStretch(2, 1);

    auto* header = new QHBoxLayout(pnlHeader);
    header->setContentsMargins(6, 2, 6, 2);
    header->addLayout(left, 1);
    header->addWidget(contact, 1);
}

void Tcatfrm::buildListView()
{
    ListView1 = new TListView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(m_model);
    // A table without grid or row numbers is the report list; unlike a tree
    // it keeps nothing per row, so a million rows cost nothing to lay out.
    ListView1->setShowGrid(false);
    ListView1->setWordWrap(false);
    ListView1->setCornerButtonEnabled(false);
    ListView1->setTabKeyNavigation(false);
    ListView1->verticalHeader()->hide();
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 2);
    ListView1->setItemDelegate(new TRowDelegate(ListView1));
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The window orders the catalogue list itself, so that what is saved,
    // played and copied follows what is shown; the view only reports clicks.
    ListView1->setSortingEnabled(false);
    ListView1->horizontalHeader()->setSectionsClickable(true);
    ListView1->horizontalHeader()->setSortIndicatorShown(false);
    ListView1->horizontalHeader()->setSectionsMovable(false);
    ListView1->horizontalHeader()->setHighlightSections(false);
    // Width the window gains goes to the last column, not to empty space.
    ListView1->horizontalHeader()->setStretchLastSection(true);
    ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const std::vector<int> widths = designColumnWidths(*ListView1);
    for (int c = 0; c < TAudioListModel::kColumnCount; ++c) ListView1->setColumnWidth(c, widths[c]);
    ListView1->setAccessibleName(QStringLiteral("Catalogue entries"));
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);

    connect(ListView1, &TListView::leftClicked, this, &Tcatfrm::ListView1Click);
    connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &Tcatfrm::ListView1ColumnClick);
    connect(ListView1, &TListView::doubleClickedAnywhere, this, &Tcatfrm::ListView1DblClick);
    connect(ListView1, &QWidget::customContextMenuRequested, this, &Tcatfrm::showContextMenu);
    // Moves without a button clear the drag mark as well.
    ListView1->setMouseTracking(true);
    connect(ListView1, &TListView::mouseMoved, this, &Tcatfrm::ListView1MouseMove);
    connect(ListView1, &TListView::mousePressed, this, [this] { m_dragTried = false; });
    connect(m_model, &TAudioListModel::checkChanged, this, &Tcatfrm::ListView1Change);
    auto* selection = ListView1->selectionModel();
    connect(selection, &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) ListView1Change(current.row());
            });
    // A row that loses its selection or focus was reported before the one
    // that gains it; only the gaining row has anything to do.
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                for (const QModelIndex& i : selected.indexes())
                    if (i.column() == 0) ListView1Change(i.row());
            });
}

void Tcatfrm::buildBottomPanel()
{
    pnlBottom = new QFrame(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(76);

    lblTotalDuration = valueLabel(pnlBottom, "lblTotalDuration", "Total duration:", true);
    lblTotalFiles = valueLabel(pnlBottom, "lblTotalFiles", "Total Files:", true);
    lblTotalLength = valueLabel(pnlBottom, "lblTotalLength", "Total length (MB):", true);
    lblCheckedDuration =
        valueLabel(pnlBottom, "lblCheckedDuration", "Selected duration:", true);
    lblCheckedFiles = valueLabel(pnlBottom, "lblCheckedFiles", "Selected files:", true);
    lblCheckedLength =
        valueLabel(pnlBottom, "lblCheckedLength", "Selected length (MB):", true);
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
    const std::tuple<int, int, const char*, QLabel*> cells[] = {
        {0, 0, "Total duration:", lblTotalDuration},
        {1, 0, "Total Files:", lblTotalFiles},
        {2, 0, "Total length (MB):", lblTotalLength},
        {0, 3, "Selected duration:", lblCheckedDuration},
        {1, 3, "Selected files:", lblCheckedFiles},
        {2, 3, "Selected length (MB):", lblCheckedLength},
    };
    for (const auto& [row, column, caption, label] : cells) {
        auto* c = captionLabel(pnlBottom, caption);
        c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        c->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        totals->addWidget(c, row, column);
        totals->addWidget(label, row, column + 1);
    }
    totals->setColumnMinimumWidth(2, 6);
    totals->setColumnStretch(1, 1);
    totals->setColumnStretch(4, 1);

    btnPlayChecked = button(pnlBottom, "btnPlayChecked", "&Open");
    btnPlay = button(pnlBottom, "btnPlay", "&Play");
    btnSave = button(pnlBottom, "btnSave", "S&ave");
    btnTagView = button(pnlBottom, "btnTagView", "&About");
    btnSetup = button(pnlBottom, "btnSetup", "&Setup");
    btnHellp = button(pnlBottom, "btnHellp", "&Help");
    btnExit = button(pnlBottom, "btnExit", "E&xit");
    btnPlayChecked->setDefault(true);
    btnPlay->setEnabled(false);
    btnSave->setEnabled(false);
    for (QPushButton* b :
         {btnPlayChecked, btnPlay, btnSave, btnTagView, btnSetup, btnHellp, btnExit})
        b->setFixedWidth(56);
    btnExit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    connect(btnPlayChecked, &QPushButton::clicked, this, &Tcatfrm::btnOpenClick);
    connect(btnPlay, &QPushButton::clicked, this, &Tcatfrm::btnPlayClick);
    connect(btnSave, &QPushButton::clicked, this, &Tcatfrm::btnSaveClick);
    connect(btnTagView, &QPushButton::clicked, this, &Tcatfrm::btnTagViewClick);
    connect(btnSetup, &QPushButton::clicked, this, &Tcatfrm::btnSetupClick);
    connect(btnHellp, &QPushButton::clicked, this, &Tcatfrm::btnHellpClick);
    connect(btnExit, &QPushButton::clicked, this, &Tcatfrm::btnExitClick);

    auto* buttons = new QWidget(pnlBottom);
    buttons->setObjectName(QStringLiteral("pnlButtons"));
    auto* grid = new QGridLayout(buttons);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    grid->addWidget(btnPlayChecked, 0, 0);
    grid->addWidget(btnPlay, 0, 1);
    grid->addWidget(btnSave, 0, 2);
    grid->addWidget(btnTagView, 1, 0);
    grid->addWidget(btnSetup, 1, 1);
    grid->addWidget(btnHellp, 1, 2);
    grid->addWidget(btnExit, 0, 3, 2, 1);

    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(4, 6, 4, 6);
    bottom->setSpacing(3);
    bottom->addLayout(totals, 1);
    bottom->addWidget(buttons);
}

void Tcatfrm::buildContextMenu()
{
    pmView = new QMenu(this);
    pmView->setObjectName(QStringLiteral("pmView"));
    mbtnDetails = menuEntry(this, "mbtnDetails", "&Details", {QKeySequence(Qt::CTRL | Qt::Key_D)});
    mbtnPlay = menuEntry(this, "mbtnPlay", "Play",
                         {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    mbtnPlayChecked = menuEntry(
        this, "mbtnPlayChecked", "Play checked",
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    mbtnCheck = menuEntry(this, "mbtnCheck", "Check", {QKeySequence(Qt::Key_Space)});
    mbtnCopy = menuEntry(this, "mbtnCopy", "Copy", {QKeySequence(Qt::CTRL | Qt::Key_C)});
    mbtnExport = menuEntry(this, "mbtnExport", "&Export...", {QKeySequence(Qt::CTRL | Qt::Key_E)});
    mbtnCheckAll =
        menuEntry(this, "mbtnCheckAll", "Check &all", {QKeySequence(Qt::CTRL | Qt::Key_A)});
    mbtnUncheckAll = menuEntry(this, "mbtnUncheckAll", "&Uncheck all",
                               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)});
    mbtnInvertChecks =
        menuEntry(this, "mbtnInvertChecks", "&Invert checks", {QKeySequence(Qt::CTRL | Qt::Key_I)});
    for (QAction* a : {mbtnDetails, mbtnPlay, mbtnPlayChecked, mbtnCheck, mbtnCopy, mbtnExport}) {
        pmView->addAction(a);
        ListView1->addAction(a);
    }
    pmView->addSeparator();
    for (QAction* a : {mbtnCheckAll, mbtnUncheckAll, mbtnInvertChecks}) {
        pmView->addAction(a);
        ListView1->addAction(a);
    }
    pmView->setDefaultAction(mbtnDetails);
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
}

// --- Start-up and close ----------------------------------------------------

void Tcatfrm::FormCreate()
{
    const QStringList& args = m_start.arguments;
    CDROMMode = args.size() > 2 && args.at(2).toUpper() == QLatin1String("/CDROM");
    // The manual travels inside the program, so it always matches it.
    HelpFile = QString::fromLatin1(kHelpFile);
    THelpKey::install(HelpFile);

    Settings = std::make_unique<TBINIFile>(toFsPath(
        platform::mainSettingsFile(CDROMMode, m_start.programFolder, m_start.configFolder)));
    if (!CDROMMode && m_start.registerFileType) m_start.registerFileType();

    const QString lastDirectory = fromSetting(Settings->ReadString("QNLV", "LastDirectory", ""));
    if (!lastDirectory.isEmpty()) {
        odLoadFIle->setDirectory(lastDirectory);
        // A new folder takes the name the dialog had; it starts with the pattern.
        odLoadFIle->selectFile(QStringLiteral("*.m3d"));
    }
    LastCopyDirectory = fromSetting(Settings->ReadString("QNLV", "LastCopyDirectory", ""));

    m_model->clearRows();
    setCaption(kCaption);
    clearHeaderLabels();

    AudioList.DefaultArtist.assign("Unknown Artist");
    AudioList.DefaultTitle.assign("Unknown Title");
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

    readLimiters();
    DefaultLimiter = Settings->ReadInteger("QNLV", "DefaultLimiter", 0);
    if (DefaultLimiter > static_cast<std::int32_t>(Limiters.size()) - 1) DefaultLimiter = -1;
    restoreWindowState();
}

namespace {
const char kGeometryKey[] = "WindowGeometry";
const char kColumnsKey[] = "ColumnWidths";
} // namespace

void Tcatfrm::restoreWindowState()
{
    const QByteArray geometry = QByteArray::fromBase64(
        QByteArray::fromStdString(Settings->ReadString("QNLV", kGeometryKey, "")));
    // Qt puts a window kept on a screen that is gone back onto one that is there.
    if (!geometry.isEmpty() && restoreGeometry(geometry)) m_centred = true;

    const QStringList widths =
        QString::fromStdString(Settings->ReadString("QNLV", kColumnsKey, "")).split(QLatin1Char(','));
    if (widths.size() != TAudioListModel::kColumnCount) return;
    std::vector<int> values;
    for (const QString& w : widths) {
        bool ok = false;
        const int v = w.trimmed().toInt(&ok);
        // A width from a damaged file would hide a column or push it away.
        if (!ok || v < 8 || v > 4000) return;
        values.push_back(v);
    }
    for (int c = 0; c < TAudioListModel::kColumnCount; ++c) ListView1->setColumnWidth(c, values[c]);
}

void Tcatfrm::saveWindowState()
{
    Settings->WriteString("QNLV", kGeometryKey, saveGeometry().toBase64().toStdString());
    QStringList widths;
    for (int c = 0; c < TAudioListModel::kColumnCount; ++c)
        widths << QString::number(ListView1->columnWidth(c));
    Settings->WriteString("QNLV", kColumnsKey, widths.join(QLatin1Char(',')).toStdString());
}

void Tcatfrm::fitTotals()
{
    for (QLabel* l : {lblTotalDuration, lblTotalFiles, lblTotalLength, lblCheckedDuration,
                      lblCheckedFiles, lblCheckedLength}) {
        const QFontMetrics fm = l->fontMetrics();
        l->setMinimumWidth(std::max(fm.horizontalAdvance(QStringLiteral("0000:00:00")),
                                    fm.horizontalAdvance(l->text()) + 2));
    }
    // The layout then raises the window's minimum, and its width with it.
}

void Tcatfrm::readLimiters()
{
    Limiters.clear();
    for (int n = 0; n <= kMaxLimiterKey; ++n) {
        const std::string value = Settings->ReadString("QNLV", "Limiter" + std::to_string(n), "");
        if (value.empty()) break;
        // A name written on Windows is Windows-1252.
        Limiters.push_back(ParseLimiter(settingToUtf8(value)));
    }
}

bool Tcatfrm::event(QEvent* e)
{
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
    if (m_start.arguments.size() < 2) return;
    if (m_start.undecodableArgument) {
        m_prompter->message(this,
                            QStringLiteral("File ") +
                                QString::fromStdString(utf8WithEscapes(*m_start.undecodableArgument)) +
                                QStringLiteral(" cannot be read: its name is not valid UTF-8."),
                            TMsgDlgType::mtError, mbOK);
        return;
    }
    CurrentFileName = QDir::cleanPath(QFileInfo(m_start.arguments.at(1)).absoluteFilePath());
    // Nothing there opens nothing, as always; a folder, a pipe or a device
    // there is said to be one when the loading refuses it.
    if (!QFileInfo::exists(CurrentFileName)) return;
    if (refuseTooLarge(CurrentFileName)) {
        CurrentFileName.clear();
        return;
    }
    LoadCatalogue();
    setCaption(kCaption + QStringLiteral(": ") + CurrentFileName);
}

void Tcatfrm::closeEvent(QCloseEvent* e)
{
    if (isBusy()) {
        m_closeWhenIdle = true;
        e->ignore();
        return;
    }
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
        saveWindowState();
    } catch (const EIniFileError& error) {
        ApplicationHandleException(error);
    }
}

void Tcatfrm::ApplicationHandleException(const std::exception& error)
{
    m_prompter->message(this, QString::fromStdString(error.what()), TMsgDlgType::mtError, mbOK);
}

void Tcatfrm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FormResize();
}

void Tcatfrm::FormResize()
{
    if (width() < minimumWidth()) resize(minimumWidth(), height());
}

void Tcatfrm::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (e->modifiers() & ~Qt::KeypadModifier) break;
        // Enter presses the button that has the focus, else the default one.
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
            focused && focused->isEnabled())
            focused->click();
        else if (btnPlayChecked->isEnabled())
            btnPlayChecked->click();
        return;
    case Qt::Key_Escape:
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
    title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    setWindowTitle(title);
}

void Tcatfrm::clearHeaderLabels()
{
    for (QLabel* l : {lblTitle, lblFilesCount, lblFileType, lblAppId, lblName, lblCity, lblZIP,
                      lblCountry, lblStreet, lblPhoneNo, lblFaxNo, lblEmail, lblWWWURL})
        l->clear();
}

void Tcatfrm::setCommandsEnabled(bool enabled)
{
    if (!enabled) m_focusBeforeWork = QApplication::focusWidget();
    pnlBottom->findChild<QWidget*>(QStringLiteral("pnlButtons"))->setEnabled(enabled);
    ListView1->setEnabled(enabled);
    pnlFilter->setEnabled(enabled);
    if (enabled && m_focusBeforeWork && isAncestorOf(m_focusBeforeWork))
        m_focusBeforeWork->setFocus();
    if (enabled) m_focusBeforeWork = nullptr;
}

// --- Loading -----------------------------------------------------------------

void Tcatfrm::btnOpenClick()
{
    if (isBusy()) return;
    if (m_prompter->run(*odLoadFIle) != QDialog::Accepted) return;
    const QStringList chosen = odLoadFIle->selectedFiles();
    if (chosen.isEmpty()) return;
    const QString fileName = QFileInfo(chosen.first()).absoluteFilePath();
    // Refused before anything is cleared: the catalogue on show stays.
    if (refuseTooLarge(fileName)) return;
    CurrentFileName = fileName;
    LoadCatalogue();
    setCaption(kCaption + QStringLiteral(": ") + CurrentFileName);
}

bool Tcatfrm::LoadProgress(const TMPEGAudio& item, const std::string&, int count, int total)
{
    if (m_tally.active) {
        // Counted while the entry is fresh in the cache; a second pass over a
        // million entries would fetch every one of them again.
        if (m_tally.checked.empty())
            m_tally.checked.reserve(static_cast<std::size_t>(std::max(total, 0)));
        const std::uint16_t mark = item.Record.Selection;
        m_tally.checked.push_back(mark != 0 ? 1 : 0);
        if (mark > 1) m_tally.remark.push_back(m_tally.checked.size() - 1);
        m_tally.length += item.Record.FileLength;
        m_tally.duration += item.Record.Duration;
    }
    if (m_progress) {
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

bool Tcatfrm::refuseTooLarge(const QString& fileName)
{
    // The rows keep a check mark and the reading a tally per entry, and
    // finding keeps the entry's texts folded, with its numbers: about 120
    // bytes for short tags, more for long ones.
    constexpr std::uint64_t kWindowBytesPerEntry = 16 + 160;
    const std::optional<TMemoryNeed> need =
        DatafileMemoryNeed(toFsPath(fileName), kWindowBytesPerEntry);
    if (!need) return false;
    const std::optional<std::uint64_t> available =
        m_start.availableMemory ? m_start.availableMemory() : platform::availableMemory();
    if (!available || need->bytes <= *available) return false;
    m_prompter->message(
        this, QString::fromStdString(MemoryRefusalText(fileName.toStdString(), *need, *available)),
        TMsgDlgType::mtWarning, mbOK);
    return true;
}

void Tcatfrm::LoadCatalogue()
{
    try {
        readCatalogue();
    } catch (const std::bad_alloc&) {
        // The estimate beforehand can be beaten by other programs taking the
        // memory meanwhile; what was read is let go, the window goes on.
        m_progress = nullptr;
        m_tally = {};
        m_filterRunner->reset({});
        m_sortWork->cancel();
        m_pendingOrder.clear();
        m_model->clearRows();
        AudioList.Clear();
        clearHeaderLabels();
        TotalLength = 0;
        TotalDuration = 0;
        TotalFiles = 0;
        btnSave->setEnabled(false);
        showCounts();
        m_prompter->message(this,
                            QStringLiteral("File ") + CurrentFileName +
                                QStringLiteral(" could not be read: there is not enough memory."),
                            TMsgDlgType::mtError, mbOK);
        CurrentFileName.clear();
    }
}

void Tcatfrm::readCatalogue()
{
    TLongWork work(*this);

    TotalLength = 0;
    TotalDuration = 0;
    TotalFiles = 0;
    CheckedLength = 0;
    CheckedDuration = 0;
    CheckedFiles = 0;
    clearHeaderLabels();
    // The running filter and sort read the entries about to go.
    m_filterRunner->reset({});
    m_sortWork->cancel();
    m_pendingOrder.clear();
    m_model->clearRows();
    AudioList.Clear();
    // A catalogue opens in its file order.
    m_sortColumn = -1;
    m_sortDescending = false;
    ListView1->horizontalHeader()->setSortIndicatorShown(false);
    showCounts();

    const std::filesystem::path path = toFsPath(CurrentFileName);
    if (const std::string problem = inputProblem(path); !problem.empty()) {
        m_prompter->message(this,
                            QStringLiteral("File ") + CurrentFileName +
                                QStringLiteral(" cannot be read: ") +
                                QString::fromLocal8Bit(problem) + QLatin1Char('.'),
                            TMsgDlgType::mtError, mbOK);
        CurrentFileName.clear();
        return;
    }
    // Only the signature decides: a frame scan would read all of a large
    // file that is no catalogue just to learn what else it is.
    if (DetectDatafileKind(path) != kDatafileKind) {
        m_prompter->message(this,
                            QStringLiteral("File ") + CurrentFileName +
                                QStringLiteral(" not supported!\r\nIt cannot be read by this "
                                               "application."),
                            TMsgDlgType::mtError, mbOK);
        CurrentFileName.clear();
        return;
    }

    const bool wasActive = isActiveWindow();
    auto progress = std::make_unique<TfrmProgress>(this);
    m_progress = progress.get();
    m_progress->show();
    QCoreApplication::processEvents();

    TDatafileHeader header;
    m_ownerData = {};
    m_tally = {};
    m_tally.active = true;
    const int result = AudioList.ReadDatafile(path, header);
    m_tally.active = false;

    if (header.HeaderKind)
        lblFileType->setText(QString::fromLatin1(headerKindName(*header.HeaderKind)));
    if (header.AppId) lblAppId->setText(appIdText(*header.AppId));
    if (header.HeaderKind && header.HeaderData &&
        (*header.HeaderKind == hkCatalogue || *header.HeaderKind == hkOrderForm)) {
        const bool catalogue = *header.HeaderKind == hkCatalogue;
        const TContactData d = catalogue ? parseOwnerBlock(*header.HeaderData)
                                         : parseOrderFormBlock(*header.HeaderData);
        if (catalogue) m_ownerData = d;
        lblTitle->setText(catalogue ? controlsAsSpaces(fromCp1252(d.Title))
                                    : QStringLiteral("Order form"));
        const std::pair<QLabel*, const std::string*> fields[] = {
            {lblName, &d.Name},       {lblCity, &d.City},      {lblZIP, &d.ZIP},
            {lblCountry, &d.Country}, {lblStreet, &d.Address}, {lblPhoneNo, &d.Phone},
            {lblFaxNo, &d.Fax},       {lblEmail, &d.EMail}};
        for (const auto& [label, text] : fields) label->setText(controlsAsSpaces(fromCp1252(*text)));
        lblWWWURL->setText(catalogue ? controlsAsSpaces(fromCp1252(d.WEB)) : QString());
    }

    QCoreApplication::processEvents();
    m_progress->setWindowTitle(QStringLiteral("Rendering..."));
    const auto items = AudioList.items();
    m_progress->Gauge->setMaxValue(static_cast<int>(items.size()));
    m_progress->Gauge->setProgress(0);

    // Each row comes in with its entry's mark; checking a row makes the mark
    // exactly 1, as the row-change handling does for any check.
    std::vector<std::uint8_t> checked;
    std::vector<std::size_t> remark;
    if (m_tally.checked.size() == items.size()) {
        checked = std::move(m_tally.checked);
        remark = std::move(m_tally.remark);
        TotalLength = m_tally.length;
        TotalDuration = m_tally.duration;
    } else {
        // Someone else's progress hook stood in for ours: count here.
        checked.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::uint16_t mark = items[i]->Record.Selection;
            checked[i] = mark != 0 ? 1 : 0;
            if (mark > 1) remark.push_back(i);
            TotalLength += items[i]->Record.FileLength;
            TotalDuration += items[i]->Record.Duration;
        }
    }
    m_tally = {};
    TotalFiles = static_cast<int>(items.size());
    for (const std::size_t i : remark) items[i]->SetSelection(1);
    if (std::find(checked.begin(), checked.end(), 1) != checked.end()) {
        CheckChanged = true;
        btnPlay->setEnabled(true);
    }
    m_progress->Gauge->setProgress(static_cast<int>(items.size()));
    m_model->setRows(std::move(checked));
    m_filterRunner->reset(std::vector<const TMPEGAudio*>(items.begin(), items.end()));
    // The filter typed before stays on for the new catalogue.
    applyFilter();
    showCounts();

    lblFilesCount->setText(QString::number(AudioList.Count()));
    lblTotalDuration->setText(totalDurationText(TotalDuration));
    lblTotalLength->setText(QString::fromStdString(StrReal(5, 1, TotalLength / 1048576.0)));
    lblTotalFiles->setText(QString::number(TotalFiles));
    lblCheckedDuration->setText(QStringLiteral("0:00:00"));
    lblCheckedLength->setText(QStringLiteral("0.0"));
    lblCheckedFiles->setText(QStringLiteral("0"));
    fitTotals();
    btnSave->setEnabled(m_model->rowCount() > 0);

    QCoreApplication::processEvents();
    m_progress = nullptr;
    progress.reset();
    // Some window systems hand the activation to nobody when the progress
    // window goes; the keyboard belongs to the window that had it.
    QCoreApplication::processEvents();
    if (wasActive && !isActiveWindow()) activateWindow();

    // How far the reader got is listed; what stopped it is said, not hidden.
    if (header.Version && *header.Version > kDatafileVersionCurrent)
        m_prompter->message(this,
                            QStringLiteral("File ") + CurrentFileName +
                                QStringLiteral(" was written by a newer version of the program "
                                               "(datafile version %1; this version reads up to "
                                               "%2) and cannot be read.")
                                    .arg(*header.Version)
                                    .arg(kDatafileVersionCurrent),
                            TMsgDlgType::mtWarning, mbOK);
    else if (result == kResultBadSize)
        m_prompter->message(this,
                            QStringLiteral("File ") + CurrentFileName +
                                QStringLiteral(" is damaged!\r\nIts size does not match whole "
                                               "entries, so no entry could be read."),
                            TMsgDlgType::mtWarning, mbOK);
    else if (result != kResultOk)
        m_prompter->message(this,
                            QStringLiteral("File ") + CurrentFileName +
                                QStringLiteral(" could not be read completely!\r\nIt may be "
                                               "damaged or cut short; the entries read are "
                                               "listed."),
                            TMsgDlgType::mtWarning, mbOK);
}

// --- Selection, totals and media limits ---------------------------------------

int Tcatfrm::focusedRow() const
{
    const QModelIndex current = ListView1->currentIndex();
    return current.isValid() ? current.row() : -1;
}

int Tcatfrm::selectedRow() const
{
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void Tcatfrm::ListView1Click()
{
    if (isBusy()) return;
    CheckedLength = 0;
    CheckedDuration = 0;
    CheckedFiles = 0;
    btnPlay->setEnabled(selectedRow() >= 0);
    // Every checked entry counts, whether a filter shows it or not.
    const auto items = AudioList.items();
    const std::vector<std::uint8_t>& checks = m_model->entryChecks();
    const std::size_t entries = std::min(items.size(), checks.size());
    for (std::size_t i = 0; i < entries; ++i) {
        TMPEGAudio* entry = items[i];
        if (checks[i] != 0) {
            btnPlay->setEnabled(true);
            CheckedLength += entry->Record.FileLength;
            CheckedDuration += entry->Record.Duration;
            ++CheckedFiles;
            entry->SetSelection(1);
        } else {
            entry->SetSelection(0);
        }
    }
    lblCheckedDuration->setText(
        checkedDurationText(CheckedDuration, fromCp1252(FormatSettings().TimeSeparator)));
    lblCheckedLength->setText(QString::fromStdString(StrReal(5, 1, CheckedLength / 1048576.0)));
    lblCheckedFiles->setText(QString::number(CheckedFiles));
    fitTotals();

    bool lengthOver = false;
    bool durationOver = false;
    if (DefaultLimiter >= 0 && DefaultLimiter < static_cast<std::int32_t>(Limiters.size())) {
        const TLimiter& limit = Limiters[static_cast<std::size_t>(DefaultLimiter)];
        lengthOver = limit.MaxBytes > 0 && CheckedLength > limit.MaxBytes;
        durationOver =
            limit.MaxSeconds > 0 && CheckedDuration > static_cast<std::uint64_t>(limit.MaxSeconds);
    }
    // "Black" is the window's own text colour, which is black unless the user
    // chose a dark theme, where black would vanish.
    const QColor normal = palette().color(QPalette::WindowText);
    for (const auto& [label, over] :
         {std::pair{lblCheckedLength, lengthOver}, std::pair{lblCheckedDuration, durationOver}}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, over ? QColor(255, 0, 0) : normal);
        label->setPalette(p);
    }
}

void Tcatfrm::ListView1Change(int row)
{
    if (m_changeMuted) return;
    m_changeMuted = true;
    const int selected = selectedRow();
    if (selected >= 0 && selected != row)
        ListView1->selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    if (TMPEGAudio* entry = m_model->item(row)) {
        entry->SetSelection(m_model->isChecked(row) ? 1 : 0);
        CheckChanged = true;
    }
    m_changeMuted = false;
}

void Tcatfrm::mbtnCheckClick()
{
    if (isBusy()) return;
    const int row = focusedRow();
    if (row < 0) return;
    m_model->setChecked(row, !m_model->isChecked(row));
    ListView1Click();
}

void Tcatfrm::checkAllRows(TAudioListModel::TCheckAll how)
{
    if (isBusy() || m_model->rowCount() == 0) return;
    m_model->setAllChecked(how);
    CheckChanged = true;
    // The totals and the entries' marks, as a click sets them.
    ListView1Click();
}

void Tcatfrm::pmViewPopup()
{
    const int row = focusedRow();
    if (row < 0) return;
    mbtnCheck->setText(m_model->isChecked(row) ? QStringLiteral("Un&check")
                                               : QStringLiteral("&Check"));
    mbtnPlayChecked->setEnabled(m_model->checkedCount() > 0);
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
    TfrmSetup setup(Limiters, DefaultLimiter, this);
    m_prompter->run(setup);
}

} // namespace qnlv
