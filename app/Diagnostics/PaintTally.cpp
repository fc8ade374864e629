#include "app/Diagnostics/PaintTally.h"

#include "app/Diagnostics/Diagnostics.h"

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
    ++m_classes[QString::fromLatin1(object->metaObject()->className())];
    if (!m_notePending) {
        m_notePending = true;
        QTimer::singleShot(1000, this, [this] {
            m_notePending = false;
            QStringList classes;
            for (auto it = m_classes.cbegin(); it != m_classes.cend(); ++it)
                classes << QStringLiteral("%1 \u00d7%2").arg(it.key()).arg(it.value());
            m_classes.clear();
            Diagnostics::note(QStringLiteral("paintedClasses"), classes.join(QStringLiteral(", ")));
            Diagnostics::note(QStringLiteral("paints"), QString::number(m_count));
        });
    }
    return false;
}

} // namespace mirovanti
