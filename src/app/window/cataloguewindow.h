#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "catalogue/audiolist.h"
#include "catalogue/copyfiles.h"
#include "catalogue/datafile.h"
#include "commands/dragcommand.h"
#include "util/inifile.h"
#include "util/limiter.h"
#include "window/catalogueencoding.h"
#include "window/cataloguelist.h"
#include "window/contextmenu.h"
#include "window/filterbar.h"
#include "window/headerpanel.h"
#include "window/listmodel.h"
#include "window/totalspanel.h"

class QAction;
class QFileDialog;
class QLabel;
class QPushButton;

namespace qnlv::platform {
class TVolumeChangeSource;
}

namespace qnlv {

class TAddDiscCommand;
class TElidingLabel;
class TCopyCommand;
class TDragCommand;
class TExportCommand;
class TNewCatalogueCommand;
class TOpenCommand;
class TPlayCommand;
class TPrompter;
class TSaveCommand;
class TfrmProgress;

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
    // Says when discs may have been mounted or unmounted; null: the volumes
    // are looked at once, when the window is made.
    std::shared_ptr<platform::TVolumeChangeSource> volumeChanges;
    // Called on the reading thread after each entry of a catalogue read;
    // tests hold the reading there to look at the window meanwhile.
    std::function<void(int read, std::stop_token stop)> readerPace;
    // Called on an export's thread before each block it writes, with the
    // export's cancel flag; tests hold an export there to watch its window.
    std::function<void(const std::atomic<bool>& cancel)> exportPace;
};

// The catalogue window: the header panel, the filter bar, the list and the
// totals panel, one above the other, with the list's context menu. The
// commands are units of their own that the window's buttons, menu entries
// and keys start.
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

    // The parts.
    THeaderPanel* pnlHeader;
    TFilterBar* pnlFilter;
    TListView* ListView1;
    TTotalsPanel* pnlBottom;
    TViewMenu* pmView;
    TEncodingOffer* pnlEncodingOffer;
    QFileDialog* odLoadFIle;
    // Lives as long as the window, so the next save offers the folder, name
    // and file type chosen last.
    QFileDialog* sdFileSave;
    QAction* actFindFocus;

    // The controls, where the parts hold them.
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
    TFilterEdit* ebFilter;
    TElidingLabel* lblFilterError;
    QLabel* lblShown;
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
    QAction* mbtnDetails;
    QAction* mbtnPlay;
    QAction* mbtnPlayChecked;
    QAction* mbtnCheck;
    QAction* mbtnCopy;
    QAction* mbtnExport;
    QAction* mbtnCheckAll;
    QAction* mbtnUncheckAll;
    QAction* mbtnInvertChecks;
    QAction* mbtnNewCatalogue;
    QAction* mbtnAddDisc;
    QAction* mbtnUpdateDisc;

    TCatalogueList& catalogueList() const { return *m_list; }
    TAddDiscCommand& addDiscCommand() const { return *m_addDisc; }
    TAudioListModel* listModel() const;
    TPrompter& prompter() const { return *m_prompter; }
    const TViewerStart& start() const { return m_start; }
    // The progress window of the reading or writing under way, if any.
    TfrmProgress* progressDialog() const { return m_progress; }
    void setProgressDialog(TfrmProgress* progress) { m_progress = progress; }
    // The open catalogue's title and owner, for the documents made of it.
    const TContactData& ownerData() const { return m_ownerData; }
    void setOwnerData(TContactData owner) { m_ownerData = std::move(owner); }
    // The open catalogue's header as read, shown again when its encoding changes.
    void setCatalogueHeader(TDatafileHeader header) { m_header = std::move(header); }
    // What the open catalogue's texts are written in, and how it was decided.
    TTextEncoding catalogueEncoding() const { return m_encoding->current(); }
    TCatalogueEncoding& encodings() const { return *m_encoding; }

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
    // A catalogue is still coming in: its rows can be looked at, selected and
    // checked, and Open and Exit end the reading; what works on the whole
    // catalogue (saving, exporting, copying, dragging, adding a disc,
    // finding and ordering) waits for it.
    bool isLoading() const;
    void setLoading(bool loading);
    // True once the first activation has done its work.
    bool firstActivationDone() const { return m_firstActivationDone; }

    // Stops every thread that reads the window's entries; afterwards the
    // window may be left to the end of the process rather than destroyed.
    void stopWork();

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
    // The caption names the open catalogue.
    void showFileInCaption();

    // Selection, totals and media limits.
    void ListView1Click();
    // CheckedFiles, CheckedLength and CheckedDuration on show, in red over the chosen limit.
    void showCheckedTotals();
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
    int sortColumn() const;
    bool sortDescending() const;
    bool isFiltering() const;
    // The entries' texts are still being indexed for finding.
    bool isIndexing() const;
    // A header click's order is worked out on a thread; the rows follow.
    bool isSorting() const;

    // Details, playing, saving, copying, dragging, about and help are
    // commands of their own; these are their entry points.
    void mbtnDetailsClick();
    void ListView1DblClick();
    void btnPlayClick();
    void btnSaveClick();
    void mbtnCopyClick();
    void mbtnExportClick();
    void btnTagViewClick();
    // Cataloguing: a new, empty catalogue, and a disc's files added to this one.
    void mbtnNewCatalogueClick();
    void mbtnAddDiscClick();
    // The focused row's disc read again and compared, when it is mounted.
    void mbtnUpdateDiscClick();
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
    // The entries the row marks choose: the checked ones, else the selected one.
    std::vector<const TMPEGAudio*> chosenEntries() const;
    // The catalogue's rules for finding files, over one look at the mounted
    // volumes taken now: a command takes one for all its entries.
    TFileResolver fileResolver() const;
    std::filesystem::path catalogueFolder() const;

    // Shows an error that reached the window, as the application's error
    // handler does: in an error message box.
    void ApplicationHandleException(const std::exception& error);
    void reportOutOfMemory();

signals:
    void firstActivationFinished();
    // A catalogue's last rows are shown, with its totals and messages.
    void catalogueLoaded();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createParts();
    void connectParts();
    void setCaption(const QString& caption);
    void setCommandsEnabled(bool enabled);
    void showContextMenu(const QPoint& position);
    // Everything that shows the catalogue's texts shows them anew.
    void encodingChanged(TTextEncoding encoding);

    TViewerStart m_start;
    std::shared_ptr<TPrompter> m_prompter;
    TCatalogueList* m_list = nullptr;
    std::unique_ptr<TOpenCommand> m_open;
    std::unique_ptr<TPlayCommand> m_play;
    std::unique_ptr<TSaveCommand> m_save;
    std::unique_ptr<TCopyCommand> m_copy;
    std::unique_ptr<TDragCommand> m_drag;
    std::unique_ptr<TExportCommand> m_export;
    std::unique_ptr<TNewCatalogueCommand> m_newCatalogue;
    std::unique_ptr<TAddDiscCommand> m_addDisc;
    TContactData m_ownerData;
    TDatafileHeader m_header;
    TCatalogueEncoding* m_encoding = nullptr;
    TfrmProgress* m_progress = nullptr;
    int m_busy = 0;
    bool m_closeWhenIdle = false;
    bool m_formClosed = false;
    bool m_activated = false;
    bool m_firstActivationDone = false;
    bool m_centred = false;
    QWidget* m_focusBeforeWork = nullptr;
};

// Names the running program, before its window exists.
void setUpApplication();

// Lets the event loop run from inside long work; at most every few
// milliseconds, so that checking in every few entries stays cheap.
void processPendingQtEvents();

} // namespace qnlv
