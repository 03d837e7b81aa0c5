#pragma once
// The Programs page: one client at a time. Template lists (SR, CUSTOM, ER) with their title
// panels, the client choice, the client's programs as a program / day / session tree, the
// session information tree with its in-place editors, the transfer options, and the device
// column (device choice, device content tree, transfer and delete-on-device buttons, progress).
//
// The page owns its controls and the device column's state. The main window embeds it, hands
// it the device link (AttachController) and forwards the level changes (ApplyAccessLevel).
// Nothing of a database error ever leaves an event handler: it is shown through the
// message-box facade.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ClientProgramsDialogs.h"
#include "ClientProgramsRules.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QRadioButton;
class QTimer;
class QToolButton;
class QTreeView;
class QFrame;
class QCompleter;
class QModelIndex;
class QVariant;
class QMimeData;
class QDateTime;

namespace velquin {

struct TAppContext;
class THID_VelquinController;
enum TVelquinStatus : int;
class TClientChoice;
class TProgramListModel;
class TSessionInfoModel;
class TDeviceContentModel;
class TSessionGridView;
class TCellEditDelegate;
class TProgramTransfer;
struct TSheetValue;
struct TProgramDragData;
struct TGridData;

class TClientProgramsPage : public QWidget {
    Q_OBJECT
public:
    TClientProgramsPage(TAppContext& ctx, QWidget* parent = nullptr);
    ~TClientProgramsPage() override;

    // ---- what the main window calls ------------------------------------------------------
    /// The label beside the progress bar (slot k of n; the device does not answer).
    QLabel* ProgressLabel() const { return FProgressLabel; }
    /// Offered when the device stops answering during a write.
    QToolButton* CancelTransferButton() const { return FCancelTransferBtn; }
    /// What the last finished transfer wrote into which slot; empty before the first.
    QLabel* TransferResultLabel() const { return FTransferResultLabel; }
    /// Time without an answer after which the page offers to cancel a write.
    void SetNoAnswerInterval(int ms);
    /// The transfer progress bar of the page (hidden until a transfer starts).
    QProgressBar* ProgressBar() const;
    /// The page became the visible page: fills the template lists, resets the session
    /// information, unselects the client and shows the connected device in the device choice.
    void PageShown();
    /// The page stops being the visible page.
    void PageHidden();
    /// Applies the current access level: CUSTOM list hidden and SR panel selected, selections
    /// cleared, copy button enabled, session time choices by level (30 minutes from Level 3, or
    /// Level 2 with the list-names library; 20 is selected when 30 becomes unavailable).
    void ApplyAccessLevel();
    /// Titles of the three template lists (the list-names library may replace them).
    void SetListTitles(const QString& sr, const QString& custom, const QString& er);
    /// Replaces the dialogs the page opens (tests script them). Not owned; null restores the
    /// built-in dialogs.
    void SetDialogs(TClientProgramsDialogs* dialogs);

    // ---- device column -------------------------------------------------------------------
    /// Connects the link's events to the handlers below (and disconnects a previous link).
    void AttachController(THID_VelquinController* controller);
    /// Refresh of the device state: registers a connected device in the Device table (by
    /// serial), shows it in the device choice, empties the content tree and starts reading
    /// the device's programs when the page is shown.
    void ShowDevConnStatus(TVelquinStatus Status);
    void ShowDevConnStatus();  ///< with TS_None
    void DeviceStatusChanged(TVelquinStatus Status);
    void DeviceProgramsReceived();
    void DeviceError(const QString& text);
    void DeviceProgramSent();
    void DeviceProgress(int percent);
    /// After the firmware window has closed: enables deleting on the device and reads the
    /// device's programs when the content tree is empty and the page is shown.
    void ResumeAfterFirmwareOffer();
    /// The firmware hand-over test: true when newer firmware than the connected device's is
    /// ready. Set by the main window; without it no firmware is ever offered.
    void SetFirmwareCheck(std::function<bool()> newerFirmwareAvailable);
    /// A transfer or delete on the device runs (from the first frame to its program-sent
    /// event); a second one is refused meanwhile.
    bool TransferRunning() const { return FTransferActive; }
    bool GettingPrograms() const { return FGettingPrograms; }
    bool StartFirmwareUpgrade() const { return FStartFirmwareUpgrade; }
    bool DisableFlashDownload() const { return FDisableFlashDownload; }
    void SetDisableFlashDownload(bool value) { FDisableFlashDownload = value; }

    // ---- state other parts read ----------------------------------------------------------
    TSessionInfoMode SessionInfoMode() const { return FMode; }
    bool StandardProgsInfoFlag() const { return FMode == TSessionInfoMode::Template; }
    bool DeviceSessionInfoFlag() const { return FMode == TSessionInfoMode::Device; }
    /// The chosen client's ID; -1 when none is chosen.
    int CurrentClientID() const;
    /// The chosen client's full name as the client choice shows it; empty when none.
    QString CurrentClientName() const;
    /// The client choice (typing filters it; a pick makes the client current).
    TClientChoice* ClientChoice() const { return FClientCombo; }
    /// Makes a client current (as the client choice does); -1 unselects.
    void SelectClient(int clientID);
    /// Re-reads the client list (after the devices page or an import changed clients).
    void RefreshClients();
    /// Reads the page's lists anew after another program changed the database: template
    /// lists, devices, clients, the client's programs and the shown day, keeping what the
    /// user selected and expanded wherever it is still there.
    void ReloadFromDatabase();
    /// Session time in minutes of the first checked of 30, 20, 15 and 10; 255 when none.
    int SessionTimeMinutes() const;
    bool HeadsetWired() const;
    /// 0 Forward, 1 Replay, 2 Random.
    int PlayMode() const;
    /// "Session" is checked (time counted per session).
    bool TimeCountSession() const;
    /// The Excel button: the chosen program into a copy of the spreadsheet template.
    QToolButton* ExcelButton() const { return FExcelBtn; }
    /// What opens the filled copy (tests record it); null: the desktop's program for it.
    void SetSheetOpener(std::function<bool(const QString&)> opener);

    // ---- parts tests and the main window reach -------------------------------------------
    TProgramListModel* TemplateListModel(int list) const;  ///< 0 SR, 1 CUSTOM, 2 ER
    TProgramListModel* ClientProgramsModel() const { return FClientModel.get(); }
    TSessionInfoModel* SessionInfoModel() const { return FSessionModel.get(); }
    TDeviceContentModel* DeviceContentModel() const { return FDeviceModel.get(); }
    TCellEditDelegate* CellEditDelegate() const { return FDelegate; }
    TProgramTransfer* Transfer() const { return FTransfer.get(); }
    /// The day shown in the session information tree: its program ID (-1 none) and day.
    int ShownProgramID() const { return FShownProgID; }
    int ShownDay() const { return FShownDay; }

signals:
    /// The device state changed: the status bar should be repainted.
    void DeviceStateChanged();
    /// Newer firmware is due for the connected device: post MSG_DEVICE_STATUS.
    void FirmwareUpgradeDue();
    /// Progress of the link while it is in bootloader mode (for the firmware window).
    void BootloaderProgress(int percent);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    /// Shows what a click shows when the keys make another node of `view` current.
    void FollowKeys(QTreeView* view, std::function<void(const QModelIndex&)> show);

private:
    void BuildUi();
    QWidget* BuildTemplateColumn();
    QWidget* BuildClientColumn();
    QWidget* BuildDeviceColumn();
    QWidget* BuildOptions();
    QWidget* BuildSessionInfo();

    // Handlers; each catches database errors and shows them.
    void Guarded(const std::function<void()>& work);
    void TitlePanelClicked(int list);
    void TemplateListClicked(int list, const QModelIndex& index);
    void TreeExpanded(QTreeView* view, TProgramListModel* model, const QModelIndex& index);
    bool CommitSessionCell(int row, int column, const QVariant& value);
    bool SessionCellEditable(const TGridData& row, int column) const;
    void ReloadShownDay();
    void ClientChosen();
    void ClientProgsTreeClicked(const QModelIndex& index);
    void CopyBtnClick();
    void AddClientBtnClick();
    void DelClientBtnClick();
    void DelClientProgBtnClick();
    void DeviceChoiceActivated(int row);
    void DownloadBtnClick();
    void DelProgOnDeviceBtnClick();
    void DeleteSelectedOnDevice();
    void DeleteAllOnDevice();
    void SessionTimeClicked(int tag);

    // Operations.
    void FillTemplateLists();
    void FillClientList();
    void FillClientProgsList(bool keepExpanded);
    void ResetSessionInfo();
    void ClearDayTitle();
    void ShowDay(int progID, const QString& progName, int day, TSessionInfoMode mode);
    void ShowNodeDay(TProgramListModel* model, const QModelIndex& index, TSessionInfoMode mode);
    void UpdateSessionInfoEditable();
    void ColourSessionPanel(int list);
    void GiveTemplateToClient(int templateID, const QString& templateName, int dayCount);
    void CreateClientProgram(int templateID, int dayCount, const QString& name,
                             const QString& alias, const QDateTime& date);
    bool DropOnClientTree(const TProgramDragData& data, const QModelIndex& target, bool below);
    bool CanDropOnClientTree(const TProgramDragData& data, const QModelIndex& target) const;
    void DeleteClientNode(const QModelIndex& index);
    void MicChangedInSessionInfo(int progID, int day, int sessionNr, bool hasSource, bool micOn);

    // Spreadsheet export (ClientProgramsSheet.cpp).
    void ExcelBtnClick();
    void ExcelBtnDrop(const QMimeData* mime);
    void ExportProgramNode(TProgramListModel* model, const QModelIndex& node,
                           const QString& caption);
    void ExportDatabaseProgram(int progID, const QString& progName, int dayCount,
                               const QString& caption);
    void ExportDeviceNode(const QModelIndex& node);
    void WriteAndOpenSheet(const QString& templatePath,
                           const std::map<std::pair<int, int>, TSheetValue>& cells,
                           const QString& progName);

    // Device column.
    void FillDeviceContentTree();
    void ShowDeviceSessionInfo(const QModelIndex& index);
    void ClearSessionInfo();
    void DownloadProgram(TProgramListModel* source, const QModelIndex& sourceNode,
                         const QModelIndex& deviceNode);
    bool DropOnDevice(const TProgramDragData& data, const QModelIndex& target);
    bool RefuseWhileTransferring();
    void RegisterDevice();
    void FillDeviceList();
    TProgramListModel* ModelByIdentity(quint64 identity) const;
    QModelIndex FirstSelected(QTreeView* view) const;
    std::vector<int> DeviceSlots(bool selectedOnly) const;
    // Transfer progress of one user action.
    void PlanProgress(std::vector<int> slotList, bool deleteChain,
                      const QString& progName = QString());
    void ProgressStepStarted();
    void EndProgress(bool clearNow);
    void DeviceDoesNotAnswer();
    void CancelTransferBtnClick();

    TAppContext& FCtx;
    TClientProgramsDialogs* FDialogs = nullptr;
    std::unique_ptr<TClientProgramsDialogs> FOwnDialogs;
    QPointer<THID_VelquinController> FController;
    std::function<bool()> FNewerFirmwareAvailable;

    // Template lists.
    std::unique_ptr<TProgramListModel> FLists[3];
    QTreeView* FListViews[3] = {};
    QLabel* FTitlePanels[3] = {};
    int FActiveList = 0;
    QFrame* FTemplateFrame = nullptr;

    // Client column.
    TClientChoice* FClientCombo = nullptr;
    QToolButton* FCopyBtn = nullptr;
    QToolButton* FAddClientBtn = nullptr;
    QToolButton* FDelClientBtn = nullptr;
    std::unique_ptr<TProgramListModel> FClientModel;
    QTreeView* FClientTree = nullptr;
    QToolButton* FDelClientProgBtn = nullptr;

    // Session information.
    QFrame* FSessionPanel = nullptr;
    QLabel* FDayTitle = nullptr;
    std::unique_ptr<TSessionInfoModel> FSessionModel;
    TSessionGridView* FSessionView = nullptr;
    TCellEditDelegate* FDelegate = nullptr;
    TSessionInfoMode FMode = TSessionInfoMode::ClientProgram;

    // Transfer options.
    QRadioButton* FWired = nullptr;
    QRadioButton* FWireless = nullptr;
    QRadioButton* FSessionTime[4] = {};
    QToolButton* FSessionTimeBtn[4] = {};
    QRadioButton* FPlayMode[3] = {};
    QRadioButton* FTimeCount[2] = {};
    QToolButton* FExcelBtn = nullptr;
    std::function<bool(const QString&)> FSheetOpener;

    // Device column.
    QComboBox* FDeviceCombo = nullptr;
    QLabel* FStatusLabel = nullptr;
    std::unique_ptr<TDeviceContentModel> FDeviceModel;
    QTreeView* FDeviceTree = nullptr;
    QToolButton* FDownloadBtn = nullptr;
    QToolButton* FDelOnDeviceBtn = nullptr;
    QMenu* FDelMenu = nullptr;
    QProgressBar* FProgressBar = nullptr;
    QLabel* FProgressLabel = nullptr;
    QToolButton* FCancelTransferBtn = nullptr;
    QLabel* FTransferResultLabel = nullptr;
    QTimer* FClearProgressTimer = nullptr;
    /// Runs while a write waits for the device; its end offers to cancel.
    QTimer* FNoAnswerTimer = nullptr;
    /// What the progress bar of one user action counts: the slots written one after another
    /// and, within a slot, the extension record and the program record.
    struct TProgressPlan {
        std::vector<int> Slots;  ///< the slots in the order they are written
        bool DeleteChain = false;
        QString ProgName;  ///< the program a transfer writes; empty for a delete chain
        int Step = 0;      ///< 1-based slot being written; 0 before the first
        int Record = 0;    ///< 0 the first record of the slot, 1 the second
        int LastPercent = -1;
    } FProgressPlan;
    std::unique_ptr<TProgramTransfer> FTransfer;

    bool FShowing = false;
    bool FGettingPrograms = false;
    bool FStartFirmwareUpgrade = false;
    bool FDisableFlashDownload = false;
    /// A write or delete chain started here has not reported its end yet.
    bool FTransferActive = false;
    // What the session information tree shows.
    int FShownProgID = -1;
    int FShownDay = 0;
    QString FShownProgName;
    int FDeviceTag = -1;  ///< device mode: day + slot * 65536
    // The press that preceded a click on a tree: was its node selected, which modifiers.
    bool FPressWasSelected = false;
    /// The tree whose key press is being handled: the node its arrow keys make current is
    /// shown as a click on it would show it.
    QTreeView* FKeyView = nullptr;
    Qt::KeyboardModifiers FPressModifiers;
};

}  // namespace velquin
