#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace mirovanti {

// The window toolbar has no separator that follows the sidebar here, so
// nothing needs to be kept in one piece: what remains is telling the owner
// how high the window's title bar is, after every resize and change of
// state (0 in full screen, never negative), folding a burst of changes into
// one report.
class UnifiedSidebarToolbar : public QObject {
    Q_OBJECT
public:
    UnifiedSidebarToolbar(QWidget* window, std::function<void(double)> onTitlebarHeightChange);

    // The frame's height less the content's; 0 in full screen.
    static double titlebarHeight(const QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleUpdate();

    QPointer<QWidget> m_window;
    std::function<void(double)> m_report;
    bool m_updateScheduled = false;
};

} // namespace mirovanti
