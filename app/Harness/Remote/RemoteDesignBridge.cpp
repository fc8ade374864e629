/*
 * Serves the design requests of a server's agents from a local copy of the design. A request is
 * matched to a Work project on that same host, the catalog resolves its design, and the design's
 * mirror is retained and refreshed before the local studio code renders or picks from it. The work
 * is a chain of futures continued on the application object, and each stage turns its failure into
 * an error reply. The mirror is released once the answer is known, whether it succeeded or not.
 */
#include "app/Harness/Remote/RemoteDesignBridge.h"

#include "app/Design/DesignProjectStore.h"
#include "app/Design/DesignShots.h"
#include "app/Design/DesignStudioBridge.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Host/RemoteDesignMirror.h"
#include "app/Store/ProjectStore.h"
#include "core/Design/DesignShotMetadata.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/Host/ProjectHost.h"

#include <QCoreApplication>
#include <QPromise>

namespace mirovanti::RemoteDesignBridge {

namespace {

Json errorReply(const QString& text)
{
    return Json {{"error", text.toStdString()}};
}

// Rethrows the stored exception to reach its message, so the pointer must not be null.
QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// Gives nothing when the body is not an object, or the key is missing or holds something other
// than a string, so callers need no checks of their own before asking.
std::optional<QUuid> uuidIn(const Json& body, const char* key)
{
    const auto found = body.is_object() ? body.find(key) : body.end();
    if (!body.is_object() || found == body.end() || !found->is_string())
        return std::nullopt;
    return parseUuid(QString::fromStdString(found->get<std::string>()));
}

// The local route's one reply, as a future.
QFuture<Json> routeReply(const std::function<void(const DesignStudioBridge::Reply&)>& route)
{
    // The promise is shared with the callback so it outlives this call when the route answers
    // later. An answer given before the route returns works too, because the result stays in the
    // promise until the future is taken. The route must reply once for the future to finish.
    auto promise = std::make_shared<QPromise<Json>>();
    promise->start();
    route([promise](const Json& reply) {
        promise->addResult(reply);
        promise->finish();
    });
    return promise->future();
}

// Brackets the render with two readings of the design's stamp and uploads the image only if they
// agree, so the stamp sent back belongs to the picture. The caller has already checked that
// "artboard" is a string, which the first line relies on.
QFuture<Json> shot(RemoteDesignMirror& mirror, const Json& forwarded, const BridgeClient::Uploader& upload)
{
    const QString artboard = QString::fromStdString(forwarded.at("artboard").get<std::string>());
    const auto width = forwarded.find("width");
    // Only an integer width counts: 800 gives 800, while "800" as a string, 800.5 or no width
    // gives 1200.
    const int size = width != forwarded.end() && width->is_number_integer() ? width->get<int>() : 1200;
    const QString root = mirror.root();
    const std::optional<DesignShotMetadata::Request> before = DesignShotMetadata::request(root, artboard, size);
    // An artboard that yields no request is turned away before any rendering starts.
    if (!before)
        return QtFuture::makeReadyFuture(errorReply(QStringLiteral("Artboard unavailable")));
    const QString stamp = before->stamp;
    QObject* app = QCoreApplication::instance();
    return routeReply([forwarded](const DesignStudioBridge::Reply& reply) {
        DesignStudioBridge::shot(forwarded, DesignShots::shared(), reply);
    })
        .then(app, [root, artboard, size, stamp, upload, app](const Json& rendered) -> QFuture<Json> {
            // A reply without a string path has no image to upload, so it goes back to the server
            // unchanged.
            const auto path = rendered.is_object() ? rendered.find("path") : rendered.end();
            if (!rendered.is_object() || path == rendered.end() || !path->is_string())
                return QtFuture::makeReadyFuture(rendered);
            // The design can change while the render runs. Reading the stamp again with the same
            // root, artboard and size catches that, and also an artboard that has since gone.
            const std::optional<DesignShotMetadata::Request> after = DesignShotMetadata::request(root, artboard, size);
            if (!after || after->stamp != stamp)
                return QtFuture::makeReadyFuture(errorReply(QStringLiteral("Design changed during capture; retry the shot")));
            // The agent gets the path the upload returned, not the path of the local file.
            return receivedBy(app, BridgeClient::uploadDesignShot(QString::fromStdString(path->get<std::string>()),
                root, upload))
                .then(app, [stamp](const QString& stored) {
                    return Json {{"path", stored.toStdString()}, {"stamp", stamp.toStdString()}};
                });
        })
        .unwrap();
}

// Expects a body that is an object and a context already resolved for this host, both of which
// respond() sees to.
QFuture<Json> serve(const QString& path, const Json& body, const WorkDesignContext& context,
    const std::shared_ptr<ProjectHost>& host, const BridgeClient::Uploader& upload, const Project& project)
{
    if (path.startsWith(QLatin1String("design/team/")))
        return QtFuture::makeReadyFuture(errorReply(QStringLiteral("Design team tools are not available on this host yet.")));
    // Getting the mirror can throw. That happens before retain(), so this early return owes no
    // release.
    RemoteDesignMirror* mirror = nullptr;
    try {
        mirror = &RemoteDesignMirror::mirror(context, host);
    } catch (const std::exception& error) {
        return QtFuture::makeReadyFuture(errorReply(QString::fromUtf8(error.what())));
    }
    QObject* app = QCoreApplication::instance();
    // The reference keeps the mirror following the server until the answer.
    return mirror->retain()
        .then(app, [mirror] { return mirror->refresh(); })
        .unwrap()
        .then(app,
            [mirror, path, body, context, host, upload, project](QFuture<void> refreshed) -> QFuture<Json> {
                // The refresh arrives as a future rather than a value so that its failure can be
                // caught here and sent as a reply. Nothing is rendered from a mirror that did not
                // catch up.
                try {
                    awaitHostResult(refreshed);
                } catch (...) {
                    return QtFuture::makeReadyFuture(errorReply(failureText(std::current_exception())));
                }
                Json forwarded = body;
                // The local studio code works on the mirror's folder, so this replaces any root
                // the request carried.
                forwarded["root"] = mirror->root().toStdString();
                if (path == QLatin1String("design/pick")) {
                    DesignWorkspace& workspace = DesignWorkspace::workspace(project.path, host, project.id);
                    // Cards would appear in whichever design the studio shows, so a request for a
                    // design that isn't the selected one is refused.
                    if (workspace.store().selectedID() != context.designID)
                        return QtFuture::makeReadyFuture(errorReply(QStringLiteral("Open this design in its Work studio to choose.")));
                    DesignPicker* picker = &workspace.picker();
                    return routeReply([forwarded, picker](const DesignStudioBridge::Reply& reply) {
                        DesignStudioBridge::pick(forwarded, *picker, reply);
                    });
                }
                // A shot without a string artboard, or with no uploader, falls through to the
                // error below.
                const auto artboard = forwarded.find("artboard");
                if (path == QLatin1String("design/shot") && artboard != forwarded.end() && artboard->is_string() && upload)
                    return shot(*mirror, forwarded, upload);
                return QtFuture::makeReadyFuture(errorReply(QStringLiteral("Unknown design route or unavailable upload transport")));
            })
        .unwrap()
        .then(app, [mirror](QFuture<Json> answered) {
            // Taking the future itself makes this step run after a failure as well, so the retain
            // above is balanced on both paths.
            mirror->release();
            try {
                return awaitHostResult(answered);
            } catch (...) {
                return errorReply(failureText(std::current_exception()));
            }
        });
}

} // namespace

QFuture<Json> respond(const QString& path, const Json& body, const std::shared_ptr<ProjectHost>& host,
    const BridgeClient::Uploader& upload)
{
    const std::optional<QUuid> projectID = uuidIn(body, "workProjectID");
    const std::optional<QUuid> designID = uuidIn(body, "designID");
    ProjectStore* store = ProjectStore::current();
    const std::optional<Project> project = store && projectID ? store->project(*projectID) : std::nullopt;
    // The project must be known here and belong to the very host that asks; otherwise one server
    // could reach another's design by naming its ids. All of these cases get the same wrong-host
    // message.
    if (!designID || !project || !project->hostID || *project->hostID != host->id())
        return QtFuture::makeReadyFuture(errorReply(WorkDesignCatalog::Failure::wrongHost().message()));
    auto catalog = std::make_shared<WorkDesignCatalog>(project->path, host, project->id);
    QObject* app = QCoreApplication::instance();
    return receivedBy(app, catalog->resolve(*designID))
        .then(app,
            [catalog, path, body, host, upload, project = *project](QFuture<WorkDesignContext> resolved) -> QFuture<Json> {
                // The lambda holds the catalog, though it never uses it, so the catalog lives
                // until the resolve has finished.
                WorkDesignContext context;
                try {
                    context = awaitHostResult(resolved);
                } catch (...) {
                    return QtFuture::makeReadyFuture(errorReply(failureText(std::current_exception())));
                }
                return serve(path, body, context, host, upload, project);
            })
        .unwrap();
}

void install()
{
    BridgeClient::designResponder() = respond;
}

} // namespace mirovanti::RemoteDesignBridge
