#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include "window/backgroundwork.h"
#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "catalogue/copyfiles.h"
#include "window/filterrunner.h"
#include "window/listmodel.h"
#include "util/inifile.h"
#include "util/limiter.h"

class QAction;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;

namespace qnlv {

class TAudioListModel;
class TDropFileSource;
class TfrmProgress;
class TPrompter;

// What the window needs from the process that starts it. The program fills
// it from the real command line and folders; tests point every folder at a
// temporary one and answer the prompts themselves.
struct TViewerStart {
    QStringList arguments; // the program first, then the command line
    // The first argument's own bytes when they are not UTF-8: no QString
    // names that file faithfully, so it is reported instead of opened.
    std::optional<std::string> undecodableArgument;
    QString programFolder; // with its final "/"
    QString configFolder;  // the user's configuration folder, with its final "/"
    // Registers the .m3d file type; called at every start in normal mode.
    std::function<void()> registerFileType;
    std::shared_ptr<TPrompter> prompter; // null: real message boxes
    // Bytes this process can still allocate; null: ask the system.
    std::function<std::optional<std::uint64_t>()> availableMemory;
};

// Draws a row's cells without a focus frame of their own.
class TRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The list view: a click anywhere in it, on a row, a check box or empty
// space, is reported after the view has handled it, so that the change the
// click made is already there.
class TListView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

signals:
    void leftClicked();
    void doubleClickedAnywhere();
    // Every move of the mouse over the list, with or without a button held.
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void mousePressed();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Home and End go to the first and last row, as in any list.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// The filter box: Escape empties it, and never reaches the window, where it
// would press Exit; Down, Enter and Return go on into the list.
class TFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void leaveDown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The catalogue window.
class Tcatfrm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 658;
    static constexpr int kDesignHeight = 449;

    explicit Tcatfrm(TViewerStart start, QWidget* parent = nullptr);
    ~Tcatfrm() override;

    // Window state.
    bool CDROMMode = false;
    QString HelpFile;
    std::unique_ptr<TBINIFile> Settings;
    TMPEGAudioList AudioList;
    QString CurrentFileName;
    QString LastCopyDirectory;
    std::vector<TLimiter> Limiters;
    std::int32_t DefaultLimiter = -1;
    // Sums are 64 bits wide: a million entries of up to 65535 seconds each
    // would wrap 32.
    double TotalLength = 0;
    std::uint64_t TotalDuration = 0;
    int TotalFiles = 0;
    double CheckedLength = 0;
    std::uint64_t CheckedDuration = 0;
    int CheckedFiles = 0;
    bool CheckChanged = false;

    // Controls.
    QFrame* pnlHeader;
    QLabel* lblTitle;
    QLabel* lblFilesCount;
    QLabel* lblFileType;
    QLabel* lblAppId;
    QLabel* lblName;
    QLabel* lblStreet;
    QLabel* lblZIP;
    QLabel* lblCity;
    QLabel* lblCountry;
    QLabel* lblPhoneNo;
    QLabel* lblFaxNo;
    QLabel* lblEmail;
    QLabel* lblWWWURL;
    QWidget* pnlFilter;
    TFilterEdit* ebFilter;
    QLabel* lblFilterError;
    QLabel* lblShown;
    QAction* actFindFocus;
    TListView* ListView1;
    QFrame* pnlBottom;
    QLabel* lblTotalDuration;
    QLabel* lblTotalFiles;
    QLabel* lblTotalLength;
    QLabel* lblCheckedDuration;
    QLabel* lblCheckedFiles;
    QLabel* lblCheckedLength;
    QPushButton* btnPlayChecked;
    QPushButton* btnPlay;
    QPushButton* btnSave;
    QPushButton* btnTagView;
    QPushButton* btnSetup;
    QPushButton* btnHellp;
    QPushButton* btnExit;
    QMenu* pmView;
    QAction* mbtnDetails;
    QAction* mbtnPlay;
    QAction* mbtnPlayChecked;
    QAction* mbtnCheck;
    QAction* mbtnCopy;
    QAction* mbtnExport;
    QAction* mbtnCheckAll;
    QAction* mbtnUncheckAll;
    QAction* mbtnInvertChecks;
    QFileDialog* odLoadFIle;
    // Lives as long as the window, so the next save offers the folder, name
    // and file type chosen last.
    QFileDialog* sdFileSave;

    TAudioListModel* listModel() const { return m_model; }
    TfrmProgress* progressDialog() const { return m_progress; }
    TPrompter& prompter() const { return *m_prompter; }

    // Long work (reading, writing, scanning, copying) holds one of these for
    // its whole run: the window's commands are off meanwhile, and a close
    // asked for during the work happens once it has ended.
    class TLongWork {
    public:
        explicit TLongWork(Tcatfrm& window);
        ~TLongWork();
        TLongWork(const TLongWork&) = delete;
        TLongWork& operator=(const TLongWork&) = delete;

    private:
        Tcatfrm& m_window;
    };
    bool isBusy() const { return m_busy > 0; }
    // True once the first activation has done its work.
    bool firstActivationDone() const { return m_firstActivationDone; }

    // Start-up, close and loading.
    void FormCreate();
    void FormActivate();
    void FormClose();
    void FormResize();
    void btnOpenClick();
    void btnExitClick();
    void LoadCatalogue();
    bool LoadProgress(const TMPEGAudio& item, const std::string& fileName, int count, int total);
    bool ItemProgress(const TMPEGAudio& item, int position);

    // Selection, totals and media limits.
    void ListView1Click();
    void ListView1Change(int row);
    void mbtnCheckClick();
    // Every row's check box at once; the totals follow as for one.
    void checkAllRows(TAudioListModel::TCheckAll how);
    void pmViewPopup();
    void btnSetupClick();

    // Finding and ordering: the filter box's text chooses the rows shown,
    // a column header orders the list.
    void ebFilterChange();
    void ListView1ColumnClick(int column);
    // The column the list is ordered by, -1 for the file's own order.
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_sortDescending; }
    bool isFiltering() const { return m_filterRunner->isRunning(); }
    // The entries' texts are still being indexed for finding.
    bool isIndexing() const { return m_filterRunner->isIndexing(); }
    // A header click's order is worked out on a thread; the rows follow.
    bool isSorting() const { return m_sortWork->isRunning() || !m_pendingOrder.empty(); }

    // Details, playing, saving, copying, dragging, about and help are
    // commands of their own; these are their entry points.
    void mbtnDetailsClick();
    void ListView1DblClick();
    void btnPlayClick();
    void btnSaveClick();
    void mbtnCopyClick();
    void mbtnExportClick();
    void btnTagViewClick();
    void btnHellpClick();
    void ListView1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    // The files a drag offers: the checked entries' by medium, else the
    // selected one's; empty when a file is missing.
    QStringList BuildFileList();

    // Runs the drag loop for the files; tests look at the files instead.
    std::function<void(const TDropFileSource& source)> dragRunner;

    // The row that has the keyboard focus and the selected row; -1 for none.
    int focusedRow() const;
    int selectedRow() const;

    // Shows an error that reached the window, as the application's error
    // handler does: in an error message box.
    void ApplicationHandleException(const std::exception& error);

signals:
    void firstActivationFinished();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildHeaderPanel();
    void buildFilterPanel();
    void buildListView();
    void buildBottomPanel();
    void buildContextMenu();
    void readLimiters();
    // Window geometry and column widths, kept from one run to the next.
    void restoreWindowState();
    void saveWindowState();
    // A total too wide for the window widens the window, never cut.
    void fitTotals();
    void clearHeaderLabels();
    void setCaption(const QString& caption);
    void setCommandsEnabled(bool enabled);
    void showContextMenu(const QPoint& position);
    void createSaveDialog();
    // Says why and returns true when the catalogue cannot fit in memory.
    bool refuseTooLarge(const QString& fileName);
    void readCatalogue();
    // Playing one entry: its file as the catalogue stores it.
    void playEntry(const TMPEGAudio& entry);
    void playChecked();
    void copyChosen();
    void exportList();
    void reportOutOfMemory();
    // Runs the filter box's query when it is valid; says what is wrong when not.
    void applyFilter();
    void showFilterError(const QString& sentence);
    // Shows these list positions (all entries for none), keeping the current
    // entry current where it is still shown.
    void showFiltered(const std::vector<int>* entries);
    void showCounts();
    // Puts the list in a sorted order, keeping the current entry current.
    // The header's arrow for the order the list is in, or none.
    void showSortIndicator();
    void arrangeRows(const std::vector<std::size_t>& order);
    // The row that was current before the rows changed, current again, and
    // selected when it was.
    void putCurrentRowBack(int row, bool selected);
    // The entries the row marks choose: the checked ones, else the selected one.
    std::vector<const TMPEGAudio*> chosenEntries() const;
    // The catalogue's rules for finding files, over one look at the mounted
    // volumes taken now: a command takes one for all its entries.
    TFileResolver fileResolver() const;
    std::filesystem::path catalogueFolder() const;
    // The save command's kinds of output, by the save dialog's file type.
    void saveOrderForm(const QString& fileName, bool checkedOnly);
    void savePlaylist(const QString& fileName, bool checkedOnly);
    void saveCatalogue(const QString& fileName, bool checkedOnly);
    void saveHerePlaylist(const QString& fileName, bool checkedOnly);
    // Writes with the progress dialog "Saving..." up and the commands off.
    int runSave(const std::function<int()>& write);
    void reportSave(int result, const QString& fileName, const char* confirmation);

    // What the reading has counted so far, for the rows and totals.
    struct TLoadTally {
        bool active = false;
        std::vector<std::uint8_t> checked;
        std::vector<std::size_t> remark; // checked with a mark other than 1
        double length = 0;
        std::uint64_t duration = 0;
    };
    TLoadTally m_tally;

    TViewerStart m_start;
    // The open catalogue's title and owner, for the documents made of it.
    TContactData m_ownerData;
    // What the last export chose, offered again by the next one.
    struct TExportChoice {
        QString templateChoice;
        QString folder;
        int entries = 0;
        bool used = false;
    } m_lastExport;
    std::shared_ptr<TPrompter> m_prompter;
    TAudioListModel* m_model = nullptr;
    TFilterRunner* m_filterRunner = nullptr;
    TBackgroundWork* m_sortWork = nullptr;
    // A sorted order that arrived while long work was walking the list; it
    // is put in place when the work has ended.
    std::vector<std::size_t> m_pendingOrder;
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    TfrmProgress* m_progress = nullptr;
    int m_busy = 0;
    bool m_closeWhenIdle = false;
    bool m_formClosed = false;
    bool m_activated = false;
    bool m_firstActivationDone = false;
    bool m_centred = false;
    bool m_changeMuted = false;
    // A drag was tried since the button went down: one try per press.
    bool m_dragTried = false;
    bool m_saveDialogShown = false;
    QWidget* m_focusBeforeWork = nullptr;
};

// Names the running program, before its window exists.
void setUpApplication();

// The text of the checked duration: hours, minutes and seconds in at least
// two digits each, the hours not wrapping at 24.
QString checkedDurationText(std::uint64_t seconds, const QString& timeSeparator);
// The whole catalogue's duration: hours without leading zero, then ":MM:SS".
QString totalDurationText(std::uint64_t seconds);

// Lets the event loop run from inside long work; at most every few
// milliseconds, so that checking in every few entries stays cheap.
void processPendingQtEvents();

} // namespace qnlv
