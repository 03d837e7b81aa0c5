#pragma once
// The rename/copy dialog: a new name and, when the caller allows it, a new day count for a
// copy of a program. It writes nothing; the caller reads the fields after OK.

#include <QDialog>
#include <QPixmap>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace velquin {

/// The product logo in the top-left corner of the small dialogs.
QPixmap ProductLogo(int size);
/// The logo label ("LogoImage") of the small program dialogs.
QLabel* ProductLogoLabel(QWidget* parent);
/// The program name field ("ProgNameEdit") of the small program dialogs.
QLineEdit* ProgramNameEdit(QWidget* parent, int maxLength);

class TCopyProgForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxNameLength = 20;

    explicit TCopyProgForm(QWidget* parent = nullptr);

    void SetProgramName(const QString& name);
    QString ProgramName() const;
    void SetDayCount(int days);
    int DayCount() const;
    /// The caller hides the day count (with its label) when it may not be changed.
    void SetDayCountVisible(bool visible);

    QLineEdit* ProgNameEdit() const { return FProgNameEdit; }
    QSpinBox* DayCountSpinEdit() const { return FDayCountSpinEdit; }
    QPushButton* OKButton() const { return FOKButton; }
    QPushButton* CancelBtn() const { return FCancelBtn; }

private:
    QLineEdit* FProgNameEdit;
    QLabel* FDayCountLabel;
    QSpinBox* FDayCountSpinEdit;
    QPushButton* FOKButton;
    QPushButton* FCancelBtn;
};

}  // namespace velquin
