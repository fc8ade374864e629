#pragma once

// Tells whether any of the app's top-level windows is on screen: shown,
// exposed and not minimised. What samples only while someone looks (the
// system monitor) is fed from here.

#include <QObject>
#include <functional>

namespace mirovanti {

class WindowVisibilityWatch : public QObject {
public:
    // `changed` is called once at once and then whenever the answer changes.
    explicit WindowVisibilityWatch(std::function<void(bool)> changed, QObject* parent = nullptr);

    static bool anyWindowVisible();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recheckLater();
    void recheck();

    std::function<void(bool)> m_changed;
    bool m_visible = false;
    bool m_recheckPending = false;
};

} // namespace mirovanti
