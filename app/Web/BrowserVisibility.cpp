/*
 * Turns the show and hide events of a widget into marks in the registry, stored under this
 * object's own surface id. Coming on screen, or changing tab there, first moves the mark and then
 * calls the prepare callback; leaving clears the mark. The object is a child of the area and holds
 * the registry by reference, so the registry must outlive it.
 */
#include "app/Web/BrowserVisibility.h"

#include "app/Web/WebRegistry.h"

#include <QEvent>
#include <QWidget>

namespace mirovanti {

BrowserVisibility::BrowserVisibility(QWidget* area, WebRegistry& registry, std::function<void()> prepare)
    : QObject(area)
    , m_registry(registry)
    , m_prepare(std::move(prepare))
    , m_loaded(registry.loadedTabs())
{
    area->installEventFilter(this);
    connect(&registry, &WebRegistry::changed, this, &BrowserVisibility::controllersChanged);
    // An area already visible sends no further Show event, so its state is taken up here. No tab
    // is set yet, so prepare must cope with that.
    if (area->isVisible()) {
        m_isShowing = true;
        m_registry.setShowing(m_tabID, m_surfaceID);
        m_prepare();
    }
}

BrowserVisibility::~BrowserVisibility()
{
    if (m_isShowing)
        m_registry.setShowing(std::nullopt, m_surfaceID);
}

bool BrowserVisibility::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && !m_isShowing) {
        m_isShowing = true;
        m_registry.setShowing(m_tabID, m_surfaceID);
        m_prepare();
    } else if (event->type() == QEvent::Hide && m_isShowing) {
        m_isShowing = false;
        m_registry.setShowing(std::nullopt, m_surfaceID);
    }
    return QObject::eventFilter(watched, event);
}

void BrowserVisibility::setTabID(const std::optional<QUuid>& tabID)
{
    if (tabID == m_tabID)
        return;
    // Stored even off screen, so the next Show event marks and prepares the right tab.
    m_tabID = tabID;
    if (!m_isShowing)
        return;
    m_registry.setShowing(tabID, m_surfaceID);
    m_prepare();
}

void BrowserVisibility::controllersChanged()
{
    QSet<QUuid> loaded = m_registry.loadedTabs();
    // The signal also arrives for changes that leave the set of loaded tabs as it was; those are
    // ignored.
    if (loaded == m_loaded)
        return;
    // Updated before prepare runs, so a signal raised from inside it is compared with the new set.
    m_loaded = std::move(loaded);
    if (m_isShowing && m_tabID && !m_loaded.contains(*m_tabID))
        m_prepare();
}

} // namespace mirovanti
