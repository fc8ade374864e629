#pragma once

#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

// The project tool tokens as this program knows them, and the one worker that
// reaches the keychain for them. Reads and writes run there one at a time, in
// the order they were asked for, so the writes of one key land in order and a
// read sees every write asked for before it. The copy in memory takes a write
// the moment it is asked for; when a write fails, it falls back to what the
// keychain holds. Usable from any thread; no lock is held across a keychain call.
class ProjectCLITokens {
public:
    // Both may throw; both run on the worker.
    using Read = std::function<std::optional<QString>(const QString& key)>;
    using Write = std::function<void(const std::optional<QString>& token, const QString& key)>;

    ProjectCLITokens(Read read, Write write);
    // Waits for the keychain calls already asked for.
    ~ProjectCLITokens();

    // The token in memory (inner none: there is none); none while the key is unread.
    std::optional<std::optional<QString>> known(const QString& key) const;
    // Reads the keys that are neither in memory nor being read (one whose read
    // fails stays unread). Finished once every keychain call asked for before it has ended.
    QFuture<void> load(const QStringList& keys);
    // Stores the token, or deletes the item for none. Gives none once written,
    // else the keychain's error text.
    QFuture<std::optional<QString>> write(const std::optional<QString>& token, const QString& key);
    // Blocks until every keychain call asked for has ended.
    void waitForDone() { m_worker.waitForDone(); }

private:
    struct State {
        mutable QMutex lock;
        QHash<QString, std::optional<QString>> memory; // what launches get: the latest write, else the last read
        QHash<QString, std::optional<QString>> stored; // what the keychain last said it holds
        QHash<QString, int> pendingWrites;
        QSet<QString> reading;
    };

    Read m_read;
    Write m_write;
    std::shared_ptr<State> m_state; // shared with the queued calls
    QThreadPool m_worker; // last, so it is done before the rest goes
};

} // namespace mirovanti
