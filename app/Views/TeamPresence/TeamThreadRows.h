#pragma once

#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;

namespace mirovanti {

class TeamPresence;

// The teammates' threads that hold claims, each with its file count, under
// "Teammates"; hidden while there is none. Follows the presence.
class TeamThreadRows : public QScrollArea {
public:
    explicit TeamThreadRows(TeamPresence& presence, QWidget* parent = nullptr);
    // As tall as its rows, up to 160 px; it scrolls beyond.
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    // The texts' colour follows the palette (light or dark).
    void recolor();

    QPointer<TeamPresence> m_presence;
    QVBoxLayout* m_column;
};

} // namespace mirovanti
