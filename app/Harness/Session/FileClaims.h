#pragma once

// Which conversation last wrote each project file. When a thread writes a
// file that another active thread of the project wrote less than 15 minutes
// before, both are told (a pending context note and a message from
// "Mirovanti"), and so is an orchestrator beside them; teammates' claims
// arriving through team presence are matched the same way. In memory only,
// main thread only.

#include <QDateTime>
#include <QStringList>
#include <QUuid>
#include <functional>

namespace mirovanti {

class HarnessSession;
struct RemoteClaim;

class FileClaims {
public:
    // `path` as the engine reported it; a relative one lies under the
    // writer's working path.
    static void claim(const QString& path, HarnessSession& writer);
    // A teammate's thread edits the repository-relative `path` of the project.
    static void remoteClaim(const QString& path, const RemoteClaim& claim, const QUuid& projectID);
    // "<PROJECT UUID>:<relative path>" for a file under one of the roots
    // (the first root that holds it decides), else its standardized path.
    static QString key(const QString& path, const QStringList& roots, const QUuid& projectID);

    // The time claims are taken at; tests set their own clock.
    static std::function<QDateTime()>& clock();
    // Forgets every claim and notice (tests start from nothing).
    static void reset();
};

} // namespace mirovanti
