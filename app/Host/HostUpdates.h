#pragma once

#include "core/Host/HostdRelease.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <optional>

namespace mirovanti {

class HostRegistry;
struct HostExitStatus;

// The daemon updates of the connected hosts: the release each one is offered
// after its connect, the status line and the new-version notices, and the
// update dialog's state with the run it starts over the host's ssh master.
// Main thread.
class HostUpdates : public QObject {
    Q_OBJECT
public:
    static HostUpdates& shared();
    explicit HostUpdates(HostRegistry& registry);

    // ---- Releases ------------------------------------------------------------

    QHash<QString, HostdRelease> available;
    QHash<QString, QString> reasons;
    // Why the host's last check decided nothing (the manifest or the host
    // could not be read), until a check reads the manifest again.
    QHash<QString, QString> failures;
    // Hosts whose notice is still to be shown, oldest first.
    QStringList notices;
    // Removes every notice of the host.
    void dismissNotice(const QString& id);

    // Compares the host's daemon with the release manifest; silent on failure.
    QFuture<void> check(const QString& id);

    // ---- The update dialog and its run ---------------------------------------

    std::optional<QString> selected;
    QString fromVersion = QStringLiteral("unknown");
    QString targetVersion = QStringLiteral("unknown");
    QUuid preparation = QUuid::createUuid();
    std::optional<int> workingCount;
    bool workingUnknown = false;
    QString log;
    bool running = false;
    bool finished = false;
    bool preparing = false;

    // Opens the dialog for the host and counts its working sessions.
    void prepare(const QString& id);
    // Closes the dialog; not while a run is in progress.
    void close();
    // Runs the update of the selected host; ends with the run.
    QFuture<void> update();

    HostRegistry& registry;
    static constexpr int maxReconnectAttempts = 8;
    std::chrono::milliseconds reconnectPause {3000};
    // Tests serve their own manifest and script.
    QUrl manifestURL = HostdRelease::manifestURL();
    std::optional<QString> scriptPath;

Q_SIGNALS:
    void changed();

private:
    struct Run;
    void countWorkingSessions(const QString& id, const QUuid& token);
    void failed(const QString& id, const QString& reason);
    void offer(const QString& id, const HostdRelease& release, const QByteArray& probeOutput);
    void runScript(const std::shared_ptr<Run>& run);
    void scriptEnded(const std::shared_ptr<Run>& run, const HostExitStatus& status);
    void reconnect(const std::shared_ptr<Run>& run, int attempt);
    void confirm(const std::shared_ptr<Run>& run);
    void endRun(const std::shared_ptr<Run>& run, const std::optional<QString>& failure);
    void append(const QString& text);
};

} // namespace mirovanti
