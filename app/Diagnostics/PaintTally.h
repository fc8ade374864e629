#pragma once

#include <QMap>
#include <QObject>

namespace mirovanti {

// Counts the paints every widget of the program gets and notes the total as
// "paints", at most once a second and only while paints come, with the
// classes painted in that second as "paintedClasses": a driver from outside
// sees what a surface at rest still draws, and what draws it. Installed on request
// (MIROVANTI_NOTE_PAINTS=1), since it looks at every event.
class PaintTally : public QObject {
public:
    static void installIfAsked();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    using QObject::QObject;

    quint64 m_count = 0;
    QMap<QString, int> m_classes;
    bool m_notePending = false;
};

} // namespace mirovanti
