#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace mirovanti {

class TeamPresence;

// Who is active on the project now, each with the number of files they
// claim, and the viewer's notice when this user may only watch. Follows the
// presence as it changes.
class TeamActiveMembers : public QWidget {
public:
    explicit TeamActiveMembers(TeamPresence& presence, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Tint {
        QPointer<QWidget> widget;
        bool secondary;
        qreal opacity;
    };

    void rebuild();
    QLabel* text(const QString& shown, qreal size, QFont::Weight weight, bool secondary, qreal opacity, QWidget* parent);
    // The texts' colours follow the palette (light or dark).
    void recolor();

    QPointer<TeamPresence> m_presence;
    QVBoxLayout* m_column;
    QList<Tint> m_tints;
};

} // namespace mirovanti
