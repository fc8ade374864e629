/*
 * Writes a session's transcript as Markdown or JSON, and builds a draft that lets a new session
 * carry on from it. Markdown flattens and clips parts of the rows for reading, while JSON carries
 * texts and tool results whole. The hand-off reads the transcript once and uses the same rows for
 * the full text, the saved file and the draft, so the three agree. A failed file write costs the
 * draft its path line, and a failed JSON dump gives an empty string.
 */
#include "app/Harness/Chat/HarnessExport.h"

#include "core/Foundation/SupportFiles.h"
#include "app/Harness/Session/HarnessSession.h"
#include "core/Harness/HarnessText.h"
#include "app/Engines/ThreadRoleLabel.h"
#include "core/Models/AppPaths.h"
#include "core/Session/TurnEndSteps.h"
#include "app/Models/Project.h"

#include <QDir>
#include <QLocale>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace mirovanti::HarnessExport {

namespace {

const QString kExportSeparator = QStringLiteral(" \u00b7 ");

// The text on one line: the pieces between line breaks of any kind, joined by spaces.
QString exportFlattened(const QString& text)
{
    QStringList pieces;
    qsizetype start = 0;
    const auto isBreak = [](QChar c) {
        switch (c.unicode()) {
        case '\n': case '\v': case '\f': case '\r': case 0x0085: case 0x2028: case 0x2029: return true;
        default: return false;
        }
    };
    // Runs one step past the end to close the last piece; the size test comes first, so text[i] is
    // not read there. Empty pieces are skipped: "a\r\n\nb" becomes "a b".
    for (qsizetype i = 0; i <= text.size(); ++i)
        if (i == text.size() || isBreak(text[i])) {
            if (i > start)
                pieces << text.mid(start, i - start);
            start = i + 1;
        }
    return text::trimmedSpacesAndTabs(pieces.join(QLatin1Char(' ')));
}

// A tool result capped at 4000 characters, saying how many were left out.
QString exportClipped(const QString& text)
{
    // Counting and cutting both go by characters, so the remainder is right: 4250 characters keep
    // 4000 and end with "… 250 more characters".
    const qsizetype length = text::characterCount(text);
    if (length <= 4000)
        return text;
    return text::leadingCharacters(text, 4000) + QStringLiteral("\n\u2026 %1 more characters").arg(length - 4000);
}

// The title as a file-name piece: letters and numbers in lower case, runs of
// anything else one hyphen, at most 48 characters; "session" when nothing is left.
QString exportSlug(const QString& title)
{
    // "Fix: the Login/API bug!" turns into "fix--the-login-api-bug-" and, once the empty pieces
    // between hyphens are dropped, "fix-the-login-api-bug".
    const QString lower = title.toLower();
    QString replaced;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; start = end, end = finder.toNextBoundary()) {
        const QString character = lower.mid(start, end - start);
        // The first code point decides for the whole grapheme, so a letter followed by a combining
        // accent is kept together. Tested alone, the accent would count as neither letter nor
        // number and become a hyphen.
        const char32_t first = character.toUcs4().value(0);
        replaced += QChar::isLetterOrNumber(first) ? character : QStringLiteral("-");
    }
    const QString joined = replaced.split(QLatin1Char('-'), Qt::SkipEmptyParts).join(QLatin1Char('-'));
    return joined.isEmpty() ? QStringLiteral("session") : text::leadingCharacters(joined, 48);
}

// Claude conversations name their Claude model; the others their engine and role.
QString exportAgentLine(const HarnessSession& session)
{
    const QString permission = label(session.permission());
    if (session.provider() == HarnessProvider::claude)
        return label(session.model()) + kExportSeparator + permission;
    return productName(session.provider()) + kExportSeparator + roleLabel(session.effectiveRole()) + kExportSeparator
        + permission;
}

QStringList exportPreamble(const HarnessSession& session, const Project& project)
{
    QStringList lines;
    lines << QStringLiteral("Project: **%1** \u2014 `%2`").arg(project.name, project.path);
    if (const std::optional<QString> id = session.claudeSessionID())
        lines << QStringLiteral("Session: `%1` \u2014 resume with `claude --resume %1`").arg(*id);
    lines << QStringLiteral("Agent: ") + exportAgentLine(session);
    // Each figure is optional, and a result with none of them adds no line at all.
    if (const std::optional<BrisentaResultInfo> result = session.lastResult()) {
        QStringList parts;
        if (result->turns)
            parts << QStringLiteral("%1 turns").arg(*result->turns);
        // Four decimals keep small costs visible: 0.01234 is written as $0.0123.
        if (result->costUSD)
            parts << QStringLiteral("$") + QString::number(*result->costUSD, 'f', 4);
        if (result->durationMs)
            parts << QStringLiteral("%1s").arg(*result->durationMs / 1000);
        if (!parts.isEmpty())
            lines << QStringLiteral("Last turn: ") + parts.join(kExportSeparator);
    }
    // Local time in the locale's short form, whereas json stamps UTC in ISO form.
    lines << QStringLiteral("Exported: ") + QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    return lines;
}

// A call the person stopped is done, yet did not succeed.
QString exportStatusMark(const HarnessItem& row)
{
    // Must come before the switch, which would otherwise mark the stopped call by its plain
    // status.
    if (TurnEndSteps::isStoppedTool(row))
        return QStringLiteral("\u25a0");
    switch (row.status()) {
    case HarnessItem::Status::pending: return QStringLiteral("\u25e6");
    case HarnessItem::Status::ok: return QStringLiteral("\u2713");
    case HarnessItem::Status::error: return QStringLiteral("\u2715");
    }
    // Reached for a value outside the enum. With no default case above, compilers can warn when a
    // new status lacks a mark.
    return {};
}

QString exportStatusName(const HarnessItem& row)
{
    // Uses the same test as the mark, so both export formats agree on which calls were stopped.
    return TurnEndSteps::isStoppedTool(row) ? QStringLiteral("stopped") : toString(row.status());
}

// A message from another thread (a worker's result) as its card shows it:
// the sender and the whole body, without the block only the engine reads.
QString exportContextLine(const HarnessItem& row)
{
    // Flattened because a blank line in the body would end the Markdown quote.
    if (const std::optional<HarnessItem::ThreadMessage> message = row.threadMessage())
        return QStringLiteral("> **%1** \u2014 ").arg(message->from) + exportFlattened(message->body);
    return QStringLiteral("> _Context: ") + row.foldedText() + QStringLiteral("_");
}

// Takes the rows as an argument so that handoff can search the same ones it exports. Lines are
// gathered first and joined by newlines at the end, so an empty entry stands for a blank line.
QString exportMarkdown(const HarnessSession& session, const Project& project, const std::vector<HarnessItem>& rows)
{
    QStringList lines {QStringLiteral("# ") + session.title(), QString()};
    for (const QString& line : exportPreamble(session, project))
        lines << QStringLiteral("- ") + line;
    lines << QString();
    for (const HarnessItem& row : rows) {
        // What the person and the agent wrote keeps its line breaks under a heading, while
        // thinking and notes are squeezed onto one quote line each.
        switch (row.kind()) {
        case HarnessItem::Kind::user: lines << QStringLiteral("## You") << QString() << row.text(); break;
        case HarnessItem::Kind::assistant: lines << QStringLiteral("## Agent") << QString() << row.text(); break;
        case HarnessItem::Kind::context: lines << exportContextLine(row); break;
        case HarnessItem::Kind::thinking: lines << QStringLiteral("> **Thinking** \u2014 ") + exportFlattened(row.text()); break;
        case HarnessItem::Kind::note: lines << QStringLiteral("> **Note** \u2014 ") + exportFlattened(row.text()); break;
        case HarnessItem::Kind::tool: {
            // A backtick would close the inline code.
            const QString arguments = exportFlattened(row.argumentSummary()).replace(QLatin1Char('`'), QLatin1Char('\''));
            lines << QStringLiteral("**%1 %2** \u2014 `%3`").arg(exportStatusMark(row), row.name(), arguments);
            // A call without a result, such as one still pending, gets no empty code block.
            if (!row.result().isEmpty())
                lines << QString() << QStringLiteral("```") << exportClipped(row.result()) << QStringLiteral("```");
            break;
        }
        }
        // The blank line ends the row's block; without it, neighbouring quote lines would merge
        // into one paragraph.
        lines << QString();
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> saveExport(const QString& markdown, const HarnessSession& session)
{
    makeSupportFolder(AppPaths::support(QStringLiteral("sessions"), true));
    // Starting with the year and going down to the second makes the names sort by local time; the
    // slug adds a readable hint of the title.
    const QString path = AppPaths::support(QStringLiteral("sessions/")
                                           + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"))
                                           + QLatin1Char('-') + exportSlug(session.title()) + QStringLiteral(".md"));
    try {
        // Mode 0600 lets just the file's owner read and write the transcript.
        writeSupportFile(path, markdown.toUtf8(), 0600);
        return path;
    } catch (const std::exception&) {
        // A failed write is reported as no path, so handoff can still return its draft and full
        // text.
        return std::nullopt;
    }
}

// A row's text on one line, cut to 300 characters.
QString exportDraftLine(const QString& text)
{
    // Flattened before measuring, so the limit applies to the line as shown; a cut line has 300
    // characters plus the ellipsis.
    const QString line = exportFlattened(text);
    return text::characterCount(line) > 300 ? text::leadingCharacters(line, 300) + QChar(0x2026) : line;
}

} // namespace

QString markdown(const HarnessSession& session, const Project& project)
{
    return exportMarkdown(session, project, session.fullTranscript());
}

QString json(const HarnessSession& session, const Project& project)
{
    Json info = {{"project", project.name},
                 {"path", project.path},
                 {"title", session.title()},
                 {"permissionMode", flag(session.permission())},
                 {"exported", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    // Claude sessions are written without an "engine" key, so its absence tells a reader which
    // kind this is. Other sessions name their engine, and a model when the role sets one.
    if (session.provider() == HarnessProvider::claude) {
        info["model"] = flag(session.model());
    } else {
        info["engine"] = toString(session.provider());
        if (const QString model = session.effectiveRole().model; !model.isEmpty())
            info["model"] = model;
    }
    if (const std::optional<QString> id = session.claudeSessionID())
        info["sessionID"] = *id;
    Json messages = Json::array();
    for (const HarnessItem& row : session.fullTranscript()) {
        Json message = {{"kind", toString(row.kind())}};
        // Empty values are left out instead of written as empty strings, so a reader must treat a
        // missing key as empty.
        if (!row.text().isEmpty())
            message["text"] = row.text();
        if (row.kind() == HarnessItem::Kind::tool) {
            message["tool"] = row.name();
            message["status"] = exportStatusName(row);
            // Input of another shape than an object is omitted, which lets a reader rely on its
            // type.
            if (row.input().is_object())
                message["input"] = row.input();
            if (!row.result().isEmpty())
                message["result"] = row.result();
        }
        messages.push_back(std::move(message));
    }
    try {
        const Json document = {{"session", std::move(info)}, {"messages", std::move(messages)}};
        // The dump throws when a string holds invalid UTF-8, and the caller then receives an empty
        // string.
        return QString::fromStdString(document.dump(2));
    } catch (const Json::exception&) {
        return {};
    }
}

Handoff handoff(const HarnessSession& session, const Project& project)
{
    const std::vector<HarnessItem> rows = session.fullTranscript();
    Handoff result;
    result.full = exportMarkdown(session, project, rows);
    // Saved before the draft is put together, because the draft names the file's path. The full
    // text is in the result whether or not the save succeeds.
    result.file = saveExport(result.full, session);
    QStringList lines {QStringLiteral("Continuing the previous session in %1.").arg(project.name)};
    if (result.file)
        lines << QStringLiteral("The full transcript is at %1 \u2014 read it for the detail.").arg(*result.file);
    lines << QString() << QStringLiteral("Where it got to:");
    const auto last = [&](HarnessItem::Kind kind) {
        // Searches from the end, so the newest row of the kind is found; rend means there is none,
        // and its line is then left out. A session with a question but no reply yet gets just the
        // "asked" line.
        return std::find_if(rows.rbegin(), rows.rend(), [&](const HarnessItem& row) { return row.kind() == kind; });
    };
    if (const auto asked = last(HarnessItem::Kind::user); asked != rows.rend())
        lines << QStringLiteral("- Last thing I asked: ") + exportDraftLine(asked->text());
    if (const auto said = last(HarnessItem::Kind::assistant); said != rows.rend())
        lines << QStringLiteral("- Last thing you said: ") + exportDraftLine(said->text());
    // This empty entry makes the draft end with a newline, so text added after it starts on its
    // own line.
    lines << QString();
    result.draft = lines.join(QLatin1Char('\n'));
    return result;
}

} // namespace mirovanti::HarnessExport
