#pragma once

#include "app/Remote/AccountHttp.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace mirovanti {

class AccountSecretStorage;
class Defaults;
class TunnelProcessHandle;
class TunnelProcessRunner;

// Makes the loopback phone server reachable from the paired phone: runs
// `cloudflared` with the tunnel token the call worker issues for this
// computer, installs a pinned, digest-checked copy when none is installed
// (without a pinned digest it says how to install cloudflared instead),
// and restarts it when it exits. With a hand-made cloudflared configuration
// present it only reads that tunnel's host name and whether it runs.
class PhoneTunnel : public QObject {
    Q_OBJECT
public:
    struct Status {
        enum class Kind {
            failed,
            running,
            installedButStopped,
            notInstalled,
            unknown,
            provisioning,
            downloading,
            starting,
        };
        Kind kind = Kind::unknown;
        QString message; // what failed
        static Status failed(const QString& message) { return { Kind::failed, message }; }
        bool operator==(const Status&) const = default;
    };

    struct Services {
        QString legacyConfigPath;
        QString binDirectory;
        Defaults* defaults = nullptr;
        AccountSecretStorage* storage = nullptr;
        AccountHttp http;
        TunnelProcessRunner* runner = nullptr;
        QStringList candidateBinaries;
        // Fetches a release binary; any status's body is the answer.
        std::function<QFuture<QByteArray>(const QUrl&)> download;
        // Ends after the seconds have passed.
        std::function<QFuture<void>(double seconds)> sleep;
        // A steady clock in seconds.
        std::function<double()> now;
        // "arm64" or "amd64".
        QString architecture;
        QHash<QString, QString> pinnedSHA256;
        // The command that installs cloudflared on this system, shown when
        // no digest is pinned and so nothing may be downloaded.
        QString installCommand;
        // Whether the process table shows a cloudflared tunnel (run off the GUI thread).
        std::function<bool()> tunnelProcessRunning;
    };

    static inline const QString hostnameKey = QStringLiteral("tunnel.hostname");
    static inline const QString tokenName = QStringLiteral("tunnelToken");
    static inline const QString version = QStringLiteral("2026.10.1");

    // The official release binaries' SHA-256 digests, per architecture; an
    // empty entry has not been pinned, and its download fails closed.
    static QHash<QString, QString> pinnedDigests();
    // /usr/local/bin, then each PATH folder.
    static QStringList defaultCandidates();
    static QString currentArchitecture();
    // The command that installs cloudflared with this system's package tool
    // (`hasTool` answers whether a program is on PATH).
    static QString installCommandFor(const QString& architecture, const std::function<bool(const QString&)>& hasTool);
    // Whether some process's command line names cloudflared and some names a tunnel.
    static bool processTableShowsTunnel();

    static PhoneTunnel& shared();

    explicit PhoneTunnel(Services services, QObject* parent = nullptr);
    ~PhoneTunnel() override;

    const Status& status() const { return m_status; }
    const QString& hostname() const { return m_hostname; }

    // Provisions and runs the managed tunnel, unless a hand-made one is
    // configured or the managed one already runs. Outcomes land in status().
    QFuture<void> ensureManaged(const QString& computerID, const QString& secret, const QString& worker);
    // Stops the managed tunnel and forgets its token and host name.
    void stopManaged();
    // Reads the hand-made tunnel again, or shows that there is none.
    void refresh();

    // The host name a hand-made configuration names; empty when none.
    static QString hostnameIn(const QString& configuration);

Q_SIGNALS:
    void changed();

private:
    QFuture<std::pair<QString, QString>> provision(const QString& computerID, const QString& secret, const QString& worker);
    QFuture<QString> downloadPinned();
    void start();
    void exited(int status);
    bool handConfigured() const;
    void setStatus(const Status& status);
    void setHostname(const QString& hostname);

    Services m_services;
    Status m_status;
    QString m_hostname;
    std::unique_ptr<TunnelProcessHandle> m_handle;
    bool m_managed = false;
    // Renewed by every stop; work begun before it drops its result.
    quint64 m_run = 0;
    std::optional<std::pair<QString, QString>> m_launch; // executable, token
    double m_startedAt = 0;
    int m_fastExits = 0;
    int m_launches = 0;
    int m_refreshes = 0;
};

} // namespace mirovanti
