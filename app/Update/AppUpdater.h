#pragma once

#include "core/Foundation/Error.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace mirovanti {

class Defaults;

// One release as the feed describes it.
struct AppRelease {
    QString version;
    QString notes;
    QUrl url;
    QString sha256; // lower case
    qint64 size = 0; // bytes; 0 when the feed gives none
    QString minimumSystemVersion;
    std::optional<QDateTime> pubDate;

    bool operator==(const AppRelease&) const = default;
};

// The self-updater: one shared object that checks the release feed and runs
// one check or installation at a time.
class AppUpdater : public QObject {
    Q_OBJECT
public:
    // What the updater is doing or last found, with what goes with it.
    struct Phase {
        enum Kind { idle, checking, upToDate, available, downloading, verifying, readyToRelaunch, failed };
        Phase(Kind kind = idle) // NOLINT: a bare kind is a phase without payload
            : kind(kind)
        {
        }
        static Phase offering(AppRelease release);
        static Phase downloadingAt(double fraction);
        static Phase failure(QString message);

        Kind kind;
        AppRelease release; // available
        double fraction = 0; // downloading, 0 to 1
        QString message; // failed

        bool operator==(const Phase&) const = default;
    };

    // The updater's own failure; its message is the sentence shown.
    class UpdateError : public Error {
    public:
        using Error::Error;
    };

    using Progress = std::function<void(double fraction)>;
    // The installation's three steps, replaceable before an installation
    // starts. A download reports through its progress function from any
    // thread and ends with done(path) or fail(sentence) on the main thread;
    // prepare and scheduleSwap run off the main thread and throw.
    struct InstallSteps {
        std::function<void(const AppRelease&, Progress progress, std::function<void(QString image)> done,
                           std::function<void(QString message)> fail)>
            download;
        std::function<QString(const QString& image, const QString& sha256)> prepare;
        std::function<void(const QString& staged)> scheduleSwap;

        // The real download. This system has no signed release format to
        // stage and swap in yet, so the live preparation and swap are unset
        // and an installation refuses before it downloads anything.
        static InstallSteps live();
    };

    static AppUpdater& shared();
    // The running program's version.
    static QString currentVersion();

    Phase phase() const { return m_phase; }
    void setPhase(const Phase& phase);
    // A newer version is on its way: offered, downloading, checked or waiting for a restart.
    bool updateAvailable() const;
    std::optional<QDateTime> lastChecked() const { return m_lastChecked; }
    // A check or an installation is running.
    bool isBusy() const { return m_busy; }
    // The release the last installation started with.
    const AppRelease& installing() const { return m_installing; }

    // Checks the feed; returns at once. A silent check keeps its failures to
    // itself and asks for the panel when it finds a release to install.
    void check(bool silent);
    // Downloads, verifies and stages the release; returns at once.
    void install(const AppRelease& release);
    void setSteps(InstallSteps steps) { m_steps = std::move(steps); }
    // How long a check waits for the feed's server; tests shorten it.
    void setFeedTimeout(std::chrono::milliseconds timeout) { m_feedTimeout = timeout; }
    // Whether this system can install a release in place; where it cannot,
    // the release is had from the address its feed gives.
    bool canInstall() const { return m_steps.prepare && m_steps.scheduleSwap; }

    static bool isNewer(const QString& candidate, const QString& current);
    static bool satisfies(const QString& minimumSystemVersion, int major, int minor, int patch);
    // May store the install identifier in the defaults.
    static QNetworkRequest feedRequest(const QUrl& feed, const QString& version, Defaults& defaults);
    static constexpr std::chrono::milliseconds defaultFeedTimeout = std::chrono::seconds(60);
    // The release in a feed document; throws Error when it is unreadable.
    static AppRelease decodeRelease(const QByteArray& body);
    // Throws UpdateError when the file's SHA-256 is not the expected lower-case text.
    static void verify(const QString& path, const QString& sha256);
    // The file a release downloads into, inside the private folder.
    static QString downloadFileName(const QString& version);

Q_SIGNALS:
    void phaseChanged();
    void lastCheckedChanged();
    // A silent check found a release to install: the panel should show.
    void panelWanted();

private:
    AppUpdater() = default;
    void finishTask();
    QNetworkAccessManager& network();

    Phase m_phase;
    std::optional<QDateTime> m_lastChecked;
    bool m_busy = false;
    InstallSteps m_steps = InstallSteps::live();
    AppRelease m_installing;
    QNetworkAccessManager* m_network = nullptr;
    std::chrono::milliseconds m_feedTimeout = defaultFeedTimeout;
};

} // namespace mirovanti
