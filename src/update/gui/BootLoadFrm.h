#pragma once
// TBootloadForm: the firmware download window. It shows what the firmware download's state
// machine reports (new version, status line, progress), starts it on a click on its panel
// and closes with OK once the new firmware runs. Shown modally by the main window when
// newer firmware for the connected device is on disk.

#include <QDialog>
#include <functional>
#include <memory>

#include "BootloaderState.h"
#include "HexFormat_u.h"
#include "TimerSource.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;

namespace velquin {

class THID_VelquinController;
class TControllerBootloaderLink;

class TBootloadForm : public QDialog, private IBootloadView {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 625;
    static constexpr int kClientHeight = 164;

    /// `link`: the device link (null: nothing can be sent); `makeTimer`: the window's two
    /// timers (null: real ones).
    TBootloadForm(THID_VelquinController* link,
                  std::function<std::unique_ptr<ITimerSource>()> makeTimer = {},
                  QWidget* parent = nullptr);
    ~TBootloadForm() override;

    /// The firmware to download: its version text and file. Read when the window is shown.
    void SetFirmware(const QString& versionText, const QString& firmwareFile);
    /// Start at once when shown.
    void SetAutoStart(bool on) { FMachine->AutoStart = on; }
    bool AutoStart() const { return FMachine->AutoStart; }

    /// The panel, its label or the picture button was clicked.
    void DownloadFirmwareClick();

    TBootloaderStateMachine& Machine() { return *FMachine; }
    QLabel* StatusLabel() const { return FDownloadStatusLabel; }
    QLabel* VersionLabel() const { return FVersionLabel; }
    QProgressBar* ProgressBar() const { return FProgressBar; }
    QFrame* DownloadPanel() const { return FDownloadFirmwarePanel; }
    QPlainTextEdit* Memo() const { return FMemo; }

    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // IBootloadView
    void LogCleared() override;
    void LogAdded(const QString& line) override;
    void StatusChanged(const QString& text) override;
    void ProgressChanged(int position, bool marquee) override;
    void CloseBoxChanged(bool enabled) override;
    void StartEnabledChanged(bool enabled) override;
    void VersionChanged(const QString& text) override;
    void CloseRequested() override;

    THID_VelquinController* FLink;
    THexFile FHexFile;
    std::unique_ptr<ITimerSource> FBootloaderTimer;
    std::unique_ptr<ITimerSource> FProgresstimer;
    std::unique_ptr<TBootloaderStateMachine> FMachine;
    std::unique_ptr<TControllerBootloaderLink> FAdapter;
    QString FVersionText;
    QString FFirmwareFile;
    bool FCloseBox = true;
    bool FClosing = false;

    QLabel* FVersionLabel = nullptr;
    QProgressBar* FProgressBar = nullptr;
    QLabel* FDownloadStatusLabel = nullptr;
    QFrame* FDownloadFirmwarePanel = nullptr;
    QLabel* FDownloadLabel = nullptr;
    QToolButton* FDownloadFirmwareBtn = nullptr;
    QPlainTextEdit* FMemo = nullptr;
};

}  // namespace velquin
