#pragma once
// The "columns autocopy" switch: two pictures in one place, the checked one while the flag is
// set; clicking the shown picture turns the flag over. The page and the full window each show
// one, over the same flag.

#include <QWidget>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace velquin {

struct TDayGridShared;

class TAutoCopySwitch final : public QWidget {
    Q_OBJECT
public:
    TAutoCopySwitch(TDayGridShared& shared, QWidget* parent = nullptr);
    /// Shows the picture of the flag as it stands.
    void Sync();
    /// Sets the flag (clicking the label "Template selected" in the full window does this).
    void SetChecked(bool on);
    QToolButton* CheckedImage() const { return FChecked; }
    QToolButton* UncheckedImage() const { return FUnchecked; }

signals:
    void Toggled(bool on);

private:
    TDayGridShared& FShared;
    QStackedLayout* FPlace = nullptr;
    QToolButton* FChecked = nullptr;
    QToolButton* FUnchecked = nullptr;
};

}  // namespace velquin
