#pragma once

// Views at rest paint nothing: a view that changes a layout or a document
// from its paint event asks for the next paint and spins a core. Every view
// test can count the paints a settled window still gets.

#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMap>
#include <QPaintEvent>
#include <QRect>
#include <QTest>
#include <QWidget>

namespace mirovanti::test {

struct PaintsAtRest {
    int count = 0;
    // Paints per widget class, to name the view that keeps painting.
    QMap<QString, int> byClass;
    // The rectangles each class was asked to paint, in its own coordinates:
    // a small change that repaints a whole view shows here.
    QMap<QString, QList<QRect>> rectsByClass;
    QString describe() const
    {
        QStringList parts;
        for (auto it = byClass.begin(); it != byClass.end(); ++it)
            parts << QStringLiteral("%1 \u00d7%2").arg(it.key()).arg(it.value());
        return parts.join(QStringLiteral(", "));
    }
};

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& root) : m_root(root) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    PaintsAtRest& paints() { return m_paints; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(object);
            if (widget == &m_root || m_root.isAncestorOf(widget)) {
                const QString name = QString::fromLatin1(widget->metaObject()->className());
                ++m_paints.count;
                ++m_paints.byClass[name];
                for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                    m_paints.rectsByClass[name] << rect;
            }
        }
        return false;
    }

private:
    QWidget& m_root;
    PaintsAtRest m_paints;
};

// Waits for the next paint pass of the window `within` belongs to, in which
// whatever was asked to repaint before is painted: a spot of its own, asked
// to repaint, marks it. False when no pass came.
inline bool nextPaintPass(QWidget& within)
{
    QWidget spot(&within);
    spot.setGeometry(0, within.height() - 2, 2, 2);
    spot.show();
    PaintCounter spotPaints(spot);
    spot.update();
    return test::waitUntil([&] { return spotPaints.paints().count > 0; });
}

// Lets the window settle (it is shown and exposed, and no paint came for
// half a second, or 15 s passed), then counts the paints its widgets get
// over `countMs`: all of them, or those of `within` and its children, for a
// window in which something else moves on purpose.
inline PaintsAtRest paintsAtRest(QWidget& window, int countMs = 2000, QWidget* within = nullptr)
{
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    QWidget& counted = within ? *within : window;
    {
        PaintCounter settling(counted);
        QElapsedTimer total;
        total.start();
        int seen = -1;
        QElapsedTimer quiet;
        while (total.elapsed() < 15000) {
            QTest::qWait(50);
            if (settling.paints().count != seen) {
                seen = settling.paints().count;
                quiet.start();
            } else if (quiet.elapsed() >= 500) {
                break;
            }
        }
    }
    PaintCounter counting(counted);
    QTest::qWait(countMs);
    return counting.paints();
}

} // namespace mirovanti::test
