#include "app/PhoneAPI/PhoneConversations.h"

#include "app/Harness/HarnessBridge.h"
#include "app/Harness/HarnessSession.h"
#include "app/PhoneAPI/PhoneAPI.h"
#include "app/PhoneAPI/PhoneTranscriptRestore.h"
#include "core/Harness/HarnessWire.h"
#include "core/Phone/PhoneTranscriptTail.h"
#include "app/Store/ProjectStore.h"

namespace mirovanti {
namespace PhoneAPI {

PhoneResponse harnesses()
{
    const ProjectStore* store = ProjectStore::current();
    if (!store)
        return PhoneResponse::error(400, QStringLiteral("no project store"));
    Json cards = Json::array();
    for (const Project& project : store->projects())
        if (const HarnessSession* conversation = HarnessSession::existing(project.id))
            cards.push_back(HarnessBridge::shared().summary(*conversation, project));
    return PhoneResponse::ok({ { "harnesses", std::move(cards) } });
}

PhoneResponse harnessThreads(const PhoneRequest& request)
{
    const Project* found = project(request);
    if (!found)
        return PhoneResponse::error(400, QStringLiteral("no such project"));
    HarnessSession::sessions(*found); // restores the stored conversations on first use
    Json sessions = Json::array();
    Json threads = Json::array();
    for (const HarnessSession* conversation : HarnessSession::conversations(found->id)) {
        if (conversation->isMeeting)
            continue;
        (conversation->parentID ? threads : sessions).push_back(HarnessBridge::shared().row(*conversation));
    }
    const std::optional<QUuid> selected = HarnessSession::selectedThreadID(found->id);
    return PhoneResponse::ok({ { "harness", found->id },
        { "sessions", std::move(sessions) },
        { "threads", std::move(threads) },
        { "selected", selected ? Json(*selected) : Json() } });
}

PhoneResponse harnessItem(const PhoneRequest& request)
{
    const auto found = harness(request);
    const std::optional<QString> id = request.string("id");
    if (!found || !id)
        return PhoneResponse::notFound();
    for (const HarnessItem& row : found->first->items())
        if (row.id() == *id)
            return PhoneResponse::ok(HarnessWire::fullItem(row));
    return PhoneResponse::notFound();
}

PhoneResponse harnessHome(const PhoneRequest& request)
{
    const Project* found = project(request);
    if (!found)
        return PhoneResponse::error(400, QStringLiteral("no such project"));
    return homeResponse(HarnessSession::session(*found), *found, request.string("resume"), request.string("before"));
}

PhoneResponse homeResponse(HarnessSession& conversation, const Project& project, const std::optional<QString>& wanted,
    const std::optional<QString>& before, int tail)
{
    // An empty Claude conversation that never had a session takes the project's
    // log; a server project's logs are on the host.
    if (conversation.items().empty() && !conversation.isBusy() && !conversation.isRunning()
        && conversation.provider() == HarnessProvider::claude && !cliID(conversation) && !project.hostID)
        if (const auto log = PhoneTranscriptTail::claudeLog(project.path, wanted))
            conversation.resumeQuietly(log->id);
    Json card = HarnessBridge::shared().summary(conversation, project);
    if (before) {
        const bool loading = restoreItemsIfNeeded(conversation, project, loadTranscript);
        Json rows = Json::array();
        for (const HarnessItem& row : conversation.items())
            rows.push_back(HarnessWire::fullItem(row));
        card.update(HarnessWire::page(rows, QString::number(tail), before, std::nullopt));
        if (loading) {
            card["loading"] = true;
            card["parsing"] = true;
        }
        return PhoneResponse::ok(std::move(card));
    }
    if (!conversation.items().empty() || conversation.isBusy())
        return PhoneResponse::ok(std::move(card));
    Json rows = Json::array();
    for (const HarnessItem& row : tailItems(conversation, project, tail))
        rows.push_back(HarnessWire::item(row));
    card["items"] = std::move(rows);
    card["partial"] = true;
    card["hasMore"] = true;
    return PhoneResponse::ok(std::move(card));
}

} // namespace PhoneAPI
} // namespace mirovanti
