/*
 * Runs design operations for a Work project and picks the implementation that suits its host. Each
 * local operation first resolves the context against the host's catalog and continues only if the
 * design folder still matches, so a stale context ends in a failed future. The continuations copy
 * what they need and do not capture the service object, so it may be destroyed while they run.
 * Most work continues on the application's thread, while export writes go to a pool. Remote hosts
 * depend on a factory that must be installed beforehand.
 */
#include "app/Design/DesignWorkspaceServices.h"

#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignTemplates.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFiles.h"
#include "core/Host/ProjectHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace mirovanti {

namespace {

using ServicesFailure = DesignWorkspaceServiceFactory::Failure;

// Lets a precondition failure arrive through the future, like later errors, so callers handle
// errors in one place.
template <typename T> QFuture<T> failedServices(const std::exception_ptr& error)
{
    return QtFuture::makeExceptionalFuture<T>(error);
}

// Symbolic links resolved as far as the path exists, "." and ".." removed.
QString linkResolvedPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A path that does not exist has no canonical form and is only tidied as text: "/w/a/../b"
    // becomes "/w/b".
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// The files of a Work project on this machine.
class LocalDesignWorkspaceServices : public DesignWorkspaceServices {
public:
    explicit LocalDesignWorkspaceServices(std::shared_ptr<ProjectHost> host)
        : m_host(std::move(host))
    {
    }

    QFuture<QString> preparePresentation(const WorkDesignContext& context) override { return validate(context); }

    QFuture<std::shared_ptr<HarnessSession>> createSession(const WorkDesignContext& context, const QUuid& id) override
    {
        return validate(context).then(QCoreApplication::instance(), [context, id](const QString& root) {
            // Read when the continuation runs, so a maker installed after the call began is still
            // found. Throwing here makes the returned future fail.
            const auto& make = DesignWorkspaceServiceFactory::sessionMaker();
            if (!make)
                throw WorkDesignCatalog::Failure::unavailable();
            const QString stateFile = root + QStringLiteral("/sessions/") + uuidText(id) + QStringLiteral(".json");
            return (*make)(stateFile, root, id, context);
        });
    }

    QFuture<DesignExport::Report> exportPlan(const WorkDesignContext& context, const DesignExportPlan& plan) override
    {
        // The project's files are written on the host layer's pool: a link or a FIFO there never holds the window.
        return validate(context).then(&HostFiles::waitingPool(), [context, plan](const QString&) {
            // The destination is checked again at write time, since the plan may have been made
            // earlier or for another context. The link-resolved path it returns is the one written
            // to.
            const QString destination = DesignWorkspaceServiceFactory::validateExport(plan.destination, context);
            // Refuses a plan made for another design. Both sides are cleaned first, so a trailing
            // slash makes no difference.
            if (QDir::cleanPath(plan.root) != QDir::cleanPath(context.designRoot))
                throw ServicesFailure::invalidContext();
            return DesignExport::run(plan, {destination});
        });
    }

    QFuture<QString> writeSample(const WorkDesignContext& context) override
    {
        return validate(context).then(QCoreApplication::instance(),
                                      [](const QString& root) { return DesignArtboards::writeSample(root); });
    }

    QFuture<void> applyTemplate(const WorkDesignContext& context, const QString& templateID) override
    {
        return validate(context)
            .then(QCoreApplication::instance(),
                  [host = m_host, context, templateID](const QString& root) {
                      // The template's files come first; if applying it throws, the design's
                      // recorded device stays as it was.
                      DesignTemplates::apply(templateID, root);
                      const std::optional<DesignTemplate> found = DesignTemplates::templateFor(templateID);
                      // Dereferencing the id is allowed because validation has already refused a
                      // context without one. An unknown template's device is recorded as desktop.
                      return WorkDesignCatalog(context.workRoot, host, context.workProjectID)
                          .setDevice(found ? found->device : DesignDevice::desktop, *context.designID);
                  })
            .unwrap();
    }

private:
    // The design folder of a context that names a design of this host's catalog.
    QFuture<QString> validate(const WorkDesignContext& context) const
    {
        // Checked before the catalog is touched: another host's context could name a folder that
        // means something else here, and the id is dereferenced just below.
        if (context.hostID != m_host->id() || !context.designID)
            return failedServices<QString>(std::make_exception_ptr(ServicesFailure::invalidContext()));
        // A catalog per call: nothing is kept between operations.
        return receivedBy(QCoreApplication::instance(),
            WorkDesignCatalog(context.workRoot, m_host, context.workProjectID)
            .resolve(*context.designID))
            .then(QCoreApplication::instance(), [designRoot = context.designRoot](const WorkDesignContext& resolved) {
                // The catalog decides where a design lives. A context holding a different folder
                // is refused, so nothing is written to the old place.
                if (resolved.designRoot != designRoot)
                    throw ServicesFailure::invalidContext();
                return designRoot;
            });
    }

    std::shared_ptr<ProjectHost> m_host;
};

} // namespace

// Starts one session under a new random id on each call and returns it as a one-element list. The
// wrapping is trivial, so it runs directly on whichever thread finishes the creation.
QFuture<std::vector<std::shared_ptr<HarnessSession>>> DesignWorkspaceServices::sessions(const WorkDesignContext& context)
{
    return createSession(context, QUuid::createUuid()).then(QtFuture::Launch::Sync, [](std::shared_ptr<HarnessSession> made) {
        return std::vector<std::shared_ptr<HarnessSession>> { std::move(made) };
    });
}

QFuture<DesignExportPlan> DesignWorkspaceServices::planExport(const WorkDesignContext& context,
                                                              const DesignExport::Options& options)
{
    // Goes through the implementation's own preparation step, so the plan is built on the root it
    // returns. Nothing is exported here.
    return receivedBy(QCoreApplication::instance(), preparePresentation(context))
        .then(QCoreApplication::instance(), [context, options](const QString& root) {
            return DesignExport::plan(root, context.workRoot, options);
        });
}

DesignWorkspaceServiceFactory::Failure DesignWorkspaceServiceFactory::Failure::unavailable(const QString& hostID)
{
    return Failure(QStringLiteral("Design services unavailable on ") + hostID + QLatin1Char('.'));
}

DesignWorkspaceServiceFactory::Failure DesignWorkspaceServiceFactory::Failure::invalidContext()
{
    return Failure(QStringLiteral("Select a design in this Work project first."));
}

DesignWorkspaceServiceFactory::Failure DesignWorkspaceServiceFactory::Failure::invalidDestination()
{
    return Failure(QStringLiteral("Export must target the Work folder outside its design catalog."));
}

// Returns a reference to the stored value, so the same function serves to install the factory and
// to read it.
std::optional<DesignWorkspaceServiceFactory::Make>& DesignWorkspaceServiceFactory::remoteFactory()
{
    static std::optional<Make> factory;
    return factory;
}

std::optional<DesignWorkspaceServiceFactory::SessionMaker>& DesignWorkspaceServiceFactory::sessionMaker()
{
    static std::optional<SessionMaker> maker;
    return maker;
}

// A local host needs no setup. A remote one uses the installed factory, or throws if there is
// none.
std::unique_ptr<DesignWorkspaceServices> DesignWorkspaceServiceFactory::services(const std::shared_ptr<ProjectHost>& host)
{
    if (!host->isRemote())
        return std::make_unique<LocalDesignWorkspaceServices>(host);
    if (remoteFactory())
        return (*remoteFactory())(host);
    throw Failure::unavailable(host->id());
}

bool DesignWorkspaceServiceFactory::available(const ProjectHost& host)
{
    // Must stay in step with the choice made when services are created: true exactly when that
    // would not throw the unavailable failure.
    return !host.isRemote() || remoteFactory().has_value();
}

QString DesignWorkspaceServiceFactory::validateExport(const QString& destination, const WorkDesignContext& context)
{
    // Both sides are link-resolved before comparison, so a link that leads to the work folder is
    // accepted as that folder.
    const QString work = linkResolvedPath(context.workRoot);
    const QString normalized = linkResolvedPath(destination);
    const QString catalog = linkResolvedPath(work + QStringLiteral("/.mirovanti/design"));
    // Only the work folder itself passes: for "/w", "/w" is accepted and "/w/out" refused. The
    // catalog tests matter when the catalog path is a link leading to the work folder or a folder
    // above it. The added slash keeps "/a/design2" from counting as inside "/a/design".
    if (normalized != work || normalized == catalog || normalized.startsWith(catalog + QLatin1Char('/')))
        throw Failure::invalidDestination();
    return normalized;
}

} // namespace mirovanti
