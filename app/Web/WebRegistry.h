#pragma once

#include <QHash>
#include <QObject>
#include <QUuid>

namespace mirovanti {

// The live page of one browser tab, as the menus reach it.
class WebController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Reloads the page, or loads its address again when nothing is loaded.
    void reload() { Q_EMIT reloadRequested(); }
    // Each increase asks the pane that shows the page to focus its address field.
    int focusAddressRequest() const { return m_focusAddressRequest; }
    void requestAddressFocus()
    {
        ++m_focusAddressRequest;
        Q_EMIT focusAddressRequested();
    }

Q_SIGNALS:
    void reloadRequested();
    void focusAddressRequested();

private:
    int m_focusAddressRequest = 0;
};

// The live web pages by browser-tab id; a tab without a live page has no
// entry. Main thread.
class WebRegistry : public QObject {
    Q_OBJECT
public:
    static WebRegistry& shared();

    WebController* controller(const QUuid& tabID) const { return m_controllers.value(tabID); }
    // The registry takes the controller.
    void add(const QUuid& tabID, WebController* controller);
    void close(const QUuid& tabID);

Q_SIGNALS:
    void changed();

private:
    QHash<QUuid, WebController*> m_controllers;
};

} // namespace mirovanti
