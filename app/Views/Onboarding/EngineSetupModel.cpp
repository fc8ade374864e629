#include "app/Views/Onboarding/EngineSetupModel.h"

#include "app/Engines/EngineInstallStatus.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QPromise>
#include <algorithm>

namespace mirovanti {

EngineSetupModel::EngineSetupModel(std::optional<std::vector<EngineInstaller*>> engines, QObject* parent)
    : QObject(parent)
{
    if (engines) {
        m_engines = std::move(*engines);
    } else {
        for (const HarnessProvider provider :
            { HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini })
            m_engines.push_back(new EngineInstaller(provider, [provider] { return engineInstallStatus(provider); }));
    }
    for (EngineInstaller* installer : m_engines) {
        installer->setParent(this);
        // Every change of an engine is a change of the model; the connection ends with the model.
        connect(installer, &EngineInstaller::changed, this, &EngineSetupModel::changed);
    }
}

std::vector<EngineStatus> EngineSetupModel::statuses() const
{
    std::vector<EngineStatus> out;
    for (const EngineInstaller* installer : m_engines)
        out.push_back(installer->status());
    return out;
}

void EngineSetupModel::setChecking(bool checking)
{
    m_checking = checking;
    Q_EMIT changed();
}

QFuture<void> EngineSetupModel::refresh()
{
    if (m_checking)
        return QtFuture::makeReadyFuture();
    setChecking(true);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    refreshFrom(0, done);
    return done->future();
}

void EngineSetupModel::refreshFrom(size_t index, const std::shared_ptr<QPromise<void>>& done)
{
    if (index >= m_engines.size()) {
        setChecking(false);
        done->finish();
        return;
    }
    // The next engine on a later turn: its probe may share the future that is finishing now, and a
    // continuation set on that from inside its own continuation would wait for itself.
    receivedBy(this, m_engines[index]->refresh()).then(this, [this, index, done] {
        QMetaObject::invokeMethod(this, [this, index, done] { refreshFrom(index + 1, done); }, Qt::QueuedConnection);
    });
}

bool EngineSetupModel::canContinue(const std::vector<HarnessProvider>& selection) const
{
    return std::any_of(m_engines.begin(), m_engines.end(), [&](const EngineInstaller* installer) {
        const EngineStatus& status = installer->status();
        return std::find(selection.begin(), selection.end(), status.provider) != selection.end() && status.executable
            && status.signedIn() != EngineStatus::SignIn::no;
    });
}

bool EngineSetupModel::anyBusy() const
{
    return std::any_of(
        m_engines.begin(), m_engines.end(), [](const EngineInstaller* installer) { return installer->isBusy(); });
}

} // namespace mirovanti
