#pragma once

#include "core/Usage/UsageScanner.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace mirovanti {

class Defaults;
class SerialQueue;

// Opt-in sharing of usage: every five minutes the usage events that the
// engines' transcripts gained since sharing was switched on are labelled with
// their thread role and uploaded in batches for the signed-in design-service
// account. Main thread; the scanner and the keychain run on a serial queue.
class UsageSync : public QObject {
    Q_OBJECT
public:
    static constexpr int interval = 300; // seconds between passes
    static constexpr int batchesPerPass = 10;

    struct Options {
        Defaults* defaults = nullptr;
        QString stateFile;
        QUrl accountURL; // the design service's `/auth/me`
        QUrl endpoint; // the usage-ingest `/ingest`
        QString home; // the user's home folder
        // The design service's session token; called on the serial queue.
        std::function<std::optional<QString>()> token;
        // False in tests: `start()` then makes no timer and runs no pass.
        bool timerAllowed = true;
    };

    static UsageSync& shared();
    explicit UsageSync(Options options, QObject* parent = nullptr);
    ~UsageSync() override;

    bool enabled() const { return m_enabled; }
    QString status() const { return m_status; }
    bool hasTimer() const { return m_timer != nullptr; }
    bool passRunning() const { return m_running; }

    // The folders of the engine accounts besides the shared homes (given by
    // the accounts' owner; asked at every pass).
    void setProfileRoots(std::function<std::vector<UsageLogRoot>()> roots) { m_profileRoots = std::move(roots); }

    // Makes the timer and starts a first pass; once only, never in the MCP modes.
    void start();
    void setEnabled(bool enabled);
    // Starts a pass unless sharing is off or one is running.
    void syncNow();

    // Session digest to thread role, from the stored conversation records.
    static QHash<QString, QString> roleMap(const Defaults& defaults);
    // Whether the program runs as one of its MCP servers (an argument "--mcp…").
    static bool isMCPMode(const QStringList& arguments);

Q_SIGNALS:
    void enabledChanged();
    void statusChanged();
    void passFinished();

private:
    struct Pass;
    void setStatus(const QString& status);
    bool current(const Pass& pass) const;
    void checkAccount(const std::shared_ptr<Pass>& pass);
    void nextBatch(const std::shared_ptr<Pass>& pass);
    void upload(const std::shared_ptr<Pass>& pass, const QList<UsageEvent>& events);
    void finish(const std::shared_ptr<Pass>& pass);
    void setLastSync(const std::shared_ptr<Pass>& pass);
    std::vector<UsageLogRoot> roots() const;
    // Runs `work` on the queue, then `then` with its result here.
    template <typename Result>
    void onQueue(std::function<Result()> work, std::function<void(Result)> then);

    Options m_options;
    Defaults& m_defaults;
    bool m_enabled;
    QString m_status;
    std::unique_ptr<SerialQueue> m_queue;
    std::shared_ptr<UsageScanner> m_scanner; // used on the queue only
    QNetworkAccessManager* m_network;
    QTimer* m_timer = nullptr;
    bool m_running = false;
    std::shared_ptr<Pass> m_pass;
    QUuid m_generation = QUuid::createUuid();
    std::function<std::vector<UsageLogRoot>()> m_profileRoots;
};

} // namespace mirovanti
