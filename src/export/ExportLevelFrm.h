#pragma once
// The level an exported program file carries: the file may later be imported only as far as
// that level allows. Offers the levels up to the user's own, preselects the user's own.

#include <QDialog>

#include "User_u.h"

class QRadioButton;
class QPushButton;

namespace velquin {

class TLevel4ExportFrm : public QDialog {
    Q_OBJECT
public:
    explicit TLevel4ExportFrm(TAccessLevel current, QWidget* parent = nullptr);

    /// The chosen level's code; Level 0 when none is chosen. Valid whatever closed the
    /// dialog: closing it with the window's close box also exports with this level.
    TAccessLevel SelectedUser() const { return FSelectedUser; }
    QRadioButton* LevelButton(int level) const { return FLevels[level - 1]; }
    QPushButton* OKButton() const { return FOKButton; }

private:
    QRadioButton* FLevels[4] = {};
    QPushButton* FOKButton = nullptr;
    TAccessLevel FSelectedUser = LEVEL_0;
};

}  // namespace velquin
