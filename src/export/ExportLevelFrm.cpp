/*
 * Builds the export-level dialog: a bold title, four radio buttons for levels 1 to 4 in one button
 * group, and an OK button that accepts, all beside the product logo. Buttons above the caller's
 * level are disabled. Each button's toggle writes its level into FSelectedUser, which the caller
 * reads after the dialog closes.
 */
#include "ExportLevelFrm.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "CopyProgFrm.h"
#include "PageWidgets.h"
#include "Strings.h"

namespace velquin {

TLevel4ExportFrm::TLevel4ExportFrm(TAccessLevel current, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Level4ExportFrm"));
    setWindowTitle(Str(S::ELCaption));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* title = new QLabel(Str(S::ELTitle), this);
    title->setObjectName(QStringLiteral("TitlePanel"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);

    auto* group = new QButtonGroup(this);
    auto* choices = new QVBoxLayout;
    // Levels are compared with >=, so these codes must rise from LEVEL_1 to LEVEL_4; with current
    // LEVEL_3, buttons 1 to 3 are enabled and button 4 is not.
    const TAccessLevel codes[4] = {LEVEL_1, LEVEL_2, LEVEL_3, LEVEL_4};
    for (int i = 0; i < 4; ++i) {
        // Alt and the level's number.
        auto* b = new QRadioButton(WithMnemonic(LevelName(codes[i]), QChar(u'1' + i)), this);
        b->setObjectName(QStringLiteral("Level%1RadioButton").arg(i + 1));
        // Nobody exports a file for a level above their own.
        b->setEnabled(current >= codes[i]);
        group->addButton(b, i);
        choices->addWidget(b);
        FLevels[i] = b;
        const TAccessLevel code = codes[i];
        // Only the switch-on is used, because the group also sends toggled(false) to the button
        // that loses the check.
        connect(b, &QRadioButton::toggled, this, [this, code](bool on) {
            if (on) FSelectedUser = code;
        });
    }
    // Index of the user's own level, and 0 for anything below LEVEL_2: LEVEL_3 gives 2, the third
    // button.
    const int preselect = current >= LEVEL_4   ? 3
                          : current >= LEVEL_3 ? 2
                          : current >= LEVEL_2 ? 1
                                               : 0;
    // This runs after the connections, so the lambda fires and FSelectedUser holds the preselected
    // level even when the user changes nothing.
    FLevels[preselect]->setChecked(true);

    FOKButton = new QPushButton(WithMnemonic(Str(S::DlgOK), 'o'), this);
    FOKButton->setObjectName(QStringLiteral("OKButton"));
    FOKButton->setDefault(true);
    connect(FOKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* right = new QVBoxLayout;
    right->addWidget(title);
    right->addLayout(choices);
    right->addWidget(FOKButton, 0, Qt::AlignRight);
    auto* top = new QHBoxLayout(this);
    top->addWidget(ProductLogoLabel(this), 0, Qt::AlignTop);
    top->addLayout(right, 1);
}

}  // namespace velquin
