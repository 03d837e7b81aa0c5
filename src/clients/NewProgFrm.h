#pragma once
// The associate-program dialog: the name (the client program's alias), the number and the
// start date of a program given to a client. An empty name is refused.

#include <QDate>
#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace velquin {

struct TAppContext;

class TNewProgForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxNameLength = 20;

    explicit TNewProgForm(TAppContext& ctx, QWidget* parent = nullptr);

    void SetProgramName(const QString& name);
    QString ProgramName() const;
    void SetIdProgram(int id);
    int IdProgram() const;
    void SetStartDate(const QDate& date);
    QDate StartDate() const;

    QLineEdit* ProgNameEdit() const { return FProgNameEdit; }
    QSpinBox* IdProgSpinEdit() const { return FIdProgSpinEdit; }
    QDateEdit* StartDateTimePicker() const { return FStartDateTimePicker; }
    QPushButton* OKButton() const { return FOKButton; }

private:
    void OKButtonClick();

    TAppContext& FCtx;
    QLineEdit* FProgNameEdit;
    QSpinBox* FIdProgSpinEdit;
    QDateEdit* FStartDateTimePicker;
    QPushButton* FOKButton;
};

}  // namespace velquin
