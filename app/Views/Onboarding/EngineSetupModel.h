#pragma once

#include "core/Harness/HarnessProvider.h"
#include "app/Models/EngineInstaller.h"
#include "app/Models/EngineStatus.h"

#include <QFuture>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

template <typename T> class QPromise;

namespace mirovanti {

// The engine chooser's model: one installer per engine, for as long as the
// screen that shows the chooser lives.
class EngineSetupModel : public QObject {
    Q_OBJECT
public:
    // Without installers: one per engine (claude, codex, gemini) with the
    // installer's defaults. Given ones are taken as they are, and owned.
    explicit EngineSetupModel(
        std::optional<std::vector<EngineInstaller*>> engines = std::nullopt, QObject* parent = nullptr);

    const std::vector<EngineInstaller*>& engines() const { return m_engines; }
    std::vector<EngineStatus> statuses() const;
    bool isChecking() const { return m_checking; }
    // Re-probes the engines one after another; while a pass runs, another
    // call returns at once without waiting for it.
    QFuture<void> refresh();
    // Some chosen engine has its program and is not known to be signed out.
    bool canContinue(const std::vector<HarnessProvider>& selection) const;
    // Some installer is in preflight, installing or verifying.
    bool anyBusy() const;

Q_SIGNALS:
    // The model or any of its installers changed.
    void changed();

private:
    void refreshFrom(size_t index, const std::shared_ptr<QPromise<void>>& done);
    void setChecking(bool checking);

    std::vector<EngineInstaller*> m_engines;
    bool m_checking = false;
};

} // namespace mirovanti
