#pragma once
// The full configuration window: fourteen days of the configured program on one screen, in
// two pages ("Days 1 - 14", "Days 15 - 20"), with its own copy templates and source lists and
// the same "columns autocopy" switch as the page. It opens as large as the screen allows and
// its grids scroll when the screen is smaller than the window's design.

#include <QDialog>
#include <functional>

#include "DayGridSet.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace velquin {

struct TAppContext;
class TAutoCopySwitch;
class TSourceLists;

class TFullConfigForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kGrids = 14;
    /// The client area the window was designed for.
    static constexpr QSize kDesignSize{1914, 1052};

    TFullConfigForm(TAppContext& ctx, TDayGridShared& shared, QWidget* parent = nullptr);

    /// The configured program (ID 0: none).
    void SetProgram(int progID, const QString& name, int dayCount);
    void SetStandardProgramSelected(std::function<bool()> value);
    /// Page 1 ("Days 1 - 14") or 2 ("Days 15 - 20"); nothing when it is the current one.
    void ShowPage(int page);
    int CurrentPage() const { return FCurrentPage; }
    TDayGridSet* DayGrids() const { return FGridSet; }
    /// This window's source lists.
    TSourceLists* SourceLists() const { return FSources; }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    void ShowDays();

    TAppContext& FCtx;
    TDayGridShared& FShared;
    TDayGridSet* FGridSet = nullptr;
    QLabel* FProgNameLabel = nullptr;
    QLabel* FDayTitles[kGrids] = {};
    QToolButton* FPageBtns[2] = {};
    QToolButton* FPrevBtn = nullptr;
    QToolButton* FNextBtn = nullptr;
    QLabel* FTemplateTitle = nullptr;
    QLabel* FTemplateLabel = nullptr;
    TAutoCopySwitch* FAutoCopy = nullptr;
    QWidget* FSourcePanel = nullptr;
    TSourceLists* FSources = nullptr;
    QPushButton* FCloseBtn = nullptr;
    int FProgID = 0;
    int FDayCount = 0;
    int FCurrentPage = 0;  ///< 0: none
};

}  // namespace velquin
