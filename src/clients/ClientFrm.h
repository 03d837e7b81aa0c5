#pragma once
// The add-new-client dialog: last and first name, the start date of the first program and
// the choice of that program among the SR and ER templates. The dialog writes nothing; the
// add-client command of the Programs page reads it after OK.

#include <QDate>
#include <QDialog>
#include <QStandardItemModel>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeView;

namespace velquin {

struct TAppContext;

/// A template list of the dialog: programs, their days and the session slots of a day,
/// read from the database when a day is expanded. Item data: ProgIDRole on every node,
/// NodeLevelRole 0/1/2, SessionTypeRole on slots.
class TDialogProgramList : public QStandardItemModel {
    Q_OBJECT
public:
    enum TListKind { LK_SR, LK_ER };
    enum Roles { ProgIDRole = Qt::UserRole + 1, NodeLevelRole, DayNrRole, SessionTypeRole };

    TDialogProgramList(TAppContext& ctx, TListKind kind, QObject* parent = nullptr);
    /// Empties the list and creates one node per template, in the list's order.
    void Fill();
    /// Reads the slots of one day node (and their sessions) from the database.
    void FillDaySlots(const QModelIndex& day);
    TListKind Kind() const { return FKind; }

private:
    TAppContext& FCtx;
    TListKind FKind;
};

class TClientForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxNameLength = 15;

    TClientForm(TAppContext& ctx, QWidget* parent = nullptr);

    QString ClientName() const;
    QString ClientFirstName() const;
    QDate StartDate() const;
    /// The program of the first selected node of the SR list, else of the ER list (a day
    /// stands for its program); -1 when none is selected.
    int SelectedProgramID() const;

    QLineEdit* PatientNameEdit() const { return FPatientNameEdit; }
    QLineEdit* PatientFirstNameEdit() const { return FPatientFirstNameEdit; }
    QSpinBox* IdProgSpinEdit() const { return FIdProgSpinEdit; }
    QDateEdit* StartDateTimePicker() const { return FStartDateTimePicker; }
    QTreeView* ProgramsVTree() const { return FProgramsVTree; }
    QTreeView* ERProgramsVTree() const { return FERProgramsVTree; }
    QPushButton* OKButton() const { return FOKButton; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeView* MakeTree(const char* name, TDialogProgramList* model);
    void Expanded(QTreeView* tree, const QModelIndex& index);

    TAppContext& FCtx;
    bool FDateSet = false;
    QLineEdit* FPatientNameEdit;
    QLineEdit* FPatientFirstNameEdit;
    QSpinBox* FIdProgSpinEdit;
    QDateEdit* FStartDateTimePicker;
    TDialogProgramList* FSRModel;
    TDialogProgramList* FERModel;
    QTreeView* FProgramsVTree;
    QTreeView* FERProgramsVTree;
    QPushButton* FOKButton;
};

}  // namespace velquin
