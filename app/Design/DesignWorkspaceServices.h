#pragma once

#include "core/Design/DesignExport.h"
#include "core/Design/WorkDesignContext.h"
#include "core/Foundation/Error.h"

#include <QFuture>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class HarnessSession;
class ProjectHost;

// The design operations that differ between a Work project on this machine
// and one on a server. Each takes the design's context and refuses one that
// does not name a design of this host's catalog. Made for one operation and
// not kept; main thread.
class DesignWorkspaceServices {
public:
    virtual ~DesignWorkspaceServices() = default;

    // The folder on this machine that the studio renders for the design.
    virtual QFuture<QString> preparePresentation(const WorkDesignContext& context) = 0;
    virtual QFuture<std::shared_ptr<HarnessSession>> createSession(const WorkDesignContext& context, const QUuid& id) = 0;
    // By default one new session with a fresh id.
    virtual QFuture<std::vector<std::shared_ptr<HarnessSession>>> sessions(const WorkDesignContext& context);
    // By default a plan into the Work folder itself.
    virtual QFuture<DesignExportPlan> planExport(const WorkDesignContext& context, const DesignExport::Options& options);
    virtual QFuture<DesignExport::Report> exportPlan(const WorkDesignContext& context, const DesignExportPlan& plan) = 0;
    // The sample artboard's path in the design, written unless it exists.
    virtual QFuture<QString> writeSample(const WorkDesignContext& context) = 0;
    // Adds the template's page and gives the design the template's device.
    virtual QFuture<void> applyTemplate(const WorkDesignContext& context, const QString& templateID) = 0;
};

// Chooses the services of a host.
struct DesignWorkspaceServiceFactory {
    class Failure : public Error {
    public:
        using Error::Error;
        static Failure unavailable(const QString& hostID);
        static Failure invalidContext();
        static Failure invalidDestination();
    };

    using Make = std::function<std::unique_ptr<DesignWorkspaceServices>(const std::shared_ptr<ProjectHost>& host)>;
    // Makes the design agent of a local design; installed at launch by the harness.
    using SessionMaker = std::function<std::shared_ptr<HarnessSession>(
        const QString& stateFile, const QString& workingDirectory, const QUuid& id, const WorkDesignContext& context)>;

    // The remote design studio's services; absent until installed at launch.
    static std::optional<Make>& remoteFactory();
    static std::optional<SessionMaker>& sessionMaker();

    // The local services for this machine, else the remote factory's; unavailable without one.
    static std::unique_ptr<DesignWorkspaceServices> services(const std::shared_ptr<ProjectHost>& host);
    // Whether a host has services: one not remote, or a remote factory installed.
    static bool available(const ProjectHost& host);
    // The destination with links resolved; only the Work folder itself, outside its catalog, passes.
    static QString validateExport(const QString& destination, const WorkDesignContext& context);
};

} // namespace mirovanti
