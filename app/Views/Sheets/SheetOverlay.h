#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace mirovanti {

class ProjectStore;
class SettingsModalSurface;

// Lays a card over the main window while the store presents it: every
// presentation starts a fresh card, and its end takes the card down at once.
class SheetOverlay : public QObject {
public:
    struct Card {
        // Whether the store presents the card.
        std::function<bool()> presented;
        // Ends the presentation; the card and the surface close through it.
        std::function<void()> close;
        // A fresh card that closes through `close`.
        std::function<QWidget*(const std::function<void()>& close)> make;
        // Its widest; a narrower window leaves 24 on each side.
        int width = 0;
        // Runs once the card is shown; the name the diagnostics note it by.
        std::function<QString(QWidget& card)> shown;
        // Keeps its height 24 inside the window's on each side too, for a card that scrolls.
        bool fitsHeight = false;
    };

    SheetOverlay(ProjectStore& store, QWidget* host, Card card);

    QWidget* sheet() const { return m_sheet; }

private:
    void update();

    const Card m_card;
    QPointer<QWidget> m_host;
    QPointer<SettingsModalSurface> m_surface;
    QPointer<QWidget> m_sheet;
};

} // namespace mirovanti
