/*
 * Stacks an agent's chat column and ties the warming of a process to the time the column is on
 * screen. A subclass calls addTranscript and then addBottom, which ends by following the session's
 * changes through refresh; refresh uses widgets from both steps' predecessor, so that order must
 * hold. Being shown starts a job that may refill an empty Claude conversation from its file and
 * then warms the process, while being hidden or deleted cancels the warm-up. Each job takes a
 * number from m_job and stops once that number is out of date.
 */
#include "app/Views/ChatColumn/AgentChatColumn.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/Composer/HarnessComposerEditor.h"
#include "app/Views/Transcript/HarnessChatView.h"
#include "app/Views/Transcript/UserQuestionCard.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Trajectory/ClaudeSessionIndex.h"
#include "core/Trajectory/TrajectoryParser.h"
#include "core/Trajectory/TrajectoryTranscript.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace mirovanti {

AgentChatColumn::Warmth AgentChatColumn::sessionWarmth()
{
    return {[](HarnessSession& session) { session.warmUp(); },
            [](HarnessSession& session) { session.cancelPrewarm(); }};
}

// Leaves the stack empty: the widget pointers stay null until addTranscript and addBottom have
// run.
AgentChatColumn::AgentChatColumn(HarnessSession& session, TintColor tint, QString name, Warmth warmth,
                                 QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_live(&session)
    , m_tint(tint)
    , m_name(std::move(name))
    , m_warmth(std::move(warmth))
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

AgentChatColumn::~AgentChatColumn()
{
    // Replaced while on screen: the warm process goes with the column.
    if (m_onScreen && m_live)
        m_warmth.cancelPrewarm(m_session);
}

void AgentChatColumn::addTranscript(const Invitation& invitation)
{
    auto* transcript = new QWidget(this);
    auto* stack = new QGridLayout(transcript);
    stack->setContentsMargins(0, 0, 0, 0);
    // The chat and the invitation share one grid cell. The invitation is added second and so lies
    // on top, which is why it lets the mouse through to the chat.
    m_chat = new HarnessChatView(m_session, m_tint, 12, transcript);
    stack->addWidget(m_chat, 0, 0);

    m_empty = new QWidget;
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* lines = new QVBoxLayout(m_empty);
    lines->setContentsMargins(16, 16, 16, 16);
    lines->setSpacing(8);
    auto* symbol = new SymbolView(invitation.symbol, 26);
    symbol->setTint(systemColor(m_tint, m_empty->palette()));
    lines->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = new QLabel(invitation.title);
    title->setFont(systemFont(13, QFont::Medium));
    lines->addWidget(title, 0, Qt::AlignHCenter);
    auto* line = new QLabel(invitation.line);
    line->setFont(systemFont(11));
    line->setForegroundRole(QPalette::PlaceholderText);
    // A narrow column wraps the line rather than cutting it at its edges.
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignHCenter);
    lines->addWidget(line, 0, Qt::AlignHCenter);
    stack->addWidget(m_empty, 0, 0, Qt::AlignCenter);
    m_column->addWidget(transcript, 1);

    m_error = new QLabel(this);
    // Plain text keeps angle brackets in an error message from being read as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(systemFont(11));
    m_error->setContentsMargins(8, 8, 8, 8);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, systemColor(TintColor::red, red));
    m_error->setPalette(red);
    m_column->addWidget(m_error);
}

void AgentChatColumn::addBottom(const QMargins& margins, std::initializer_list<QWidget*> parts)
{
    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(margins);
    bottom->setSpacing(6);
    // A null part is skipped, so a column can pass an optional one unchecked.
    for (QWidget* part : parts)
        if (part)
            bottom->addWidget(part);
    m_questions = new UserQuestionDock(m_session, m_tint, this);
    bottom->addWidget(m_questions);
    HarnessComposer::Inputs inputs;
    inputs.tint = systemColor(m_tint, palette());
    // The handler holds a guarded pointer, not the reference, so sending after the session has
    // gone does nothing.
    inputs.onSend = [target = QPointer<HarnessSession>(&m_session)](const QString& text) {
        if (target)
            target->send(text, false, false);
    };
    m_composer = new HarnessComposer(m_session, std::move(inputs), this);
    // Installed after m_composer is set, because eventFilter dereferences it for each event it
    // receives.
    m_composer->editor()->installEventFilter(this);
    bottom->addWidget(m_composer);
    m_column->addLayout(bottom);

    // The signal reports later changes only, so the first refresh is called by hand.
    connect(&m_session, &HarnessSession::changed, this, &AgentChatColumn::refresh);
    refresh();
}

void AgentChatColumn::refresh()
{
    m_empty->setVisible(m_session.items().empty());
    const std::optional<QString> error = m_session.startupError();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    refreshParts();
    // The key differs once the session has moved to another conversation, which needs its own job.
    // With the same key nothing restarts, and off screen the job waits for showEvent.
    if (m_onScreen && jobKey() != m_jobKey)
        startJob();
}

QString AgentChatColumn::jobKey() const
{
    return m_session.id.toString(QUuid::WithoutBraces) + QLatin1Char(' ')
           + m_session.browserConversationID().toString(QUuid::WithoutBraces);
}

// Builds the path from the account's directory, or .claude in the home folder when the account
// names none, then projects, the project's slug and the session id with a .jsonl ending.
QString AgentChatColumn::claudeTranscriptPath() const
{
    const std::optional<QString> sessionID = m_session.claudeSessionID();
    // Only a real id goes into the path: a stored "../x" reads nothing.
    if (!sessionID || !parseUuid(*sessionID))
        return {};
    const EngineProfile account =
        ClaudeProfiles::shared().profile(m_session.browserProfileID(HarnessProvider::claude));
    const QString home = account.resolvedDirectory().value_or(QDir::homePath() + QStringLiteral("/.claude"));
    return home + QStringLiteral("/projects/") + ClaudeSessionIndex::slug(m_session.projectPath) + QLatin1Char('/')
           + *sessionID + QStringLiteral(".jsonl");
}

void AgentChatColumn::startJob()
{
    const int job = ++m_job;
    // Stored before any work, so a change reported while the job runs finds the key current and
    // starts no second job.
    m_jobKey = jobKey();
    const auto finish = [this, job] {
        if (job != m_job)
            return;
        m_warmth.warmUp(m_session);
        Q_EMIT startupFinished();
    };
    const std::optional<QString> sessionID = m_session.claudeSessionID();
    const QString path = claudeTranscriptPath();
    // Only an empty Claude conversation with a usable path is read from disk; the others go
    // straight to the warm-up.
    if (m_session.provider() != HarnessProvider::claude || !m_session.items().empty() || path.isEmpty()) {
        finish();
        return;
    }
    // The parse runs on a pool thread and captures only the path, so it touches no member. The
    // session id can be dereferenced here because the path is empty without one.
    receivedBy(this,
        QtConcurrent::run(QThreadPool::globalInstance(), [path] { return TrajectoryParser::parse(path, {}).events; }))
        .then(this, [this, job, finish, id = *sessionID](const std::vector<TrajectoryEvent>& events) {
            if (job != m_job)
                return;
            // The conversation may have moved on during the parse. Rows are adopted only if it is
            // still empty and still has the same id; the warm-up follows either way.
            if (m_session.items().empty() && m_session.claudeSessionID() == id) {
                std::vector<HarnessItem> rows = TrajectoryTranscript::transcriptItems(events, HarnessProvider::claude);
                if (!rows.empty())
                    m_session.adopt(id, std::move(rows));
            }
            finish();
        });
}

void AgentChatColumn::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a window is restored, and do not
    // count as the column being shown.
    if (event->spontaneous() || m_onScreen)
        return;
    m_onScreen = true;
    Diagnostics::note(m_name, QStringLiteral("shown"));
    startJob();
}

void AgentChatColumn::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_onScreen)
        return;
    m_onScreen = false;
    Diagnostics::note(m_name, QStringLiteral("hidden"));
    // Makes a running job's number stale, so a parse that ends after the column is hidden warms
    // nothing.
    ++m_job;
    if (m_live)
        m_warmth.cancelPrewarm(m_session);
}

bool AgentChatColumn::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Only notes the place; the event still goes on to the editor.
    if (watched == m_composer->editor() && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show))
        Diagnostics::noteControl(QStringLiteral("place.") + m_name + QStringLiteral(".composer"), m_composer->editor());
    return QWidget::eventFilter(watched, event);
}

void AgentChatColumn::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
