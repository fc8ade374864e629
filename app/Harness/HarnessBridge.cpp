#include "app/Harness/HarnessBridge.h"

#include "app/Harness/HarnessSession.h"
#include "core/Harness/HarnessText.h"
#include "core/Harness/HarnessWire.h"
#include "app/Models/Project.h"

namespace mirovanti {

HarnessBridge& HarnessBridge::shared()
{
    static HarnessBridge bridge;
    return bridge;
}

bool HarnessBridge::queueNeedsContinuation(const HarnessSession& session, const QDateTime& now)
{
    const bool stalled = !session.isBusy() && !session.queuedUserTurns().empty() && session.uncertainTurns().empty();
    if (!stalled) {
        m_continuationSince.remove(session.id);
        return false;
    }
    const auto since = m_continuationSince.constFind(session.id);
    if (since == m_continuationSince.cend()) {
        m_continuationSince.insert(session.id, now);
        return false;
    }
    return since->msecsTo(now) >= 1000;
}

Json HarnessBridge::summary(const HarnessSession& session, const Project& project)
{
    const std::vector<HarnessItem>& rows = session.items();
    qint64 messages = 0;
    QString last;
    for (const HarnessItem& row : rows) {
        if (row.kind() != HarnessItem::Kind::user && row.kind() != HarnessItem::Kind::assistant)
            continue;
        ++messages;
        if (row.kind() == HarnessItem::Kind::assistant)
            last = text::leadingCharacters(row.text(), 140);
    }
    const auto nullable = [](const std::optional<QString>& text) { return text ? Json(*text) : Json(); };
    return {{"id", project.id},
            {"conversation", session.id},
            {"parent", session.parentID ? Json(*session.parentID) : Json()},
            {"project", project.name},
            {"path", project.displayPath()},
            {"title", session.title()},
            {"busy", session.isBusy()},
            {"queueNeedsContinuation", queueNeedsContinuation(session, QDateTime::currentDateTimeUtc())},
            {"turns", messages},
            {"items", qint64(rows.size())},
            {"queued", HarnessWire::queued(session.queuedUserTurns())},
            {"model", toString(session.model())},
            {"permission", toString(session.permission())},
            {"claudeSession", nullable(session.claudeSessionID())},
            {"last", last},
            {"error", nullable(session.startupError())}};
}

} // namespace mirovanti
