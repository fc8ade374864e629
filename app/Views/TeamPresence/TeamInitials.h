#pragma once

#include "app/Team/PresenceEvent.h"

#include <QWidget>

namespace mirovanti {

// A teammate's initials in an accent-tinted circle, named for assistive
// technologies by the teammate's name.
class TeamInitials : public QWidget {
public:
    explicit TeamInitials(const PresenceUser& user, QWidget* parent = nullptr);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// The accent as text and marks show it on the palette's background.
QColor presenceAccent(const QPalette& palette);

} // namespace mirovanti
