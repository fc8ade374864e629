#pragma once

#include "core/Models/TintColor.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class QPainter;

namespace mirovanti {

class BrowserAgentSessions;
class GlobalBrowser;

// The named system colours the browser agent's views mark tabs and engines with.
enum class BrowserColor { blue, purple, pink, red, orange, yellow, green, teal, gray, indigo, cyan };

BrowserColor browserColor(TintColor tint);
// The colour in the palette's appearance.
QColor browserColor(BrowserColor color, const QPalette& palette);

// The dot that stands for one browser tab, coloured by the agent that holds
// it; with a ring of the app's surface where dots overlap.
class BrowserTabDot : public QWidget {
    Q_OBJECT
public:
    BrowserTabDot(const QUuid& tabID, TintColor tint, GlobalBrowser& browser, bool ringed = false,
                  QWidget* parent = nullptr);

    // The tab's owner (the key of `agentTabs` holding it) picks the colour:
    // none gives one of six by the identifier's text, an engine's label that
    // engine's colour, an agent of the current browser agent project that
    // agent's tint, else the current conversation's engine; with the store
    // not open, the tint.
    static BrowserColor color(const QUuid& tabID, TintColor tint, const QHash<QString, QUuid>& agentTabs,
                              const BrowserAgentSessions* store);
    BrowserColor color() const;
    // A filled 6-point circle centred in the rectangle, ringed by 1 point of surface.
    static void paint(QPainter& painter, const QPointF& centre, const QColor& color, const QPalette& palette,
                      bool ringed);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QUuid m_tabID;
    TintColor m_tint;
    GlobalBrowser& m_browser;
    bool m_ringed;
};

} // namespace mirovanti
