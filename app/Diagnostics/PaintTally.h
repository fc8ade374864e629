#pragma once

#include <QMap>
#include <QObject>

namespace mirovanti {

// Counts the paints every widget of the program gets and notes the total as
// "paints", at most once a second and only while paints come, with the
// classes painted in that second as "paintedClasses": a driver from outside
// sees what a surface at rest still draws, and what draws it. The working
// indicators' own paints are counted apart, by class since the start, as
// "indicatorPaints": where motion is the point, a driver sees it go on.
// Installed on request (MIROVANTI_NOTE_PAINTS=1), since it looks at every event.
class PaintTally : public QObject {
public:
    static void installIfAsked();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    using QObject::QObject;

    quint64 m_count = 0;
    QMap<QString, int> m_classes;
    QMap<QString, quint64> m_indicators;
    bool m_notePending = false;
};

} // namespace mirovanti
