#include "app/PhoneAPI/PhoneConversations.h"

#include "app/Harness/Phone/HarnessBridge.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/PhoneAPI/PhoneAPI.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/PhoneAPI/PhoneTranscriptRestore.h"
#include "app/PhoneAPI/PhoneUploads.h"
#include "app/Remote/PhoneServer.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Phone/PhoneInput.h"
#include "core/Harness/HarnessWire.h"
#include "core/Harness/TranscriptArchiveFile.h"
#include "core/Phone/PhoneTranscriptTail.h"
#include "core/Phone/PhoneWire.h"
#include "core/Sessions/SessionArchive.h"
#include "core/Trajectory/TrajectoryTranscript.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include "app/Store/ProjectStore.h"

namespace mirovanti {
namespace PhoneAPI {

namespace {

struct EarlierRows {
    std::vector<HarnessItem> rows;
    bool hasMore = false;
};

// What one item page was cut from, read before any wait for the host.
struct PageSource {
    QUuid conversationID;
    Project project;
    qint64 total = 0;
    quint64 stamp = 0;
    qint64 archivedRows = 0;
    bool hasEarlier = false;
    bool quickTail = false;
    bool pages = false;
    bool loading = false;
    bool busy = false; // as the request came
};

int pageLimit(const std::optional<QString>& text)
{
    bool ok = false;
    const int limit = text ? text->trimmed().toInt(&ok) : 0;
    return ok ? limit : 40;
}

// Older rows than memory holds: from the host for a mirror, else from the
// project's archive; none tells the caller to page the rows in memory.
QFuture<std::optional<EarlierRows>> earlierPage(HarnessSession& conversation, const Project& project,
    const std::vector<HarnessItem>& items, int limit, const std::optional<QString>& before)
{
    using Result = std::optional<EarlierRows>;
    const auto none = [] { return QtFuture::makeReadyFuture(Result()); };
    if (conversation.remoteLink) {
        RemoteSessionBinding* binding = conversation.remoteLink->connection();
        const auto at = before ? std::find_if(items.begin(), items.end(), [&](const HarnessItem& row) { return row.id() == *before; })
                               : items.end();
        const auto fetch = [&](const QString& anchor, int count, std::vector<HarnessItem> after) {
            return binding->earlierPage(conversation, anchor, count)
                .then([after = std::move(after)](RemoteSessionBinding::EarlierPage page) {
                    page.rows.insert(page.rows.end(), after.begin(), after.end());
                    return Result(EarlierRows { std::move(page.rows), page.hasMore });
                })
                .onFailed([] { return Result(); });
        };
        if (before && at == items.end())
            return binding ? fetch(*before, limit, {}) : none();
        const qsizetype c = at - items.begin();
        if (c >= limit || !binding || items.empty())
            return none();
        return fetch(items.front().id(), limit - int(c), std::vector<HarnessItem>(items.begin(), at));
    }
    SessionArchive& archive = SessionArchive::store(project.id, project.path);
    const QString id = uuidText(conversation.id);
    try {
        TranscriptPaging::Page page = TranscriptPaging::page(items, archive.archivedRowCount(id), limit, before,
            [&](const std::optional<QString>& older, int n) {
                SessionArchive::Page read = archive.archivedPage(id, older, n);
                return TranscriptArchiveFile::Page<HarnessItem> { std::move(read.rows), read.hasMore };
            });
        return QtFuture::makeReadyFuture(Result(EarlierRows { std::move(page.rows), page.hasMore }));
    } catch (...) {
        return none(); // an unreadable archive pages the rows in memory
    }
}

// Any thread: reads nothing but its arguments.
Json wireRows(const PageSource& source, const std::vector<HarnessItem>& rows)
{
    Json wire = Json::array();
    for (const HarnessItem& row : rows) {
        Json item = source.pages && !source.quickTail ? HarnessWire::fullItem(row) : HarnessWire::item(row);
        if (row.kind() == HarnessItem::Kind::assistant || row.kind() == HarnessItem::Kind::thinking) {
            item["rev"] = source.stamp;
            item["streaming"] = source.busy;
        }
        wire.push_back(std::move(item));
    }
    return wire;
}

PhoneResponse itemsAnswer(const PageSource& source, Json wire, bool hasMore)
{
    HarnessSession* conversation = HarnessSession::thread(source.conversationID, source.project.id);
    if (!conversation)
        return PhoneResponse::error(400, QStringLiteral("no such conversation"));
    Json answer;
    if (source.pages) {
        const qsizetype count = std::max<qsizetype>(wire.size(), 1);
        answer = HarnessWire::page(wire, QString::number(count), std::nullopt, std::nullopt);
        answer["hasMore"] = hasMore;
        answer["total"] = source.total;
    } else {
        answer = HarnessWire::page(wire, std::nullopt, std::nullopt, std::nullopt);
    }
    if (source.quickTail) {
        answer["partial"] = true;
        answer["hasMore"] = true;
    }
    answer["id"] = source.project.id;
    answer["conversation"] = conversation->id;
    answer["parent"] = conversation->parentID ? Json(*conversation->parentID) : Json();
    answer["title"] = conversation->title();
    answer["busy"] = conversation->isBusy();
    answer["queued"] = HarnessWire::queued(conversation->queuedUserTurns());
    answer["queueNeedsContinuation"]
        = HarnessBridge::shared().queueNeedsContinuation(*conversation, QDateTime::currentDateTimeUtc());
    answer["archivedRows"] = source.archivedRows;
    answer["hasEarlier"] = source.hasEarlier;
    if (const auto& compaction = conversation->archive().compaction)
        answer["compaction"] = compaction->wireObject();
    if (source.loading) {
        answer["loading"] = true;
        answer["parsing"] = true;
    }
    return PhoneResponse::ok(std::move(answer));
}

// The page of the source rows themselves; a named row that is not there
// gives an empty page.
PhoneResponse memoryPage(const PageSource& source, const std::vector<HarnessItem>& rows,
    const std::optional<QString>& limit, const std::optional<QString>& before, const std::optional<QString>& after)
{
    const auto window = PhoneWire::pageWindow(rows, limit, before, after);
    if (!window)
        return itemsAnswer(source, Json::array(), false);
    const std::vector<HarnessItem> page(rows.begin() + window->first, rows.begin() + window->second);
    return itemsAnswer(source, wireRows(source, page), !page.empty() && window->first > 0);
}

} // namespace

QFuture<PhoneResponse> harnessItems(const PhoneRequest& request)
{
    const auto found = harness(request);
    if (!found)
        return QtFuture::makeReadyFuture(PhoneResponse::error(400, QStringLiteral("no such conversation")));
    HarnessSession& conversation = *found->first;
    const std::optional<QString> limit = request.string("limit");
    const std::optional<QString> before = request.string("before");
    const std::optional<QString> after = request.string("after");
    PageSource source { conversation.id, *found->second };
    source.busy = conversation.isBusy();
    std::vector<HarnessItem> rows;
    if (before) {
        source.loading = restoreItemsIfNeeded(conversation, source.project, loadTranscript);
        source.pages = true;
        rows = conversation.items();
    } else {
        source.pages = limit || after;
        source.quickTail = conversation.items().empty() && !conversation.isBusy();
        rows = source.quickTail ? tailItems(conversation, source.project, 40) : conversation.items();
    }
    source.total = qint64(rows.size());
    source.stamp = quint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count());
    if (!source.quickTail) {
        source.archivedRows = conversation.archivedRowCount();
        source.hasEarlier = source.archivedRows >= 1 || (conversation.remoteLink && conversation.archive().hasMoreEarlier);
    }
    // The whole list of a long conversation takes long to encode: on the pool, as the GUI goes on.
    if (!source.pages)
        return receivedBy(qApp, QtConcurrent::run(&PhoneServer::pool(), [source, rows = std::move(rows)] { return wireRows(source, rows); }))
            .then(qApp, [source](Json wire) { return itemsAnswer(source, std::move(wire), false); });
    if (!after && source.hasEarlier)
        return receivedBy(qApp, earlierPage(conversation, source.project, rows, std::max(pageLimit(limit), 1), before))
            .then(qApp, [source, rows, limit, before](const std::optional<EarlierRows>& earlier) {
                if (earlier)
                    return itemsAnswer(source, wireRows(source, earlier->rows), earlier->hasMore);
                return memoryPage(source, rows, limit, before, std::nullopt);
            });
    return QtFuture::makeReadyFuture(memoryPage(source, rows, limit, before, after));
}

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

PhoneResponse harnessNew(const PhoneRequest& request)
{
    if (request.method != QLatin1String("POST"))
        return PhoneResponse::error(405, QStringLiteral("Use POST"));
    const Project* found = project(request);
    if (!found)
        return PhoneResponse::notFound();
    std::vector<HarnessAttachment> uploads;
    try {
        uploads = PhoneUploads::resolve(request, found->id);
    } catch (const PhoneInput::Problem& problem) {
        return PhoneResponse::error(400, problem.message());
    }
    // A server's project gets a new mirror only once its list from the host is known.
    HarnessSession& conversation = !found->hostID ? HarnessSession::open(*found, std::nullopt, false)
        : RemoteSessionLoading::state(found->id).knowsList
        ? HarnessSession::makeRemote(*found, std::nullopt, false, std::nullopt, false, false)
        : HarnessSession::session(*found);
    conversation.setPermission(HarnessPermission::bypassPermissions);
    conversation.persistSession();
    const QString text = request.string("text").value_or(QString());
    if (!text.isEmpty() || !uploads.empty()) {
        const std::vector<HarnessAttachment> composer = conversation.attachments();
        const QString draft = conversation.draft();
        conversation.setAttachments(uploads);
        conversation.send(text, false, true);
        conversation.setAttachments(composer);
        conversation.setDraft(draft);
    }
    return PhoneResponse::ok(HarnessBridge::shared().row(conversation));
}

QFuture<PhoneResponse> harnessOpen(const PhoneRequest& request)
{
    const Project* found = project(request);
    if (!found)
        return QtFuture::makeReadyFuture(PhoneResponse::error(400, QStringLiteral("no such project")));
    const bool wasLive = HarnessSession::existing(found->id);
    HarnessSession& conversation = HarnessSession::session(*found);
    const Project project = *found;
    // A server project's logs are on the host: a file here at its path is another one.
    if (wasLive || !conversation.items().empty() || project.hostID)
        return QtFuture::makeReadyFuture(PhoneResponse::ok(HarnessBridge::shared().summary(conversation, project)));
    const QUuid conversationID = conversation.id;
    return receivedBy(qApp, QtConcurrent::run(&PhoneServer::pool(), [folder = project.path, wanted = request.string("resume")] {
        std::optional<std::pair<QString, std::vector<HarnessItem>>> read;
        if (const auto transcript = loadHomeTranscript(folder, wanted))
            read.emplace(transcript->id, TrajectoryTranscript::transcriptItems(transcript->events, HarnessProvider::claude));
        return read;
    })).then(qApp, [conversationID, project](std::optional<std::pair<QString, std::vector<HarnessItem>>> read) {
        HarnessSession* now = HarnessSession::thread(conversationID, project.id);
        if (!now)
            return PhoneResponse::error(400, QStringLiteral("no such project"));
        if (read) {
            now->resumeQuietly(read->first);
            now->adopt(read->first, std::move(read->second));
        }
        return PhoneResponse::ok(HarnessBridge::shared().summary(*now, project));
    });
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
