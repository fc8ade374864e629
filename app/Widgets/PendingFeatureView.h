#pragma once

#include <QWidget>
#include <functional>

namespace mirovanti {

class SettingsModalSurface;

// Stands where a feature still to come will show: its name and one line on
// what it will hold.
class PendingFeatureView : public QWidget {
public:
    PendingFeatureView(const QString& title, const QString& detail, QWidget* parent = nullptr);
};

// A panel over the window in place of one still to come: the pending view
// on a card with "Close". Escape, a click beside it or "Close" call `close`,
// which removes the panel.
SettingsModalSurface* presentPendingPanel(
    const QString& title, const QString& detail, std::function<void()> close, QWidget* host);

} // namespace mirovanti
