#pragma once

#include "core/Brisenta/BrisentaAgent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace mirovanti {

// A Claude process started ahead of a conversation's next turn, so the turn
// begins on a process that is already running. At most two exist app-wide;
// each is stopped when it waits unclaimed past its idle timeout, and all of
// them when the application quits. What the process prints before it is
// taken over is kept (up to 256 lines) and handed to the taker.
class ClaudePrewarm : public std::enable_shared_from_this<ClaudePrewarm> {
public:
    using Files = std::map<QString, QByteArray>;
    static constexpr int maxBufferedLines = 256;
    static constexpr std::size_t maxWarmProcesses = 2;

    // Starts a warm process for `args` (a Claude request; its first prompt
    // and timing are dropped). Stops the oldest warm process first when two
    // are held. Throws the broker's error when the spawn fails.
    static std::shared_ptr<ClaudePrewarm> make(const SpawnArgs& args, std::chrono::milliseconds idleTimeout,
                                               BrisentaAgent& broker = BrisentaAgent::shared());
    ~ClaudePrewarm();

    const SpawnArgs& args() const { return m_args; }
    // The broker session id; none before the spawn, after a take-over or a cancel.
    const std::optional<QUuid>& processID() const { return m_processID; }
    const Files& files() const { return m_files; }
    // Lines printed so far and not yet handed over.
    const QStringList& events() const { return m_events; }

    // Hands the process to a turn that would start with `args`, replaying the
    // buffered lines into `onEvent` first. When the process has ended or no
    // longer fits (other arguments, changed configuration files), it is
    // stopped and none is returned; the caller then spawns its own.
    std::optional<QUuid> take(const SpawnArgs& args, const BrisentaAgent::Receiver& onEvent);
    // Gives up the app-wide place without touching the process.
    void release();
    // Stops the process if this still holds one, and gives up the place.
    void cancel();
    static void cancelAll();

    // The warm processes held, oldest first.
    static const std::vector<std::shared_ptr<ClaudePrewarm>>& reservations();
    // The files the request names (its MCP configuration and settings), keyed
    // by path: JSON re-encoded with sorted keys, anything else as read, an
    // unreadable file as empty.
    static Files configurationFiles(const SpawnArgs& args);

private:
    ClaudePrewarm(SpawnArgs args, BrisentaAgent& broker);

    SpawnArgs m_args;
    BrisentaAgent& m_broker;
    std::optional<QUuid> m_processID;
    QStringList m_events;
    Files m_files;
    std::unique_ptr<QTimer> m_expiry;
};

} // namespace mirovanti
