#pragma once

#include "core/Harness/HarnessProvider.h"
#include "app/Models/EngineInstaller.h"
#include "app/Models/EngineStatus.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;

namespace mirovanti {

// The three engines' setup for the first-run chooser: where each one's
// program is. Installing and signing in come with engine onboarding.
class EngineSetupModel : public QObject {
    Q_OBJECT
public:
    // Finds an engine's program; by default on the login shell's search path.
    using Probe = std::function<EngineStatus(HarnessProvider)>;

    explicit EngineSetupModel(Probe probe = {}, QObject* parent = nullptr);

    const std::vector<EngineInstaller*>& engines() const { return m_engines; }
    std::vector<EngineStatus> statuses() const;
    bool isChecking() const { return m_checking; }
    // Probes every engine again off the main thread; nothing while a probe runs.
    void refresh();
    // Some engine of the list has its program found and is not known to be signed out.
    bool canContinue(const std::vector<HarnessProvider>& engines) const;
    bool anyBusy() const;

    // The program's name on the search path: "claude", "codex", "agy".
    static QString programName(HarnessProvider provider);

Q_SIGNALS:
    void changed();

private:
    Probe m_probe;
    std::vector<EngineInstaller*> m_engines;
    bool m_checking = false;
};

// The engine chooser: one row per engine with a tick box, its mark, its name
// and whether its program was found.
class EngineSetupView : public QWidget {
public:
    EngineSetupView(EngineSetupModel& model, std::vector<HarnessProvider>& selected, bool settings,
        std::function<void()> selectionChanged, QWidget* parent = nullptr);

    QCheckBox* checkBox(HarnessProvider provider) const;
    // Each engine's name and the status shown beside it ("Claude: Installed").
    QStringList shownStatuses() const;

private:
    void refresh();

    EngineSetupModel& m_model;
    std::vector<HarnessProvider>& m_selected;
    std::vector<QCheckBox*> m_boxes;
    std::vector<QLabel*> m_statuses;
};

} // namespace mirovanti
