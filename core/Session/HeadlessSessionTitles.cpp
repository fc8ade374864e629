/*
 * Names a session from its first usable request without holding up the session.
 * beginAutomaticTitle() copies what the lookup needs into a job, marks the attempt and starts a
 * timer; when that fires, headlessTitle() runs on a pool thread and its result comes back to the
 * session to be stored and announced. Because the worker sees only copies, the session may close,
 * be renamed or be destroyed meanwhile, which is checked both before the lookup and after it.
 */
#include "core/Session/HeadlessSession.h"

#include "core/Engines/CodexModels.h"
#include "core/Foundation/Environment.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/SessionTitle.h"
#include "core/Sessions/SessionTitleGenerator.h"

#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

// The automatic title of a headless session: once per conversation, a few
// seconds after its first request, the engine's own title, else a small
// model's, else the request's first line. A name given meanwhile wins.

namespace mirovanti {

namespace {

// What the lookups run on, taken when the title starts.
struct HeadlessTitleJob {
    HarnessProvider provider = HarnessProvider::claude;
    std::optional<QString> profileHome;
    QString workingPath;
    QString request;
    Environment environment;
    std::optional<QString> executable;
};

QStringList headlessTitleModels(const HeadlessTitleJob& job)
{
    QStringList slugs;
    switch (job.provider) {
    case HarnessProvider::claude:
        break;
    case HarnessProvider::codex:
        // Without a profile home the list stays empty; smallModel() is asked all the same, as it
        // is for Claude.
        if (job.profileHome)
            for (const CodexModels::Model& model : CodexModels::available(*job.profileHome))
                slugs << model.slug;
        break;
    case HarnessProvider::gemini:
        slugs = SessionTitleGenerator::geminiModels(job.environment, job.executable);
        break;
    }
    return slugs;
}

// Blocking: file reads and the naming run.
std::optional<QString> headlessTitle(const HeadlessTitleJob& job, const std::optional<QString>& cliID)
{
    std::optional<QString> transcript;
    if (job.profileHome && cliID)
        if (const auto found = EngineSessionDiscovery::locate(
                job.provider, *cliID, EngineSessionHome {.provider = job.provider, .path = *job.profileHome},
                job.workingPath))
            transcript = found->transcript;
    const auto native = SessionTitle::native(job.provider, transcript, job.profileHome, cliID, job.request);
    // The naming run is passed as a callback, so it costs nothing unless resolve() calls it.
    return SessionTitle::resolve(job.request, native, [&]() -> std::optional<QString> {
        const std::optional<QString> model = SessionTitle::smallModel(job.provider, headlessTitleModels(job));
        if (!model)
            return std::nullopt;
        return SessionTitleGenerator(job.provider, *model, job.environment, job.executable).generate(job.request);
    });
}

} // namespace

void HeadlessSession::beginAutomaticTitle(const QString& request)
{
    if (m_titleAttempted || m_config.name)
        return;
    // Checked before the attempt is marked, so a request that yields no fallback title leaves the
    // chance to a later one.
    const std::optional<QString> fallback = SessionTitle::fallback(request);
    if (!fallback)
        return;
    m_titleAttempted = true;
    Environment environment = processEnvironment();
    for (auto variable = m_config.extraEnvironment.cbegin(); variable != m_config.extraEnvironment.cend(); ++variable)
        environment.insert(variable.key(), variable.value());
    const HeadlessTitleJob job {m_config.provider, m_config.profileHome, m_config.workingPath, request,
                                std::move(environment), m_config.command};
    // Stored before the delay, so a session restored after a stop does not try again.
    persistSession();

    QPointer<HeadlessSession> self(this);
    const auto run = [self, job, fallback] {
        if (!self || self->m_isClosed || self->m_config.name)
            return;
        // Read when the timer fires, so an ID that the engine gave after the request was sent is
        // still picked up.
        const std::optional<QString> cliID = self->cliID();
        receivedBy(self.data(), QtConcurrent::run([job, cliID] { return headlessTitle(job, cliID); }))
            .then(self.data(), [self, fallback](const std::optional<QString>& found) {
                if (!self || self->m_isClosed || self->m_config.name)
                    return;
                self->m_automaticTitle = found ? found : fallback;
                self->persistSession();
                self->notify(Change::state);
            });
    };
    // A titleTimer that is set takes the place of Qt's timer and decides when run is called.
    if (titleTimer)
        titleTimer(titleDelay, run);
    else
        QTimer::singleShot(titleDelay, this, run);
}

} // namespace mirovanti
