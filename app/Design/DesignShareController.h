#pragma once

#include "app/Design/DesignShareClient.h"
#include "app/Design/DesignShareRecord.h"
#include "core/Foundation/FutureWaiters.h"

#include <QFuture>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace mirovanti {

class DesignShareWatcher;

// Keeps one design root published as a public preview link: creates it,
// uploads the design a short while after each change (skipping passes that
// change nothing), resumes a saved share at start and deletes the link on
// stop. One per root in the process. Main thread.
class DesignShareController : public QObject {
    Q_OBJECT
public:
    enum class Phase { off, starting, live, uploading, stopping };

    static constexpr qint64 bundleLimit = 10 * 1024 * 1024;
    static inline const QString tooLarge = QStringLiteral("The design is larger than 10 MB and can't be shared.");

    // The controller of a root, made on first use with the built-in service,
    // "design-shares" in the support folder and a 2.5 s wait; spellings of one
    // root share it.
    static DesignShareController& shared(const QString& root);

    // Resumes the root's saved share, if any: live, watching, one pass at once.
    DesignShareController(QString root, DesignShareClient client, DesignShareStore store,
                          std::chrono::milliseconds debounce, QObject* parent = nullptr);
    ~DesignShareController() override;

    // Creates the link and runs the first upload; ends when that has ended,
    // when creation failed, or at once when shared or busy.
    QFuture<void> share();
    // Deletes the link once any running upload has ended, and forgets it.
    QFuture<void> stopSharing();
    // A change in the design's folders: an upload after the wait.
    void filesChanged();

    const QString& root() const { return m_root; }
    bool isSharing() const { return m_record.has_value(); }
    const std::optional<DesignShareRecord>& record() const { return m_record; }
    Phase phase() const { return m_phase; }
    const std::optional<QString>& failure() const { return m_failure; }
    const QStringList& skippedAssets() const { return m_skippedAssets; }

Q_SIGNALS:
    // Any of record, phase, failure or skipped assets was set.
    void changed();

private:
    void startWatching();
    void schedule(std::chrono::milliseconds after);
    QFuture<void> upload();
    void runLoop();
    void uploadOnce(std::function<void()> done);
    void sendBundle(const DesignShareRecord& pass, std::shared_ptr<const DesignShareBundle> bundle,
                    std::function<void()> done);
    void finishPass(const DesignShareRecord& pass, const DesignShareBundle& bundle, const QStringList& missing);
    // Sends the assets one after another; `done` gets the first failure's text.
    void putAssets(const DesignShareRecord& pass, std::vector<DesignShareBundle::Asset> assets,
                   std::function<void(std::optional<QString>)> done);
    void setPhase(Phase phase);
    void setFailure(std::optional<QString> failure);
    static QString describe(const std::exception& error);

    QString m_root;
    DesignShareClient m_client;
    DesignShareStore m_store;
    std::chrono::milliseconds m_debounce;
    std::optional<DesignShareRecord> m_record;
    Phase m_phase = Phase::off;
    std::optional<QString> m_failure;
    QStringList m_skippedAssets;
    std::unique_ptr<DesignShareWatcher> m_watcher;
    QTimer* m_pending = nullptr;
    bool m_running = false;
    bool m_again = false;
    FutureWaiters<void> m_loopEnded;
    std::optional<QString> m_sentDigest;
};

} // namespace mirovanti
