#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;

namespace mirovanti {

class EngineSetupCard;
class EngineSetupModel;

// The ticked engines as the screen showing the chooser keeps them.
struct EngineSelection {
    std::function<std::vector<HarnessProvider>()> get;
    std::function<void(std::vector<HarnessProvider>)> set;
};

// The engine chooser: a header with "Refresh", one card per engine of the
// model, and the caption. Ticking appends the engine to the selection,
// unticking removes it; the screen decides what the selection is stored as.
// At the first start, the first check unticks the engines it found missing.
class EngineSetupView : public QWidget {
public:
    // `settings`: shown in the Engines settings pane.
    EngineSetupView(EngineSetupModel& model, EngineSelection selection, bool settings, QWidget* parent = nullptr);

    // Reads every tick from the selection again.
    void syncSelection();

    QString title() const;
    QAbstractButton* refreshButton() const { return m_refresh; }
    EngineSetupCard* card(HarnessProvider provider) const;
    // Each engine's name with its status line and action ("Claude: Not installed · Install").
    QStringList shownStatuses() const;

private:
    void refresh();
    void untickMissing();

    EngineSetupModel& m_model;
    EngineSelection m_selection;
    QString m_title;
    QAbstractButton* m_refresh;
    std::vector<EngineSetupCard*> m_cards;
    // The first start's chooser, until its first check has ended; whether that check was seen running.
    bool m_untickAfterCheck;
    bool m_checkSeen = false;
};

} // namespace mirovanti
