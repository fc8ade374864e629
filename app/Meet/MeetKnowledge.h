#pragma once

#include "core/Agent/IndexedFile.h"
#include "core/Meet/MeetKnowledgeText.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

class HarnessSession;
class ProjectHost;
struct Project;

// What a meeting agent can ask about its project without starting an agent:
// status, one thread's report and a knowledge search. Every answer is one
// bounded plain text for the voice model; nothing fails. GUI thread.
namespace MeetKnowledge {

// An open thread of the project.
struct ThreadSummary {
    QUuid id;
    QString title;
    std::optional<QString> kind;
    // "Claude", "Codex" or "Gemini".
    QString engine;
    bool working = false;
    // The last assistant row with text.
    std::optional<QString> lastReply;
    bool operator==(const ThreadSummary&) const = default;
};

ThreadSummary summary(const HarnessSession& session);
// The first 8 characters of the id, lower-cased.
QString shortID(const QUuid& id);
// "working" or "idle".
QString workState(bool working);
// The project's open threads, each before its children and each once.
std::vector<ThreadSummary> threads(const Project& project, const std::optional<QUuid>& excluding = {});
// Board progress, doing and blocked tasks, recent commits, open threads and
// waiting questions in at most 3,000 characters.
QFuture<QString> projectStatus(const Project& project, ProjectHost& host, const std::optional<QUuid>& excluding = {});
// The state and last report of the thread named by an id start or its title.
QString threadReport(const QString& name, const Project& project, const std::optional<QUuid>& excluding = {});

// At most five labelled snippets from the project's memory, docs and commit
// messages.
QFuture<QString> search(const QString& query, const Project& project, ProjectHost& host);
// README and docs files of a folder on this machine (at most 400).
std::vector<IndexedFile> docFiles(const QString& path);
// The git arguments of the commit search; none without a word of three or more characters.
std::optional<QStringList> commitArguments(const QString& query);
QFuture<std::vector<Snippet>> commitSnippets(const QString& query, const QString& path, ProjectHost& host);
struct RemoteFiles {
    std::vector<RemoteFile> memory;
    std::vector<RemoteFile> docs;
};
// A server project's memory and docs files, at most 80 read, through its host only.
QFuture<RemoteFiles> remoteFiles(const Project& project, ProjectHost& host);

} // namespace MeetKnowledge
} // namespace mirovanti
