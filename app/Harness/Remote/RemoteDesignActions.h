#pragma once

// The design services of a Work project on a server: the studio renders and
// plans from the design's local mirror, and every change is made on the
// server through its file operations. Holds only the host; main thread.

#include "app/Design/DesignWorkspaceServices.h"

namespace mirovanti {

class RemoteDesignMirror;

class RemoteDesignActions : public DesignWorkspaceServices {
public:
    explicit RemoteDesignActions(std::shared_ptr<ProjectHost> host)
        : m_host(std::move(host))
    {
    }

    // Makes these the services of every server; at launch.
    static void install();

    QFuture<QString> preparePresentation(const WorkDesignContext& context) override;
    // The studio never asks a server for a session by id: its listing makes new ones.
    QFuture<std::shared_ptr<HarnessSession>> createSession(const WorkDesignContext& context, const QUuid& id) override;
    QFuture<std::vector<std::shared_ptr<HarnessSession>>> sessions(const WorkDesignContext& context) override;
    QFuture<DesignExportPlan> planExport(const WorkDesignContext& context, const DesignExport::Options& options) override;
    QFuture<DesignExport::Report> exportPlan(const WorkDesignContext& context, const DesignExportPlan& plan) override;
    QFuture<QString> writeSample(const WorkDesignContext& context) override;
    QFuture<void> applyTemplate(const WorkDesignContext& context, const QString& templateID) override;

    // The design's shared mirror once the catalog places the design where the context says.
    static QFuture<RemoteDesignMirror*> checkedMirror(const WorkDesignContext& context, const std::shared_ptr<ProjectHost>& host);
    // The checked mirror once it has caught up with the host.
    static QFuture<RemoteDesignMirror*> refreshedMirror(const WorkDesignContext& context,
                                                        const std::shared_ptr<ProjectHost>& host);

private:
    // Runs the action on a private copy of the refreshed mirror, then writes
    // what it added, then what it changed, back to the server; a server file
    // that differs from the mirror's copy is refused.
    QFuture<QString> mutate(const WorkDesignContext& context, std::function<QString(const QString& folder)> action) const;

    std::shared_ptr<ProjectHost> m_host;
};

} // namespace mirovanti
