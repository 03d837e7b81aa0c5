#pragma once
// The "Program Configuration" page: where the practice's templates are listed, created,
// copied, ordered, deleted, exported and imported ("Edit Programs"), and where the days of
// the configured program are edited ("Days"). Only one of the three lists (SR, ER, CUSTOM)
// holds a selection at a time; it carries the border. What may be done depends on the access
// level: below Level 3 only CUSTOM programs are configured and nothing is created.

#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "DayGridSet.h"
#include "User_u.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QToolButton;
class QTreeView;
class QPushButton;
class QStackedLayout;

namespace velquin {

struct TAppContext;
class TProgramListModel;
class TAutoCopySwitch;
class TFullConfigForm;
class TSourceLists;

/// Lets a window's source lists feed its grids: drops from its own lists, the lists' buttons,
/// and what a press in a list means for the grids.
void ConnectSources(TSourceLists* lists, TDayGridSet* grids);

/// The dialogs the page opens; tests may answer them without windows.
class TProgramConfigDialogs {
public:
    struct TCopyAnswer {
        QString Name;
        int DayCount = 1;
    };
    virtual ~TProgramConfigDialogs() = default;
    /// The rename dialog of a copy; nullopt when cancelled.
    virtual std::optional<TCopyAnswer> AskCopy(QWidget* parent, const QString& name, int dayCount,
                                               bool dayCountVisible) = 0;
    /// "Export Program": the file to write; nullopt when cancelled.
    virtual std::optional<QString> AskExportFile(QWidget* parent, const QString& name) = 0;
    /// "Import Program": the file to read; nullopt when cancelled.
    virtual std::optional<QString> AskImportFile(QWidget* parent) = 0;
    /// The level the exported file carries.
    virtual TAccessLevel AskExportLevel(QWidget* parent, TAccessLevel current) = 0;
};

/// The real dialogs: the rename dialog, the file dialogs, and the export level dialog given
/// by the program's top (`ExportLevel`; without it the user's own level is taken).
class TBuiltInProgramConfigDialogs final : public TProgramConfigDialogs {
public:
    std::function<TAccessLevel(QWidget*, TAccessLevel)> ExportLevel;

    std::optional<TCopyAnswer> AskCopy(QWidget* parent, const QString& name, int dayCount,
                                       bool dayCountVisible) override;
    std::optional<QString> AskExportFile(QWidget* parent, const QString& name) override;
    std::optional<QString> AskImportFile(QWidget* parent) override;
    TAccessLevel AskExportLevel(QWidget* parent, TAccessLevel current) override;
};

/// The inner page control: a tab change is first asked of `CanChange` (the rule of the
/// "Edit Programs" tab), whether the user clicks a tab or the page switches itself.
class TProgramConfigTabs final : public QTabWidget {
    Q_OBJECT
public:
    explicit TProgramConfigTabs(QWidget* parent = nullptr);
    std::function<bool(int from, int to)> CanChange;
    /// Switches to `index` when the rule allows it.
    bool RequestTab(int index);
};

class TProgramConfigPage final : public QWidget {
    Q_OBJECT
public:
    enum { LIST_SR = 0, LIST_ER = 1, LIST_CUSTOM = 2 };
    enum { TAB_EDIT = 0, TAB_DAYS = 1 };
    static constexpr int kDayPages = 5;

    explicit TProgramConfigPage(TAppContext& ctx, QWidget* parent = nullptr);
    ~TProgramConfigPage() override;

    /// The dialogs the page opens (the built-in ones unless a test sets its own).
    void SetDialogs(TProgramConfigDialogs* dialogs);
    TBuiltInProgramConfigDialogs* BuiltInDialogs() const { return FOwnDialogs.get(); }
    /// The version written into exported program files.
    void SetProgramVersion(int major, int minor);
    /// List titles given by the optional list-names library (SR, ER, CUSTOM).
    void SetListTitles(const QStringList& titles);

    /// The page is being shown: lists filled, "Edit Programs" active, choices reset.
    void PageShown();
    /// Reads the program lists and the configured program's days anew after another program
    /// changed the database, keeping the user's selection wherever it is still there.
    void ReloadFromDatabase();
    /// Visibility of the controls by access level.
    void ApplyAccessLevel();

    /// The configured program: ID (0 for none), name and day count.
    int ConfiguredProgID() const { return FConfiguredID; }
    QString ConfiguredName() const { return FConfiguredName; }
    int ConfiguredDayCount() const { return FConfiguredDays; }
    /// Makes the first selected program (SR, else ER, else CUSTOM) the configured program;
    /// false when no list has a selection.
    bool SelectProgramForConfiguration();

    /// Shows day page `page` (1: "Days 1 - 4" … 5: "Days 17 - 20"); nothing when it is
    /// the current one.
    void ShowDayPage(int page);
    int CurrentDayPage() const { return FCurrentPage; }
    TDayGridSet* DayGrids() const { return FGridSet; }
    TDayGridShared& Shared() { return FShared; }
    /// The full configuration window (made on first use).
    TFullConfigForm* FullConfigForm();
    /// The source lists beside the day grids.
    TSourceLists* SourceLists() const { return FSources; }

    TProgramListModel* List(int list) const { return FLists[list].get(); }
    QTreeView* ListView(int list) const { return FViews[list]; }
    TProgramConfigTabs* Tabs() const { return FTabs; }
    /// The list that carries the border; -1 for none.
    int BorderedList() const { return FBordered; }

signals:
    /// "Exit program configuration".
    void ExitRequested();
    /// The full configuration window is asked for, for the configured program.
    void FullConfigurationRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildEditTab();
    QWidget* BuildDaysTab();
    bool Guarded(const std::function<void()>& step);
    void FillList(int list);
    void FillLists();
    void WriteStandardSort();

    // Selection between the lists.
    void ListClicked(int list, const QModelIndex& index);
    void CustomSelectionChanged();
    void SetBorder(int list);
    void ClearList(int list);
    bool HasSelection(int list) const;
    /// `given`: -1 none, LIST_ER or LIST_CUSTOM (with the selection growing).
    void UpdateDaysTab(int given);
    void UpdateImportExport();
    /// The first selected node of SR, else ER, else CUSTOM, walked up to its program.
    std::optional<std::pair<int, QModelIndex>> FirstSelectedProgram() const;

    // Buttons.
    void InsertProgBtnClick();
    void DelProgBtnClick();
    void DelCustomProgBtnClick();
    void DeleteSelectedNodes(int list);
    void CopyToCustomBtnClick();
    void ImportExportClick();
    void ConfigureFullBtnClick();
    void ClearConfiguredProgram();
    void FillSourceLists();
    void ApplySourceListLevel();
    bool AllowTabChange(int from, int to);

    TAppContext& FCtx;
    TProgramConfigDialogs* FDialogs = nullptr;
    std::unique_ptr<TBuiltInProgramConfigDialogs> FOwnDialogs;
    int FVersionMajor = 0, FVersionMinor = 0;

    std::unique_ptr<TProgramListModel> FLists[3];
    QTreeView* FViews[3] = {};
    QLabel* FTitles[3] = {};
    int FBordered = -1;
    bool FPressWasSelected = false;
    Qt::KeyboardModifiers FPressModifiers;

    TProgramConfigTabs* FTabs = nullptr;
    QLabel* FNameLabel = nullptr;
    QLabel* FNameHint = nullptr;
    QLineEdit* FNameEdit = nullptr;
    QLabel* FDayCountLabel = nullptr;
    QComboBox* FDayCountCombo = nullptr;
    QLabel* FDestinationLabel = nullptr;
    QComboBox* FDestinationCombo = nullptr;
    QToolButton* FInsertBtn = nullptr;
    QToolButton* FDelProgBtn = nullptr;
    QToolButton* FDelCustomProgBtn = nullptr;
    QToolButton* FCopyToCustomBtn = nullptr;
    QToolButton* FImportBtn = nullptr;
    QToolButton* FExportBtn = nullptr;
    QStackedLayout* FImportExportPlace = nullptr;
    QToolButton* FConfigureBtn = nullptr;
    QToolButton* FConfigureFullBtn = nullptr;

    // Days tab.
    QLabel* FProgNameLabel = nullptr;
    QToolButton* FDayPageBtns[kDayPages] = {};
    QToolButton* FPrevDaysBtn = nullptr;
    QToolButton* FNextDaysBtn = nullptr;
    QPushButton* FExitBtn = nullptr;
    QLabel* FDayTitles[4] = {};  ///< [0] is the title bar's Day1Label
    QLabel* FTemplateTitle = nullptr;
    QLabel* FTemplateLabel = nullptr;
    TAutoCopySwitch* FAutoCopy = nullptr;
    QWidget* FSourcePanel = nullptr;
    TSourceLists* FSources = nullptr;
    TDayGridShared FShared;
    TDayGridSet* FGridSet = nullptr;
    int FCurrentPage = 0;  ///< 0: none (AktSessionDaySpeedBtn)
    TFullConfigForm* FFullWindow = nullptr;

    int FConfiguredID = 0;
    QString FConfiguredName;
    int FConfiguredDays = 0;
};

}  // namespace velquin
