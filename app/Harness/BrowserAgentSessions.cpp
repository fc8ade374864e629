/*
 * Creates, reloads and owns the browser agent's conversations. Both create and session pass new
 * objects through attach, which installs the choice callback and hands ownership to the map; the
 * current pointer and the returned references point into that map. Choices flow from the current
 * conversation through the callback into defaults, and from there into the next one created.
 */
#include "app/Harness/BrowserAgentSessions.h"

#include "core/Models/AppPaths.h"

#include <QDir>
#include <QFile>

namespace mirovanti {

namespace {

std::unique_ptr<BrowserAgentSessions>& browserAgentStore()
{
    static std::unique_ptr<BrowserAgentSessions> store;
    return store;
}

} // namespace

const QUuid BrowserAgentSessions::scopeID = QUuid::fromString(u"42524F57-5345-4000-A000-000000000001");

BrowserAgentSessions& BrowserAgentSessions::shared()
{
    std::unique_ptr<BrowserAgentSessions>& store = browserAgentStore();
    if (!store)
        store = std::make_unique<BrowserAgentSessions>(AppPaths::support(QStringLiteral("browser-agent")));
    return *store;
}

BrowserAgentSessions* BrowserAgentSessions::sharedIfLoaded()
{
    return browserAgentStore().get();
}

BrowserAgentSessions::BrowserAgentSessions(QString directory)
    : m_directory(std::move(directory))
{
    const QString former = m_directory + QStringLiteral("/conversation.json");
    // The new file name comes from the id inside the file, so a file that yields no summary stays
    // where it is.
    if (const auto summary = HarnessSession::browserSummary(former)) {
        QDir().mkpath(m_directory + QStringLiteral("/sessions"));
        if (!QFile::exists(stateFile(summary->id)))
            QFile::rename(former, stateFile(summary->id));
    }
}

QString BrowserAgentSessions::stateFile(const QUuid& id) const
{
    return m_directory + QStringLiteral("/sessions/") + uuidText(id) + QStringLiteral(".json");
}

HarnessSession& BrowserAgentSessions::attach(std::unique_ptr<HarnessSession> session)
{
    HarnessSession& attached = *session;
    attached.onBrowserChoice = [this](HarnessSession& chosen) {
        // Checked at call time, so a conversation that has stopped being current no longer alters
        // the defaults.
        if (&chosen == m_current)
            defaults = chosen.browserChoices();
    };
    // Storing under an id already in the map would destroy the live session there; create uses a
    // fresh id and session looks in the map first.
    m_loaded[attached.id] = std::move(session);
    return attached;
}

HarnessSession& BrowserAgentSessions::create()
{
    const QUuid id = QUuid::createUuid();
    std::unique_ptr<HarnessSession> made = HarnessSession::standaloneAgent(stateFile(id), m_directory, id, scopeID, false);
    // Adopted before attach installs the store's callback, so this cannot write back into
    // defaults.
    if (defaults)
        made->adoptBrowserChoices(*defaults);
    HarnessSession& created = attach(std::move(made));
    m_current = &created;
    return created;
}

HarnessSession* BrowserAgentSessions::session(const QUuid& id)
{
    if (const auto found = m_loaded.find(id); found != m_loaded.end())
        return found->second.get();
    if (!QFile::exists(stateFile(id)))
        return nullptr;
    std::unique_ptr<HarnessSession> rebuilt
        = HarnessSession::standaloneAgent(stateFile(id), m_directory, id, scopeID, false);
    // Looking a conversation up leaves the current one as it was, so the rebuilt one is marked
    // hidden.
    rebuilt->isHiddenBrowserSession = true;
    rebuilt->cancelPrewarm();
    return &attach(std::move(rebuilt));
}

} // namespace mirovanti
