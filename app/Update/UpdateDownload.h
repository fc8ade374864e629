#pragma once

#include "app/Update/AppUpdater.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QFile;

namespace mirovanti {

// Fetches a release's disk image into this user's private temporary folder,
// reporting the fraction received and trying a passing network failure
// twice more after short pauses.
class UpdateDownload : public QObject {
public:
    struct Options {
        int transferTimeoutMs = 120 * 1000; // silence within one attempt
        int overallTimeoutMs = 3600 * 1000; // one attempt, start to end
        // Waits before another attempt; tests count the pauses instead.
        std::function<void(int ms, std::function<void()> then)> pause;
    };

    // Ends with done(path) or fail(sentence), on the calling thread.
    static void start(const AppRelease& release, AppUpdater::Progress progress,
                      std::function<void(QString image)> done, std::function<void(QString message)> fail,
                      Options options);

private:
    UpdateDownload(AppRelease release, AppUpdater::Progress progress, std::function<void(QString)> done,
                   std::function<void(QString)> fail, Options options);
    void attempt();
    void attemptEnded();
    void failWith(const QString& message);

    AppRelease m_release;
    AppUpdater::Progress m_progress;
    std::function<void(QString)> m_done;
    std::function<void(QString)> m_fail;
    Options m_options;
    int m_attempts = 0;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_file;
    QTimer m_overall;
    bool m_tooLong = false;
    QString m_writeError;
};

} // namespace mirovanti
