// Agents run git in a project on its host: status, log, diff, commit, branch
// and push, a push only once the person approves it.

#include "app/Harness/Commands/ManagerCommands.h"

#include "app/Harness/Commands/ManagerGit.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QCoreApplication>

namespace mirovanti::ManagerCommands {

namespace {

Json gitError(const QString& sentence)
{
    return Json { { "error", sentence } };
}

// Wraps an answer already known, so refusals found before git starts return through the same
// future type as real runs.
QFuture<Json> gitReady(Json reply)
{
    return QtFuture::makeReadyFuture(std::move(reply));
}

// What a push's approval ends in: the push itself, or why nothing was pushed.
QFuture<Json> pushAnswered(AgentPolicy::Answer answer, const std::function<QFuture<Json>()>& push)
{
    switch (answer) {
    case AgentPolicy::Answer::approved:
        return push();
    case AgentPolicy::Answer::declined:
        // Declining shares the sentence after the switch, which also serves a value outside the
        // listed cases; push() is reached from approved alone.
        break;
    case AgentPolicy::Answer::timedOut:
        return gitReady(gitError(QStringLiteral(
            "nobody answered the request to push within 3 minutes; nothing was pushed — ask the person, then try again")));
    case AgentPolicy::Answer::queueFull:
        return gitReady(gitError(QStringLiteral("too many requests already wait for the person's answer; nothing was "
                                                "pushed — try again once they are answered")));
    }
    return gitReady(gitError(QStringLiteral("the user declined that")));
}

// Only a JSON boolean counts: "force" given as the string "true" yields the fallback, so a
// mistyped force stays off.
bool flag(const Json& body, const char* key, bool fallback)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

QString notABranch(const QString& name)
{
    return QStringLiteral("not a branch name: ") + name;
}

} // namespace

// Works in two stages: the body is checked and turned into git arguments at once, then the run is
// chained asynchronously, with commit looking for changes first and approval asked where the
// command calls for it. An error key means the command was refused; a git run that failed answers
// with ok false and its output instead.
QFuture<Json> git(const QString& command, const Json& body, const ProjectStore& store)
{
    Resolved found = resolve(text(body, "project"), store);
    if (const auto* failed = std::get_if<Failed>(&found))
        return gitReady(gitError(failed->error));
    // Copied, because the later steps can run after this call has returned and capture it by
    // value; they touch neither body nor store.
    const Project project = std::get<Project>(found);
    const bool force = flag(body, "force", false);

    QStringList arguments;
    std::optional<QString> pushed;
    if (command == QLatin1String("git/status")) {
        arguments = { QStringLiteral("status"), QStringLiteral("--short"), QStringLiteral("--branch") };
    } else if (command == QLatin1String("git/log")) {
        const auto limit = body.find("limit");
        // A missing or non-integer limit gives 10, and the clamp keeps the rest within 1 to 50:
        // 200 becomes 50, 0 becomes 1.
        const qint64 count = limit != body.end() && limit->is_number_integer() ? limit->get<qint64>() : 10;
        arguments = { QStringLiteral("log"), QStringLiteral("--oneline"), QStringLiteral("-n"),
                      QString::number(std::clamp<qint64>(count, 1, 50)) };
    } else if (command == QLatin1String("git/diff")) {
        arguments = { QStringLiteral("diff") };
        // stat is on unless the body says false, so the default answer is a summary per file, not
        // the full patch.
        if (flag(body, "stat", true))
            arguments << QStringLiteral("--stat");
    } else if (command == QLatin1String("git/commit")) {
        const std::optional<QString> message = text(body, "message");
        if (!message)
            return gitReady(gitError(QStringLiteral("a commit needs a message")));
        // -a takes in changes to tracked files only; a new file stays out until git add has been
        // run on it.
        arguments = { QStringLiteral("commit"), QStringLiteral("-a"), QStringLiteral("-m"), *message };
    } else if (command == QLatin1String("git/branch")) {
        // create wins when the body holds both keys; with neither, the command only reports the
        // current branch.
        if (const std::optional<QString> create = text(body, "create")) {
            if (!ManagerGit::isBranchName(*create))
                return gitReady(gitError(notABranch(*create)));
            arguments = { QStringLiteral("checkout"), QStringLiteral("-b"), *create };
        } else if (const std::optional<QString> target = text(body, "switch")) {
            if (!ManagerGit::isBranchName(*target))
                return gitReady(gitError(notABranch(*target)));
            // The name is a branch, never a path.
            arguments = { QStringLiteral("checkout"), *target, QStringLiteral("--") };
        } else {
            arguments = { QStringLiteral("branch"), QStringLiteral("--show-current") };
        }
    } else if (command == QLatin1String("git/push")) {
        arguments = { QStringLiteral("push") };
        if (force)
            arguments << QStringLiteral("--force-with-lease");
        // The assignment is intended: the name is kept for the approval text as well as the
        // arguments. Without one, git's own configuration picks the remote and branch.
        if ((pushed = text(body, "branch"))) {
            if (!ManagerGit::isBranchName(*pushed))
                return gitReady(gitError(notABranch(*pushed)));
            arguments << QStringLiteral("origin") << *pushed;
        }
    } else {
        return gitReady(gitError(QStringLiteral("unknown git command")));
    }

    const std::shared_ptr<ProjectHost> host = ProjectStore::host(project);
    QObject* context = QCoreApplication::instance();
    // Captures by value, since for a commit it starts only after the status check. The origin is
    // looked up first because approval() takes it.
    const auto runAll = [=]() -> QFuture<Json> {
        return receivedBy(context, ManagerGit::remote(project.path, host))
            .then(context,
                  [=](const std::optional<QString>& remote) {
                      const auto run = [=] {
                          return ManagerGit::run(arguments, project.path, host, true, ManagerGit::agentCommandTimeLimit).then([name = project.name](const ManagerGit::Result& result) {
                              return Json { { "project", name },
                                            { "ok", !result.failed },
                                            { "output", result.output.isEmpty() ? QStringLiteral("(no output)")
                                                                                : result.output } };
                          });
                      };
                      std::optional<ApprovalTexts> texts = approval(command, project, force, remote);
                      // No texts means this command needs no approval and runs straight away.
                      if (!texts)
                          return run();
                      if (pushed)
                          texts->detail += QStringLiteral(" Branch: %1.").arg(*pushed);
                      const auto ask = [=] {
                          return requestApproval(*texts)
                              .then(context, [=](AgentPolicy::Answer answer) { return pushAnswered(answer, run); })
                              .unwrap();
                      };
                      if (remote)
                          return ask();
                      // Without an origin the push may still have another remote; with none, nobody is asked.
                      return ManagerGit::run({ QStringLiteral("remote") }, project.path, host)
                          .then(context,
                                [=](const ManagerGit::Result& remotes) {
                                    // Only a successful, empty listing is taken to mean there is
                                    // no remote; if git remote itself failed, the person is still
                                    // asked and the push reports what is wrong.
                                    if (!remotes.failed && remotes.output.trimmed().isEmpty())
                                        return gitReady(gitError(project.name
                                            + QStringLiteral(" has no remote to push to; nothing was asked or pushed")));
                                    return ask();
                                })
                          .unwrap();
                  })
            .unwrap();
    };
    if (command != QLatin1String("git/commit"))
        return runAll();
    // Untracked files show in this listing too, so a tree holding nothing but new files passes the
    // check, and commit -a then fails with git's own message.
    return receivedBy(context, ManagerGit::run({ QStringLiteral("status"), QStringLiteral("--porcelain") },
        project.path, host))
        .then(context,
              [=](const ManagerGit::Result& status) {
                  // A status that failed with a message has that text as its output, so it doesn't
                  // pass for a clean tree, and the commit goes on to report the failure.
                  if (status.output.isEmpty())
                      return gitReady(gitError(QStringLiteral("nothing to commit in ") + project.name));
                  return runAll();
              })
        .unwrap();
}

} // namespace mirovanti::ManagerCommands
