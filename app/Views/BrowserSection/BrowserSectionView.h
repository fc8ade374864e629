#pragma once

#include "app/Views/BrowserSection/BrowserAgentChat.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace mirovanti {

class BrowserAgentHeader;
class BrowserAgentSessions;
class BrowserSurface;
class GlobalBrowser;
class ResizeHandle;

// The app-wide browser: the browser agent's chat column under its header, a
// drag handle and the browser's surface, the column taking a remembered share
// of the width.
class BrowserSectionView : public QWidget {
    Q_OBJECT
public:
    static constexpr double chatMinimum = 280;
    // Left for the handle and the browser.
    static constexpr double browserMinimum = 360;

    // The chat's width in a section `width` wide at the share `fraction`.
    static double chatWidth(double width, double fraction);
    // The share after the handle moved `dx` to the right.
    static double draggedFraction(double width, double fraction, double dx);

    // `fraction` is read when laying out and given back to `setFraction` after a drag.
    BrowserSectionView(GlobalBrowser& browser, BrowserAgentSessions& sessions, std::function<double()> fraction,
                       std::function<void(double)> setFraction, QWidget* parent = nullptr);

    BrowserAgentHeader* header() const { return m_header; }
    BrowserAgentChat* chat() const { return m_chat; }
    BrowserSurface* surface() const { return m_surface; }
    ResizeHandle* handle() const { return m_handle; }
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCurrent();

    BrowserAgentSessions& m_sessions;
    std::function<double()> m_fraction;
    std::function<void(double)> m_setFraction;
    BrowserAgentHeader* m_header;
    QWidget* m_headerDivider;
    QPointer<BrowserAgentChat> m_chat;
    ResizeHandle* m_handle;
    BrowserSurface* m_surface;
};

} // namespace mirovanti
