/*
 * Shows the shared ColumnAutoCopy flag as one of two tool buttons stacked in one place, with a
 * title label beside them. Clicking the shown button calls SetChecked with the opposite value,
 * which writes the shared struct, shows the matching button and emits Toggled. Sync only reads the
 * flag, so a change made through another switch over the same struct shows here only once Sync is
 * called.
 */
#include "AutoCopySwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>

#include "DayGridSet.h"
#include "PageWidgets.h"
#include "Strings.h"

namespace velquin {

TAutoCopySwitch::TAutoCopySwitch(TDayGridShared& shared, QWidget* parent)
    : QWidget(parent), FShared(shared) {
    setObjectName(QStringLiteral("AutoCopySwitch"));
    auto* images = new QWidget(this);
    FPlace = new QStackedLayout(images);
    FPlace->setContentsMargins(0, 0, 0, 0);
    // The object names are the ones the accessible-name table looks up.
    auto image = [this, images](const char* name, QStyle::StandardPixmap pixmap) {
        auto* b = new QToolButton(images);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(pixmap));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        FPlace->addWidget(b);
        return b;
    };
    FChecked = image("ColAutoCopyChecked", QStyle::SP_DialogApplyButton);
    FUnchecked = image("ColAutocopyUnchecked", QStyle::SP_DialogCancelButton);
    connect(FChecked, &QToolButton::clicked, this, [this] { SetChecked(false); });
    connect(FUnchecked, &QToolButton::clicked, this, [this] { SetChecked(true); });
    auto* label = new QLabel(WithMnemonic(Str(S::DGColumnsAutocopy), 'u'), this);
    label->setObjectName(QStringLiteral("ColAutoCopyLabel"));
    // The title's Alt key switches, whichever of the two images is shown.
    for (QToolButton* b : {FChecked, FUnchecked})
        b->setShortcut(QKeySequence::mnemonic(label->text()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(images);
    layout->addWidget(label);
    // Until Sync runs, the stack shows the first button added, the checked one, whatever the flag
    // says.
    Sync();
}

void TAutoCopySwitch::Sync() {
    FPlace->setCurrentWidget(FShared.ColumnAutoCopy ? FChecked : FUnchecked);
}

void TAutoCopySwitch::SetChecked(bool on) {
    FShared.ColumnAutoCopy = on;
    Sync();
    emit Toggled(on);
}

}  // namespace velquin
