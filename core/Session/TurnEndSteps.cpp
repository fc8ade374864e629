/*
 * Turns the rows and the record of a turn into notes, row changes, a report status, file lists and
 * checks. The functions hold no state between calls; failureNote carries the failure kind from one
 * call to the next through its reference parameter. stoppedToolResult and isStoppedTool are a
 * pair: one writes the ending that the other recognises, both through stoppedNote, so a change to
 * that text also changes which saved rows are recognised.
 */
#include "core/Session/TurnEndSteps.h"

#include "core/Harness/HarnessText.h"

namespace mirovanti::TurnEndSteps {

QString interruptedNote()
{
    return QStringLiteral("Interrupted — the reply above is partial. Only what the CLI had already sent was received.");
}

QString stopNote()
{
    return QStringLiteral("stopped — the turn was in a command that does not listen");
}

QString stoppedNote()
{
    return QStringLiteral("Stopped");
}

QString cutOffNote()
{
    return QStringLiteral("Cut off by quitting");
}

namespace {

// Keeps the word on a line of its own: "a" and "a\n" both become "a\nStopped", and a call that
// printed nothing gets the word alone.
QString endedToolResult(const QString& printed, const QString& word)
{
    if (printed.isEmpty())
        return word;
    return printed + (printed.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n")) + word;
}

} // namespace

QString stoppedToolResult(const QString& printed)
{
    return endedToolResult(printed, stoppedNote());
}

bool isStoppedTool(const HarnessItem& row)
{
    if (row.kind() != HarnessItem::Kind::tool || row.status() != HarnessItem::Status::ok)
        return false;
    const QString& result = row.result();
    // The first comparison covers a call that printed nothing. The newline in the second keeps
    // output such as "notStopped" from counting.
    return result == stoppedNote() || result.endsWith(QLatin1Char('\n') + stoppedNote());
}

void settleCutOffTools(std::vector<HarnessItem>& rows)
{
    for (HarnessItem& row : rows) {
        // Settled rows become errors, so a second pass over the same rows changes nothing.
        if (row.kind() != HarnessItem::Kind::tool || row.status() != HarnessItem::Status::pending)
            continue;
        // Unlike a stop the person asked for, the call never finished: it is not drawn as done.
        row.setStatus(HarnessItem::Status::error);
        row.setIsError(true);
        row.setResult(endedToolResult(row.result(), QStringLiteral("Interrupted")));
    }
}

QString unreachableNote(HarnessProvider provider)
{
    return label(provider)
        + QStringLiteral(" could not be reached — sign in or install it, then send again. This conversation is kept.");
}

QString historyLostNote(HarnessProvider provider)
{
    return QStringLiteral("That %1 conversation couldn't be found — started a new one. The agent no longer has the "
                          "context from previous turns.")
        .arg(label(provider));
}

QString textQuestionID(const QUuid& turnID)
{
    return QStringLiteral("text-") + uuidText(turnID);
}

QString threadMessage(const QString& from, const QUuid& thread, const QString& body, const QString& name)
{
    // Escaped attributes and a neutralised closing tag: no body can forge a
    // sender or end the block early.
    QString escaped = body;
    // The pattern leaves out the final ">", so a closing tag with spaces before it is caught too.
    // The rest of the body keeps its markup.
    escaped.replace(QStringLiteral("</thread-message"), QStringLiteral("&lt;/thread-message"), Qt::CaseInsensitive);
    const QString named = name.isEmpty() ? QString() : QStringLiteral(" name=\"%1\"").arg(name.toHtmlEscaped());
    // The four values go in with one arg call, which replaces the markers in a single pass; with
    // chained calls, a "%4" inside a name would be filled in as well.
    return QStringLiteral("<thread-message from=\"%1\" thread=\"%2\"%3>\n%4\n</thread-message>")
        .arg(from.toHtmlEscaped(), uuidText(thread), named, escaped);
}

int peerLimit(const std::optional<ThreadKind>& kind)
{
    // An absent kind compares unequal and gets 8.
    return kind == ThreadKind::orchestrate ? 60 : 8;
}

std::optional<QString> question(const std::vector<HarnessItem>& rows)
{
    // Only the last assistant row with text decides: both outcomes below return, so a question in
    // an earlier reply is not considered.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (row->kind() != HarnessItem::Kind::assistant || row->text().isEmpty())
            continue;
        QStringList lines;
        for (const QString& line : row->text().split(QLatin1Char('\n'))) {
            const QString trimmed = text::trimmedSpacesAndTabs(line);
            if (!trimmed.isEmpty())
                lines << trimmed;
        }
        // The size counts the "?" and is taken before markers are removed: "Continue now?" has 13
        // and passes, "Continue it?" has 12 and does not. "**Go ahead?**" ends in an asterisk, so
        // it gives none.
        if (lines.isEmpty() || !lines.last().endsWith(QLatin1Char('?')) || lines.last().size() < 13)
            return std::nullopt;
        QString last = lines.last();
        return last.remove(QStringLiteral("**")).remove(QLatin1Char('`'));
    }
    return std::nullopt;
}

QString failureReason(const std::vector<HarnessItem>& rows, const std::optional<QString>& startupError)
{
    QStringList texts;
    for (const HarnessItem& row : rows) {
        if (row.kind() != HarnessItem::Kind::note || !row.isError())
            continue;
        const QString text = row.text().trimmed();
        if (!text.isEmpty() && !texts.contains(text))
            texts << text;
    }
    // With five distinct texts this starts at index 2. A repeated text keeps the place of its
    // first appearance, so a late repeat does not move it into the last three.
    const QString reason = texts.mid(std::max<qsizetype>(0, texts.size() - 3)).join(QLatin1Char('\n'));
    if (!reason.isEmpty())
        return QStringLiteral("Reason: ") + reason;
    if (startupError && !startupError->isEmpty())
        return QStringLiteral("Reason: ") + *startupError;
    return QStringLiteral("No error output was captured.");
}

QString failureNote(const QString& message, std::optional<qint64> code, std::optional<SessionFailureKind::Kind>& kind)
{
    const SessionFailureKind::Kind found = SessionFailureKind::classify(code, message);
    if (found == SessionFailureKind::Kind::generic) {
        // A generic failure fills an empty kind only, while a specific one below overwrites
        // whatever was there.
        if (!kind)
            kind = found;
        return message;
    }
    kind = found;
    return SessionFailureKind::note(found, message);
}

EngineWorkerReport::Status reportStatus(EngineTurn::State outcome, bool unresolvedQuestion)
{
    switch (outcome) {
    case EngineTurn::State::completed:
        return unresolvedQuestion ? EngineWorkerReport::Status::blocked : EngineWorkerReport::Status::completed;
    case EngineTurn::State::cancelled:
        return EngineWorkerReport::Status::cancelled;
    // Every state other than completed and cancelled is reported as failed; an open question
    // matters for a completed turn only.
    default:
        return EngineWorkerReport::Status::failed;
    }
}

QStringList changedFiles(const EngineTurnRecord& record, const std::vector<HarnessItem>& rows)
{
    static const QStringList editors = {QStringLiteral("Edit"), QStringLiteral("MultiEdit"), QStringLiteral("Write"),
                                        QStringLiteral("NotebookEdit")};
    // Recorded paths come first and repeats are kept; sortedUnique is the step that orders and
    // reduces a list.
    QStringList files = record.changedFiles;
    for (const HarnessItem& row : rows)
        if (row.kind() == HarnessItem::Kind::tool && editors.contains(row.name()))
            if (const auto path = row.input().find("file_path");
                path != row.input().end() && path->is_string() && !path->get<std::string>().empty())
                files << QString::fromStdString(path->get<std::string>());
    return files;
}

std::vector<EngineWorkerReport::Check> checks(const EngineTurnRecord& record, const std::vector<HarnessItem>& rows)
{
    std::vector<EngineWorkerReport::Check> out = record.checks();
    // Rows are a substitute, not an addition: a single recorded check is enough to leave them out.
    if (out.empty())
        for (const HarnessItem& row : rows)
            if (row.kind() == HarnessItem::Kind::tool && row.name() == QLatin1String("Bash")
                && row.status() != HarnessItem::Status::pending)
                out.push_back({row.argumentSummary(), row.status() == HarnessItem::Status::ok});
    return out;
}

QStringList sortedUnique(QStringList files)
{
    files.sort();
    files.removeDuplicates();
    return files;
}

} // namespace mirovanti::TurnEndSteps
