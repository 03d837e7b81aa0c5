#pragma once
// What the window tests share: the application object, a HID transport with a device that
// is there or not, a fresh program folder with the program started in it, and answering a
// modal dialog while its exec() runs.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "BootloaderProtocol.h"
#include "DBData.h"
#include "HidBackend.h"
#include "MainFrm.h"
#include "MessageBox.h"
#include "ProgramManager.h"
#include "TempDir.h"
#include "WhenModal.h"

namespace velquin::test {

inline void EnsureApplication() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // Closing a window in a test must not end the event loops of later tests.
    QApplication::setQuitOnLastWindowClosed(false);
}

/// A HID transport with one Velquin device present or none; it takes every report and
/// answers nothing.
class TFakeHidBackend final : public HidBackend {
public:
    bool Present = false;
    QString Product = QStringLiteral("Velquin Trainer");

    std::vector<THidDeviceInfo> Enumerate() override {
        if (!Present) return {};
        return {THidDeviceInfo{QStringLiteral("fake:1"), 0x04D8, 0x003F, Product, true}};
    }
    /// The device waits in its bootloader: of all reports it answers only a framed CRC
    /// question.
    bool InBootloader = false;

    bool Open(const QString&) override { return FOpen = Present; }
    void Close() override { FOpen = false; }
    bool IsOpen() const override { return FOpen; }
    bool Write(const QByteArray& report65) override {
        if (FOpen && InBootloader) {
            const TBLDecodeResult frame = DecodeBootloaderFrame(report65.mid(1));
            if (frame.Status == TBLFrameStatus::Valid && frame.PayloadSize() >= 1 &&
                uint8_t(frame.Data.at(0)) == BLCMD_READ_CRC)
                QTimer::singleShot(0, this, [this] {
                    emit InputReport(BootloaderAnswerReport(EncodeReadCrcAnswer(0)));
                });
        }
        return FOpen;
    }

private:
    bool FOpen = false;
};

/// A fresh program folder (also the working folder) and the program started in it, with
/// scripted boxes, no splash wait and a fake device transport.
class ShellTest : public ::testing::Test {
protected:
    TempDir Dir;
    TScriptedMessageBoxes Boxes;
    bool DevicePresent = false;
    TFakeHidBackend* Backend = nullptr;
    std::unique_ptr<TProgramManager> Manager;

    static void SetUpTestSuite() { EnsureApplication(); }

    TStartupOptions Options() {
        TStartupOptions o;
        o.ProgramDir = Dir.Path();
        o.WorkingDir = Dir.Path();
        o.LockDir = Dir.Path();
        o.SplashMinimumMs = 0;
        o.Boxes = &Boxes;
        o.ErrorOutput = [this](const QString& text) { ErrorOutput << text; };
        o.MainFrm.ProgramFile = QCoreApplication::applicationFilePath();
        o.MainFrm.CreateBackend = [this] {
            auto backend = std::make_unique<TFakeHidBackend>();
            backend->Present = DevicePresent;
            Backend = backend.get();
            return std::unique_ptr<HidBackend>(std::move(backend));
        };
        return o;
    }

    /// Starts the program; the main window is shown when it returns.
    TMainFrm* Start(TStartupOptions options) {
        Manager = std::make_unique<TProgramManager>(std::move(options));
        EXPECT_EQ(Manager->Start(), TProgramManager::TStartResult::Running);
        return Manager->MainFrm();
    }
    TMainFrm* Start() { return Start(Options()); }

    TDBDataModule& Db() { return *Manager->DataModule(); }

    void WriteSettings(const QByteArray& ini) {
        Dir.Write(QStringLiteral("velquin-program-manager.ini"), ini);
    }

    /// Clicks the page button of `page` as the user does.
    static void ClickPage(TMainFrm* frm, int page) {
        auto* bar = frm->findChild<QTabBar*>(QStringLiteral("PageTabBar"));
        ASSERT_NE(bar, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    }

    /// Logs on with `password` through the password dialog and its OK button.
    static void Logon(TMainFrm* frm, const QString& password) {
        WhenModal<QDialog>([password](QDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("PasswordEdit"));
            QTest::keyClicks(edit, password);
            QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("OKBtn")),
                              Qt::LeftButton);
        });
        auto* button = frm->findChild<QAbstractButton*>(QStringLiteral("LogonBtn"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QStringList ErrorOutput;
};

}  // namespace velquin::test
