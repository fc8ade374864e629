// Titles of a conversation: the quick title of its first request and the
// automatic title a few seconds after that request is delivered.

#include "app/Harness/Session/HarnessSession.h"

#include "core/Engines/CodexModels.h"
#include "core/Foundation/ReceivedFuture.h"
#include "app/Engines/GeminiModels.h"
#include "core/Harness/HarnessText.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Models/EngineProfiles.h"
#include "app/Harness/Parts/OneShotEngine.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "app/Sessions/EngineProfileHomes.h"
#include "core/Sessions/SessionTitle.h"
#include "core/Sessions/SessionTitleGenerator.h"

#include <QTimer>
#include <QtConcurrent>

namespace mirovanti {

QString HarnessSession::derivedTitle(const HarnessItem& row) const
{
    // One row is cached, keyed by its id and its length in UTF-8 bytes, so a row whose text is
    // still growing is derived again while repeated calls for a finished one are cheap. A row that
    // yields no title is cached too, as an empty string.
    const qsizetype length = text::utf8Size(row.text());
    if (m_titleCache && m_titleCache->id == row.id() && m_titleCache->length == length)
        return m_titleCache->title;
    const QString title = SessionTitle::fallback(row.text()).value_or(QString());
    m_titleCache = TitleCache {row.id(), length, title};
    return title;
}

void HarnessSession::beginAutomaticTitle(const QString& request,
                                         const std::optional<EngineAvailability::Selection>& given)
{
    if (titleAttempted || m_name || remoteLink)
        return;
    // Neither a request without a usable fallback nor a missing selection uses up the attempt:
    // titleAttempted is set only after both checks, so a later request can still try.
    const std::optional<QString> fallback = SessionTitle::fallback(request);
    if (!fallback)
        return;
    const std::optional<EngineAvailability::Selection> selection = given ? given : launchSelection;
    if (!selection)
        return;
    titleAttempted = true;
    // Compared again when the delay ends and when the answer arrives; if titleRevision has moved
    // on by then, the result is dropped.
    const int revision = titleRevision;
    const HarnessProvider engine = selection->role.provider;
    const Environment environment = OneShotEngine::environment(*selection, std::nullopt);
    std::optional<QString> model;
    std::optional<QString> executable;
    switch (engine) {
    case HarnessProvider::claude:
        model = SessionTitle::smallModel(engine, {});
        executable = claudeCommand;
        break;
    case HarnessProvider::codex: {
        QStringList slugs;
        // An empty CODEX_HOME is passed on as no value, not as an empty path.
        const QString home = environment.value(QStringLiteral("CODEX_HOME"));
        for (const CodexModels::Model& available :
             CodexModels::available(home.isEmpty() ? std::nullopt : std::optional(home)))
            slugs << available.slug;
        model = SessionTitle::smallModel(engine, slugs);
        executable = codexCommand;
        break;
    }
    case HarnessProvider::gemini: {
        const Environment profile = GeminiProfiles::shared().environment(selection->profileID);
        QStringList slugs;
        for (const GeminiModels::Model& listed :
             GeminiModels::catalog(profile.value(QStringLiteral("HOME")), environment).models)
            slugs << listed.slug;
        model = SessionTitle::smallModel(engine, slugs);
        executable = geminiCommand;
        break;
    }
    }
    // With no small model found there is no generator, and the lambda below answers with nothing
    // instead of asking an engine.
    std::optional<SessionTitleGenerator> generator;
    if (model)
        generator.emplace(engine, *model, environment, executable);
    const EngineSessionHome home = EngineSessionHomes::home(engine, selection->profileID);
    const QString sessionPath = profileSessionPath();
    // Saves titleAttempted before the wait, so the record already has it if the program ends
    // during the delay.
    persistSession();
    QTimer::singleShot(titleDelay, this, [this, revision, engine, home, sessionPath, request, generator, fallback] {
        if (isClosed || titleRevision != revision || m_name)
            return;
        // Read after the delay, not with the values above, so an id that arrived in the meantime
        // is used.
        const std::optional<QString> sessionID = cliID(engine);
        // Runs on a pool thread, so it works on captured copies and touches no member of the
        // session. Without a session id no transcript is looked up and native() gets none.
        receivedBy(this, QtConcurrent::run([engine, home, sessionPath, sessionID, request, generator] {
            std::optional<QString> transcript;
            if (sessionID)
                if (const auto found = EngineSessionDiscovery::locate(engine, *sessionID, home, sessionPath))
                    transcript = found->transcript;
            const auto native = SessionTitle::native(engine, transcript, home.path, sessionID, request);
            return SessionTitle::resolve(request, native, [&]() -> std::optional<QString> {
                return generator ? generator->generate(request) : std::nullopt;
            });
        })).then(this, [this, revision, fallback](const std::optional<QString>& resolved) {
            // A name the person gave meanwhile always wins.
            if (isClosed || titleRevision != revision || m_name)
                return;
            // If nothing was resolved, the title is the fallback worked out from the request at
            // the start.
            setAutomaticTitle(resolved ? resolved : fallback);
            persistSession();
            HarnessThreads::shared().bump();
        });
    });
}

} // namespace mirovanti
