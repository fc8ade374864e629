#pragma once

#include <QFuture>
#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class DesignProjectStore;
class HarnessSession;
class ProjectHost;

// The design workspaces open in the app, as the rest of the app reaches them:
// the chats they hold and the studio that shows them. One Work project's
// workspace is its design catalog's store and the design it presents: the
// design's folder, or a local mirror of it for a design on a server. Main
// thread; a new presentation emits `changed`.
class DesignWorkspace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The Work project's workspace, one per host id and project while the host object stays the same.
    static DesignWorkspace& workspace(const QString& workRoot, const std::shared_ptr<ProjectHost>& host,
                                      const QUuid& workProjectID);

    virtual DesignProjectStore& store() = 0;
    virtual std::optional<QString> presentationRoot() const = 0;
    // Makes the design the store's selected one and presents it; fails with
    // the catalog's missing when the store does not list it.
    virtual QFuture<void> selectWorkProject(const QUuid& designID) = 0;

    // Every chat conversation of every open design workspace, local and
    // remote; a workspace adds its chats as it opens them and removes them as
    // they go.
    static std::vector<HarnessSession*>& liveSessions();
    // Detaches a remote chat from every design workspace.
    static void removeRemote(HarnessSession& session);
    // Opens the Work project's design studio on the design that holds the
    // chat; nothing for a chat that is not live or belongs to another project.
    static QFuture<void> openLiveSession(const QUuid& sessionID, const QUuid& workProjectID);
    // Lets the design services make design agents; at launch.
    static void installSessionMaker();

Q_SIGNALS:
    void changed();
};

} // namespace mirovanti
