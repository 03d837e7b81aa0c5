#pragma once
// The administrator's dialog that gives one of Level 1 to Level 4 a new password: the level,
// the new password twice. The practice's passwords are written to "udat.dat" at once and
// count from then on; what went wrong is said in a box and the dialog stays open.

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace velquin {

class TMessageBoxes;
class TPasswordTable;

class TChangePwdForm : public QDialog {
    Q_OBJECT
public:
    TChangePwdForm(TPasswordTable& passwords, QString udatPath, TMessageBoxes& boxes,
                   QWidget* parent = nullptr);

    QComboBox* LevelChoice() const { return FLevel; }
    QLineEdit* NewEdit() const { return FNew; }
    QLineEdit* RepeatEdit() const { return FRepeat; }
    QPushButton* OKButton() const { return FOK; }

private:
    void OKClicked();

    TPasswordTable& FPasswords;
    const QString FUdatPath;
    TMessageBoxes& FBoxes;
    QComboBox* FLevel;
    QLineEdit* FNew;
    QLineEdit* FRepeat;
    QPushButton* FOK;
};

}  // namespace velquin
