#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <vector>

class QWidget;

namespace mirovanti {

// Whether the window a widget sits in is the one the person works in: the
// application active, the window active, not minimised and exposed. It follows
// the widget into another window when it is re-parented. Every change is
// written on the next turn of the event loop.
class BrainWindowActivity : public QObject {
    Q_OBJECT
public:
    explicit BrainWindowActivity(QWidget* watched);

    bool active() const { return m_active; }
    // The window watched now; null while the widget has none.
    QWindow* window() const { return m_window; }
    int connectionCount() const { return int(m_connections.size()); }

Q_SIGNALS:
    void activeChanged(bool active);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void attach();
    void schedule();
    void evaluate();

    QWidget* m_watched;
    QPointer<QWindow> m_window;
    std::vector<QMetaObject::Connection> m_connections;
    bool m_active = false;
};

} // namespace mirovanti
