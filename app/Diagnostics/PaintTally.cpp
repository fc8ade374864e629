/*
 * An event filter on the whole application counts the paint events of widgets and publishes the
 * tallies as diagnostic notes. The first paint after a note starts a one-second timer; further
 * paints only count until it fires and writes all three notes.
 */
#include "app/Diagnostics/PaintTally.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Widgets/WorkingRing.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace mirovanti {

void PaintTally::installIfAsked()
{
    if (qEnvironmentVariableIntValue("MIROVANTI_NOTE_PAINTS") != 1)
        return;
    Diagnostics::note(QStringLiteral("paints"), QStringLiteral("0"));
    qApp->installEventFilter(new PaintTally(qApp));
}

bool PaintTally::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() != QEvent::Paint || !object->isWidgetType())
        return false;
    ++m_count;
    const QString className = QString::fromLatin1(object->metaObject()->className());
    ++m_classes[className];
    // The cast also matches subclasses, which are counted under their own class name.
    if (qobject_cast<ActivityLayerView*>(object))
        ++m_indicators[className];
    if (!m_notePending) {
        m_notePending = true;
        QTimer::singleShot(1000, this, [this] {
            m_notePending = false;
            QStringList classes;
            for (auto it = m_classes.cbegin(); it != m_classes.cend(); ++it)
                classes << QStringLiteral("%1 \u00d7%2").arg(it.key()).arg(it.value());
            // Only this tally starts afresh with each note; the total and the indicator counts run
            // on.
            m_classes.clear();
            QStringList indicators;
            for (auto it = m_indicators.cbegin(); it != m_indicators.cend(); ++it)
                indicators << QStringLiteral("%1 \u00d7%2").arg(it.key()).arg(it.value());
            Diagnostics::note(QStringLiteral("paintedClasses"), classes.join(QStringLiteral(", ")));
            Diagnostics::note(QStringLiteral("indicatorPaints"), indicators.join(QStringLiteral(", ")));
            Diagnostics::note(QStringLiteral("paints"), QString::number(m_count));
        });
    }
    // False lets the event reach its widget; true would swallow the paint.
    return false;
}

} // namespace mirovanti
