/*
 * Finds, switches and names the chats of a set, leaving their loading, showing and storing to
 * virtual methods. A lookup goes from the current session to the loaded ones and then to opening a
 * listed one; selecting and renaming build on it. The current session must be set before a lookup,
 * and the index read before it is saved.
 */
#include "app/Harness/Workspaces/AgentSessionSet.h"

#include <QPointer>

namespace mirovanti {

HarnessSession* AgentSessionSet::session(const QUuid& id)
{
    if (m_current->id == id)
        return m_current;
    if (HarnessSession* loaded = loadedSession(id))
        return loaded;
    // An id that is not listed stops here, so open() is not asked to make a session for it.
    if (!AgentSessionIndex::find(m_entries, id))
        return nullptr;
    return open(id);
}

void AgentSessionSet::select(const QUuid& id)
{
    if (m_current->id == id)
        return;
    if (HarnessSession* chosen = session(id))
        show(*chosen);
}

void AgentSessionSet::rename(const QUuid& id, const QString& name)
{
    HarnessSession* named = session(id);
    if (!named)
        return;
    const QString trimmed = name.trimmed();
    named->setName(trimmed.isEmpty() ? std::nullopt : std::optional(trimmed));
}

void AgentSessionSet::follow(HarnessSession& session, QObject* owner)
{
    // The callbacks hold a bare this, so the guard is tested before the set is touched.
    const QPointer<QObject> alive(owner);
    session.onBrowserPersist = [this, alive](HarnessSession& saved) {
        if (alive)
            record(saved);
    };
    session.onBrowserChoice = [this, alive](HarnessSession& chosen) {
        if (!alive || &chosen != m_current)
            return;
        m_defaults = chosen.browserChoices();
        save();
    };
}

void AgentSessionSet::unfollow(HarnessSession& session)
{
    session.onBrowserPersist = nullptr;
    session.onBrowserChoice = nullptr;
}

bool AgentSessionSet::giveWay(const QUuid& id)
{
    if (!AgentSessionIndex::find(m_entries, id))
        return false;
    if (m_current->id == id) {
        const AgentSessionEntry* other = AgentSessionIndex::newestBut(m_entries, id);
        HarnessSession* next = other ? session(other->id) : nullptr;
        // With A current and B next, B is shown; with A alone, or when B cannot be opened, a new
        // session is made.
        show(next ? *next : create());
    }
    return true;
}

std::optional<AgentSessionIndex> AgentSessionSet::readIndex(KeptRecordFile file, const std::optional<QString>& project)
{
    KeptRecordFile& kept = m_indexFile.emplace(std::move(file));
    m_indexProject = project;
    std::optional<AgentSessionIndex> index = AgentSessionIndex::read(kept, project);
    // Asked after the read, which is what may set the file aside.
    m_notice = kept.setAsideAs().isEmpty()
        ? kept.notice()
        : QStringLiteral("The session list could not be read and was rebuilt; the old file was kept as %1.")
              .arg(kept.setAsideAs());
    return index;
}

void AgentSessionSet::saveIndex(const AgentSessionIndex& index, const char* what)
{
    if (const std::optional<QString> problem = index.save(*m_indexFile, m_indexProject))
        qWarning("Mirovanti: cannot save %s: %s", what, qUtf8Printable(*problem));
}

} // namespace mirovanti
