/*
 * Turns a verb and its JSON arguments into actions on a project's PhoneStage and DevServer,
 * answering through a future. perform() finds the project and handles most verbs at once, but
 * "open" and "url" wait for the dev server's command search, since only an Expo app may be shown.
 * claim() takes the same road for an address that came from the browser side. A project can move
 * or vanish during the search, so both look it up again afterwards and start over if its stage or
 * server is no longer the one they asked. install() connects these entry points to the browser
 * code.
 */
#include "app/Harness/Phone/PhoneBridge.h"

#include "app/Agent/BrowserBridge.h"
#include "app/Harness/Commands/BrowserRouting.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Phone/PhoneStage.h"
#include "app/Harness/Workspaces/ProjectDevServer.h"
#include "app/Phone/PhoneFrame.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/DropInbox.h"
#include "app/Web/BrowserCommandSwitch.h"
#include "app/Web/WebController.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Host/HostFutures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

namespace mirovanti::PhoneBridge {

namespace {

// Shared by "shot" and the page verbs, which need a page that "open" or "url" has already created.
const QString nothingOnThePhone = QStringLiteral("nothing on the phone yet — run `phone open` first");
// Passed on unchanged to BrowserBridge::execute. perform() tests its own verbs first, so a name it
// handles itself would have no effect in this list.
const QStringList pageVerbs = {"snapshot", "text", "html", "click", "fill", "select", "hover",
                               "submit", "eval", "screenshot", "back", "forward", "batch"};

Json failure(const QString& text)
{
    return Json {{"error", text.toStdString()}};
}

// Wraps an answer known now in a finished future, so that immediate and delayed verbs share one
// return type.
QFuture<Json> ready(Json reply)
{
    return QtFuture::makeReadyFuture(std::move(reply));
}

// A missing key, a value that is not a string and arguments that are not an object all read as
// none; nothing is converted. An empty string comes back as it is, so callers that need text test
// for that too.
std::optional<QString> stringArgument(const Json& arguments, const char* key)
{
    if (!arguments.is_object())
        return std::nullopt;
    const auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

// The project's id travels in "_stage". Missing or malformed text gives a null QUuid, which ends
// the same way as having no current store: none.
std::optional<Project> projectOf(const Json& arguments)
{
    const std::optional<QString> stage = stringArgument(arguments, "_stage");
    const QUuid id = stage ? QUuid(*stage) : QUuid();
    const ProjectStore* store = ProjectStore::current();
    if (id.isNull() || !store)
        return std::nullopt;
    return store->project(id);
}

// The casts drop any fraction: 390 by 844 gives "390x844".
QString points(const PhoneDevice& device)
{
    return QStringLiteral("%1x%2").arg(qint64(device.width)).arg(qint64(device.height));
}

// The state's text is the URL while running and the error after a failure, so the kind decides
// under which key it goes out.
Json report(const DevServer& server, const PhoneStage& stage)
{
    Json reply = Json::object();
    reply["device"] = stage.device().name.toStdString();
    reply["viewport"] = points(stage.device()).toStdString();
    const DevServer::State state = server.state();
    switch (state.kind) {
    case DevServer::State::Kind::running:
        reply["state"] = server.isExternal() ? "running (already up)" : "running";
        reply["url"] = state.text.toStdString();
        break;
    case DevServer::State::Kind::failed:
        reply["state"] = "failed";
        reply["error"] = state.text.toStdString();
        if (const std::optional<QString> fix = server.fix())
            reply["fix"] = fix->toStdString();
        break;
    case DevServer::State::Kind::starting:
        reply["state"] = "starting";
        break;
    case DevServer::State::Kind::idle:
        reply["state"] = "idle";
        break;
    }
    // The page's own address, which can differ from the server's "url" after the "url" verb; the
    // key is left out while there is no page.
    if (const WebController* web = stage.web())
        reply["showing"] = web->address().toStdString();
    return reply;
}

Json lastLines(const QStringList& log, int count)
{
    Json lines = Json::array();
    // The lower bound keeps the start from going negative: for 12 wanted lines, a log of 30 starts
    // at 18, and a log of 5 starts at 0 and is given whole.
    for (const QString& line : log.mid(std::max<qsizetype>(0, log.size() - count)))
        lines.push_back(line.toStdString());
    return lines;
}

// The answer of "open" once the server runs, has failed or the wait is over.
Json settledAnswer(DevServer& server, PhoneStage& stage, const DevCommand& command)
{
    const DevServer::State state = server.state();
    if (state.kind == DevServer::State::Kind::running) {
        // follow() loads only when the address changed or no page exists, so a repeated "open"
        // does not reload the page.
        stage.follow(state.text);
        return report(server, stage);
    }
    // The command the server last ran takes precedence; the one found by the search stands in when
    // it has run none.
    const std::string ran = server.lastCommand().value_or(command.line).toStdString();
    if (state.kind == DevServer::State::Kind::failed) {
        Json reply {{"error", state.text.toStdString()}, {"ran", ran}};
        // A known fix replaces the log in the answer, together with the directory to run it in.
        if (const std::optional<QString> fix = server.fix()) {
            reply["fix"] = fix->toStdString();
            reply["note"] = (QStringLiteral("run this in ") + command.directory
                             + QStringLiteral(", then `phone open` again"))
                                .toStdString();
        } else {
            reply["log"] = lastLines(server.log(), 12);
        }
        return reply;
    }
    // The text is fixed and agrees with the defaults of serverWait(), 90 polls of 1000 ms; a
    // change to those defaults has to be made here too.
    return Json {{"error", "the server did not come up within 90s"}, {"ran", ran}, {"log", lastLines(server.log(), 12)}};
}

// Looks at the server's state once per interval until it runs, has failed or the polls are used
// up. The first look happens before returning, so a server already running is answered without
// delay. With 90 polls there are 90 waits and at most 91 looks.
QFuture<Json> settled(PhoneStage& stage, const DevCommand& command)
{
    struct Settling {
        QPromise<Json> promise;
        int polls = 0;
        std::function<void()> poll;
    };
    // Shared because the promise and the counter must outlive this function: the poll closure and
    // each pending timer hold them.
    auto settling = std::make_shared<Settling>();
    settling->promise.start();
    QFuture<Json> answer = settling->promise.future();
    QPointer<PhoneStage> held(&stage);
    settling->poll = [settling, held, command] {
        // Has to be the last act of a poll: clearing the function destroys the running closure
        // with its captures, so both callers return right after it.
        const auto finish = [&](Json reply) {
            settling->promise.addResult(std::move(reply));
            settling->promise.finish();
            settling->poll = nullptr; // the cycle through the timer ends here
        };
        if (!held) {
            finish(failure(QStringLiteral("no project for this call")));
            return;
        }
        const DevServer::State::Kind kind = held->server().state().kind;
        const bool over = kind == DevServer::State::Kind::running || kind == DevServer::State::Kind::failed
            || settling->polls >= serverWait().polls;
        if (over) {
            finish(settledAnswer(held->server(), *held, command));
            return;
        }
        ++settling->polls;
        // The limits are read again at each poll, so a change to serverWait() also affects a wait
        // under way.
        QTimer::singleShot(serverWait().interval, held, [settling] {
            if (settling->poll)
                settling->poll();
        });
    };
    settling->poll();
    return answer;
}

// "open" and "url", once the search of the project's files has answered.
QFuture<Json> showApp(const QString& verb, const Json& arguments, const Project& project, PhoneStage& stage,
                      const std::optional<DevCommand>& command)
{
    if (!command || !command->isExpo)
        return ready(failure(QStringLiteral(
            "Refused: this project is not an Expo / React Native app, so the phone panel is not for it. "
            "Websites — local dev servers included — open ONLY in the browser panel: run `browser open <url>`. "
            "Do not use `phone` in this project again.")));
    using Panel = HarnessPanels::Panel;
    DevServer& server = stage.server();
    if (verb == QLatin1String("open")) {
        // Opened before the server is started, so the panel is there even when the start fails or
        // takes too long.
        HarnessPanels::openInCurrentSession(Panel::phone, project.id);
        // Only a running server is left alone; idle, starting and failed ones all get start().
        if (server.state().kind != DevServer::State::Kind::running)
            server.start();
        return settled(stage, *command);
    }
    const std::optional<QString> address = stringArgument(arguments, "url");
    // Checked before the panel opens, so a call without an address changes nothing. This verb
    // neither starts the server nor waits for it, and the report may therefore say "idle" beside a
    // shown page.
    if (!address || address->isEmpty())
        return ready(failure(QStringLiteral("url required")));
    HarnessPanels::openInCurrentSession(Panel::phone, project.id);
    stage.show(*address);
    return ready(report(server, stage));
}

// The phone with its page, drawn at two pixels per point into the drop inbox.
std::optional<QString> shot(const PhoneStage& stage)
{
    const WebController* web = stage.web();
    if (!web)
        return std::nullopt;
    const QPixmap page = web->webView()->grab();
    if (page.isNull())
        return std::nullopt;
    PhoneFrame::Look look {stage.device(), 1, stage.showsChrome(), stage.topTint(), stage.bottomTint()};
    const PhoneDevice& device = look.device;
    // The bezel counts on both sides: a width of 390 with a bezel of 10 makes 410 points, thus 820
    // pixels in the picture.
    const QSizeF frame(device.width + 2 * device.bezel, device.height + 2 * device.bezel);
    QImage picture((frame * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    {
        // The painter has a block of its own so that it has finished with the picture before the
        // save.
        QPainter painter(&picture);
        // The case fills the picture; the side buttons' outer halves stay outside it.
        const QRectF screen = PhoneFrame::screenRect(look);
        // Puts the screen exactly one bezel from the left edge: with the screen at 14 and a bezel
        // of 10, everything moves 4 to the left.
        painter.translate(-(screen.left() - device.bezel), 0);
        PhoneFrame::paint(painter, look, PhoneFrame::clockText());
        QPainterPath rounded;
        rounded.addRoundedRect(screen, device.screenCorner, device.screenCorner);
        painter.setClipPath(rounded);
        const QRectF content = PhoneFrame::contentRect(look);
        // The page covers the content area and keeps its proportions, with the surplus cut evenly:
        // 800x1600 into 400x700 becomes 400x800, losing 50 at the top and 50 at the bottom.
        const QSizeF filled = QSizeF(page.size()).scaled(content.size(), Qt::KeepAspectRatioByExpanding);
        // Intersected, because the default operation would replace the rounded clip and let the
        // page paint over the screen's corners.
        painter.setClipRect(content, Qt::IntersectClip);
        const QRectF target(content.center() - QPointF(filled.width(), filled.height()) / 2, filled);
        painter.drawPixmap(target, page, QRectF(page.rect()));
    }
    const QString folder = DropInbox::directory();
    // Needed before the save, which does not create missing folders.
    makeSupportFolder(folder);
    const QString path
        = QDir(folder).filePath(QStringLiteral("phone-%1.png").arg(QDateTime::currentMSecsSinceEpoch()));
    picture.save(path, "PNG");
    return QFile::exists(path) ? std::optional(path) : std::nullopt;
}

} // namespace

// Hands out a reference to one process-wide value, so a caller can change the polls or the
// interval.
Wait& serverWait()
{
    static Wait wait;
    return wait;
}

std::optional<QString> origin(const QString& address)
{
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    QString host = url.host();
    if (host == QLatin1String("127.0.0.1") || host == QLatin1String("0.0.0.0"))
        host = QStringLiteral("localhost");
    const QString scheme = url.scheme().isEmpty() ? QStringLiteral("http") : url.scheme();
    return scheme + QStringLiteral("://") + host + (url.port() >= 0 ? QStringLiteral(":%1").arg(url.port()) : QString());
}

// Goes from strict to loose, so a full name finds its own device even when a longer name contains
// it. The caller must rule out an empty name, which the last pass would find in the first device.
std::optional<PhoneDevice> match(const QString& name)
{
    const std::vector<PhoneDevice>& all = PhoneDevice::all();
    for (const PhoneDevice& device : all)
        if (device.id == name)
            return device;
    // Lets an id-like spelling find a name: "iPhone-16-Pro" is compared as "iphone 16 pro".
    // Hyphens in the devices' own names are not replaced.
    const QString wanted = name.toLower().replace(QLatin1Char('-'), QLatin1Char(' '));
    for (const PhoneDevice& device : all)
        if (device.name.toLower() == wanted)
            return device;
    for (const PhoneDevice& device : all)
        if (device.name.toLower().contains(wanted))
            return device;
    return std::nullopt;
}

QFuture<Json> perform(const QString& verb, const Json& arguments)
{
    const std::optional<Project> project = projectOf(arguments);
    if (!project)
        return ready(failure(QStringLiteral("no project for this call")));
    // stage() creates the project's stage when there is none, so even "status" brings one into
    // being.
    PhoneStage& stage = PhoneStage::stage(*project);
    DevServer& server = stage.server();
    if (verb == QLatin1String("open") || verb == QLatin1String("url")) {
        // The search of the project's files answers later; its answer decides.
        QPointer<PhoneStage> asked(&stage);
        // The stage is the continuation's context: if it is destroyed first, the continuation is
        // cancelled and onCanceled supplies the answer. Taking the future instead of its value
        // lets the continuation catch a failed search, and unwrap() flattens the future it
        // returns.
        return server.resolveCommand()
            .then(&stage,
                  [verb, arguments, asked](QFuture<std::optional<DevCommand>> resolved) -> QFuture<Json> {
                      std::optional<DevCommand> command;
                      try {
                          command = awaitHostResult(resolved);
                      } catch (const std::exception& error) {
                          return ready(failure(QString::fromUtf8(error.what())));
                      }
                      // The project moved meanwhile: its new place is searched.
                      const std::optional<Project> current = projectOf(arguments);
                      // A changed path gives the project a new stage, so comparing addresses
                      // detects the move. When the project is gone, the repeated call answers with
                      // the missing-project error.
                      if (!current || &PhoneStage::stage(*current) != asked)
                          return perform(verb, arguments);
                      return showApp(verb, arguments, *current, *asked, command);
                  })
            .unwrap()
            .onCanceled([] { return failure(QStringLiteral("no project for this call")); });
    }
    using Panel = HarnessPanels::Panel;
    if (verb == QLatin1String("status"))
        return ready(report(server, stage));
    if (verb == QLatin1String("reload")) {
        stage.reload();
        return ready(report(server, stage));
    }
    if (verb == QLatin1String("device")) {
        const std::optional<QString> name = stringArgument(arguments, "name");
        // Without a name the verb lists the devices and leaves the current one in place.
        if (!name || name->isEmpty()) {
            Json devices = Json::array();
            for (const PhoneDevice& device : PhoneDevice::all())
                devices.push_back({{"id", device.id.toStdString()},
                                   {"name", device.name.toStdString()},
                                   {"points", points(device).toStdString()}});
            return ready(Json {{"devices", devices}});
        }
        const std::optional<PhoneDevice> found = match(*name);
        if (!found) {
            QStringList names;
            for (const PhoneDevice& device : PhoneDevice::all())
                names << device.name;
            return ready(failure(QStringLiteral("no device like \"%1\" — %2").arg(*name, names.join(QStringLiteral(", ")))));
        }
        stage.setDevice(*found);
        return ready(report(server, stage));
    }
    if (verb == QLatin1String("shot")) {
        const std::optional<QString> path = shot(stage);
        if (!path)
            return ready(failure(nothingOnThePhone));
        return ready(Json {{"path", path->toStdString()}, {"note", "read it with the Read tool to look at it"}});
    }
    // Acts on the panel only; ending the server is the "stop" verb's task.
    if (verb == QLatin1String("close")) {
        HarnessPanels::closeInCurrentSession(Panel::phone, project->id);
        return ready(report(server, stage));
    }
    if (verb == QLatin1String("stop")) {
        server.stop();
        return ready(Json {{"state", "idle"}});
    }
    if (pageVerbs.contains(verb)) {
        if (!stage.web())
            return ready(failure(nothingOnThePhone));
        HarnessPanels::openInCurrentSession(Panel::phone, project->id);
        return BrowserBridge::execute(verb, arguments, stage.web(), std::nullopt, nullptr, nullptr, QStringLiteral("Agent"));
    }
    return ready(failure(QStringLiteral("unknown phone command \"%1\"").arg(verb)));
}

namespace {

// Whether the address is the app's, by the command the search found.
bool isAddressOf(const QString& address, const DevServer& server, const std::optional<DevCommand>& command)
{
    if (!command || !command->isExpo)
        return false;
    const std::optional<QString> asked = origin(address);
    const DevServer::State state = server.state();
    // A running server's real URL outranks the expected one, as it may have come up on another
    // port. With neither at hand, there is no origin to match and the answer is no.
    const QString reference = state.kind == DevServer::State::Kind::running ? state.text : command->expectedURL.value_or(QString());
    const std::optional<QString> own = origin(reference);
    // Both must exist, since two empty optionals would compare equal.
    return asked && own && *asked == *own;
}

std::optional<Project> projectWithID(const QUuid& projectID)
{
    const ProjectStore* store = ProjectStore::current();
    return store ? store->project(projectID) : std::nullopt;
}

} // namespace

// Answers at once from the command known so far, where claim() waits for the search.
bool isAppAddress(const QString& address, const QUuid& projectID)
{
    const std::optional<Project> project = projectWithID(projectID);
    if (!project)
        return false;
    const std::shared_ptr<ProjectDevServer> server = ProjectDevServer::server(*project);
    return isAddressOf(address, *server, server->command());
}

// An empty result tells the caller that the address was not taken. A failed search counts as that
// too, whereas perform() reports its error.
QFuture<std::optional<Json>> claim(const QString& address, const QUuid& projectID)
{
    const std::optional<Project> project = projectWithID(projectID);
    if (!project)
        return QtFuture::makeReadyFuture(std::optional<Json>());
    // The raw pointer holds good inside the continuation because the server is also its context:
    // once the server is destroyed, the continuation no longer runs.
    ProjectDevServer* asked = ProjectDevServer::server(*project).get();
    // The search of the project's files answers later; its answer decides.
    return asked->resolveCommand()
        .then(asked,
              [address, projectID, asked](QFuture<std::optional<DevCommand>> resolved) -> QFuture<std::optional<Json>> {
                  std::optional<DevCommand> command;
                  try {
                      command = awaitHostResult(resolved);
                  } catch (const std::exception&) {
                      return QtFuture::makeReadyFuture(std::optional<Json>());
                  }
                  const std::optional<Project> current = projectWithID(projectID);
                  if (!current)
                      return QtFuture::makeReadyFuture(std::optional<Json>());
                  // The project moved meanwhile: its new place is searched.
                  if (ProjectDevServer::server(*current).get() != asked)
                      return claim(address, projectID);
                  // Tested before the stage, panel or server is touched, so an address that is not
                  // the app's has no effect on them.
                  if (!isAddressOf(address, *asked, command))
                      return QtFuture::makeReadyFuture(std::optional<Json>());
                  PhoneStage& stage = PhoneStage::stage(*current);
                  HarnessPanels::openInCurrentSession(HarnessPanels::Panel::phone, current->id);
                  // A running server keeps its own URL; otherwise the claimed address is handed to
                  // it, with no start() as in "open".
                  if (stage.server().state().kind != DevServer::State::Kind::running)
                      stage.server().adopt(address);
                  stage.show(address);
                  // Built after adopt() and show(), so that it describes the result of the claim.
                  Json reply = report(stage.server(), stage);
                  reply["opened"] = "phone";
                  reply["note"] = "this project's app opens in the phone panel, never in a browser tab — that is where it went. "
                                  "`phone snapshot`, `phone click`, `phone fill` and `phone shot` all work on it, and `phone url` "
                                  "moves it.";
                  return QtFuture::makeReadyFuture(std::optional<Json>(std::move(reply)));
              })
        .unwrap()
        .onCanceled([] { return std::optional<Json>(); });
}

// The route's path arrives as the verb and its body as the arguments.
void install()
{
    BrowserBridge::setRoute(BrowserBridge::RouteOwner::phone,
                            [](const QString& path, const Json& body) { return perform(path, body); });
    BrowserRouting::setPhoneClaim(claim);
    BrowserRouting::setPhoneAppAddress(isAppAddress);
}

} // namespace mirovanti::PhoneBridge
