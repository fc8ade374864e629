#pragma once

// The Claude Code session a project's trajectory follows. Only what the
// session header asks of it so far: which session, and its transcript.

#include <QObject>
#include <QUuid>
#include <optional>

namespace mirovanti {

struct ClaudeSessionLog {
    QString id;
    QString url; // the transcript file
    std::optional<QString> title;
};

class TrajectoryStore : public QObject {
    Q_OBJECT
public:
    // The project's store, made on first use. Main thread.
    static TrajectoryStore& of(const QUuid& projectID, const QString& projectPath);

    const std::optional<QString>& selectedSessionID() const { return m_selectedSessionID; }
    // The followed session's log, when its transcript was found.
    const std::optional<ClaudeSessionLog>& selectedSession() const { return m_selectedSession; }
    // Follows that Claude session, found in the Claude account homes.
    void follow(const QString& sessionID);

Q_SIGNALS:
    void changed();

private:
    explicit TrajectoryStore(QString projectPath);

    QString m_projectPath;
    std::optional<QString> m_selectedSessionID;
    std::optional<ClaudeSessionLog> m_selectedSession;
};

} // namespace mirovanti
