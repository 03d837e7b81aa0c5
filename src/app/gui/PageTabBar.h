#pragma once
// The page buttons of the main window. A click does not change the page by itself: it asks
// the window, which applies the page-change rule first (the Devices page may hold unposted
// edits and the user may answer Cancel).

#include <QTabBar>
#include <functional>

namespace velquin {

class TPageTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TPageTabBar(QWidget* parent = nullptr);
    /// Called with the index of the page the user asked for.
    std::function<void(int)> OnPageRequest;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    /// A page's Alt key asks for the page as a click does.
    bool event(QEvent* event) override;
};

}  // namespace velquin
