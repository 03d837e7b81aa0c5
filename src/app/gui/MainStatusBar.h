#pragma once
// The main window's status bar: four drawn panels (the device state in panel 1, the access
// level in panel 3) and the logon button at the right end.

#include <QColor>
#include <QStatusBar>
#include <functional>

#include "User_u.h"

class QToolButton;
class QAction;

namespace velquin {

/// What the device panel shows.
struct TDevicePanelText {
    QString Text;
    QColor Color;
    int Indent = 0;  ///< pixels from the panel's left edge
};
/// `deviceName`: the link's name of the connected device, empty when none.
/// `deviceWithoutPermission`: a device is plugged in that this user may not open.
TDevicePanelText DevicePanelText(const QString& deviceName, bool devicesIgnored,
                                 bool deviceWithoutPermission = false,
                                 bool deviceInBootloader = false);

/// The access panel: "You have " + the level's name in bold + " access".
struct TLevelPanelText {
    QString Before, Level, After;
    QString Joined() const { return Before + Level + After; }
};
TLevelPanelText LevelPanelText(TAccessLevel level);

/// Where the panel texts come from; read at every repaint.
struct TStatusSource {
    std::function<QString()> DeviceName;
    std::function<bool()> DevicesIgnored;
    std::function<bool()> DeviceWithoutPermission;
    std::function<bool()> DeviceInBootloader;
    std::function<TAccessLevel()> Level;
};

/// The drawn part of the bar: panel 0 (width 0), panel 1 (400 px, device), panel 2 (width 0),
/// panel 3 (the rest, access level).
class TStatusPanels : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDevicePanelWidth = 400;

    explicit TStatusPanels(TStatusSource source, QWidget* parent = nullptr);
    TDevicePanelText DeviceText() const;
    TLevelPanelText LevelText() const;
    QRect DevicePanelRect() const;
    QRect LevelPanelRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TStatusSource FSource;
};

class TMainStatusBar : public QStatusBar {
    Q_OBJECT
public:
    TMainStatusBar(TStatusSource source, QAction* logonAction, QWidget* parent = nullptr);
    TStatusPanels* Panels() const { return FPanels; }
    QToolButton* LogonButton() const { return FLogonButton; }
    /// Repaints the panels (device state or level changed).
    void Refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TStatusPanels* FPanels;
    QToolButton* FLogonButton;
};

}  // namespace velquin
