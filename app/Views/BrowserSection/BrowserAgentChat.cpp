#include "app/Views/BrowserSection/BrowserAgentChat.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/BrowserAgentSessions.h"
#include "app/Harness/HarnessSession.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserApproval/BrowserApprovalCard.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/Transcript/HarnessChatView.h"
#include "app/Views/Transcript/UserQuestionCard.h"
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

namespace {

// "Explore the web together", over the transcript while it has no rows.
QWidget* browserAgentInvitation()
{
    auto* block = new QWidget;
    block->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* globe = new SymbolView(QStringLiteral("globe"), 26);
    globe->setTint(systemColor(TintColor::teal, block->palette()));
    column->addWidget(globe, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Explore the web together"));
    title->setFont(systemFont(13, QFont::Medium));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* line = new QLabel(QStringLiteral("Search, research, and work with websites."));
    line->setFont(systemFont(11));
    line->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(line, 0, Qt::AlignHCenter);
    return block;
}

} // namespace

BrowserAgentChat::Warmth BrowserAgentChat::sessionWarmth()
{
    return {[](HarnessSession& session) { session.warmUp(); },
            [](HarnessSession& session) { session.cancelPrewarm(); }};
}

BrowserAgentChat::BrowserAgentChat(BrowserAgentSessions& sessions, HarnessSession& session, Warmth warmth,
                                   QWidget* parent)
    : QWidget(parent)
    , m_sessions(sessions)
    , m_session(session)
    , m_warmth(std::move(warmth))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* transcript = new QWidget;
    auto* stack = new QGridLayout(transcript);
    stack->setContentsMargins(0, 0, 0, 0);
    m_chat = new HarnessChatView(session, TintColor::teal, 12, transcript);
    stack->addWidget(m_chat, 0, 0);
    m_empty = browserAgentInvitation();
    stack->addWidget(m_empty, 0, 0, Qt::AlignCenter);
    column->addWidget(transcript, 1);

    m_error = new QLabel;
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(systemFont(11));
    m_error->setContentsMargins(8, 8, 8, 8);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, systemColor(TintColor::red, red));
    m_error->setPalette(red);
    column->addWidget(m_error);

    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(10, 10, 10, 10);
    bottom->setSpacing(6);
    if (session.browserActivity) {
        m_approval = new BrowserApprovalCard(*session.browserActivity, browserEngineTint(session.provider(), palette()));
        bottom->addWidget(m_approval);
    }
    bottom->addWidget(new UserQuestionDock(session, TintColor::teal));
    HarnessComposer::Inputs inputs;
    inputs.tint = systemColor(TintColor::teal, palette());
    inputs.onSend = [target = QPointer<HarnessSession>(&session)](const QString& text) {
        if (target)
            target->send(text, false, false);
    };
    m_composer = new HarnessComposer(session, std::move(inputs));
    bottom->addWidget(m_composer);
    column->addLayout(bottom);

    connect(&session, &HarnessSession::changed, this, &BrowserAgentChat::refresh);
    refresh();
}

BrowserAgentChat::~BrowserAgentChat()
{
    // Replaced while on screen: the warm process goes with the column.
    if (m_onScreen)
        m_warmth.cancelPrewarm(m_session);
}

void BrowserAgentChat::refresh()
{
    m_empty->setVisible(m_session.items().empty());
    const std::optional<QString> error = m_session.startupError();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    if (m_approval)
        m_approval->setTint(browserEngineTint(m_session.provider(), palette()));
    if (m_onScreen && jobKey() != m_jobKey)
        startJob();
}

QString BrowserAgentChat::jobKey() const
{
    return m_session.id.toString(QUuid::WithoutBraces) + QLatin1Char(' ')
           + m_session.browserConversationID().toString(QUuid::WithoutBraces);
}

QString BrowserAgentChat::claudeTranscriptPath() const
{
    const std::optional<QString> sessionID = m_session.claudeSessionID();
    if (!sessionID)
        return {};
    const EngineProfile account =
        ClaudeProfiles::shared().profile(m_session.browserProfileID(HarnessProvider::claude));
    const QString configuration = account.resolvedDirectory().value_or(QDir::homePath() + QStringLiteral("/.claude"));
    return configuration + QStringLiteral("/projects/") + ClaudeSessionIndex::slug(m_session.projectPath)
           + QLatin1Char('/') + *sessionID + QStringLiteral(".jsonl");
}

void BrowserAgentChat::startJob()
{
    const int job = ++m_job;
    m_jobKey = jobKey();
    const auto finish = [this, job] {
        if (job != m_job)
            return;
        m_warmth.warmUp(m_session);
        Q_EMIT startupFinished();
    };
    const std::optional<QString> sessionID = m_session.claudeSessionID();
    if (m_session.provider() != HarnessProvider::claude || !m_session.items().empty() || !sessionID) {
        finish();
        return;
    }
    const QString path = claudeTranscriptPath();
    QtConcurrent::run(QThreadPool::globalInstance(), [path] { return TrajectoryParser::parse(path, {}).events; })
        .then(this, [this, job, finish, id = *sessionID](const std::vector<TrajectoryEvent>& events) {
            if (job != m_job)
                return;
            if (m_session.items().empty() && m_session.claudeSessionID() == id) {
                std::vector<HarnessItem> rows = TrajectoryTranscript::transcriptItems(events, HarnessProvider::claude);
                if (!rows.empty())
                    m_session.adopt(id, std::move(rows));
            }
            finish();
        });
}

void BrowserAgentChat::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || m_onScreen)
        return;
    m_onScreen = true;
    Diagnostics::note(QStringLiteral("browserAgentChat"), QStringLiteral("shown"));
    startJob();
}

void BrowserAgentChat::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_onScreen)
        return;
    m_onScreen = false;
    Diagnostics::note(QStringLiteral("browserAgentChat"), QStringLiteral("hidden"));
    ++m_job;
    m_warmth.cancelPrewarm(m_session);
}

void BrowserAgentChat::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
