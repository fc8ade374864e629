#pragma once

#include "app/Host/HostdEventStream.h"
#include "core/Host/HostdProcessMessages.h"
#include "core/Host/HostdProcessTracker.h"

#include <QFuture>
#include <QObject>
#include <QStringDecoder>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

template <typename T> class QPromise;

namespace mirovanti {

class HostdClient;

// One shell command run in a folder on a server through its host daemon,
// detached, with its merged output and exit code published as they arrive.
// There is no way to stop it from here. Main thread.
class ServerCommandRun : public QObject {
    Q_OBJECT
public:
    // Past this many bytes of UTF-8 the output is cut to its last `outputKept` characters.
    static constexpr qsizetype outputLimit = 200000;
    static constexpr qsizetype outputKept = 100000;

    explicit ServerCommandRun(QObject* parent = nullptr);
    ~ServerCommandRun() override;

    const QString& output() const { return m_output; }
    const std::optional<qint32>& exitCode() const { return m_exitCode; }
    bool isRunning() const { return m_running; }
    // Why the command did not start.
    const std::optional<QString>& error() const { return m_error; }

    // Starts the command in the folder and ends when it has exited, failed
    // to start, or the host's event stream stopped; nothing while a run goes.
    QFuture<void> start(const QString& command, const QString& directory, std::shared_ptr<HostdClient> client);

    // POST "/processes": the command through a login shell, detached.
    static HostdProcessRequest request(const QString& command, const QString& directory);

Q_SIGNALS:
    void changed();

private:
    void receive(const HostdEvent& event);
    void apply(const HostdProcessTracker::Step& step);
    void askState();
    void append(const QByteArray& bytes);
    void finish(std::optional<qint32> exitCode, bool announce = true);

    QString m_output;
    qsizetype m_outputBytes = 0;
    std::optional<qint32> m_exitCode;
    bool m_running = false;
    std::optional<QString> m_error;

    int m_run = 0; // replies and events of an earlier run find it changed
    std::shared_ptr<HostdClient> m_client;
    HostdEventSubscription m_subscription;
    std::optional<QUuid> m_streamObserver;
    QString m_processID;
    std::optional<HostdProcessTracker> m_tracker; // once the process is started
    std::vector<HostdEvent> m_early;              // events before the start's reply
    QStringDecoder m_decoder;
    std::shared_ptr<QPromise<void>> m_ended;
};

} // namespace mirovanti
