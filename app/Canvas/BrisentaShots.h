#pragma once

#include "core/Brisenta/BrisentaArtboard.h"
#include "core/Brisenta/BrisentaTheme.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class BrisentaWorkspace;

// Keeps a PNG of every artboard at 1200, 768 and 390 points in its design
// folder's shot store. Only shots whose stamp (the artboard's code and its
// library) changed are queued; jobs are captured one at a time, each in a
// hidden page of the folder's profile, and every saved shot raises the
// workspace's `snapshotRevision`. Main thread.
class BrisentaShots : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<int, 3> widths {1200, 768, 390};
    static constexpr std::chrono::milliseconds defaultTimeout {25000};

    struct Job {
        QString designDir;
        QString file; // with ".tsx"
        QString code;
        std::optional<QString> library;
        BrisentaTheme theme;
        int width = 0;
        // The height a canvas page of this code measured once it had grown: till
        // the hidden page reaches it, its answers are passed over.
        int settledHeight = 0;
    };

    static BrisentaShots& shared();
    // `timeout` bounds one capture, from page load to the page's answer.
    explicit BrisentaShots(BrisentaWorkspace& workspace, std::chrono::milliseconds timeout = defaultTimeout,
                           QObject* parent = nullptr);
    ~BrisentaShots() override;

    // Queues the shots of the artboards whose stamps changed; returns at once.
    // A folder's first call queues once its stored stamps are read.
    void capture(const std::vector<BrisentaArtboard>& artboards, const QString& designDir, const BrisentaTheme& theme,
                 const std::optional<QString>& library);

    // Takes the artboard's shot at its width again, once its page has grown to
    // `height`: a canvas page measured it taller than its shot. A job of the same
    // shot still queued waits for the taller of the two heights instead.
    void retake(const BrisentaArtboard& artboard, const QString& designDir, const BrisentaTheme& theme,
                const std::optional<QString>& library, double height);

    // The stored fingerprint of a shot: "3:", the code's hash, ":", the library's or "-".
    static QString stamp(const QString& code, const std::optional<QString>& library);
    static QString hash(const QString& text);

    const std::deque<Job>& queue() const { return m_queue; }
    bool isRunning() const { return m_running != nullptr; }
    // A folder's stored stamps are being read.
    bool isReadingManifest() const { return !m_waitingForManifest.isEmpty(); }

Q_SIGNALS:
    void jobStarted(const QString& file, int width);
    // `saved` when a PNG came back and was handed to the store.
    void jobFinished(const QString& file, int width, bool saved);

private:
    class Capture;

    // The last capture asked for a folder whose stamps are being read.
    struct Waiting {
        std::vector<BrisentaArtboard> artboards;
        BrisentaTheme theme;
        std::optional<QString> library;
    };

    void readManifest(const QString& designDir);
    void drain();
    void finished(const std::optional<QString>& dataURL);

    BrisentaWorkspace& m_workspace;
    std::chrono::milliseconds m_timeout;
    // By design folder, a line feed and the shot key, so equal artboards of two projects both get shots.
    QHash<QString, QString> m_hashes;
    QSet<QString> m_loadedManifests;
    QHash<QString, Waiting> m_waitingForManifest;
    std::deque<Job> m_queue;
    std::optional<Job> m_job;
    std::unique_ptr<Capture> m_running;
};

} // namespace mirovanti
