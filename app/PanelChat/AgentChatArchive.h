#pragma once

// "agent-chats.json" of the support folder: every panel chat's saved entry
// by chat key, read once and kept in memory, written 0.8 s after the last
// change, atomically and readable by the owner alone (it holds conversation
// text). A file that cannot be read or decoded is set aside before the first
// save; a bad entry or message in a readable one is kept as it was and
// written back with every save.

#include "app/PanelChat/AgentChat.h"
#include "core/Foundation/KeptRecords.h"

#include <QHash>
#include <QSet>
#include <map>

class QTimer;

namespace mirovanti::AgentChatArchive {

QString path();
std::optional<AgentChat::Saved> entry(const QString& key);
// Replaces the key's entry and starts the wait for the write again.
void put(const QString& key, AgentChat::Saved saved);
// The debounce before the write (tests watch it).
QTimer& saveTimer();
// Forgets what was read: the next use reads the file again.
void forget();
// Where a file that could not be read was kept, once: later calls answer nothing.
QString takeUnreadable();
// How many chats and messages could not be read and are kept, once.
QString takeKeptNotice();
// The engine conversations of every saved chat, those a reset or a change
// of engine left too, as lower-case ids.
QSet<QString> engineSessionIDs();

// What could not be read, by chat key: a whole chat, or messages of one.
struct Kept {
    std::map<std::string, Json> chats;
    std::map<std::string, KeptRecords> messages;
};
// The file's text and back; decoding keeps what it cannot read in `kept`
// (when given), and encoding writes it back after the rest.
Json encode(const QHash<QString, AgentChat::Saved>& archive, const Kept& kept = {});
QHash<QString, AgentChat::Saved> decode(const Json& object, Kept* kept = nullptr);

} // namespace mirovanti::AgentChatArchive
