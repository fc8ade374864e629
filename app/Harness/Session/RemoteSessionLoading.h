#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

namespace mirovanti {

class HarnessSession;
struct Project;

// Per remote project: where reading its conversation list and each
// conversation's rows from the host stands. Views showing the project
// redraw on `changed`. Main thread.
class RemoteSessionLoading : public QObject {
    Q_OBJECT
public:
    // The state of a host's session list or of one transcript.
    struct Phase {
        enum class Kind { loading, ready, failed };
        Kind kind = Kind::ready;
        QString message; // failed only

        static Phase loading() { return {Kind::loading, {}}; }
        static Phase failed(QString message) { return {Kind::failed, std::move(message)}; }
        bool operator==(const Phase&) const = default;
    };

    // The phase of the project's conversation list.
    const Phase& list() const { return m_list; }
    void setList(const Phase& phase);
    // The phase of each conversation's rows, by conversation id.
    const QHash<QUuid, Phase>& transcripts() const { return m_transcripts; }
    void setTranscript(const QUuid& sessionID, const Phase& phase);
    void clearTranscripts();
    // The host's conversation list of the project has been read and
    // reconciled since its binding last started.
    bool knowsList = false;

    // The project's state, made on first use.
    static RemoteSessionLoading& state(const QUuid& projectID);
    // The phase of one conversation: the list's until it is known, then
    // its rows' when the host has the conversation, else ready.
    Phase phase(const HarnessSession& session) const;
    // The name of the project's host, "server" when no host record has its id.
    static QString hostName(const Project& project);
    // What a project's views show: ready without a host; the host's
    // connection while it is not connected; then the conversation's phase,
    // or without one the list's.
    static Phase presentation(const Project& project, const HarnessSession* session);
    // Reads the project's conversations again, or connects its host again
    // when it has no running binding; nothing without a host.
    static void retry(const Project& project);

Q_SIGNALS:
    // What the project's views show of its host's sessions may have changed.
    void changed();

private:
    Phase m_list = Phase::loading();
    QHash<QUuid, Phase> m_transcripts;
};

} // namespace mirovanti
