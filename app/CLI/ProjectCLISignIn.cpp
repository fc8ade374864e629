/*
 * Runs a tool's sign-in command in a terminal session and turns what it prints into a device code,
 * an address, a request to show the terminal and a final message. start() launches the command and
 * schedules a fallback check; output passes through the decoder to consume(), which searches the
 * whole kept tail again each time; processEnded() settles the outcome in a queued call. Delayed
 * work carries the value of m_attempt it was created under and does nothing once that has moved
 * on. m_finished closes an attempt, and retry() needs it set before it clears the state and starts
 * over.
 */
#include "app/CLI/ProjectCLISignIn.h"

#include "app/CLI/ProjectCLIs.h"
#include "core/Agent/AgentProcessPolicy.h"
#include "core/Terminal/TerminalSession.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <unistd.h>

namespace mirovanti {

namespace {

// Unicode word boundaries and white space throughout, as the platform's expressions have.
QRegularExpression signInPattern(const QString& pattern,
                                 QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption)
{
    return QRegularExpression(pattern, options | QRegularExpression::UseUnicodePropertiesOption);
}

// The control sequences that colour text and move the cursor.
QString withoutEscapes(const QString& text)
{
    // Colour codes have to go before matching: in "\x1b[32mABCD-1234" the final "m" touches the
    // "A", so there is no word boundary and the device code would be missed.
    static const QRegularExpression escape = signInPattern(QStringLiteral(R"(\x1b\[[0-?]*[ -/]*[@-~])"));
    return QString(text).remove(escape);
}

// Lines at every line break; "\r\n" is one.
QStringList signInLines(const QString& text)
{
    static const QRegularExpression lineBreak =
        signInPattern(QStringLiteral(R"(\r\n|[\n\r\x0B\x0C\x{85}\x{2028}\x{2029}])"));
    return text.split(lineBreak);
}

// The last `limit` graphemes.
QString graphemeTail(const QString& text, qsizetype limit)
{
    // A grapheme takes at least one UTF-16 unit, so a text this short cannot exceed the limit and
    // needs no boundary search.
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    // Each step moves the finder back one grapheme. For "abc" and a limit of 2 it stops at
    // position 1, which leaves "bc"; reaching position 0 keeps the whole text.
    for (qsizetype count = 0; count < limit && finder.toPreviousBoundary() > 0; ++count) {
    }
    return text.mid(finder.position());
}

// The first `limit` graphemes.
QString graphemeHead(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype count = 0; count < limit; ++count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

// How likely an address is the sign-in page; below 0 it is never chosen.
int signInAddressScore(const QUrl& url)
{
    const QString text = QString::fromUtf8(url.toEncoded()).toLower();
    // Tested before the wanted words, so a path such as /docs/login is ruled out although it
    // contains "login".
    for (const char* avoided : {"telemetry", "docs", "privacy"})
        if (text.contains(QLatin1String(avoided)))
            return -1;
    for (const char* wanted : {"login", "signin", "sign-in", "device", "activate", "oauth", "auth"})
        if (text.contains(QLatin1String(wanted)))
            return 1;
    return 0;
}

} // namespace

TerminalSession* ProjectCLISignIn::terminal() const
{
    return m_session;
}

ProjectCLISignIn::Terminal ProjectCLISignIn::bareTerminal()
{
    auto* session = new TerminalSession;
    return {session, session};
}

ProjectCLISignIn::ProjectCLISignIn(QString cliID, QUuid projectID, QString name, ProjectCLIs& clis,
                                   QString projectName, bool preview, Terminal terminal, QObject* parent)
    : QObject(parent)
    , m_cliID(std::move(cliID))
    , m_projectID(projectID)
    , m_name(std::move(name))
    , m_clis(clis)
    , m_projectName(std::move(projectName))
    , m_preview(preview)
    , m_session(terminal.session)
    , m_holder(terminal.holder)
{
    schedule = [this](std::chrono::milliseconds delay, std::function<void()> check) {
        QTimer::singleShot(delay, Qt::PreciseTimer, this, std::move(check));
    };
    // A flow without a session can still be created; start() then finishes it with the unavailable
    // message.
    if (!m_session)
        return;
    connect(m_session, &TerminalSession::outputRead, this,
            [this](QByteArrayView bytes) { consume(m_decoder.decode(bytes)); });
    connect(m_session, &TerminalSession::processEnded, this, &ProjectCLISignIn::processEnded);
}

ProjectCLISignIn::~ProjectCLISignIn()
{
    if (m_started && !m_finished)
        stopProcess();
    // In a bare terminal the holder is the session itself, so this one delete covers both. The
    // pointer is null if the holder was destroyed elsewhere, and deleting null does nothing.
    delete m_holder.data();
}

void ProjectCLISignIn::setTerminalExpanded(bool expanded)
{
    if (m_terminalExpanded == expanded)
        return;
    m_terminalExpanded = expanded;
    Q_EMIT changed();
}

void ProjectCLISignIn::start()
{
    if (m_started)
        return;
    m_started = true;
    const quint64 attempt = ++m_attempt;
    const ProjectCLIs::SignInLaunch launch = m_clis.signInLaunch(m_cliID, m_projectID);
    // The service's word for a tool that cannot sign in here.
    if (launch.executable == QLatin1String("/usr/bin/false") || !m_session) {
        m_message = QStringLiteral("Sign-in is unavailable for this CLI on this host.");
        m_finished = true;
        Q_EMIT changed();
        return;
    }
    m_fallbackPending = true;
    // schedule can be replaced from outside, so the check guards itself against a destroyed flow
    // and does not rely on the timer's context object.
    schedule(fallbackDelay, [self = QPointer(this), attempt] {
        if (self)
            self->fallbackCheck(attempt);
    });
    Environment environment = launch.environment;
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    // No folder: the command runs where this program does.
    m_session->start({launch.executable, launch.arguments, environment, QString()});
    Q_EMIT changed();
}

void ProjectCLISignIn::fallbackCheck(quint64 attempt)
{
    // The attempt number matters after a quick retry. If attempt 1 fails at 1.5 s and is retried
    // at once, its check fires 0.5 s into attempt 2, when m_fallbackPending is true again; only 1
    // != 2 stops it from opening the terminal early.
    if (!m_fallbackPending || attempt != m_attempt || m_finished || m_deviceCode || m_browserURL)
        return;
    m_fallbackPending = false;
    setTerminalExpanded(true);
}

void ProjectCLISignIn::consume(const QString& text)
{
    // Pieces are joined before escapes are removed and patterns are run, because a code, an
    // address or an escape sequence may be split between two reads.
    m_output = graphemeTail(m_output + text, outputLimit);
    const QString cleaned = withoutEscapes(m_output);
    bool changedAny = false;

    static const QRegularExpression code = signInPattern(QStringLiteral(R"(\b[A-Z0-9]{4}-[A-Z0-9]{4}\b)"));
    // The first code in the tail is taken. Without a match the earlier value stays, so a code
    // survives after its text has left the tail.
    if (const QRegularExpressionMatch match = code.match(cleaned); match.hasMatch() && m_deviceCode != match.captured()) {
        m_deviceCode = match.captured();
        changedAny = true;
    }

    // An address counts once white space or ">" follows it, so one still arriving is not taken.
    static const QRegularExpression address = signInPattern(QStringLiteral(R"re(https?://[^\s<>"\x1b]+(?=\s|>))re"));
    std::optional<QUrl> best;
    // Starting at -1 with a strict comparison skips addresses that score -1 and keeps the first of
    // equals: scores 0, 1, 1 choose the second address.
    int bestScore = -1;
    for (QRegularExpressionMatchIterator matches = address.globalMatch(cleaned); matches.hasNext();) {
        const QUrl url(matches.next().captured(), QUrl::StrictMode);
        if (!url.isValid())
            continue;
        if (const int score = signInAddressScore(url); score > bestScore) {
            best = url;
            bestScore = score;
        }
    }
    if (best && m_browserURL != best) {
        m_browserURL = best;
        changedAny = true;
    }

    QString last;
    const QStringList lines = signInLines(cleaned);
    // Only the last line that is not blank is tested for a prompt; a question further up has
    // already been followed by other output.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (!line->trimmed().isEmpty()) {
            last = *line;
            break;
        }
    static const QRegularExpression prompt = signInPattern(
        QStringLiteral(R"((\[y/n\]|\(y/n\)|press (enter|return)|select |choose |(?:account|email|password|token)\s*:|^\s*[?❯]))"),
        QRegularExpression::CaseInsensitiveOption);
    // The field is set directly, not through setTerminalExpanded(), so one changed() covers
    // everything found in this piece. A terminal that was collapsed opens again if the next output
    // still ends in a prompt.
    if (!m_terminalExpanded && prompt.match(last).hasMatch()) {
        m_terminalExpanded = true;
        changedAny = true;
    }
    if (changedAny)
        Q_EMIT changed();
}

void ProjectCLISignIn::processEnded(std::optional<int> code)
{
    // Its output has all been consumed; the outcome is decided from the event loop.
    const quint64 attempt = m_attempt;
    QMetaObject::invokeMethod(
        this,
        [this, attempt, code] {
            // The call was queued, so a cancel(), or a cancel() and retry(), may have run since
            // the process ended; the old result is then dropped.
            if (attempt != m_attempt || m_cancelled || m_finished)
                return;
            m_fallbackPending = false;
            m_finished = true;
            // A missing exit code does not equal 0, so it counts as a failure and is reported as
            // "unknown".
            if (code == 0) {
                m_succeeded = true;
                m_clis.captureToken(m_cliID, m_projectID);
                m_message = QStringLiteral("Sign-in command finished. Checking the account…");
            } else {
                static const QRegularExpression failure =
                    signInPattern(QStringLiteral(R"(\b(error|failed|denied|expired)\b)"),
                                  QRegularExpression::CaseInsensitiveOption);
                const QStringList lines = signInLines(withoutEscapes(m_output));
                // Searched from the end, so the latest matching line becomes the message. Whole
                // words are needed: "Login failed" matches, "2 errors" does not.
                for (auto line = lines.crbegin(); line != lines.crend() && !m_message; ++line)
                    if (failure.match(*line).hasMatch())
                        m_message = graphemeHead(*line, messageLimit);
                if (!m_message)
                    m_message = QStringLiteral("Sign-in exited with code %1. Review the terminal output and try again.")
                                    .arg(code ? QString::number(*code) : QStringLiteral("unknown"));
            }
            Q_EMIT changed();
            m_clis.refresh(m_projectID);
        },
        Qt::QueuedConnection);
}

void ProjectCLISignIn::cancel()
{
    m_fallbackPending = false;
    if (!m_started || m_finished)
        return;
    // A cancelled attempt ends as finished, without success or a message, and that is what allows
    // retry() afterwards.
    m_cancelled = true;
    stopProcess();
    m_finished = true;
    Q_EMIT changed();
}

void ProjectCLISignIn::stopProcess()
{
    if (!m_session)
        return;
    // Login helpers the tool started go with it, even those that ignore SIGTERM.
    if (const qint32 pid = m_session->processID(); pid > 0) {
        const pid_t group = ::getpgid(pid);
        // getpgid() gives -1 when the process is already gone. This program's own group is left
        // out, since ending it would end the application too.
        if (group > 0 && group != ::getpgrp())
            AgentProcessPolicy::terminate(AgentProcessPolicy::tree(group, true), 2.0);
    }
    m_session->terminate();
}

void ProjectCLISignIn::retry()
{
    if (!m_finished)
        return;
    m_started = false;
    m_cancelled = false;
    m_finished = false;
    m_succeeded = false;
    m_message.reset();
    m_deviceCode.reset();
    m_browserURL.reset();
    m_output.clear();
    m_terminalExpanded = false;
    // Half a character left over from the last attempt would otherwise be joined to the first
    // bytes of the new one.
    m_decoder.resetState();
    if (m_session)
        m_session->reset();
    Q_EMIT changed();
    start();
}

} // namespace mirovanti
