#pragma once

#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>

class QWidget;

namespace mirovanti {

class WebRegistry;

// Tells the web registry which tab a browser area shows while the area is on
// screen, and asks the area to make that tab's page ready when the area
// comes on screen, switches tab, or loses the page of the tab it shows.
class BrowserVisibility : public QObject {
public:
    // Follows `area` coming on and leaving the screen.
    BrowserVisibility(QWidget* area, WebRegistry& registry, std::function<void()> prepare);
    ~BrowserVisibility() override;

    const QUuid& surfaceID() const { return m_surfaceID; }
    bool isShowing() const { return m_isShowing; }
    const std::optional<QUuid>& tabID() const { return m_tabID; }
    // The tab the area shows now; a change on screen moves the mark and prepares.
    void setTabID(const std::optional<QUuid>& tabID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void controllersChanged();

    WebRegistry& m_registry;
    std::function<void()> m_prepare;
    const QUuid m_surfaceID = QUuid::createUuid();
    std::optional<QUuid> m_tabID;
    bool m_isShowing = false;
    QSet<QUuid> m_loaded;
};

} // namespace mirovanti
