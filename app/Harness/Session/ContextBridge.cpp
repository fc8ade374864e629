/*
 * Answers `ctx` requests by tying each one to a pair of folders and then running the named command
 * there. `install` hands `perform` to BrowserBridge; `perform` brings the request to the
 * application's thread, and contextAnswer asks `roots` for the folders before it looks at the
 * command. The memory command works on the context folder, the other commands on the code folder.
 */
#include "app/Harness/Session/ContextBridge.h"

#include "app/Agent/BrowserBridge.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Store/ProjectStore.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThread>

namespace mirovanti::ContextBridge {

namespace {

Json contextError(const QString& text)
{
    return Json { { "error", text } };
}

QString contextText(const Json& body, const char* key)
{
    // A missing key and a value that is not a string both give a null QString, so callers need no
    // type check of their own.
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QFuture<Json> contextAnswer(const QString& command, const Json& body)
{
    const std::optional<Roots> found = roots(body);
    if (!found)
        return QtFuture::makeReadyFuture(contextError(QStringLiteral("no project for this session")));
    QStringList args;
    if (const auto it = body.find("args"); it != body.end())
        if (const std::optional<QStringList> list = stringArray(*it))
            args = *list;
    args.removeAll(QString());

    if (command == QLatin1String("map"))
        return map(found->code);
    if (command == QLatin1String("find"))
        return find(args, found->code);
    if (command == QLatin1String("search"))
        return search(args, found->code);
    if (command == QLatin1String("read"))
        return QtFuture::makeReadyFuture(read(args, found->code));
    if (command == QLatin1String("memory"))
        return memory(args, found->context);
    if (command == QLatin1String("grep")) {
        if (args.isEmpty())
            return QtFuture::makeReadyFuture(contextError(QStringLiteral("grep needs a pattern")));
        // The check above protects args[0]; value(1) needs none, since it yields an empty suffix
        // when the list is too short.
        return grep(args[0], args.value(1), found->code);
    }
    return QtFuture::makeReadyFuture(contextError(QStringLiteral("unknown command: ") + command));
}

} // namespace

std::optional<Roots> roots(const Json& body)
{
    const ProjectStore* store = ProjectStore::current();
    if (!store)
        return std::nullopt;
    // A `_stage` that is absent, malformed or names no stored project falls through to the
    // selected project instead of failing.
    if (const std::optional<QUuid> stage = parseUuid(contextText(body, "_stage")))
        if (const std::optional<Project> project = store->project(*stage)) {
            // The thread is looked up within this project, and one that is not found leaves both
            // folders at the project's path.
            if (const std::optional<QUuid> thread = parseUuid(contextText(body, "thread")))
                if (const HarnessSession* session = HarnessSession::thread(*thread, project->id))
                    return Roots { session->workingPath(), session->projectPath };
            return Roots { project->path, project->path };
        }
    if (const std::optional<QUuid> selected = store->selectedProjectID())
        if (const std::optional<Project> project = store->project(*selected))
            return Roots { project->path, project->path };
    return std::nullopt;
}

QFuture<Json> perform(const QString& command, const Json& body)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        return contextAnswer(command, body);
    // The store, the conversations and the cache live on the main thread.
    auto promise = std::make_shared<QPromise<Json>>();
    // QPromise cannot be copied, so a shared pointer lets the queued call and its continuation
    // hold it until the answer is in.
    promise->start();
    QMetaObject::invokeMethod(application, [promise, command, body] {
        contextAnswer(command, body).then([promise](const Json& answer) {
            promise->addResult(answer);
            promise->finish();
        });
    });
    return promise->future();
}

void install()
{
    BrowserBridge::setRoute(BrowserBridge::RouteOwner::context, &perform);
}

} // namespace mirovanti::ContextBridge
