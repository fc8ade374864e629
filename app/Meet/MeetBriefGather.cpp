/*
 * Collects what a project's brief is rendered from: recent commits, open conversations and their
 * questions, decisions, the task plan and recent meets. The sources are chained, with the git log
 * first, then the conversations, then the decisions, then the plan, and one promise is fulfilled
 * at the end. Continuations run on the application object's thread, while remote decisions are
 * read on a pool. A failed git log or decision read leaves its part empty and does not stop the
 * brief.
 */
#include "app/Meet/MeetBriefGather.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Meet/MeetReadPool.h"
#include "app/Models/Project.h"
#include "app/Tasks/TaskStore.h"
#include "core/Foundation/EnumNames.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Harness/HarnessText.h"
#include "core/Host/HostFiles.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryStore.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSet>
#include <QtConcurrent>
#include <algorithm>
#include <memory>

namespace mirovanti::MeetBrief {

namespace {

// One trimmed line per commit, blank ones dropped. A git run that did not succeed gives no lines,
// just as an empty history does.
QStringList commitLines(const HostGitResult& result)
{
    QStringList lines;
    if (!result.succeeded())
        return lines;
    for (const QString& line : result.out().split(QRegularExpression(QStringLiteral("\r\n|[\n\r]")))) {
        const QString trimmed = text::trimmedWhiteSpace(line);
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

std::optional<QString> lastAssistantText(const HarnessSession& session)
{
    const auto& items = session.items();
    // Walks back from the end, so the latest assistant item wins even if its text is empty;
    // nullopt means that there is none.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->kind() == HarnessItem::Kind::assistant)
            return it->text();
    return std::nullopt;
}

std::vector<HarnessSession*> openConversations(const QUuid& projectID, const std::optional<QUuid>& excluding)
{
    std::vector<HarnessSession*> out;
    // With no id to exclude, the comparison with the empty optional is true for every session, so
    // none is left out.
    for (HarnessSession* session : HarnessSession::conversations(projectID))
        if (!session->isClosed && session->id != excluding)
            out.push_back(session);
    return out;
}

} // namespace

QFuture<QStringList> localDecisions(const QString& path)
{
    const std::shared_ptr<ProjectHost> here = LocalHost::sharedHost();
    return withHostFiles(here, path, [path](HostFiles&) {
        std::vector<MemoryEntry> entries;
        try {
            entries = MemoryStore::load(path, LocalHost::shared());
        } catch (const std::exception&) {
            return QStringList();
        }
        // Decisions that are no longer active go before the sort and the cut, so they cannot use
        // up any of the twelve places.
        std::erase_if(entries, [](const MemoryEntry& entry) {
            return entry.kind != MemoryKind::decision || entry.status != MemoryStatus::active;
        });
        std::sort(entries.begin(), entries.end(), [](const MemoryEntry& a, const MemoryEntry& b) {
            // Newest first; the id settles equal dates, so the order is the same on each run.
            return a.date != b.date ? a.date > b.date : a.id < b.id;
        });
        QStringList titles;
        for (size_t i = 0; i < std::min<size_t>(entries.size(), 12); ++i)
            titles.append(entries[i].title);
        return titles;
    });
}

QFuture<QStringList> remoteDecisions(const QString& path, ProjectHost& host)
{
    // Each read is waited for before the next one starts, which is why this runs on a pool thread.
    // The host is captured by reference and must outlive the returned future.
    return QtConcurrent::run(&meetReadPool(), [path, &host] {
        const QString folder = path + QStringLiteral("/.mirovanti/memory/decisions");
        std::vector<HostFileEntry> entries;
        try {
            entries = awaitHostResult(host.listDirectory(folder));
        } catch (const std::exception&) {
            return QStringList();
        }
        std::erase_if(entries, [](const HostFileEntry& entry) { return !entry.name.endsWith(QLatin1String(".md")); });
        // Ordered by file name, since the directory entries are all there is to sort by before the
        // files are read.
        std::sort(entries.begin(), entries.end(),
            [](const HostFileEntry& a, const HostFileEntry& b) { return a.name < b.name; });
        QStringList titles;
        for (const HostFileEntry& entry : entries) {
            // Counts titles found, not files tried: with 14 files of which two are unreadable or
            // have no title, the other 12 still fill the list.
            if (titles.size() >= 12)
                break;
            const QString file = entry.path.isEmpty() ? folder + QLatin1Char('/') + entry.name : entry.path;
            QByteArray bytes;
            try {
                bytes = awaitHostResult(host.readFile(file, std::nullopt));
            } catch (const std::exception&) {
                continue;
            }
            if (const auto title = decisionTitle(QString::fromUtf8(bytes)))
                titles.append(*title);
        }
        return titles;
    });
}

QFuture<QString> gather(const Project& project, ProjectHost& host, const std::optional<QUuid>& excluding)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> brief = promise->future();
    QObject* gui = QCoreApplication::instance();
    // Asked for before git is started, so the plan need not wait for the log; its answer is picked
    // up last, in finish.
    const QFuture<TaskPlan> board = TaskStore::store(project).answeredPlan();
    receivedBy(gui, host.git({QStringLiteral("log"), QStringLiteral("--oneline"), QStringLiteral("-n"),
        QStringLiteral("15")},
            project.path, {}))
        .then(gui, [](const HostGitResult& result) { return commitLines(result); })
        .onFailed(gui, [] { return QStringList(); })
        .then(gui, [promise, project, &host, excluding, board, gui](const QStringList& commits) {
            // Sessions are read in this one continuation and copied into plain values, so the
            // later steps hold no session pointers that could go stale while they wait.
            std::vector<ThreadLine> threads;
            QStringList questions;
            QSet<QString> askedIDs;
            const auto conversations = openConversations(project.id, excluding);
            for (HarnessSession* session : conversations)
                threads.push_back({session->title(),
                    session->kind ? std::optional<QString>(toString(*session->kind)) : std::nullopt,
                    toString(session->provider()), session->isBusy(), lastAssistantText(*session)});
            for (HarnessSession* session : conversations)
                for (const auto& entry : session->openThreadQuestions()) {
                    // The same question can be open in more than one conversation; it is listed
                    // once, under the first that has it.
                    if (askedIDs.contains(entry.id))
                        continue;
                    askedIDs.insert(entry.id);
                    questions.append(MeetStore::oneLine(entry.title) + QStringLiteral(": ") + MeetStore::oneLine(entry.question));
                }
            // Captures copies because it runs after this continuation has returned, and it is
            // shared by the success and failure paths below.
            const auto finish = [promise, project, board, commits, threads, questions, gui](const QStringList& decisions) {
                receivedBy(gui, board).then(gui, [=](const TaskPlan& plan) {
                    promise->addResult(render(project.name, plan, commits, threads, questions, decisions,
                        MeetStore().recent(project.id, 3)));
                    promise->finish();
                });
            };
            // A project with a host id keeps its decisions on that host, so they are read there
            // and not from the local disk. If the read fails, finish still runs, with no
            // decisions.
            receivedBy(gui, project.hostID ? remoteDecisions(project.path, host) : localDecisions(project.path))
                .then(gui, finish).onFailed(gui, [finish] { finish({}); });
        });
    return brief;
}

} // namespace mirovanti::MeetBrief
