/*
 * Turns each daemon operation into a route, has the subclass's perform send it, and maps the
 * reply's status and body to a typed value or to an exception held by the returned future. Plain
 * operations go through send, while routes an older daemon may lack go through sendProfileRequest
 * or sendSignIn, which look for a missing route before they fall back to the ordinary error. The
 * phone account and phoneControl call perform themselves, because they read statuses in their own
 * way. The continuations run on whichever thread finishes the reply, or at once if it is already
 * finished. They capture no client, only copies of what they need.
 */
#include "app/Host/HostdClient.h"
#include "core/Design/DesignTurnDiff.h"

#include "core/Engines/HostdEngineSignIn.h"
#include "core/Host/HostError.h"
#include "core/Host/HostdEngineAccount.h"
#include "core/Host/HostdPhoneAccount.h"
#include "core/Host/HostdProcessMessages.h"
#include "core/Host/HostdProjectRecord.h"
#include "core/Host/HostdProjectRoles.h"
#include "core/Host/SessionRuntime.h"
#include "core/Phone/PhoneRequest.h"

namespace mirovanti {

namespace {

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

// Wraps an error found before sending in an already finished future, so a caller meets it in the
// same place as a failure that came back from the daemon.
template <typename T>
QFuture<T> failedCall(const std::exception_ptr& error)
{
    return QtFuture::makeExceptionalFuture<T>(error);
}

// The senders call this before perform when the route carries an encodeFailure; without that check
// a route whose body could not be written would go out.
QFuture<QByteArray> unsentRoute(const HostdRoute& route)
{
    return failedCall<QByteArray>(std::make_exception_ptr(
        HostError::transport(QStringLiteral("could not encode request: ") + route.encodeFailure)));
}

// A reply that must be one session object; another shape fails as "bad_response".
Json hostdSessionObject(const QByteArray& body)
{
    // With exceptions turned off, broken or empty JSON parses to a discarded value, and
    // is_object() is false for that too. Unreadable text, arrays, numbers and null therefore all
    // take the one error branch below.
    Json reply = Json::parse(body.begin(), body.end(), nullptr, false);
    if (!reply.is_object())
        throw HostError::remote(QStringLiteral("bad_response"),
                                QStringLiteral("The host daemon answered with something other than a session: its "
                                               "version may not match this app's. Update it in Settings \u25b8 Hosts."));
    return reply;
}

// Only the unreserved characters of RFC 3986, in segments that are neither "." nor "..".
bool isForwardablePhonePath(const QString& path)
{
    // Splitting keeps empty parts, so a leading, trailing or doubled slash is refused: "a/b"
    // passes, while "/a" yields "" and "a" and fails. An empty path is one empty segment and fails
    // as well.
    for (const QStringView segment : QStringView(path).split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return false;
        // isLetterOrNumber() also accepts letters of other scripts, so the 0x80 bound narrows it
        // to ASCII. "%", "?" and "#" fail here, which keeps escapes, a query or a fragment out of
        // the path.
        for (const QChar c : segment)
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'_' && c != u'~' && c != u'-')
                return false;
    }
    return true;
}

} // namespace

// The address and token go to the event stream alone; this class keeps no copy for requests, so a
// subclass's perform has to bring its own.
HostdClient::HostdClient(QUrl baseURL, QString token)
    : m_events(std::move(baseURL), std::move(token))
{
}

HostdClient::~HostdClient() = default;

// Hands back a pointer, not a thrown error, because the concrete type depends on the route's
// family; callers rethrow it inside their continuation, which keeps that type.
std::exception_ptr HostdClient::error(int status, const QByteArray& body, const HostdRoute& route)
{
    return hostdReplyError(status, body, route.family, route.path);
}

// Reads the body only, so callers must have seen status 404 first. An error body of any other kind
// gives false, and the reply then stays an ordinary error.
bool HostdClient::isMissingRoute(const QByteArray& body)
{
    try {
        return HostError::fromWire(HostdWire::decode<HostdErrorBody>(body).error).kind() == HostError::Kind::NotFound;
    } catch (const DecodeError&) {
        // A 404 without the daemon's error object did not come from a handler that reports its own
        // errors, so it counts as a missing route.
        return true;
    }
}

QFuture<QByteArray> HostdClient::send(const HostdRoute& route)
{
    if (!route.encodeFailure.isEmpty())
        return unsentRoute(route);
    // The route is copied into the continuation because the caller's reference may be gone when
    // the reply arrives. If perform's future fails, this lambda is skipped and its exception
    // passes on unchanged.
    return perform(route).then(QtFuture::Launch::Sync, [route](const HostdReply& reply) {
        // Everything outside 200–299 is an error, redirects included: 204 returns its empty body,
        // 304 is rethrown as a failure.
        if (!isSuccessStatus(reply.status))
            std::rethrow_exception(error(reply.status, reply.body, route));
        return reply.body;
    });
}

QFuture<void> HostdClient::sendDiscarding(const HostdRoute& route)
{
    // The body is dropped only after send has checked the status, so a refusal still fails the
    // future.
    return send(route).then(QtFuture::Launch::Sync, [](const QByteArray&) {});
}

QFuture<QByteArray> HostdClient::sendProfileRequest(const HostdRoute& route, const std::optional<QString>& updateSentence)
{
    if (!route.encodeFailure.isEmpty())
        return unsentRoute(route);
    return perform(route).then(QtFuture::Launch::Sync, [route, updateSentence](const HostdReply& reply) {
        // Must come before the general status check, which would otherwise report the missing
        // route as an ordinary error. A 404 whose body names another error falls through to that
        // check.
        if (reply.status == 404 && isMissingRoute(reply.body))
            throw Failure::hostUpdateRequired(updateSentence);
        if (reply.status == 409) {
            std::optional<HostdErrorDetail> detail;
            try {
                // A 409 body that cannot be decoded leaves detail empty, so neither code below
                // matches and the reply ends in the general error.
                detail = HostdWire::decode<HostdErrorBody>(reply.body).error;
            } catch (const DecodeError&) {
            }
            // The daemon's own message is kept as the sentence; a 409 with a code other than these
            // two is left to the general error.
            if (detail && detail->code == QLatin1String(HostdWire::sessionBusyCode))
                throw Failure::sessionBusy(detail->message);
            if (detail && detail->code == QLatin1String(HostdWire::profileMissingCode))
                throw Failure::profileMissing(detail->message);
        }
        if (!isSuccessStatus(reply.status))
            std::rethrow_exception(error(reply.status, reply.body, route));
        return reply.body;
    });
}

QFuture<QByteArray> HostdClient::sendSignIn(const HostdRoute& route)
{
    if (!route.encodeFailure.isEmpty())
        return unsentRoute(route);
    // Only the request that starts a sign-in can show that the daemon lacks the feature. With
    // another method or path, a 404 keeps its ordinary error.
    const bool starts = route.method == "POST" && route.path == QLatin1String("/host/signin");
    return perform(route).then(QtFuture::Launch::Sync, [route, starts](const HostdReply& reply) {
        if (starts && reply.status == 404 && isMissingRoute(reply.body))
            throw Failure::signInUnsupported();
        if (!isSuccessStatus(reply.status))
            std::rethrow_exception(error(reply.status, reply.body, route));
        return reply.body;
    });
}

// ---- The host, its projects and engines

QFuture<HostdInfo> HostdClient::info()
{
    return send(HostdRoutes::info()).then(QtFuture::Launch::Sync, [](const QByteArray& body) {
        // The second argument only labels the error message: a body that does not decode fails
        // with "could not decode HostdInfo: …". It has no effect on the decoding, so the names
        // used in other calls are free text.
        return decodeReply<HostdInfo>(body, "HostdInfo");
    });
}

QFuture<std::vector<HostdProjectRecord>> HostdClient::projects()
{
    return send(HostdRoutes::projects()).then(QtFuture::Launch::Sync, [](const QByteArray& body) {
        return decodeReply<std::vector<HostdProjectRecord>>(body, "Array<HostdProjectRecord>");
    });
}

QFuture<HostdEngineAccounts> HostdClient::engineAccounts(const std::optional<QString>& claude,
                                                         const std::optional<QString>& codex,
                                                         const std::optional<QString>& gemini)
{
    return send(HostdRoutes::engineAccounts(claude, codex, gemini))
        .then(QtFuture::Launch::Sync,
              [](const QByteArray& body) { return decodeReply<HostdEngineAccounts>(body, "HostdEngineAccounts"); });
}

QFuture<HostdEngineUsage> HostdClient::engineUsage(const std::optional<QString>& claude,
                                                   const std::optional<QString>& codex, bool gemini)
{
    return send(HostdRoutes::engineUsage(claude, codex, gemini))
        .then(QtFuture::Launch::Sync,
              [](const QByteArray& body) { return decodeReply<HostdEngineUsage>(body, "HostdEngineUsage"); });
}

QFuture<void> HostdClient::engineSignInInput(const QUuid& signIn, const HostdEngineSignInInput& input)
{
    return sendSignIn(HostdRoutes::signInInput(signIn, input)).then(QtFuture::Launch::Sync, [](const QByteArray&) {});
}

QFuture<UploadedAttachment> HostdClient::upload(const QString& filename, const QByteArray& data)
{
    // A line break would end the header early and let the name forge others.
    if (std::any_of(filename.begin(), filename.end(), [](QChar c) { return c.category() == QChar::Other_Control; })) {
        // The sentence shows each control character as an escape, never raw.
        QString shown;
        for (const QChar c : filename)
            shown += c.category() == QChar::Other_Control
                ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                : QString(c);
        return failedCall<UploadedAttachment>(std::make_exception_ptr(HostError::transport(
            QStringLiteral("could not upload %1: the file name contains a control character").arg(shown))));
    }
    return send(HostdRoutes::upload(filename, data)).then(QtFuture::Launch::Sync, [](const QByteArray& body) {
        return decodeReply<UploadedAttachment>(body, "UploadedAttachment");
    });
}

QFuture<Json> HostdClient::startWorkThread(const QMap<QString, QString>& fields)
{
    // hostdSessionObject serves directly as the continuation; what it throws becomes the exception
    // of the returned future.
    return send(HostdRoutes::startWorkThread(fields)).then(QtFuture::Launch::Sync, hostdSessionObject);
}

// ---- Projects and sessions

QFuture<std::vector<Json>> HostdClient::sessions(const QUuid& project)
{
    return send(HostdRoutes::sessions(project)).then(QtFuture::Launch::Sync, [](const QByteArray& body) {
        // As in hostdSessionObject, unparsable text gives a discarded value, which is not an array
        // and so fails the check below without a parse exception.
        const Json reply = Json::parse(body.begin(), body.end(), nullptr, false);
        const auto notList = [] {
            return HostError::remote(QStringLiteral("bad_response"), QStringLiteral("Expected session list"));
        };
        if (!reply.is_array())
            throw notList();
        std::vector<Json> sessions;
        for (const Json& session : reply) {
            // One entry that is not an object fails the whole list instead of being left out, so a
            // caller does not take a partial list for a full one. An empty array is valid and
            // gives an empty list.
            if (!session.is_object())
                throw notList();
            sessions.push_back(session);
        }
        return sessions;
    });
}

QFuture<std::vector<HostdArchivedSession>> HostdClient::archivedSessions(const QUuid& project)
{
    // Uses sendProfileRequest instead of send so that a daemon without the archive route can be
    // told apart from an ordinary error.
    return sendProfileRequest(HostdRoutes::archivedSessions(project))
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            return decodeReply<std::vector<HostdArchivedSession>>(body, "Array<HostdArchivedSession>");
        });
}

QFuture<Json> HostdClient::createSession(const QUuid& project, HostdSessionCreateRequest request,
                                         const std::optional<HostdSessionResume>& resume)
{
    // The request was taken by value, so this changes a local copy. Without a resume argument, the
    // one already in the request stays.
    if (resume)
        request.resume = resume;
    return send(HostdRoutes::createSession(project, request)).then(QtFuture::Launch::Sync, hostdSessionObject);
}

QFuture<HostdProjectRoles> HostdClient::projectRoles(const QUuid& project)
{
    return send(HostdRoutes::projectRoles(project)).then(QtFuture::Launch::Sync, [](const QByteArray& body) {
        return decodeReply<HostdProjectRoles>(body, "HostdProjectRoles");
    });
}

QFuture<std::optional<HostdProjectRoles>> HostdClient::setProjectRoles(const QUuid& project,
                                                                       const HostdProjectRoles& roles)
{
    return send(HostdRoutes::setProjectRoles(project, roles))
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) -> std::optional<HostdProjectRoles> {
            // The empty body needs its own test, because parsing it gives a discarded value and
            // not null. Broken JSON is neither empty nor null, so it goes on to decodeReply and
            // fails as "bad_response".
            if (body.isEmpty() || Json::parse(body.begin(), body.end(), nullptr, false).is_null())
                return std::nullopt;
            return decodeReply<HostdProjectRoles>(body, "Optional<HostdProjectRoles>");
        });
}

QFuture<Json> HostdClient::items(const QUuid& session, const std::optional<QString>& before,
                                 const std::optional<int>& limit)
{
    // The page is an object too, so the session check fits it; only that outer shape is checked,
    // not the rows inside.
    return send(HostdRoutes::items(session, before, limit)).then(QtFuture::Launch::Sync, hostdSessionObject);
}

QFuture<Json> HostdClient::compact(const QUuid& session)
{
    // Passes its own sentence because the default one speaks of moving a conversation to another
    // account. A busy session still ends as Failure::sessionBusy.
    return sendProfileRequest(HostdRoutes::sessionCommand(session, "compact"),
                              QStringLiteral("Update Mirovanti host on this server to compact conversations."))
        .then(QtFuture::Launch::Sync, hostdSessionObject);
}

QFuture<HostdSessionProfileSwitch> HostdClient::switchSessionProfile(
    const QUuid& session, const std::optional<QString>& profile, const std::optional<bool>& stop)
{
    return sendProfileRequest(HostdRoutes::switchProfile(session, HostdSessionProfileRequest {profile, stop}))
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            return decodeReply<HostdSessionProfileSwitch>(body, "HostdSessionProfileSwitch");
        });
}

QFuture<void> HostdClient::renameSession(const QUuid& session, const QString& title)
{
    return sendDiscarding(HostdRoutes::renameSession(session, title));
}

QFuture<void> HostdClient::designRevert(const QUuid& session, const HostdDesignRevertRequest& request)
{
    return sendDiscarding(HostdRoutes::designRevert(session, request));
}

QFuture<void> HostdClient::stop(const QUuid& session)
{
    return sendDiscarding(HostdRoutes::sessionCommand(session, "stop"));
}

QFuture<void> HostdClient::close(const QUuid& session)
{
    return sendDiscarding(HostdRoutes::sessionCommand(session, "close"));
}

QFuture<void> HostdClient::drain(const QUuid& session)
{
    return sendDiscarding(HostdRoutes::sessionCommand(session, "drain"));
}

QFuture<HostdIntegrateResponse> HostdClient::integrate(const QUuid& session)
{
    return send(HostdRoutes::integrate(session)).then(QtFuture::Launch::Sync, [](const QByteArray& body) {
        return decodeReply<HostdIntegrateResponse>(body, "HostdIntegrateResponse");
    });
}

QFuture<void> HostdClient::resolve(const QUuid& session, const QUuid& turn, bool retry)
{
    return sendDiscarding(HostdRoutes::resolve(session, turn, retry));
}

QFuture<void> HostdClient::cancelQueued(const QUuid& session, const QUuid& turn)
{
    // sendDiscarding would not do here: it goes through send, which has no separate failure for a
    // missing route. The reply's bytes are dropped in the continuation instead.
    return sendProfileRequest(HostdRoutes::cancelQueued(session, turn))
        .then(QtFuture::Launch::Sync, [](const QByteArray&) {});
}

// ---- Command-line tools

QFuture<void> HostdClient::setProjectCLIs(const QUuid& project, const std::vector<ProjectCLIRecord>& records)
{
    return sendDiscarding(HostdRoutes::setProjectCLIs(project, HostdCLIRecords {records, std::nullopt}));
}

QFuture<QHash<QString, ProjectCLIStatus>> HostdClient::projectCLIStatus(const QUuid& project)
{
    return send(HostdRoutes::projectCLIStatus(project)).then(QtFuture::Launch::Sync, [](const QByteArray& body) {
        // The reply decodes into a wrapper type whose map is handed out, while the label names the
        // dictionary that the daemon sends.
        return decodeReply<ProjectCLIStatusMap>(body, "Dictionary<String, ProjectCLIStatus>").statuses;
    });
}

QFuture<HostdCLIEnvironmentFile> HostdClient::projectCLIEnvironmentFile(const QUuid& project, bool agents)
{
    return send(HostdRoutes::projectCLIEnvironmentFile(project, agents))
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            return decodeReply<HostdCLIEnvironmentFile>(body, "HostdCLIEnvironmentFile");
        });
}

QFuture<void> HostdClient::projectCLIToken(const QUuid& project, const QString& cli, const QString& token)
{
    return sendDiscarding(HostdRoutes::projectCLIToken(project, cli, HostdCLIToken {token}));
}

QFuture<void> HostdClient::projectCLIAction(const QUuid& project, const QString& cli, const QString& action)
{
    return sendDiscarding(HostdRoutes::projectCLIAction(project, cli, action));
}

// ---- Files, processes and ports

QFuture<QByteArray> HostdClient::readFile(const QString& path, const std::optional<HostByteRange>& range)
{
    // The bytes are the file's content and are returned undecoded, so no reply shape can fail
    // here.
    return send(HostdRoutes::readFile(path, range));
}

QFuture<void> HostdClient::writeFile(const QString& path, const QByteArray& data, const HostWriteMode& mode)
{
    return sendDiscarding(HostdRoutes::writeFile(path, data, mode));
}

QFuture<std::vector<HostFileEntry>> HostdClient::list(const QString& path)
{
    return send(HostdRoutes::listDirectory(path)).then(QtFuture::Launch::Sync, [](const QByteArray& body) {
        return decodeReply<std::vector<HostFileEntry>>(body, "Array<HostFileEntry>");
    });
}

QFuture<HostFileAttributes> HostdClient::stat(const QString& path)
{
    return send(HostdRoutes::stat(path)).then(QtFuture::Launch::Sync, [](const QByteArray& body) {
        return decodeReply<HostFileAttributes>(body, "HostFileAttributes");
    });
}

QFuture<void> HostdClient::unwatch(const QString& watch)
{
    return sendDiscarding(HostdRoutes::unwatch(watch));
}

QFuture<HostdProcessState> HostdClient::process(const QString& id)
{
    return send(HostdRoutes::process(id)).then(QtFuture::Launch::Sync, [](const QByteArray& body) {
        return decodeReply<HostdProcessState>(body, "HostdProcessState");
    });
}

QFuture<void> HostdClient::writeStdin(const QString& id, const QByteArray& data)
{
    return sendDiscarding(HostdRoutes::writeStdin(id, data));
}

QFuture<void> HostdClient::closeStdin(const QString& id)
{
    return sendDiscarding(HostdRoutes::closeStdin(id));
}

QFuture<void> HostdClient::signal(const QString& id, qint32 signal)
{
    return sendDiscarding(HostdRoutes::signal(id, signal));
}

QFuture<std::vector<HostListeningPort>> HostdClient::ports()
{
    return send(HostdRoutes::ports()).then(QtFuture::Launch::Sync, [](const QByteArray& body) {
        return decodeReply<std::vector<HostListeningPort>>(body, "Array<HostListeningPort>");
    });
}

// ---- The phone account

QFuture<HostdPhoneAccount> HostdClient::sendPhoneAccount(const HostdRoute& route)
{
    // Repeats the check of unsentRoute because that returns a future of bytes, and this one must
    // hold an account. It skips send because it needs the status and body of a refusal.
    if (!route.encodeFailure.isEmpty())
        return failedCall<HostdPhoneAccount>(std::make_exception_ptr(
            HostError::transport(QStringLiteral("could not encode request: ") + route.encodeFailure)));
    return perform(route).then(QtFuture::Launch::Sync, [](const HostdReply& reply) {
        // Any 404 means unsupported, whatever its body says, unlike sendProfileRequest, which
        // looks into the body first.
        if (reply.status == 404)
            throw PhoneAccountFailure::unsupported();
        // A 2xx body that does not decode fails with decodeReply's HostError, not with a
        // PhoneAccountFailure, so callers can meet both types.
        if (isSuccessStatus(reply.status))
            return decodeReply<HostdPhoneAccount>(reply.body, "HostdPhoneAccount");
        // Only an object of texts carries the daemon's own sentence.
        const Json refusal = Json::parse(reply.body.begin(), reply.body.end(), nullptr, false);
        // One member that is not a string rules out the daemon's sentence: {"error":"no","code":5}
        // gives the general text with the HTTP status. An empty object passes this test, which is
        // why "error" is looked up separately below.
        const bool texts = refusal.is_object()
            && std::all_of(refusal.begin(), refusal.end(), [](const Json& member) { return member.is_string(); });
        // Since every member is known to be a string here, get<std::string>() cannot fail on the
        // type.
        if (texts && refusal.contains("error"))
            throw PhoneAccountFailure::rejected(QString::fromStdString(refusal["error"].get<std::string>()));
        throw PhoneAccountFailure::rejected(
            QStringLiteral("Phone account request failed (HTTP %1).").arg(reply.status));
    });
}

QFuture<HostdPhoneAccount> HostdClient::registerPhoneAccount(const QString& idToken, const QString& name,
                                                            const QString& workerURL)
{
    return sendPhoneAccount(HostdRoutes::registerPhoneAccount(idToken, name, workerURL));
}

QFuture<HostdPhoneAccount> HostdClient::phoneAccount()
{
    return sendPhoneAccount(HostdRoutes::phoneAccount());
}

QFuture<std::vector<PhoneLinkSummary>> HostdClient::phoneAccountLinks()
{
    // Goes through send, so a refusal is reported as the ordinary error of the route and not as a
    // PhoneAccountFailure.
    return send(HostdRoutes::phoneAccountLinks()).then(QtFuture::Launch::Sync, [](const QByteArray& body) {
        return decodeReply<HostdPhoneLinks>(body, "Response").links;
    });
}

QFuture<void> HostdClient::decidePhoneAccountLink(const QString& link, bool allow)
{
    return sendDiscarding(HostdRoutes::decidePhoneAccountLink(link, allow));
}

QFuture<PhoneResponse> HostdClient::phoneControl(const PhoneRequest& request, const QUuid& project,
                                                 const std::optional<QUuid>& conversation)
{
    // The path is appended to "/phone/" further down, so a ".." segment could lead out of that
    // prefix. The refusal is a normal response, not a failed future, and the caller can treat it
    // like one from the daemon.
    if (!isForwardablePhonePath(request.path))
        return QtFuture::makeReadyFuture(PhoneResponse {400, "Bad Request", {{"error", "invalid path"}}});
    // Works on a copy; JSON that is not an object is replaced by an empty one, so the assignments
    // below cannot fail on its type.
    Json fields = request.json.is_object() ? request.json : Json::object();
    // Set after the copy so that the caller's project replaces whatever the phone sent under that
    // key; the conversation does the same when one is given.
    fields["project"] = uuidText(project);
    if (conversation)
        fields["conversation"] = uuidText(*conversation);
    HostdRoute route;
    route.method = request.method.toLatin1();
    route.path = QStringLiteral("/phone/") + request.path;
    // Text fields go into the query for every method, including POST, where they also stay in the
    // body. Other values are left out of the query: from {"a":"x","n":20} only a=x is added, and n
    // travels only in a POST body.
    for (const auto& [key, value] : fields.items())
        if (value.is_string())
            route.query.emplace_back(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    if (route.method == "POST") {
        try {
            route.body = HostdWire::encode(fields);
        } catch (const std::exception&) {
            // Returns the encoding error through the future, so the caller does not also have to
            // guard the call itself.
            return failedCall<PhoneResponse>(std::current_exception());
        }
        route.contentType = "application/json";
    }
    // No status is turned into an error: a 404 or 500 comes back as a PhoneResponse with its own
    // code and reason. Only a request that got no reply fails the future.
    return perform(route).then(QtFuture::Launch::Sync, [](const HostdReply& reply) {
        const Json answer = parseJson(reply.body);
        // The response must hold an object, so an answer of another shape, such as a list, is
        // replaced by an empty one while the status is kept.
        return PhoneResponse {reply.status, reply.reason, answer.is_object() ? answer : Json::object()};
    });
}

} // namespace mirovanti
