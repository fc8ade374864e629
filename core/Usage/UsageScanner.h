#pragma once

#include "core/Usage/UsageEvent.h"
#include "core/Usage/UsageParser.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace mirovanti {

// One folder of engine transcripts and the engine word its files are parsed as.
struct UsageLogRoot {
    QString path;
    QString provider; // "claude", "codex" or "gemini"

    bool operator==(const UsageLogRoot&) const = default;
};

// Where one transcript file was left.
struct UsageScanCursor {
    quint64 offset = 0; // just past the last line break consumed
    QString identity;
    UsageParser parser;
    bool skippingOversizeLine = false; // the bytes from offset on end an over-long line
};

// The scanner's state, also its file's JSON form.
struct UsageScanState {
    qint64 boundary = 0;
    QString owner;
    std::map<QString, UsageScanCursor> cursors; // by resolved path
    QList<UsageEvent> pending;

    QByteArray toJson() const;
    static UsageScanState fromJson(QByteArrayView bytes); // throws DecodeError
};

// Reads every engine transcript under some folders from where it stopped last
// time and hands out the new usage events in small batches, which stay pending
// until acknowledged. Its positions and pending events survive restarts in one
// JSON file. Nothing recorded at or before the boundary is reported. Not
// thread-safe: the caller runs it on one serial queue; reading blocks.
class UsageScanner {
public:
    static constexpr int batchLimit = 40;
    static constexpr qint64 readBudget = 33'554'432;
    static constexpr qint64 readChunk = 262'144;
    static constexpr qint64 longestLine = 8'388'608;

    using Cursor = UsageScanCursor;
    using State = UsageScanState;

    explicit UsageScanner(QString file);

    // The next events (at most 40), the pending ones first. Throws Error when
    // a transcript fails in the middle of a read or the state cannot be saved.
    QList<UsageEvent> batch(const std::vector<UsageLogRoot>& roots, qint64 boundary, const QString& owner,
                            const QHash<QString, QString>& roles);
    // Drops the events from the front of the pending list when they are its
    // first entries under the same boundary and owner.
    void acknowledge(const QList<UsageEvent>& events, qint64 boundary, const QString& owner);
    // Saves an empty state.
    void discard();
    // True once after an undecodable state file was set aside and the scanner
    // started from an empty state; until asked, `batch` hands out nothing.
    bool takeStateReset();

private:
    State& state();
    void save(const State& state);
    // False when the file cannot be opened or positioned (passed over).
    bool scanFile(const QString& path, const QString& key, const UsageLogRoot& root,
                  const QHash<QString, QString>& projects, const QHash<QString, QString>& roles, State& next,
                  qint64& budget, QList<UsageEvent>& events);

    QString m_file;
    std::optional<State> m_state;
    bool m_stateReset = false;
    QSet<QString> m_loggedUnreadable; // paths already logged as not openable
};

} // namespace mirovanti
