/*
 * Merges and creates pull requests through gh and git, loads the logs of failed checks, and words
 * requests that go into an agent session's draft. The commands run as chains of futures whose
 * continuations are bound to the model, which updates its fields there and emits changed().
 * Merging and creating each hold a busy flag from before the first command until the closing
 * refresh ends or a step stops the chain, so a second call meanwhile returns at once. loadLog
 * fills m_logs and m_logTails, and fixRequest reads both to decide whether a log is quoted.
 */
#include "app/Changes/ChangesModel.h"

#include "app/Harness/Session/HarnessSession.h"
#include "core/Foundation/ReceivedFuture.h"

namespace mirovanti {

namespace {

bool isAsciiNumber(const QString& text)
{
    // The empty test is needed because all_of holds for an empty range. The explicit bounds also
    // refuse signs and the non-ASCII digits that QChar::isDigit would accept.
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// A backtick run one longer than the longest inside the text, three at least.
QString codeFence(const QString& text)
{
    // Text holding a run of three backticks gets a fence of four, so nothing inside can close it;
    // text with none gets max(3, 1), the usual three.
    qsizetype longest = 0, run = 0;
    for (const QChar c : text) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return QString(std::max<qsizetype>(3, longest + 1), QLatin1Char('`'));
}

} // namespace

QFuture<void> ChangesModel::merge()
{
    if (!m_pr || !m_gitHub.isReady() || m_isMerging)
        return QtFuture::makeReadyFuture();
    m_isMerging = true;
    Q_EMIT changed();
    return receivedBy(this, gh({QStringLiteral("pr"), QStringLiteral("merge"), QString::number(m_pr->number),
        MergeMethods::flag(m_mergeMethod)},
        ghEnvironment()))
        .then(this,
            [this](const Output& output) {
                if (output.code != 0) {
                    const QString message = output.message();
                    m_error = message.isEmpty() ? QStringLiteral("The merge did not go through.") : message;
                    m_isMerging = false;
                    Q_EMIT changed();
                    return QtFuture::makeReadyFuture();
                }
                m_error.reset();
                Q_EMIT changed();
                // The busy flag outlasts the command, so no second merge can start while the model
                // still shows the state from before this one. Through unwrap() the returned future
                // also ends only after the refresh.
                return refresh().then(this, [this] {
                    m_isMerging = false;
                    Q_EMIT changed();
                });
            })
        .unwrap();
}

QFuture<void> ChangesModel::createPR()
{
    if (!m_gitHub.isReady() || m_isCreatingPR)
        return QtFuture::makeReadyFuture();
    m_isCreatingPR = true;
    Q_EMIT changed();
    // Shared exit for a failed push or create: the command's own message wins over the fallback,
    // and the busy flag is cleared so the user can try again.
    const auto fail = [this](const Output& output, const char* fallback) {
        const QString message = output.message();
        m_error = message.isEmpty() ? QString::fromUtf8(fallback) : message;
        m_isCreatingPR = false;
        Q_EMIT changed();
        return QtFuture::makeReadyFuture();
    };
    // A known base is wrapped in a ready future, so both cases continue through the same chain.
    QFuture<std::optional<QString>> base = m_baseRef ? QtFuture::makeReadyFuture(m_baseRef) : defaultBranch();
    return base
        .then(this,
            [this](const std::optional<QString>& base) {
                // With no base there is nothing to count against. Code 1 makes the zero test in
                // the next step false, so the chain goes on to the push.
                if (!base)
                    return QtFuture::makeReadyFuture(Output {1, {}, {}});
                return receivedBy(this, git({QStringLiteral("rev-list"), QStringLiteral("--count"),
                    *base + QStringLiteral("..HEAD")}, {},
                    m_refreshTimeLimit));
            })
        .unwrap()
        .then(this,
            [this, fail](const Output& ahead) {
                bool isNumber = false;
                const qint64 count = ahead.out.trimmed().toLongLong(&isNumber, 10);
                // Only a count that succeeded and reads zero ends here: "0\n" stops, "3\n" goes
                // on. A failed or unreadable count does not block the push.
                if (ahead.code == 0 && isNumber && count == 0) {
                    m_error = QStringLiteral("Nothing to create a pull request from.");
                    m_isCreatingPR = false;
                    Q_EMIT changed();
                    return QtFuture::makeReadyFuture();
                }
                // The push's environment holds this machine's tool logins and
                // paths: it never goes to a server.
                if (liveProject().hostID) {
                    m_isCreatingPR = false;
                    Q_EMIT changed();
                    return QtFuture::makeReadyFuture();
                }
                // Read once and captured by value, so the push and the create run with the same
                // environment.
                const Environment environment = ghEnvironment();
                return receivedBy(this, git({QStringLiteral("push"), QStringLiteral("-u"), QStringLiteral("origin"),
                    QStringLiteral("HEAD")},
                    environment, m_pushTimeLimit))
                    .then(this,
                        [this, fail, environment](const Output& push) {
                            if (push.code != 0)
                                return fail(push, "Could not push the branch.");
                            return receivedBy(this, gh({QStringLiteral("pr"), QStringLiteral("create"),
                                QStringLiteral("--fill")}, environment))
                                .then(this,
                                    [this, fail](const Output& create) {
                                        if (create.code != 0)
                                            return fail(create, "Could not create the pull request.");
                                        m_error.reset();
                                        Q_EMIT changed();
                                        return refresh().then(this, [this] {
                                            m_isCreatingPR = false;
                                            Q_EMIT changed();
                                        });
                                    })
                                .unwrap();
                        })
                    .unwrap();
            })
        .unwrap();
}

QFuture<void> ChangesModel::loadLog(const PRCheck& check)
{
    const QString key = check.id();
    m_logTails.remove(key);
    const std::optional<QString> job = PRCheck::jobID(check.link);
    // Only a job id of plain digits reaches the command line.
    if (!m_gitHub.isReady() || !job || !isAsciiNumber(*job)) {
        m_logs.insert(key, noLogText);
        Q_EMIT changed();
        return QtFuture::makeReadyFuture();
    }
    // An empty entry stands for a log still loading. As the key has left m_logTails, a fixRequest
    // made meanwhile quotes no log.
    m_logs.insert(key, QString());
    Q_EMIT changed();
    return receivedBy(this, gh({QStringLiteral("run"), QStringLiteral("view"), QStringLiteral("--job"), *job,
        QStringLiteral("--log-failed")},
        ghEnvironment()))
        .then(this, [this, key](const Output& output) {
            QStringList lines = output.out.split(QLatin1Char('\n'));
            if (lines.size() > 60)
                lines = lines.mid(lines.size() - 60);
            const QString tail = lines.join(QLatin1Char('\n')).trimmed();
            // Removed again because another load of the same check may have finished and added the
            // key since this one began.
            m_logTails.remove(key);
            if (output.code != 0) {
                const QString message = output.message();
                m_logs.insert(key, message.isEmpty() ? noLogText : message);
            } else if (tail.isEmpty()) {
                m_logs.insert(key, noFailedStepsText);
            } else {
                m_logs.insert(key, tail);
                // Marks the entry as real log output. Error messages and the fixed texts sit in
                // m_logs too, but without this mark.
                m_logTails.insert(key);
            }
            Q_EMIT changed();
        });
}

// For check "build" of workflow "CI" on PR 12 this begins: The GitHub check `build` (CI) failed on
// PR #12. The log follows only when loadLog has marked it as a tail.
QString ChangesModel::fixRequest(const PRCheck& check) const
{
    QString text = QStringLiteral("The GitHub check `") + check.name + QLatin1Char('`');
    if (!check.workflow.isEmpty())
        text += QStringLiteral(" (") + check.workflow + QLatin1Char(')');
    text += QStringLiteral(" failed");
    if (m_pr)
        text += QStringLiteral(" on PR #") + QString::number(m_pr->number);
    text += QStringLiteral(". Please investigate and fix it.");
    const QString key = check.id();
    const QString log = m_logs.value(key);
    if (m_logTails.contains(key) && !log.isEmpty()) {
        const QString fence = codeFence(log);
        text += QStringLiteral("\n\nLog tail:\n") + fence + QLatin1Char('\n') + log + QLatin1Char('\n') + fence;
    }
    return text;
}

QString ChangesModel::fixRequest(const PRReviewComment& comment) const
{
    QString text = QStringLiteral("Address this review comment");
    if (m_pr)
        text += QStringLiteral(" on PR #") + QString::number(m_pr->number);
    text += QStringLiteral(" at ") + comment.path;
    if (comment.line)
        text += QLatin1Char(':') + QString::number(*comment.line);
    text += QStringLiteral(" by @") + comment.author + QStringLiteral(":\n\n");
    // Blank lines get the prefix too, so a body of several paragraphs stays one Markdown quote:
    // "a", "", "b" become "> a", "> ", "> b".
    QStringList quoted;
    for (const QString& line : comment.body.split(QLatin1Char('\n')))
        quoted << QStringLiteral("> ") + line;
    return text + quoted.join(QLatin1Char('\n'));
}

void ChangesModel::sendToAgent(const QString& text)
{
    HarnessSession* session = HarnessSession::existing(m_project.id);
    if (!session)
        return;
    const QString draft = session->draft();
    // Text already typed is kept and the request goes below it after a blank line; a draft of
    // whitespace alone is replaced. Nothing is submitted here.
    session->setDraft(draft.trimmed().isEmpty() ? text : draft + QStringLiteral("\n\n") + text);
    session->requestFocus();
}

} // namespace mirovanti
