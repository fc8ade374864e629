/*
 * Takes each phone request from the server to one endpoint and gives back a future of its answer.
 * install hooks up the handler, the paths open without a token, and quick answers on the server's
 * I/O thread, so that pings and hopeless pairing tries need not reach the GUI thread. route deals
 * with pairing and pings, checks the bearer token, then looks the path up in two tables: endpoints
 * that answer at once, and endpoints that return a future. The lookups of the project or
 * conversation a request names are here too, for the endpoints to share.
 */
#include "app/PhoneAPI/PhoneAPI.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/PhoneAPI/PhoneAgents.h"
#include "app/PhoneAPI/PhoneBrain.h"
#include "app/PhoneAPI/PhoneCallRoutes.h"
#include "app/PhoneAPI/PhoneChatStore.h"
#include "app/PhoneAPI/PhoneChats.h"
#include "app/PhoneAPI/PhoneConversationActions.h"
#include "app/PhoneAPI/PhoneConversations.h"
#include "app/PhoneAPI/PhoneProjectSettings.h"
#include "app/PhoneAPI/PhoneProjectTasks.h"
#include "app/PhoneAPI/PhoneProjects.h"
#include "app/PhoneAPI/PhoneStatusSummary.h"
#include "app/PhoneAPI/PhoneSystem.h"
#include "app/PhoneAPI/PhoneTerminalSessions.h"
#include "app/PhoneAPI/PhoneThreadLifecycle.h"
#include "app/PhoneAPI/PhoneThreadOptions.h"
#include "app/PhoneAPI/PhoneUploads.h"
#include "app/Remote/DailySummaryAccess.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneCaller.h"
#include "app/Remote/PhoneCallerTransport.h"
#include "app/Remote/PushCenter.h"
#include "app/Remote/PhoneCredentials.h"
#include "app/Remote/PhoneServer.h"
#include "app/Store/ProjectStore.h"
#include "core/Agent/BuildJob.h"
#include "core/Security/KeychainStore.h"
#include "core/System/SystemMonitor.h"
#include "core/Voice/LiveVoiceKey.h"

#include <QDir>
#include <QThreadPool>
#include <QtConcurrent>
#include <chrono>
#include <mutex>

namespace mirovanti::PhoneAPI {

namespace {

using Endpoint = PhoneResponse (*)(const PhoneRequest&);

// Tried in order, whole paths, case-sensitive. The method is each endpoint's business.
const std::pair<const char*, Endpoint> routeTable[] = {
    { "thread/upload", PhoneUploads::handle },
    { "harness/new", harnessNew },
    { "projects", [](const PhoneRequest&) { return projects(); } },
    { "project/profile", PhoneProjectSettings::changeProfile },
    { "status/summary",
        [](const PhoneRequest& request) { return PhoneResponse::ok(PhoneStatus::summary(request.string("project"))); } },
    { "system",
        [](const PhoneRequest& request) {
            // systemd keeps a machine's display name in /etc/machine-info. The name is asked for
            // anew on each request, not kept here.
            return PhoneSystem::system(request, SystemMonitor::shared(),
                PhoneSystem::computerName(QStringLiteral("/etc/machine-info")));
        } },
    { "system/builds",
        [](const PhoneRequest& request) { return PhoneSystem::builds(request, BuildJobs::shared(), QDir::homePath()); } },
    { "agents", PhoneAgents::agents },
    { "agent/open", PhoneAgents::agentOpen },
    { "agent/messages", PhoneAgents::agentMessages },
    { "agent/send", PhoneAgents::agentSend },
    { "agent/stop", PhoneAgents::agentStop },
    { "chats", [](const PhoneRequest& request) { return PhoneChats::chats(request, PhoneChatStore::shared()); } },
    { "chat/new", [](const PhoneRequest& request) { return PhoneChats::chatNew(request, PhoneChatStore::shared()); } },
    { "chat/messages",
        [](const PhoneRequest& request) { return PhoneChats::chatMessages(request, PhoneChatStore::shared()); } },
    { "chat/send", [](const PhoneRequest& request) { return PhoneChats::chatSend(request, PhoneChatStore::shared()); } },
    { "chat/cancel", [](const PhoneRequest& request) { return PhoneChats::chatCancel(request, PhoneChatStore::shared()); } },
    { "chat/delete", [](const PhoneRequest& request) { return PhoneChats::chatDelete(request, PhoneChatStore::shared()); } },
    { "harnesses", [](const PhoneRequest&) { return harnesses(); } },
    { "harness/home", harnessHome },
    { "harness/threads", harnessThreads },
    { "harness/item", harnessItem },
    { "harness/stop", harnessStop },
    { "harness/questions", harnessQuestions },
    { "thread/item", harnessItem },
    { "thread/stop", harnessStop },
    { "thread/queued/edit", harnessQueueAction },
    { "thread/queued/resume", harnessQueueAction },
    { "thread/close", threadClose },
    { "thread/unqueue", harnessUnqueue },
    { "sessions", sessions },
    { "transcripts", transcripts },
    { "session/open", sessionOpen },
    { "session/resume", sessionResume },
    { "session/send", sessionSend },
    { "session/screen", sessionScreen },
    { "session/stop", sessionStop },
    { "session/watch", sessionWatch },
    { "call/settings", [](const PhoneRequest& request) { return PhoneCallRoutes::callSettings(request, PhoneCaller::shared()); } },
};

// The endpoints that may wait for a host or the thread pool.
const std::pair<const char*, QFuture<PhoneResponse> (*)(const PhoneRequest&)> waitingRouteTable[] = {
    { "harness/send", harnessSend },
    { "thread/send", harnessSend },
    { "harness/open", harnessOpen },
    { "harness/items", harnessItems },
    { "harness/answer", harnessAnswer },
    { "thread/items", harnessItems },
    { "projects/locations", [](const PhoneRequest& request) { return PhoneProjects::handle(request, QDir::homePath()); } },
    { "projects/add", [](const PhoneRequest& request) { return PhoneProjects::handle(request, QDir::homePath()); } },
    { "project/settings", PhoneProjectSettings::settings },
    { "project/tasks", PhoneProjectTasks::tasks },
    { "project/tasks/status", PhoneProjectTasks::status },
    { "project/tasks/subtask", PhoneProjectTasks::subtask },
    { "project/brain", PhoneBrain::route },
    { "thread/options", PhoneThreadOptions::route },
    { "agents/library", PhoneAgents::agentsLibrary },
    { "thread/open", threadOpen },
    { "thread/integrate", threadIntegrate },
    { "thread/compact", threadCompact },
    { "call/brief",
        [](const PhoneRequest& request) { return PhoneCallRoutes::callBrief(request, DailySummaryAccess::installed()); } },
    { "knowledge",
        [](const PhoneRequest& request) { return PhoneCallRoutes::knowledge(request, DailySummaryAccess::installed()); } },
    { "push/test", [](const PhoneRequest&) { return PhoneCallRoutes::pushTest(PushCenter::shared()); } },
    { "status/daily",
        [](const PhoneRequest& request) { return PhoneCallRoutes::statusDaily(request, DailySummaryAccess::installed()); } },
};

// Wraps an answer that is already there in a finished future, so that route has one return type
// for endpoints that wait and those that don't.
QFuture<PhoneResponse> ready(PhoneResponse response)
{
    return QtFuture::makeReadyFuture(std::move(response));
}

// How many pairing requests reach the GUI thread in any one second: a phone
// sends one, a person retyping a code a few; twice a pairing's guesses, so the
// wrong-code limit is met before the pace.
class PairingPace {
public:
    // Tied to the wrong-code limit so that the two move together: with 5 wrong codes allowed, 10
    // requests a second would pass and the 11th be refused.
    static constexpr int perSecond = 2 * PhoneAuth::wrongCodesAllowed;

    // Any thread: whether one more may go on now.
    bool admits()
    {
        const auto now = std::chrono::steady_clock::now();
        // The clock is read before the lock, so a thread that had to wait may carry a time older
        // than m_second. The difference is then negative, less than a second, and the request
        // counts in the current window.
        const std::lock_guard lock(m_mutex);
        // A window opens with the first request after the last one ran out, not on whole seconds.
        // If it opened at 10.4 s, a request at 11.3 s still counts in it, and one at 11.4 s opens
        // the next with the count at zero.
        if (now - m_second >= std::chrono::seconds(1)) {
            m_second = now;
            m_admitted = 0;
        }
        // A refused request is not counted, so m_admitted stays between 0 and perSecond and a test
        // for equality is enough.
        if (m_admitted == perSecond)
            return false;
        ++m_admitted;
        return true;
    }

private:
    std::mutex m_mutex;
    // Start of the current window. It changes together with m_admitted, so both are touched only
    // under m_mutex.
    std::chrono::steady_clock::time_point m_second;
    int m_admitted = 0;
};

// A pairing request answered on the server's I/O thread where the GUI
// thread's answer is already known (no code, or none on show) or where it
// would come too often; none lets it go on to `pair`.
std::optional<PhoneResponse> pairingRefusal(const PhoneRequest& request, const PhoneAuth& auth, PairingPace& pace)
{
    if (request.path != QLatin1String("pair"))
        return std::nullopt;
    if (!request.string("code"))
        return PhoneResponse::error(400, QStringLiteral("a pairing code is required"));
    // Looks only at the state of the pairing; the code itself is compared later, by redeem in
    // pair. Statuses and texts are the same as pair's, so the phone can't tell which thread
    // answered.
    if (!auth.codeShows())
        return auth.endedByWrongCodes()
            ? PhoneResponse::error(429, QStringLiteral("too many wrong codes: show a new code on this computer"))
            : PhoneResponse::error(401, QStringLiteral("that code is wrong or has expired"));
    // Asked last because admits counts the request: one refused above uses up none of the pace.
    if (!pace.admits())
        return PhoneResponse::error(503, QStringLiteral("too many pairing requests; try again in a moment"));
    return std::nullopt;
}

} // namespace

// The handler keeps a copy of the context, but that copy still refers to the caller's PhoneAuth
// and KeychainStore, so both must live as long as the server may call back. The voice key's
// presence is shared by pointer, so the first read, the handler and the quick ping answer all see
// one value.
void install(PhoneServer& server, Context context)
{
    // The one read of whether a voice key is saved, at the start: no ping causes one.
    PhoneServer::pool().start([voiceKey = context.voiceKey] { voiceKey->isSaved(); });
    server.setHandler([context](const PhoneRequest& request) { return route(request, context); });
    // Once the voice key's presence is known, a ping is answered on the
    // server's I/O thread with what was last read or written: a flood of
    // pings costs the GUI thread nothing.
    server.requireTokens(
        [](const QString& path) { return path == QLatin1String("pair") || path == QLatin1String("ping"); },
        [voiceKey = context.voiceKey](const PhoneRequest& head) -> std::optional<PhoneResponse> {
            if (head.path != QLatin1String("ping"))
                return std::nullopt;
            // Empty until the first read is done. The ping then goes on to route, which waits for
            // the read on a pool thread.
            const std::optional<bool> saved = voiceKey->known();
            return saved ? std::optional(pingAnswer(*saved)) : std::nullopt;
        },
        [&auth = context.auth, pace = std::make_shared<PairingPace>()](const PhoneRequest& request) {
            // Copies of this callback share one PairingPace through the pointer, so they count
            // together; the class itself holds a mutex and can't be copied.
            return pairingRefusal(request, auth, *pace);
        });
}

QFuture<PhoneResponse> route(const PhoneRequest& request, const Context& context)
{
    // Pairing and pings come before the token check, since a phone that is not paired yet has no
    // token to show.
    if (request.path == QLatin1String("pair"))
        return ready(pair(request, context.auth, context.push ? *context.push : PushCenter::shared()));
    if (request.path == QLatin1String("ping"))
        return ping(context.voiceKey);
    // Everything below needs a valid token, so even an unknown path gets the token's refusal
    // first. A new route belongs after this check.
    if (!context.auth.isValid(request.bearer))
        return ready(PhoneServer::refusedToken(context.auth, request.bearer));
    // The endpoint runs to its end right here and ready only wraps the result. One that has to
    // wait belongs in the second table, or it would hold up this thread.
    for (const auto& [path, endpoint] : routeTable)
        if (request.path == QLatin1String(path))
            return ready(endpoint(request));
    for (const auto& [path, endpoint] : waitingRouteTable)
        if (request.path == QLatin1String(path))
            return endpoint(request);
    // This route and the next need the context, which the plain function pointers of the tables
    // can't carry.
    if (request.path == QLatin1String("call/now"))
        return (context.caller ? *context.caller : PhoneCaller::shared()).callNow().then([](bool rung) {
            // A call that did not ring is still a successful answer, with "ok" false in its body.
            return PhoneResponse::ok({ { "ok", rung } });
        });
    if (request.path == QLatin1String("live/token"))
        return PhoneCallRoutes::liveToken(request, std::make_shared<LiveVoiceKey>(context.keychain),
            context.tokenTransport ? context.tokenTransport : voiceTokenTransport(NetworkCallerTransport::shared()));
    return ready(PhoneResponse::notFound());
}

// The task holds its own share of the presence, so the read can finish even if the context is gone
// by then.
QFuture<PhoneResponse> ping(const std::shared_ptr<LiveVoiceKeyPresence>& voiceKey)
{
    // Off the GUI thread, which the first read may still hold up.
    return QtConcurrent::run(&PhoneServer::pool(), [voiceKey] { return pingAnswer(voiceKey->isSaved()); });
}

// Builds the answer from the flag alone, so it can run on the I/O thread as well as on the pool,
// and both give the phone the same fields.
PhoneResponse pingAnswer(bool voiceKeySaved)
{
    return PhoneResponse::ok({ { "ok", true }, { "app", "Mirovanti" }, { "version", version().toStdString() },
        { "voiceKey", voiceKeySaved } });
}

// Trades a pairing code for a device and its credentials. The status tells the outcomes apart: 400
// without a code, 401 for a wrong or expired one, 429 once wrong guesses ended the pairing, 500
// when redeem throws.
PhoneResponse pair(const PhoneRequest& request, PhoneAuth& auth, const PushCenter& push)
{
    // Checked here as well as in pairingRefusal, because route can also be called without the
    // server's hooks before it.
    const std::optional<QString> code = request.string("code");
    if (!code)
        return PhoneResponse::error(400, QStringLiteral("a pairing code is required"));
    std::optional<PhoneAuth::Device> device;
    // Endpoints must not throw, so an Error becomes an answer here. A code that is not accepted is
    // no Error: it leaves device empty and is told apart below.
    try {
        device = auth.redeem(*code, request.string("name").value_or(QStringLiteral("iPhone")));
    } catch (const Error& error) {
        return PhoneResponse::error(500, error.message());
    }
    // Past the guesses even the right code is refused: the phone says to show a new one.
    if (!device && auth.endedByWrongCodes())
        return PhoneResponse::error(429, QStringLiteral("too many wrong codes: show a new code on this computer"));
    // Has to follow the check above: device is empty in both cases, and this one first would hide
    // the 429.
    if (!device)
        return PhoneResponse::error(401, QStringLiteral("that code is wrong or has expired"));
    PhoneCaller& caller = PhoneCaller::shared();
    // Without a configured caller the pairing still succeeds; the device is just not registered
    // there.
    if (caller.isConfigured())
        caller.registerDevice(*device);
    return PhoneResponse::ok(credentials(*device, push.topic()));
}

QString version()
{
#ifdef MIROVANTI_VERSION
    // The macro must expand to a string literal, since QStringLiteral takes nothing else.
    return QStringLiteral(MIROVANTI_VERSION);
#else
    return QStringLiteral("dev");
#endif
}

PhoneResponse projects()
{
    const ProjectStore* store = ProjectStore::current();
    if (!store)
        return PhoneResponse::error(400, QStringLiteral("no project store"));
    Json rows = Json::array();
    for (const Project& project : store->projects())
        rows.push_back(PhoneProjects::row(project, QDir::homePath()));
    Json areas = Json::array();
    // The place of an area in the store's list: three areas get 0, 1 and 2.
    int order = 0;
    for (const Area& area : store->areas())
        areas.push_back({ { "id", uuidText(area.id).toStdString() }, { "name", area.name.toStdString() },
            { "icon", area.symbol.toStdString() }, { "color", toString(area.tint).toStdString() },
            { "order", order++ } });
    return PhoneResponse::ok(projectCatalog(areas, rows));
}

// Goes through the projects once per area, so the areas set the order and projects keep theirs
// within an area. With areas A and B and projects p1 in B, p2 without an area, p3 in A and p4 in
// an unlisted X, the result is p3, p1, p2.
Json projectCatalog(const Json& areas, const Json& projects)
{
    Json ordered = Json::array();
    for (const Json& area : areas)
        for (const Json& project : projects) {
            const auto it = project.find("area");
            if (it != project.end() && it->is_string() && *it == area.value("id", Json()))
                ordered.push_back(project);
        }
    for (const Json& project : projects) {
        // An "area" that is missing or not a string, such as null, counts as no area.
        const auto it = project.find("area");
        if (it == project.end() || !it->is_string())
            ordered.push_back(project);
    }
    return { { "areas", areas }, { "projects", std::move(ordered) } };
}

// The pointer leads into the store's own list, so callers copy what they need, such as the id,
// before they wait for anything.
const Project* project(const PhoneRequest& request)
{
    const ProjectStore* store = ProjectStore::current();
    if (!store)
        return nullptr;
    // "harness" counts only when "project" is absent; a "project" that matches nothing does not
    // fall back to it.
    const std::optional<QString> named
        = request.string("project") ? request.string("project") : request.string("harness");
    if (!named)
        return nullptr;
    // The first match in the store's order wins, so of two projects with one name the later can be
    // reached only by its id.
    for (const Project& project : store->projects())
        if (project.name == *named || uuidText(project.id) == *named)
            return &project;
    return nullptr;
}

std::optional<std::pair<HarnessSession*, const Project*>> harness(const PhoneRequest& request)
{
    const Project* found = project(request);
    if (!found)
        return std::nullopt;
    const std::optional<QString> named = request.string("conversation");
    // A missing or unreadable id becomes the null id, which selects the project's own conversation
    // below.
    const QUuid id = named ? QUuid::fromString(*named) : QUuid();
    HarnessSession* conversation
        = id.isNull() ? HarnessSession::existing(found->id) : HarnessSession::thread(id, found->id);
    if (!conversation)
        return std::nullopt;
    return std::pair { conversation, found };
}

} // namespace mirovanti::PhoneAPI
