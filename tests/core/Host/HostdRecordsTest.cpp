// The records and routes of the host daemon's families: files, git and
// processes, sessions, projects, accounts; JSON texts compared byte for byte.

#include "core/Host/HostdEngineAccount.h"
#include "core/Host/HostdFileMessages.h"
#include "core/Host/HostdInfo.h"
#include "core/Host/HostdProcessMessages.h"
#include "core/Host/HostdProcessTracker.h"
#include "core/Host/HostdProjectRecord.h"
#include "core/Host/HostdRoute.h"
#include "core/Host/HostdSessionProfile.h"
#include "core/Host/HostdSessionRecords.h"
#include "core/Host/HostdWire.h"
#include "tests/support/HostdRouteLine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mirovanti;

namespace {

// The id contains letters, so a test can tell whether it was written in upper or lower case. QUuid
// compares by value, so the lower-case spelling used in some inputs still equals it.
const QUuid upper(QStringLiteral("6F0A4F4E-3C1D-4B7A-9E22-1B2C3D4E5F60"));
const QByteArray upperText = "6F0A4F4E-3C1D-4B7A-9E22-1B2C3D4E5F60";

template <typename T>
QByteArray wire(const T& record)
{
    return HostdWire::encode(record.toJson());
}

// The record survives writing and reading back.
template <typename T>
void expectRoundTrip(const T& record, const QByteArray& text)
{
    // The exact text is checked first and then read back, so a mistake made alike in writing and
    // reading cannot cancel itself out.
    EXPECT_EQ(wire(record), text);
    EXPECT_TRUE(HostdWire::decode<T>(text) == record) << text.toStdString();
}

} // namespace

TEST(HostdInfo, CapabilitiesAndTheMoveDestination)
{
    // This text has neither capabilities nor projectsRoot, and both must then read as absent
    // instead of failing. Its home ends in a slash, which the reader removes.
    const QByteArray bare = R"({"epoch":"e","host":{"architecture":"x86_64","displayName":"Box","home":"\/home\/dev\/",)"
                            R"("id":"b","os":"Linux"},"seq":3})";
    const HostdInfo info = HostdWire::decode<HostdInfo>(bare);
    EXPECT_FALSE(info.capabilities.has_value());
    EXPECT_FALSE(info.host.projectsRoot.has_value());
    EXPECT_EQ(info.host.home, "/home/dev") << "host paths are cleaned";
    // An empty list is kept apart from an absent one: the first says the host names no
    // capabilities, the second that it said nothing about them.
    EXPECT_EQ(HostdWire::decode<HostdInfo>(R"({"epoch":"e","seq":3,"capabilities":[],"host":)"
                                           R"({"architecture":"a","displayName":"B","home":"/h","id":"b","os":"L"}})")
                  .capabilities,
              QStringList());
    HostdInfo withList = info;
    withList.capabilities = QStringList {"session-archive"};
    // Sorted keys put capabilities at the very front, so checking the start of the text is enough.
    EXPECT_TRUE(wire(withList).startsWith(R"({"capabilities":["session-archive"],"epoch":"e","host":)"));
    EXPECT_THROW(HostdWire::decode<HostdInfo>(R"({"epoch":"e","host":{}})"), DecodeError);

    // The destination comes from the first thing that is known: projectsRoot plus the name,
    // otherwise mirovanti/projects under the home folder. With no info at all the path begins with
    // a literal ~, since the home folder is unknown.
    EXPECT_EQ(moveDestination(info, "site"), "/home/dev/mirovanti/projects/site");
    withList.host.projectsRoot = QStringLiteral("/srv/projects");
    EXPECT_EQ(moveDestination(withList, "site"), "/srv/projects/site");
    EXPECT_EQ(moveDestination(std::nullopt, "site"), "~/mirovanti/projects/site");
}

TEST(HostdFiles, BodiesAndRoutes)
{
    expectRoundTrip(HostdMoveRequest {"/a", "/b"}, R"({"from":"\/a","to":"\/b"})");
    // 0 and 255 are the two ends of the range accepted for events; 256 and -1 are refused further
    // down.
    expectRoundTrip(HostdWatchRequest {"/p", 0, false}, R"({"events":0,"path":"\/p","recursive":false})");
    expectRoundTrip(HostdWatchRequest {"/p", 255, true}, R"({"events":255,"path":"\/p","recursive":true})");
    expectRoundTrip(HostdMkdirRequest {"/a b\n\"é\"", true}, "{\"path\":\"\\/a b\\n\\\"\xC3\xA9\\\"\",\"recursive\":true}");
    expectRoundTrip(HostdUploadRef {"u1"}, R"({"upload":"u1"})");
    for (const char* bad : {R"({"events":256,"path":"/p","recursive":false})",
                            R"({"events":-1,"path":"/p","recursive":false})", R"({"path":"/p"})",
                            R"({"events":1,"path":"/p","recursive":"yes"})"})
        EXPECT_THROW(HostdWire::decode<HostdWatchRequest>(QByteArray(bad)), DecodeError) << bad;
    // recursive has no default on reading, so a folder request without it is refused. An unknown
    // key, as in the next check, does no harm.
    EXPECT_THROW(HostdWire::decode<HostdMkdirRequest>(R"({"path":"/a"})"), DecodeError);
    EXPECT_EQ(HostdWire::decode<HostdPathRequest>(R"({"path":"/a","other":1})").path, "/a");

    // Two opposite write modes: this one keeps the default atomic write and sets permissions,
    // while guarded turns atomic off, asks for parent folders and carries a time to check against.
    HostWriteMode atomic;
    atomic.posixPermissions = 0755;
    HostWriteMode guarded;
    guarded.atomic = false;
    guarded.createIntermediateDirectories = true;
    guarded.ifUnmodifiedSince = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // A range is a start and an end, so {10, 10} becomes offset=10 and length=0, and the zero
    // length is still sent. Permissions go out in octal digits, 0755 as mode=755, and the
    // parameter is missing when none are set. The time is written in seconds with three decimals.
    // The guarded line ends in a space because its body is present but empty. The slash in the
    // watch id a/b becomes %2F, so it stays one path segment.
    const struct {
        HostdRoute route;
        QString line;
    } cases[] = {
        {HostdRoutes::readFile("/srv/a", std::nullopt), "GET /fs/read?path=%2Fsrv%2Fa"},
        {HostdRoutes::readFile("/srv/a", HostByteRange {10, 10}), "GET /fs/read?path=%2Fsrv%2Fa&offset=10&length=0"},
        {HostdRoutes::writeFile("/srv/a", "xy", atomic), "PUT /fs/write?path=%2Fsrv%2Fa&atomic=1&mode=755&mkdirs=0 xy"},
        {HostdRoutes::writeFile("/srv/a", "", guarded),
         "PUT /fs/write?path=%2Fsrv%2Fa&atomic=0&mkdirs=1&ifUnmodifiedSince=1700000000.000 "},
        {HostdRoutes::unwatch("a/b"), "DELETE /fs/watch/a%2Fb"},
        {HostdRoutes::watch("/p", HostWatchEvents::All, true), R"(POST /fs/watch {"events":15,"path":"\/p","recursive":true})"},
        {HostdRoutes::removeItem("/p"), R"(POST /fs/remove {"path":"\/p"})"},
        {HostdRoutes::listDirectory("/p q"), "GET /fs/list?path=%2Fp%20q"},
        {HostdRoutes::stat("/p"), "GET /fs/stat?path=%2Fp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::routeLine(c.route), c.line);
    EXPECT_EQ(HostdRoutes::writeFile("/a", "x", atomic).contentType, "application/octet-stream");
    EXPECT_EQ(HostdRoutes::removeItem("/a").contentType, "application/json");
    EXPECT_EQ(HostdRoutes::removeItem("/a").family, HostdRouteFamily::host);
    // The file name travels in a header as it is, so its space is not percent-encoded as it would
    // be in a query.
    EXPECT_EQ(HostdRoutes::upload("a b.png", "x").headers.front().second, "a b.png");
}

TEST(HostdProcesses, RequestsAndSpecs)
{
    HostProcessSpec spec(QStringLiteral("node"));
    spec.stdin = HostStdin::Pipe;
    spec.lifetime = HostProcessSpec::Lifetime::Detached;
    // A limit that is not a whole number of seconds shows that the fraction survives: 2250 ms
    // becomes 2.25 s and returns as 2250 ms.
    spec.timeout = std::chrono::milliseconds(2250);
    const HostdProcessRequest request = HostdProcessRequest::from(spec);
    EXPECT_EQ(request.timeoutSeconds, 2.25);
    EXPECT_EQ(request.stdin, "pipe");
    EXPECT_EQ(request.lifetime, "detached");
    EXPECT_EQ(request.spec().timeout, std::chrono::milliseconds(2250));
    EXPECT_FALSE(wire(HostdProcessRequest::from(HostProcessSpec("x"))).contains("timeoutSeconds"));
    // A limit of zero is still a limit and has to be written, unlike an absent one, which the line
    // above finds left out.
    spec.timeout = std::chrono::milliseconds(0);
    EXPECT_TRUE(wire(HostdProcessRequest::from(spec)).contains(R"("timeoutSeconds":0.0)"));

    // A negative number of seconds becomes 0 ms. 1e300 is beyond what milliseconds can hold and is
    // read as no limit, which avoids an overflowing conversion. 0.001 s gives exactly 1 ms.
    const struct {
        std::optional<double> seconds;
        std::optional<std::chrono::milliseconds> timeout;
    } limits[] = {{-5, std::chrono::milliseconds(0)}, {1e300, std::nullopt}, {std::nullopt, std::nullopt}, {0.001, std::chrono::milliseconds(1)}};
    for (const auto& c : limits) {
        HostdProcessRequest limited = request;
        limited.timeoutSeconds = c.seconds;
        EXPECT_EQ(limited.spec().timeout, c.timeout) << c.seconds.value_or(-1);
    }
    HostdProcessRequest shouted = request;
    // The words are matched with their case, and an unknown one falls back to the defaults, no
    // input and an attached process, without an error.
    shouted.stdin = "PIPE";
    shouted.lifetime = "DETACHED";
    EXPECT_EQ(shouted.spec().stdin, HostStdin::None);
    EXPECT_EQ(shouted.spec().lifetime, HostProcessSpec::Lifetime::Attached);
    EXPECT_TRUE(HostdWire::decode<HostdProcessRequest>(wire(request)) == request);

    EXPECT_EQ(HostdWire::decode<HostdExit>(R"({"code":9,"reason":"signal"})").status(),
              (HostExitStatus {9, HostExitStatus::Reason::Signal}));
    // An unknown reason reads as an ordinary exit and the code is kept, so the end of the process
    // is not lost over one word.
    EXPECT_EQ(HostdWire::decode<HostdExit>(R"({"code":3,"reason":"bogus"})").status(),
              (HostExitStatus {3, HostExitStatus::Reason::Exit}));
    for (auto reason : {HostExitStatus::Reason::Exit, HostExitStatus::Reason::Signal, HostExitStatus::Reason::TimedOut,
                        HostExitStatus::Reason::HostLost})
        EXPECT_EQ(HostdExit::reasonFromWire(HostdExit::wireReason(reason)), reason);
    // The pid is one above the largest signed 32-bit integer and is refused instead of wrapping to
    // a negative number.
    EXPECT_THROW(HostdWire::decode<HostdProcessStarted>(R"({"id":"p","pid":2147483648})"), DecodeError);
    EXPECT_THROW(HostdWire::decode<HostdSignalRequest>(R"({"signal":"TERM"})"), DecodeError);
    // A state without an exit is valid and leaves the field empty; the tracker below depends on
    // that difference.
    EXPECT_FALSE(HostdWire::decode<HostdProcessState>(R"({"id":"p"})").exit.has_value());

    // Output may be any bytes, so it travels as base64: FF 00 becomes "/wA=", whose slash is then
    // escaped in the JSON text. The explicit length 2 is needed because the second byte is zero
    // and would end a C string.
    const HostdGitResponse git = HostdGitResponse::from({1, QByteArray("\xff\x00", 2), {}});
    EXPECT_EQ(wire(git), QByteArray(R"({"exitCode":1,"stderr":"","stdout":"\/wA="})"));
    EXPECT_EQ(HostdWire::decode<HostdGitResponse>(wire(git)).result().stdout, QByteArray("\xff\x00", 2));
    EXPECT_EQ(HostdWire::decode<HostdGitResponse>(wire(git)).result().exitCode, 1) << "a failed run is an answer";
    // Empty arguments and an empty environment are still written, since a request that lacks env
    // is refused on reading, as the next line checks.
    EXPECT_EQ(test::routeLine(HostdRoutes::git({}, "/r", {})), R"(POST /git {"args":[],"cwd":"\/r","env":{}})");
    EXPECT_THROW(HostdWire::decode<HostdGitRequest>(R"({"cwd":"/r","args":[]})"), DecodeError);
    // The slash in the process id is escaped; left bare, it would split the id into two path
    // segments.
    EXPECT_EQ(test::routeLine(HostdRoutes::signal("p/1", 15)), R"(POST /processes/p%2F1/signal {"signal":15})");
}

TEST(HostdProcesses, TheTrackerFollowsOneProcess)
{
    const auto event = [](const char* name, const QByteArray& data) { return HostdEvent {1, name, data}; };
    // The data is base64 for "err". The tracker's second argument decides where it lands: with
    // true, stderr output is handed on as stdout; with false, it stays apart.
    const QByteArray err = R"({"id":"p","stream":"stderr","data":"ZXJy"})";
    HostdProcessTracker merged("p", true);
    EXPECT_EQ(merged.receive(event("process.output", err)).stdout, "err");
    HostdProcessTracker apart("p", false);
    EXPECT_EQ(apart.receive(event("process.output", err)).stderr, "err");
    // Events of other processes reach the tracker too, so output for q must not show up under p.
    // Data that cannot be parsed, as in the line after, is skipped without throwing.
    EXPECT_TRUE(apart.receive(event("process.output", R"({"id":"q","stream":"out","data":"eA=="})")).stdout.isEmpty());
    EXPECT_TRUE(apart.receive(event("process.output", "broken")).stdout.isEmpty());

    // A resync means events may have been missed, so the tracker asks for the state once. The
    // second resync finds that request still open and asks for nothing.
    EXPECT_TRUE(apart.receive(event("resync", "{}")).askState);
    EXPECT_FALSE(apart.receive(event("resync", "{}")).askState) << "one read at a time";
    // The answer has no exit, so the process goes on and the exit event below can still end it.
    EXPECT_FALSE(apart.stateReceived(HostdWire::decode<HostdProcessState>(R"({"id":"p"})")).exit);
    const auto ended = apart.receive(event("process.exit", R"({"id":"p","code":9,"reason":"signal"})"));
    EXPECT_EQ(ended.exit, (HostExitStatus {9, HostExitStatus::Reason::Signal}));
    EXPECT_FALSE(apart.hostLost().exit) << "an ended process stays ended";

    HostdProcessTracker lost("p", false);
    // A lost host leaves no real exit code, so -1 is reported together with the reason HostLost.
    EXPECT_EQ(lost.hostLost().exit, (HostExitStatus {-1, HostExitStatus::Reason::HostLost}));
    HostdProcessTracker read("p", false);
    EXPECT_TRUE(read.receive(event("resync", "{}")).askState);
    // The exit may also arrive by way of the state read, which covers a process whose exit event
    // fell into the gap before the resync.
    EXPECT_EQ(read.stateReceived(HostdWire::decode<HostdProcessState>(R"({"id":"p","exit":{"code":0,"reason":"exit"}})")).exit,
              (HostExitStatus {0, HostExitStatus::Reason::Exit}));
}

TEST(HostdSessions, RecordsOfTheSessionRoutes)
{
    HostdSessionCreateRequest create;
    // With the engine alone set, the text shows that unset fields are left out entirely. Further
    // down, profileConnectors set to false is written, because false is a choice and not an
    // absence.
    create.engine = "codex";
    expectRoundTrip(create, R"({"engine":"codex"})");
    create.id = upper;
    create.permission = "default";
    create.profileConnectors = false;
    expectRoundTrip(create, R"({"engine":"codex","id":")" + upperText + R"(","permission":"default","profileConnectors":false})");
    // Without an explicit choice, isolation follows from the parent: no parent gives false, a
    // parent gives true. A value set in isolated overrides both, as the last of these checks
    // shows.
    EXPECT_FALSE(create.resolvedIsolated());
    create.parent = upper;
    EXPECT_TRUE(create.resolvedIsolated());
    create.isolated = false;
    EXPECT_FALSE(create.resolvedIsolated());

    // The empty attachment list is written, while the unset fields are not. The next case sets
    // requiresFullAccess to false, and it does appear.
    expectRoundTrip(HostdSayRequest {"hi", {}, upper, {}, {}},
                    R"({"attachments":[],"clientTurnID":")" + upperText + R"(","text":"hi"})");
    expectRoundTrip(HostdSayRequest {" ", {{"u1"}}, upper, {}, false},
                    R"({"attachments":[{"upload":"u1"}],"clientTurnID":")" + upperText
                        + R"(","requiresFullAccess":false,"text":" "})");
    // A null attachment list is read as an empty one, but the turn id has no fallback and its
    // absence is refused below.
    EXPECT_TRUE(HostdWire::decode<HostdSayRequest>(R"({"text":"t","attachments":null,"clientTurnID":")" + upperText + "\"}")
                    .attachments.empty());
    EXPECT_THROW(HostdWire::decode<HostdSayRequest>(R"({"text":"t"})"), DecodeError);

    expectRoundTrip(HostdAnswerRequest {"q1", {{"Which?", "A/B"}}}, R"({"answers":{"Which?":"A\/B"},"questionID":"q1"})");
    expectRoundTrip(HostdResolveRequest {upper, false}, R"({"retry":false,"turn":")" + upperText + "\"}");
    // A missing retry reads as false, and the id is accepted in lower case.
    EXPECT_FALSE(HostdWire::decode<HostdResolveRequest>(R"({"turn":")" + upperText.toLower() + "\"}").retry);
    expectRoundTrip(HostdIntegrateResponse {false, "conflict"}, R"({"message":"conflict","succeeded":false})");
    expectRoundTrip(HostdIntegrateResponse {true, {}}, R"({"succeeded":true})");
    // Here an absent profile is written as null instead of being left out, so the receiver sees
    // that none is chosen. The mode is required on reading, as the check for a missing one shows.
    expectRoundTrip(HostdSessionProfileSwitch {"native", {}, {}}, R"({"mode":"native","profile":null})");
    expectRoundTrip(HostdSessionProfileRequest {"work", true}, R"({"profile":"work","stop":true})");
    expectRoundTrip(HostdSessionResume {"c1", upper, true},
                    R"({"cliID":"c1","profileConfirmed":true,"sessionID":")" + upperText + "\"}");
    EXPECT_THROW(HostdWire::decode<HostdSessionProfileSwitch>(R"({"profile":"w"})"), DecodeError);

    // The row id becomes a query value, and its slash is escaped there as well.
    EXPECT_EQ(test::routeLine(HostdRoutes::items(upper, "row/1", 50)),
              "GET /sessions/" + upperText + "/items?before=row%2F1&limit=50");
    EXPECT_EQ(test::routeLine(HostdRoutes::sessionCommand(upper, "stop")), "POST /sessions/" + upperText + "/stop");
    EXPECT_EQ(HostdRoutes::sessionCommand(upper, "stop").family, HostdRouteFamily::session);
}

TEST(HostdRoutes, ProjectMCPRoutesEscapeEngineAndNameAsSegments)
{
    // The common start of the MCP routes; what follows it is the engine, then for a removal the
    // tool name as one more segment. The slash in my/tool has to become %2F, or the route would
    // name a different tool one level deeper.
    const QString project = "/projects/" + upperText + "/mcp/";
    EXPECT_EQ(test::routeLine(HostdRoutes::mcpList(upper, "codex", std::nullopt)), "GET " + project + "codex");
    EXPECT_EQ(test::routeLine(HostdRoutes::mcpList(upper, "claude", "work mail")), "GET " + project + "claude?profile=work%20mail");
    EXPECT_EQ(test::routeLine(HostdRoutes::mcpAdd(upper, "gemini", {{"server", {{"name", "a"}}}})),
              "POST " + project + R"(gemini {"server":{"name":"a"}})");
    EXPECT_EQ(test::routeLine(HostdRoutes::mcpRemove(upper, "claude", "my/tool", Json::object())),
              "DELETE " + project + "claude/my%2Ftool {}");
}

// A body the wire cannot carry leaves the route unsendable rather than throwing
// into whatever builds it.
TEST(HostdRoutes, AnUnwritableBodyIsMarkedNotThrown)
{
    // NaN has no JSON form, so the body stays unset and encodeFailure says why. Code that sends a
    // route has to look there first; an ordinary route has it empty.
    const HostdRoute route = HostdRoutes::mcpAdd(upper, "claude", {{"n", std::nan("")}});
    EXPECT_FALSE(route.body);
    EXPECT_FALSE(route.encodeFailure.isEmpty());
    EXPECT_TRUE(HostdRoutes::removeItem("/p").encodeFailure.isEmpty());
}

TEST(HostdProjects, RecordsRegistrationAndMirroring)
{
    const HostdProjectRegisterRequest register_ {"/srv/site", "site", QStringLiteral("project")};
    EXPECT_EQ(test::routeLine(HostdRoutes::registerProject(upper, register_)),
              "PUT /projects/" + upperText + R"( {"name":"site","origin":"project","path":"\/srv\/site"})");
    // One record gathers several lenient readings: a lower-case id, a path with a trailing slash,
    // a null origin, and 5000000000 sessions, which needs more than 32 bits. Written again, the id
    // is in upper case, the path is /a and the origin is gone.
    const auto listed = HostdWire::decode<std::vector<HostdProjectRecord>>(
        R"([{"id":")" + upperText.toLower() + R"(","name":"n","path":"/a/","sessions":5000000000,"origin":null}])");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, upper);
    EXPECT_EQ(listed[0].sessions, 5000000000);
    EXPECT_EQ(listed[0].path, "/a");
    EXPECT_EQ(wire(listed[0]), R"({"id":")" + upperText + R"(","name":"n","path":"\/a","sessions":5000000000})");
    // An id that is not a UUID refuses the whole list instead of dropping that one record.
    EXPECT_THROW(HostdWire::decode<std::vector<HostdProjectRecord>>(R"([{"id":"x","name":"n","path":"/a","sessions":0}])"),
                 DecodeError);
    EXPECT_THROW(HostdWire::decode<HostdProjectRecord>(R"({"id":")" + upperText + R"(","name":"n","path":"/a"})"),
                 DecodeError);

    const auto record = [](const char* path, std::optional<QString> origin) {
        return HostdProjectRecord {QUuid::createUuid(), QString::fromLatin1(path), QString::fromLatin1(path), 0, origin};
    };
    const QString root = QStringLiteral("/home/dev/mirovanti/projects");
    // Stands in for the host's file system. It reports a file for design/design.json under the
    // root and for /srv/file, nothing for other .json paths, and a folder for the rest.
    const auto kind = [&](const QString& path) -> std::optional<HostFileKind> {
        if (path == root + "/design/design.json")
            return HostFileKind::File;
        if (path == "/srv/file")
            return HostFileKind::File;
        if (path.endsWith(".json"))
            return std::nullopt;
        return HostFileKind::Directory;
    };
    // /srv/one and /srv/one/ are one folder, and the entry from phone is the one kept. "Project"
    // fails for its capital letter, .mirovanti for being the hidden folder, relative/w for not
    // being absolute, and /srv/file for not being a folder. Records without an origin count when
    // they lie below the root: found is kept, but the root itself, design with its design.json,
    // and /elsewhere are dropped.
    const std::vector<HostdProjectRecord> records = {
        record("/srv/one", "project"),
        record("/srv/one/", "phone"),
        record("/srv/two", "Project"),
        record("/x/.mirovanti/w", "project"),
        record("/x/mirovanti/w", "project"),
        record("relative/w", "project"),
        record("/srv/file", "project"),
        record("/home/dev/mirovanti/projects/found", std::nullopt),
        record("/home/dev/mirovanti/projects", std::nullopt),
        record("/home/dev/mirovanti/projects/design", std::nullopt),
        record("/elsewhere", std::nullopt),
    };
    QStringList mirrored;
    for (const HostdProjectRecord& kept : mirroredProjects(records, root, kind))
        mirrored << kept.path + ":" + kept.origin.value_or("-");
    EXPECT_EQ(mirrored, (QStringList {"/srv/one:phone", "/x/mirovanti/w:project", root + "/found:-"}));
}

TEST(HostdAccounts, AccountsAndUsage)
{
    // The braces left empty are optional fields, and the expected text shows that they are not
    // written.
    HostdEngineAccount account {"claude", {}, "/home/dev/.claude", true, {}, {}, {}, {}, "claude login"};
    expectRoundTrip(account, R"({"directory":"\/home\/dev\/.claude","engine":"claude","exists":true,)"
                             R"("signInCommand":"claude login"})");
    // The expiry is carried as text and kept as it came, fraction included; a number in its place
    // is refused.
    account.loginExpiresAt = QStringLiteral("2026-01-02T03:04:05.123Z");
    EXPECT_TRUE(HostdWire::decode<HostdEngineAccount>(wire(account)) == account);
    EXPECT_THROW(HostdWire::decode<HostdEngineAccount>(R"({"directory":"/d","engine":"claude","exists":true,)"
                                                       R"("signInCommand":"c","loginExpiresAt":1700000000})"),
                 DecodeError);
    EXPECT_FALSE(HostdWire::decode<HostdEngineAccount>(R"({"directory":"/d","engine":"c","exists":true,)"
                                                       R"("signInCommand":"c","loggedIn":null})")
                     .loggedIn.has_value());
    // An answer naming no engine is valid and equals a default value. An engine that is named has
    // to be complete, so the empty codex object below is refused.
    EXPECT_TRUE(HostdWire::decode<HostdEngineAccounts>("{}") == HostdEngineAccounts {});
    EXPECT_TRUE(HostdWire::decode<HostdEngineUsage>("{}") == HostdEngineUsage {});
    EXPECT_THROW(HostdWire::decode<HostdEngineUsage>(R"({"codex":{}})"), DecodeError);

    // An empty text and an absent one mean different things in the query: the empty claude profile
    // is sent as "claude=", while the engine given as nullopt does not appear. With nothing given,
    // the question mark goes too.
    EXPECT_EQ(test::routeLine(HostdRoutes::engineAccounts(QString(), "work", std::nullopt)), "GET /host/engines?claude=&codex=work");
    EXPECT_EQ(test::routeLine(HostdRoutes::engineAccounts(std::nullopt, std::nullopt, std::nullopt)), "GET /host/engines");
    // The flag adds gemini with an empty value, since it is asked about without a profile name.
    EXPECT_EQ(test::routeLine(HostdRoutes::engineUsage(std::nullopt, std::nullopt, true)), "GET /host/usage?gemini=");
}
