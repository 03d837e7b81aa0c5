#pragma once
// The "Tools" page: saving the working database as a numbered backup and restoring one, and
// taking programs and clients over from another program database (SR templates by dragging
// them from that database's content onto the "SR Programs" list; customized templates,
// clients and client programs all at once). Each time it is shown it starts afresh.

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeView;

namespace velquin {

struct TAppContext;
class TProgramListModel;
struct TProgramDragData;

class TToolsPage final : public QWidget {
    Q_OBJECT
public:
    explicit TToolsPage(TAppContext& ctx, QWidget* parent = nullptr);
    ~TToolsPage() override;

    /// The source file dialog; tests answer it without a window. Returns the chosen file or
    /// nullopt when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& folder)> AskImportFile;

    /// Resets the page: no source, empty content and status, no backup chosen, the backup
    /// list and the SR list read again.
    void PageShown();
    /// Reads the SR list anew after another program changed the database.
    void ReloadFromDatabase();

    // Handlers (also called by tests).
    void SaveDBBtnClick();
    void RestoreDBBtnClick();
    void NewDBBtnClick();
    void ImportCustomBtnClick();

    TProgramListModel* ContentModel() const { return FContent; }
    TProgramListModel* StandardModel() const { return FStandard; }

signals:
    /// Clients or programs came from elsewhere, or the database was replaced: other pages'
    /// lists are out of date.
    void DatabaseContentChanged();

private:
    bool CanDropOnStandard(const TProgramDragData& d) const;
    bool DropOnStandard(const TProgramDragData& d);
    void FillBackupChoice();
    void FillStandardList();
    void ReportError(const QString& text);

    TAppContext& FCtx;
    QPushButton* FSaveDBBtn = nullptr;
    QComboBox* FSelBackupComboBox = nullptr;
    QPushButton* FRestoreDBBtn = nullptr;
    QToolButton* FNewDBBtn = nullptr;
    QLineEdit* FImportDBEdit = nullptr;
    QTreeView* FContentList = nullptr;
    QTreeView* FStandardProgsList = nullptr;
    QToolButton* FImportCustomBtn = nullptr;
    QLabel* FImportStatusLabel = nullptr;
    QLabel* FImportStatusLabel2 = nullptr;
    TProgramListModel* FContent = nullptr;
    TProgramListModel* FStandard = nullptr;
};

/// "Name (*.x)|*.x|..." as a file dialog's filter list.
QString DialogFilterOf(const QString& pipeFilter);

}  // namespace velquin
