#pragma once
// The password dialog of the logon: one hidden-text field, OK and Cancel. Showing it
// empties the field and puts the focus there.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velquin {

class TPwdForm : public QDialog {
    Q_OBJECT
public:
    explicit TPwdForm(QWidget* parent = nullptr);

    QString Password() const;
    QLineEdit* PasswordEdit() const { return FPasswordEdit; }
    QPushButton* OKButton() const { return FOKButton; }
    QPushButton* CancelButton() const { return FCancelButton; }
    QPushButton* ChangePwdButton() const { return FChangePwdButton; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* FPasswordLabel;
    QLineEdit* FPasswordEdit;
    QPushButton* FOKButton;
    QPushButton* FCancelButton;
    QPushButton* FChangePwdButton;
};

}  // namespace velquin
