/*
 * Lays out one conversation by hand: transcript or trajectory on top, a bar with question dock,
 * permission notice and composer at the bottom, and a stage column that slides in from the right.
 * refresh() copies the session's facts into the widgets and ends in place(), which computes the
 * geometry and also runs for resizes, drags, slide frames, stage changes and layout requests from
 * the bar. Tab and stage width live in settings outside the view, so a toggle writes the setting
 * and comes back through its changed signal. Showing the view attaches the session's callbacks and
 * points the project's trajectory store at its session.
 */
#include "app/Views/SessionPane/HarnessThreadView.h"

#include "app/Diagnostics/Diagnostics.h"
#include "core/Foundation/Defaults.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Workspaces/HarnessStage.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Store/ProjectStore.h"
#include "app/Widgets/ActionButton.h"
#include "app/Views/Transcript/HarnessChatView.h"
#include "app/Views/Transcript/LiveVoiceChatContent.h"
#include "app/Harness/Chat/LiveVoiceChat.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/SessionPane/HarnessPaneHeader.h"
#include "app/Views/SessionPane/HarnessThreadObservation.h"
#include "app/Views/StageView/HarnessStageView.h"
#include "app/Widgets/ResizeHandle.h"
#include "app/Views/Transcript/UserQuestionCard.h"
#include "app/Harness/Chat/HarnessChatSend.h"
#include "app/Trajectory/TrajectoryStore.h"
#include "app/Views/Trajectory/TrajectoryTabView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <utility>

namespace mirovanti {

namespace {

const QString harnessStageWidthKey = QStringLiteral("harnessStageWidth");

// The row about refused commands, on a faint orange ground.
class ThreadPermissionNotice : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, withOpacity(systemColor(TintColor::orange, palette()), 0.12));
    }
};

// A label whose text is cut with an ellipsis to the width it is given.
class ThreadElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    void setFullText(const QString& text)
    {
        // The whole text is kept apart because QLabel's own text holds only the cut version;
        // eliding that again would never bring letters back when the label widens.
        m_full = text;
        setToolTip(text);
        elide();
    }
    const QString& fullText() const { return m_full; }
    // A least width of zero lets the row shrink the label below its text, which is what makes the
    // cutting happen at all.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width()))); }

    QString m_full;
};

// What the chat shows for a conversation without rows. Short of height above a short pane's composer,
// it lets its symbol go and then the line that says where the agent works, so that what it keeps reads
// whole instead of running under the composer.
class EmptyConversationNotice : public QWidget {
public:
    using QWidget::QWidget;
    void setYielding(std::vector<QWidget*> widgets) { m_yielding = std::move(widgets); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Everything comes back first, so a notice that has grown regains what a smaller size took
        // away.
        for (QWidget* widget : m_yielding)
            widget->show();
        // Widgets go one at a time, in the order given to setYielding, until the rest fits. The
        // invalidate drops the height the layout has cached, which could still count a widget
        // hidden in the round before. Once the list is used up, what remains stays visible even if
        // it is too tall.
        for (QWidget* widget : m_yielding) {
            layout()->invalidate();
            if (layout()->heightForWidth(width()) <= height())
                return;
            widget->hide();
        }
    }

private:
    std::vector<QWidget*> m_yielding;
};

QLabel* threadViewLabel(const QString& text, QFont font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

HarnessThreadView::HarnessThreadView(ProjectStore& store, const Project& project, HarnessSession& session,
                                     BrainPresentation* brainPresentation, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_project(project)
    , m_session(&session)
    , m_observation(new HarnessThreadObservation(session, this))
    , m_tab(HarnessPaneTabSetting::shared().value())
{
    setMinimumWidth(contentMinimum);
    const QColor tint = systemColor(project.tint, palette());

    // What the chat shows for a conversation without rows.
    auto* empty = new EmptyConversationNotice(this);
    m_empty = empty;
    auto* emptyColumn = new QVBoxLayout(m_empty);
    // Given the height above the composer, whatever its lines need.
    emptyColumn->setSizeConstraint(QLayout::SetNoConstraint);
    emptyColumn->setContentsMargins(40, 24, 40, 24);
    emptyColumn->setSpacing(7);
    emptyColumn->addStretch(1);
    m_sparkles = new SymbolView(QStringLiteral("sparkles"), 24, m_empty);
    emptyColumn->addWidget(m_sparkles, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(threadViewLabel(QStringLiteral("Ask the agent to do something in ") + project.name,
                                           systemFont(12, QFont::Medium), m_empty));
    QLabel* where = threadViewLabel(
        QStringLiteral("It works in ") + project.path + QStringLiteral(" with the permissions set below."),
        systemFont(11), m_empty);
    where->setForegroundRole(QPalette::PlaceholderText);
    emptyColumn->addWidget(where);
    // The order matters: the symbol is given up before the line about the working folder. The
    // request to the agent and the start-up error are not in the list and so never yield.
    empty->setYielding({ m_sparkles, where });
    m_startupError = threadViewLabel({}, monospacedFont(10), m_empty);
    m_startupError->setContentsMargins(0, 4, 0, 0);
    emptyColumn->addWidget(m_startupError);
    emptyColumn->addStretch(1);
    m_content = new LiveVoiceChatContent(session, LiveVoiceChat::voice(session), project.tint,
                                         m_barHeight + transcriptGap, m_empty, this);

    // The bar: question dock, notice, message box.
    m_bar = new QWidget(this);
    auto* barColumn = new QVBoxLayout(m_bar);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(6);
    m_dock = new UserQuestionDock(session, project.tint, m_bar);
    barColumn->addWidget(m_dock);

    m_notice = new ThreadPermissionNotice(m_bar);
    auto* noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(11, 6, 11, 6);
    noticeRow->setSpacing(7);
    m_hand = new SymbolView(QStringLiteral("hand.raised.fill"), 11, m_notice);
    noticeRow->addWidget(m_hand);
    auto* noticeText = new ThreadElidedLabel(m_notice);
    noticeText->setFont(systemFont(10.5));
    noticeText->setForegroundRole(QPalette::PlaceholderText);
    // The text asks for no width of its own and takes what the symbol and the button leave over,
    // so a long notice cannot widen the bar.
    noticeText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_noticeText = noticeText;
    noticeRow->addWidget(m_noticeText, 1);
    noticeRow->addSpacing(4);
    auto* fullAccess = new ActionButton(QStringLiteral("New Conversation, Full Access"), ActionButton::Size::small,
                                        m_notice);
    m_fullAccess = fullAccess;
    connect(m_fullAccess, &QAbstractButton::clicked, this, &HarnessThreadView::startFullAccessConversation);
    noticeRow->addWidget(m_fullAccess);
    barColumn->addWidget(m_notice);

    HarnessComposer::Inputs inputs;
    inputs.tint = tint;
    inputs.brainPresentation = brainPresentation;
    // Holds the session weakly and the project by copy, so the composer can call this without
    // relying on the view or on a session that has gone.
    inputs.onSend = [target = QPointer<HarnessSession>(&session), project](const QString& text) {
        if (target)
            HarnessChatSend::send(text, *target, project);
    };
    inputs.isShowingTrajectory = m_tab == HarnessPaneTab::trajectory;
    // Only the shared setting is written here. Its changed signal, connected below, updates m_tab,
    // the composer and the layout, so a switch made elsewhere takes the same path.
    inputs.onToggleTrajectory = [] {
        HarnessPaneTabSetting& tab = HarnessPaneTabSetting::shared();
        tab.setValue(tab.value() == HarnessPaneTab::chat ? HarnessPaneTab::trajectory : HarnessPaneTab::chat);
    };
    m_composer = new HarnessComposer(session, inputs, m_bar);
    barColumn->addWidget(m_composer);
    m_bar->installEventFilter(this);

    // The stage column: the handle's line, then what the stage shows.
    m_stage = &HarnessStage::stage(project);
    m_stageView = new HarnessStageView(*m_stage, project.tint, this);
    m_stageView->hide();
    m_stageHandle = new ResizeHandle([this](double dx) { dragStage(dx); }, true, this);
    m_stageHandle->hide();
    m_stageSlide = new QVariantAnimation(this);
    m_stageSlide->setDuration(200);
    m_stageSlide->setEasingCurve(QEasingCurve::OutCubic);
    // Each frame of the slide runs the whole layout again; place() reads the animation's current
    // value itself.
    connect(m_stageSlide, &QVariantAnimation::valueChanged, this, &HarnessThreadView::place);
    connect(m_stage, &HarnessStage::changed, this, &HarnessThreadView::place);

    connect(m_observation, &HarnessThreadObservation::willChange, this, &HarnessThreadView::refresh);
    connect(&HarnessPaneTabSetting::shared(), &HarnessPaneTabSetting::changed, this, [this] {
        m_tab = HarnessPaneTabSetting::shared().value();
        m_composer->setShowingTrajectory(m_tab == HarnessPaneTab::trajectory);
        refresh();
    });
    connect(&session, &HarnessSession::changed, this, &HarnessThreadView::noteTranscript);
    // The view goes with its conversation.
    connect(&session, &QObject::destroyed, this, &QObject::deleteLater);
    recolor();
    refresh();
}

// These colours are worked out from the palette and then fixed on the widgets, so they do not
// follow a light or dark switch by themselves. changeEvent() calls this again for that reason.
void HarnessThreadView::recolor()
{
    const QPalette& pal = palette();
    m_sparkles->setTint(withOpacity(systemColor(m_project.tint, pal), 0.7));
    m_hand->setTint(systemColor(TintColor::orange, pal));
    QPalette red = m_startupError->palette();
    red.setColor(QPalette::WindowText, systemColor(TintColor::red, pal));
    m_startupError->setPalette(red);
}

void HarnessThreadView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

HarnessThreadView::~HarnessThreadView() = default;

HarnessSession* HarnessThreadView::session() const
{
    return m_session;
}

// The width the user asked for, which may be more than the pane can give; stageWidth() cuts it
// down for display without changing what is stored.
double HarnessThreadView::storedStageWidth()
{
    return Defaults::standard().storedDouble(harnessStageWidthKey).value_or(stageWidthDefault);
}

void HarnessThreadView::setStoredStageWidth(double width)
{
    Defaults::standard().setValue(harnessStageWidthKey, width);
}

// Gives the stage's width beside the chat, or none if there is no room for both. The threshold is
// stageShownFrom for a chat at contentMinimum and rises pixel for pixel with a wider chat: a
// composer needing 50 more moves it up by 50. Past the threshold, the stage gets the stored width
// or what the chat and a line of one pixel leave. With 1000 available, 500 for the chat and 600
// stored, that is 499.
std::optional<int> HarnessThreadView::stageWidth(double stored, int available, int contentLeast)
{
    const int chat = std::max(contentLeast, contentMinimum);
    if (available < chat + stageShownFrom - contentMinimum)
        return std::nullopt;
    return int(std::min(stored, double(available - chat - 1)));
}

// The composer's least width counts with the padding on both sides, since place() takes the same
// padding off the bar. The result also decides whether the stage fits, so a wider composer row can
// send the stage away.
int HarnessThreadView::leastWidth() const
{
    return std::max(contentMinimum, m_composer->leastWidth() + 2 * barSidePadding);
}

void HarnessThreadView::dragStage(double dx)
{
    // Towards the leading side widens the stage.
    setStoredStageWidth(std::min(std::max(storedStageWidth() - dx, stageMinimum), stageMaximum));
    place();
}

QString HarnessThreadView::permissionNoticeText(int refused, HarnessPermission permission)
{
    return QString::number(refused) + QStringLiteral(" command") + (refused == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" blocked by ") + label(permission) + QStringLiteral(". A running session can't be asked.");
}

void HarnessThreadView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    connectSession();
    // Selecting a conversation has its project's trajectory follow its session.
    m_followed.reset();
    followClaudeSession();
    m_composer->setFocused();
}

// The store belongs to the project, not to this conversation. It is null for a project with a host
// ID, so code that calls methods on it has to check first.
TrajectoryStore* HarnessThreadView::trajectoryStore() const
{
    // Transcripts of a project on a server are not read from here.
    if (m_project.hostID)
        return nullptr;
    return &TrajectoryStore::store(m_project.id, m_project.path);
}

void HarnessThreadView::followClaudeSession()
{
    if (!m_session || !isVisible())
        return;
    TrajectoryStore* store = trajectoryStore();
    const std::optional<QString> session = m_session->claudeSessionID();
    // Acts once per session ID. Without the memory in m_followed, each refresh would pull the
    // store back to this session, even after another one was selected in it.
    if (!store || (m_followed && session == *m_followed))
        return;
    m_followed = session;
    if (!session)
        store->unfollow();
    else if (store->selectedSessionID() != session && store->pendingFollow() != session)
        store->follow(*session);
}

// The project's store may show a session of another conversation. This is checked on each refresh
// and, for a local project, whenever the store's selection changes.
void HarnessThreadView::withholdOthersTrajectory()
{
    if (m_trajectory && m_session)
        m_trajectory->setWithheld(HarnessPaneHeader::followsAnotherConversation(*m_session, trajectoryStore()));
}

void HarnessThreadView::connectSession()
{
    if (!m_session)
        return;
    // The model and permission chosen here become the project's defaults.
    m_session->onOptionsChanged = [store = QPointer<ProjectStore>(&m_store), projectID = m_project.id](
                                      HarnessModel model, HarnessPermission permission) {
        if (store)
            store->setAgentDefaults(model, permission, projectID);
    };
    m_session->setOnOutput({});
    if (m_session->hasUnseenReply())
        m_session->setHasUnseenReply(false);
}

HarnessChatView* HarnessThreadView::chatView() const
{
    return m_content->chatView();
}

void HarnessThreadView::refresh()
{
    if (!m_session)
        return;
    HarnessSession& session = *m_session;
    const bool chat = m_tab == HarnessPaneTab::chat;
    m_content->setVisible(chat);
    const std::optional<QString> error = session.startupError();
    m_startupError->setText(error.value_or(QString()));
    m_startupError->setVisible(error.has_value());

    followClaudeSession();
    // The trajectory view is made the first time its tab is shown and then kept, so a conversation
    // viewed only as chat never builds one.
    if (!chat && !m_trajectory) {
        m_trajectory = new TrajectoryTabView(trajectoryStore(), m_project.tint, this);
        if (TrajectoryStore* store = trajectoryStore())
            connect(store, &TrajectoryStore::selectedSessionChanged, this, &HarnessThreadView::withholdOthersTrajectory);
    }
    // Runs before the view is made visible below, so a trajectory of another conversation does not
    // appear first and get withheld afterwards.
    withholdOthersTrajectory();
    if (m_trajectory)
        m_trajectory->setVisible(!chat);

    const int refused = session.refusedByPermissions();
    // With bypassPermissions the notice stays away, even if the count still holds refusals from an
    // earlier mode.
    const bool notice = refused >= 1 && session.permission() != HarnessPermission::bypassPermissions;
    if (notice)
        static_cast<ThreadElidedLabel*>(m_noticeText)->setFullText(permissionNoticeText(refused, session.permission()));
    m_notice->setVisible(notice);
    // The error, the notice and the tab can each change what needs space, so the layout comes
    // after all of them are set.
    place();
    update();
}

void HarnessThreadView::place()
{
    // The stage column comes in from the trailing edge and leaves the same way.
    const std::optional<int> fits = m_stage && m_stage->kind() != HarnessStage::Kind::none
        ? stageWidth(storedStageWidth(), width(), leastWidth())
        : std::nullopt;
    // A slide starts only when the stage's presence flips, not when its width changes. m_stageIn
    // is updated before the animation is touched, since its frames call place() again and must not
    // enter this block a second time. A hidden view skips the slide and takes the final state at
    // once.
    if (fits.has_value() != m_stageIn) {
        m_stageIn = fits.has_value();
        m_stageSlide->stop();
        if (isVisible()) {
            const qreal from = m_stageIn ? 0.0 : 1.0;
            m_stageSlide->setStartValue(from);
            m_stageSlide->setEndValue(1.0 - from);
            m_stageSlide->start();
        }
    }
    const qreal shown = m_stageSlide->state() == QAbstractAnimation::Running ? m_stageSlide->currentValue().toReal()
                                                                             : (m_stageIn ? 1.0 : 0.0);
    // A leaving stage has no fitting width any more, so it slides out at the width it last had.
    const int stage = fits.value_or(m_stageView->width());
    // The column counts the stage and one pixel for the line beside it. At half a slide with a
    // stage of 400, that is 0.5 * 401, rounded to 201; a pane 1000 wide then leaves 799 for the
    // content. The stage keeps its full 400 from x = 800 and is clipped at the pane's edge, so its
    // contents are not laid out anew in each frame.
    const int column = shown > 0 ? int(std::lround(shown * (stage + 1))) : 0;
    m_contentWidth = width() - column;
    m_stageView->setVisible(shown > 0);
    m_stageHandle->setVisible(shown > 0);
    if (shown > 0) {
        const int left = m_contentWidth + 1;
        m_stageView->setGeometry(left, 0, stage, height());
        m_stageHandle->setGeometry(m_contentWidth - ResizeHandle::stripWidth / 2, 0, ResizeHandle::stripWidth, height());
        // The handle's strip straddles the border and overlaps both neighbours. Raising it keeps
        // it above the trajectory view, which is created later and would otherwise cover half of
        // it.
        m_stageHandle->raise();
    }

    const QRect area(0, 0, m_contentWidth, height());
    const int barWidth = std::max(0, std::min(barMaximumWidth, area.width() - 2 * barSidePadding));
    QLayout* barLayout = m_bar->layout();
    // Settles pending changes in the bar's layout first, so the height read next counts a notice
    // or question that has just appeared or gone.
    barLayout->activate();
    const int barContent =
        barLayout->hasHeightForWidth() ? barLayout->heightForWidth(barWidth) : barLayout->sizeHint().height();
    m_bar->setGeometry((area.width() - barWidth) / 2, height() - barBottomPadding - barContent, barWidth, barContent);
    // The chat takes the full height and learns of the bar through its bottom inset, while the
    // trajectory ends above it. In a pane 600 high with 120 for bar and bottom padding, the
    // trajectory gets 470 rows, the line is row 470, nine rows stay free and the bar starts at
    // 480.
    if (m_tab == HarnessPaneTab::chat) {
        m_barHeight = barContent + barBottomPadding;
        m_content->setGeometry(area);
        m_content->setBottomInset(m_barHeight + transcriptGap);
    } else if (m_trajectory) {
        // The trajectory over a fine line, the bar below it.
        const int above = height() - barContent - barBottomPadding - 9 - 1;
        m_trajectory->setGeometry(0, 0, area.width(), std::max(0, above));
    }
    update();
}

void HarnessThreadView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool HarnessThreadView::eventFilter(QObject* watched, QEvent* event)
{
    // The bar grows with the draft, a question or the notice; its row may need another width.
    if (watched == m_bar && event->type() == QEvent::LayoutRequest) {
        place();
        if (const int least = leastWidth(); least != std::exchange(m_leastWidth, least))
            Q_EMIT leastWidthChanged();
    }
    return QWidget::eventFilter(watched, event);
}

void HarnessThreadView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
    if (m_tab == HarnessPaneTab::trajectory && m_trajectory) {
        // The line sits in the row just below the trajectory, the single pixel place() keeps free
        // for it, and ends where the stage column begins.
        const int y = m_trajectory->geometry().bottom() + 1;
        painter.fillRect(QRect(0, y, m_contentWidth, 1), withOpacity(palette().color(QPalette::Mid), 0.4));
    }
}

// The current conversation keeps its permission mode; only the new one gets full access. Without a
// newSession function the button does nothing. The switch to chat is for someone pressing it while
// the trajectory is open.
void HarnessThreadView::startFullAccessConversation()
{
    if (!m_navigation.newSession)
        return;
    HarnessSession& fresh = m_navigation.newSession();
    fresh.setPermission(HarnessPermission::bypassPermissions);
    HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::chat);
}

void HarnessThreadView::noteTranscript()
{
    // What the transcript ends with once a turn is over, for the diagnostic notes.
    if (!m_session || m_session->isBusy() || !isVisible())
        return;
    const std::vector<HarnessItem>& rows = m_session->items();
    // Searches from the end for the last row worth noting and stops there. Context and thinking
    // rows are passed over, so a turn that ends in thinking is noted by the message or tool call
    // before it; if there is no such row, nothing is noted.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        switch (row->kind()) {
        case HarnessItem::Kind::user:
        case HarnessItem::Kind::assistant:
        case HarnessItem::Kind::note:
            Diagnostics::note(QStringLiteral("transcript"), row->text().trimmed());
            return;
        case HarnessItem::Kind::tool:
            Diagnostics::note(QStringLiteral("transcript"), (row->name() + u' ' + row->summary()).trimmed());
            return;
        case HarnessItem::Kind::context:
        case HarnessItem::Kind::thinking:
            break;
        }
    }
}

} // namespace mirovanti
