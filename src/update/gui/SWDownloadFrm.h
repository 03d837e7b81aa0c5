#pragma once
// TSWDownloadForm: the window that shows the download of a new program version, shown
// without holding up the program. The update flow sets its version label and moves its bar.

#include <QDialog>

#include "UpdateFlow.h"

class QLabel;
class QProgressBar;

namespace velquin {

class TSWDownloadForm : public QDialog, public ISWDownloadView {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 448;
    static constexpr int kClientHeight = 102;

    explicit TSWDownloadForm(QWidget* parent = nullptr);

    void SetVersionText(const QString& text) override;
    void ShowWindow() override;
    void CloseWindow() override;
    bool WindowVisible() const override { return isVisible(); }
    int Position() const override;
    void SetPosition(int position) override;

    QLabel* VersionLabel() const { return FVersionLabel; }
    QProgressBar* ProgressBar() const { return FProgressBar; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* FVersionLabel;
    QProgressBar* FProgressBar;
};

/// The program's mark drawn small (upper left of the update windows).
class TUpdateLogo : public QWidget {
    Q_OBJECT
public:
    explicit TUpdateLogo(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velquin
