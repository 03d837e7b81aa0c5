#pragma once
// The About window, also the splash at start-up: the program picture on a white panel, the
// version of the program file at the bottom and a close button at the lower right (hidden
// while it serves as the splash).

#include <QDialog>
#include <QWidget>

class QLabel;
class QToolButton;

namespace velquin {

/// The program picture, drawn rather than loaded so that the program carries no image files.
class TProgramPicture : public QWidget {
    Q_OBJECT
public:
    explicit TProgramPicture(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {640, 360}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 990;
    static constexpr int kHeight = 590;

    /// `versionText`: "Version %d.%d.%d" of the program file, empty without a version.
    TAboutForm(const QString& versionText, bool showCloseButton, QWidget* parent = nullptr);

    QLabel* TitleLabel() const { return FTitleLabel; }
    QLabel* VersionLabel() const { return FVersionLabel; }
    QToolButton* CloseButton() const { return FCloseButton; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* FTitleLabel;
    QLabel* FVersionLabel;
    QToolButton* FCloseButton;
};

}  // namespace velquin
