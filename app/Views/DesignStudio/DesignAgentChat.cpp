#include "app/Views/DesignStudio/DesignAgentChat.h"

#include "app/Design/DesignProjectStore.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/DesignAgentSessions.h"
#include "app/Harness/DesignWorkspace.h"
#include "app/Harness/HarnessSession.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/DesignStudio/DesignAgentHeader.h"
#include "app/Views/DesignStudio/DesignTurnGuardBanner.h"
#include "app/Views/Transcript/HarnessChatView.h"
#include "app/Views/Transcript/UserQuestionCard.h"
#include "app/Widgets/PanelDivider.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Foundation/Json.h"
#include "core/Trajectory/ClaudeSessionIndex.h"
#include "core/Trajectory/TrajectoryParser.h"
#include "core/Trajectory/TrajectoryTranscript.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace mirovanti {

namespace {

// "Design together", over the transcript while it has no rows.
QWidget* designInvitation()
{
    auto* block = new QWidget;
    block->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* brush = new SymbolView(QStringLiteral("paintbrush.pointed"), 26);
    brush->setTint(systemColor(TintColor::pink, block->palette()));
    column->addWidget(brush, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Design together"));
    title->setFont(systemFont(13, QFont::Medium));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* line = new QLabel(QStringLiteral("Shape screens, layouts, and motion together."));
    line->setFont(systemFont(11));
    line->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(line, 0, Qt::AlignHCenter);
    return block;
}

bool isTextInput(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
           || qobject_cast<const QPlainTextEdit*>(widget);
}

} // namespace

DesignAgentChat::Warmth DesignAgentChat::sessionWarmth()
{
    return {[](HarnessSession& session) { session.warmUp(); },
            [](HarnessSession& session) { session.cancelPrewarm(); }};
}

DesignAgentChat::DesignAgentChat(DesignWorkspace& workspace, DesignAgentSessions* sessions, HarnessSession& session,
                                 bool sectionVisible, std::function<void()> onBack, Warmth warmth, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_session(session)
    , m_sectionVisible(sectionVisible)
    , m_onBack(std::move(onBack))
    , m_warmth(std::move(warmth))
{
    setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QWidget(this);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(12, 12, 12, 12);
    if (sessions) {
        m_header = new DesignAgentHeader(workspace, *sessions, [this] { m_onBack(); }, top);
        topRow->addWidget(m_header);
    } else {
        m_backRow = top;
        auto* back = new QPushButton(symbolIcon(QStringLiteral("chevron.left")), QStringLiteral("Back to Projects"), top);
        back->setFlat(true);
        connect(back, &QPushButton::clicked, this, [this] { m_onBack(); });
        topRow->addWidget(back);
        const std::optional<DesignProject> project = workspace.store().selectedProject();
        m_backRowName = new QLabel(project ? project->name : QStringLiteral("Design"), top);
        m_backRowName->setTextFormat(Qt::PlainText);
        m_backRowName->setFont(systemFont(13, QFont::DemiBold));
        topRow->addWidget(m_backRowName);
        topRow->addStretch(1);
    }
    column->addWidget(top);
    column->addWidget(new PanelDivider(1, this));

    auto* transcript = new QWidget(this);
    auto* stack = new QGridLayout(transcript);
    stack->setContentsMargins(0, 0, 0, 0);
    m_chat = new HarnessChatView(session, TintColor::pink, 12, transcript);
    stack->addWidget(m_chat, 0, 0);
    m_empty = designInvitation();
    stack->addWidget(m_empty, 0, 0, Qt::AlignCenter);
    column->addWidget(transcript, 1);

    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(systemFont(11));
    m_error->setContentsMargins(8, 8, 8, 8);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, systemColor(TintColor::red, red));
    m_error->setPalette(red);
    column->addWidget(m_error);

    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(10, 6, 10, 10);
    bottom->setSpacing(6);
    m_account = new QLabel(this);
    m_account->setTextFormat(Qt::PlainText);
    m_account->setFont(systemFont(11));
    m_account->setForegroundRole(QPalette::PlaceholderText);
    m_account->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bottom->addWidget(m_account);
    m_banner = new DesignTurnGuardBanner(session, this);
    bottom->addWidget(m_banner);
    m_questions = new UserQuestionDock(session, TintColor::pink, this);
    bottom->addWidget(m_questions);
    HarnessComposer::Inputs inputs;
    inputs.tint = systemColor(TintColor::pink, palette());
    inputs.onSend = [target = QPointer<HarnessSession>(&session)](const QString& text) {
        if (target)
            target->send(text, false, false);
    };
    m_composer = new HarnessComposer(session, std::move(inputs), this);
    bottom->addWidget(m_composer);
    column->addLayout(bottom);

    connect(&session, &HarnessSession::changed, this, &DesignAgentChat::refresh);
    refresh();
}

DesignAgentChat::~DesignAgentChat()
{
    // Replaced while on screen: the warm process goes with the column.
    if (m_onScreen)
        m_warmth.cancelPrewarm(m_session);
}

void DesignAgentChat::refresh()
{
    m_empty->setVisible(m_session.items().empty());
    const std::optional<QString> error = m_session.startupError();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    m_account->setText(m_session.designAccountStatus());
    if (m_onScreen && jobKey() != m_jobKey)
        startJob();
}

QString DesignAgentChat::jobKey() const
{
    return m_session.id.toString(QUuid::WithoutBraces) + QLatin1Char(' ')
           + m_session.browserConversationID().toString(QUuid::WithoutBraces);
}

QString DesignAgentChat::claudeTranscriptPath() const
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

void DesignAgentChat::startJob()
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
    const QString path = claudeTranscriptPath();
    if (m_session.provider() != HarnessProvider::claude || !m_session.items().empty() || path.isEmpty()) {
        finish();
        return;
    }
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

void DesignAgentChat::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_sectionVisible && !isTextInput(QApplication::focusWidget())
        && !QApplication::activeModalWidget()) {
        event->accept();
        m_onBack();
        return;
    }
    event->ignore();
}

void DesignAgentChat::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || m_onScreen)
        return;
    m_onScreen = true;
    Diagnostics::note(QStringLiteral("designAgentChat"), QStringLiteral("shown"));
    startJob();
}

void DesignAgentChat::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_onScreen)
        return;
    m_onScreen = false;
    Diagnostics::note(QStringLiteral("designAgentChat"), QStringLiteral("hidden"));
    ++m_job;
    m_warmth.cancelPrewarm(m_session);
}

void DesignAgentChat::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
