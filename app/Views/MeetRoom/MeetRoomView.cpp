/*
 * Builds a meeting's room out of child widgets and keeps it in step with a shared session. Clicks
 * call the session or the leave callback and change no control themselves; the session's signals
 * come back to refresh(), which sets the controls, link line and count from the session's present
 * state. The side column has no layout, so its resize calls placeSide() to divide it between notes
 * and tasks. A change of the column's width also runs fitBottomRow(), which decides whether the
 * two tiles still fit beside the strip. A one-second timer, running while the room is shown,
 * rewrites the call's time.
 */
#include "app/Views/MeetRoom/MeetRoomView.h"

#include "app/Harness/Session/HarnessPanels.h"
#include "app/Meet/MeetSession.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Tasks/TaskStore.h"
#include "app/Views/Meet/MeetControlButton.h"
#include "app/Views/Meet/MeetEntrance.h"
#include "app/Views/Meet/MeetNotesPanel.h"
#include "app/Views/Meet/MeetTiles.h"
#include "app/Views/MeetRoom/MeetStageView.h"
#include "app/Views/SessionPane/PanelCard.h"
#include "app/Views/TaskPane/HarnessTasksPanel.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/Spinner.h"
#include "app/Widgets/WorkingRing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace mirovanti {

namespace {

QLabel* roomLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and a meeting title such as "<b>Plan</b>" would be
    // drawn as rich text instead of as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// The red "Live" capsule.
class LiveBadge : public QWidget {
public:
    explicit LiveBadge(QWidget* parent) : QWidget(parent)
    {
        setAccessibleName(QStringLiteral("Live"));
        // The same font as in paintEvent(): the fixed width is measured with it, so changing one
        // without the other clips the word or leaves a gap.
        const QFontMetrics metrics(systemFont(12.5, QFont::Medium));
        // From the left: 8 of padding, the 6 wide dot, a 6 gap, the word, 8 of padding. The first
        // three add up to 20, the x at which paintEvent() starts the text.
        setFixedSize(8 + 6 + 6 + metrics.horizontalAdvance(QStringLiteral("Live")) + 8, metrics.height() + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor red = systemColor(TintColor::red, palette());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(red, 0.15));
        // Radii of half the height turn both ends into half circles, whatever height the font
        // gives.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setBrush(red);
        painter.drawEllipse(QRectF(8, height() / 2.0 - 3, 6, 6));
        painter.setFont(systemFont(12.5, QFont::Medium));
        painter.setPen(red);
        painter.drawText(QRectF(20, 0, width() - 20, height()), Qt::AlignVCenter, QStringLiteral("Live"));
    }
};

// The side column, which places its notes and tasks itself.
class SideColumn : public QWidget {
public:
    using QWidget::QWidget;
    // Called after each resize; empty until the room's constructor has made the widgets it places.
    std::function<void()> placed;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (placed)
            placed();
    }
};

// The strip's divider, in the appearance's primary colour.
class StripDivider : public QWidget {
public:
    explicit StripDivider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 24); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colour is looked up at each paint, so the line follows a change of palette without
        // being told.
        QPainter(this).fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), 0.09));
    }
};

} // namespace

MeetRoomView::MeetRoomView(std::shared_ptr<MeetSession> session, std::function<void()> onLeave, bool forceReduceMotion,
    QWidget* parent)
    : QWidget(parent), m_session(std::move(session)), m_onLeave(std::move(onLeave))
{
    // Either source is enough to stop motion. The result is handed to the stage, the agent tile,
    // the notes and the buttons, and kept for setTasksWide() and the task highlights.
    const bool still = forceReduceMotion || reduceMotion();
    m_reduceMotion = still;
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(12);
    // The room takes the size the section gives it; the tiles give way when it is narrow.
    root->setSizeConstraint(QLayout::SetNoConstraint);

    auto* main = new QVBoxLayout;
    main->setSpacing(12);
    root->addLayout(main, 1);

    auto* top = new QWidget(this);
    top->setFixedHeight(32);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(4, 0, 4, 0);
    topRow->setSpacing(8);
    m_live = new LiveBadge(top);
    topRow->addWidget(m_live);
    m_link = roomLabel(QString(), systemFont(12.5, QFont::Medium), top);
    m_link->setObjectName(QStringLiteral("meet-room-link"));
    topRow->addWidget(m_link);
    auto* reconnect = new ActionButton(QStringLiteral("Reconnect"), ActionButton::Size::small, top);
    reconnect->setObjectName(QStringLiteral("meet-room-reconnect"));
    connect(reconnect, &QAbstractButton::clicked, this, [this] { m_session->reconnect(); });
    m_reconnect = reconnect;
    topRow->addWidget(m_reconnect);

    auto* title = roomLabel(m_session->title(), systemFont(12.5, QFont::DemiBold), top);
    title->setObjectName(QStringLiteral("meet-room-title"));
    topRow->addWidget(title);
    QFont digits = systemFont(12.5);
    digits.setFamily(QStringLiteral("monospace"));
    digits.setStyleHint(QFont::Monospace);
    m_timer = roomLabel(QString(), digits, top);
    m_timer->setAccessibleName(QStringLiteral("Meeting time"));
    m_timer->setForegroundRole(QPalette::PlaceholderText);
    topRow->addWidget(m_timer);
    m_saving = new QWidget(top);
    auto* savingRow = new QHBoxLayout(m_saving);
    savingRow->setContentsMargins(0, 0, 0, 0);
    savingRow->setSpacing(5);
    savingRow->addWidget(new Spinner(12, m_saving));
    auto* savingText = roomLabel(QStringLiteral("Saving notes…"), systemFont(12), m_saving);
    savingText->setForegroundRole(QPalette::PlaceholderText);
    savingRow->addWidget(savingText);
    topRow->addWidget(m_saving);
    // Takes up the spare width, so the count sits at the right end while the widgets before it
    // come and go.
    topRow->addStretch();
    topRow->addSpacing(8);
    m_count = roomLabel(QString(), systemFont(12.5), top);
    m_count->setForegroundRole(QPalette::PlaceholderText);
    topRow->addWidget(m_count);
    main->addWidget(top);

    m_stage = new MeetStageView(*m_session, still, std::nullopt, this);
    // Looks up changeKey when the stage calls, not now, so the room's owner can set it after
    // construction.
    m_stage->changeKey = [this] {
        if (changeKey)
            changeKey();
    };
    main->addWidget(m_stage, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    m_agent = new MeetAgentTile(*m_session, still, this);
    bottom->addWidget(m_agent);
    m_you = new MeetYouTile(m_session->micOn(), this);
    bottom->addWidget(m_you);
    auto* strip = new QHBoxLayout;
    // Kept because fitBottomRow() needs the strip's minimum width to decide about the tiles.
    m_strip = strip;
    strip->setSpacing(8);
    strip->addStretch();
    using Style = MeetControlButton::Style;
    m_mic = new MeetControlButton(QStringLiteral("mic"), QStringLiteral("Mute"), Style::on, false, still, this);
    m_mic->setObjectName(QStringLiteral("meet-room-mic"));
    // Asks for the opposite of the session's present state. The button's symbol, label and style
    // follow in refresh(), through micOnChanged.
    connect(m_mic, &QAbstractButton::clicked, this, [this] { m_session->setMicOn(!m_session->micOn()); });
    m_captions = new MeetControlButton(QStringLiteral("captions.bubble"), QStringLiteral("Captions"), Style::on, false,
        still, this);
    m_captions->setObjectName(QStringLiteral("meet-room-captions"));
    connect(m_captions, &QAbstractButton::clicked, this, [this] { m_session->setCaptionsOn(!m_session->captionsOn()); });
    m_share = new MeetControlButton(QStringLiteral("rectangle.on.rectangle"), QStringLiteral("Share browser"),
        Style::soft, false, still, this);
    m_share->setObjectName(QStringLiteral("meet-room-share"));
    connect(m_share, &QAbstractButton::clicked, this, [this] {
        if (m_session->browserShared())
            m_session->stopSharingBrowser();
        else
            m_session->shareBrowser();
    });
    m_interrupt = new MeetControlButton(QStringLiteral("hand.raised"), QStringLiteral("Interrupt"), Style::on, false,
        still, this);
    m_interrupt->setObjectName(QStringLiteral("meet-room-interrupt"));
    connect(m_interrupt, &QAbstractButton::clicked, this, [this] {
        // The session may have no voice client, in which case the click does nothing.
        if (MeetVoiceClient* voice = m_session->voice())
            voice->interrupt();
    });
    m_leave = new MeetControlButton(QStringLiteral("phone.down.fill"), QStringLiteral("Leave"), Style::danger, true,
        still, this);
    m_leave->setObjectName(QStringLiteral("meet-leave"));
    connect(m_leave, &QAbstractButton::clicked, this, [this] {
        if (m_onLeave)
            m_onLeave();
    });
    for (MeetControlButton* button : { m_mic, m_captions, m_share, m_interrupt })
        strip->addWidget(button);
    strip->addSpacing(4);
    strip->addWidget(new StripDivider(this));
    strip->addSpacing(4);
    strip->addWidget(m_leave);
    strip->addStretch();
    bottom->addLayout(strip, 1);
    main->addLayout(bottom);

    auto* side = new SideColumn(this);
    m_side = side;
    m_side->setFixedWidth(sideWidth);
    m_notes = new MeetNotesPanel(*m_session, still, m_side);
    const Project& project = m_session->project();
    // Without a current project store there is neither panel nor card. Both are made here
    // together, so a check of m_tasks elsewhere covers m_tasksCard too.
    if (ProjectStore* store = ProjectStore::current()) {
        // The panel gets a getter and a setter for each of its two states, so the room's own
        // fields remain the single record of expanded and wide.
        m_tasks = new HarnessTasksPanel(*store, project, { [this] { return m_tasksExpanded; }, [this](bool expanded) {
                                                              setTasksExpanded(expanded);
                                                          } },
            { [this] { return m_tasksWide; }, [this](bool wide) { setTasksWide(wide); } }, m_side);
        PanelCard::Values card;
        card.face = { toString(HarnessPanels::Panel::tasks), HarnessPanels::icon(HarnessPanels::Panel::tasks),
            HarnessPanels::label(HarnessPanels::Panel::tasks) };
        card.tint = systemColor(project.tint, palette());
        card.help = QStringLiteral("Open ") + card.face.label;
        card.count = HarnessTasksPanel::openCount(TaskStore::store(project).plan());
        card.open = [this] { setTasksExpanded(true); };
        m_tasksCard = new PanelCard(card, m_side);
        // The room starts expanded, and panel and card take turns: setTasksExpanded() shows one as
        // it hides the other.
        m_tasksCard->hide();
        // Captures a copy of the project, since the handler runs long after the constructor's
        // local reference is gone. With the card as context, the connection ends when the card is
        // destroyed.
        connect(&TaskStore::store(project), &TaskStore::planChanged, m_tasksCard, [this, project] {
            m_tasksCard->setBadge(HarnessTasksPanel::openCount(TaskStore::store(project).plan()), std::nullopt);
        });
    }
    // Set once the notes and any task widgets exist, as placeSide() uses them without checking the
    // notes.
    side->placed = [this] { placeSide(); };
    root->addWidget(m_side);
    m_width.setDuration(220);
    m_width.setEasingCurve(meetEntranceCurve());
    connect(&m_width, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) {
            // Resizing the column leads to placeSide(), but the room's own size stays the same and
            // its resizeEvent() does not run, so the bottom row has to be fitted here at each
            // step.
            m_side->setFixedWidth(value.toInt());
            fitBottomRow();
        });
    MeetSession& observed = *m_session;
    // Six signals share one full refresh, so no handler has to know which part of the bar depends
    // on which state. The room as receiver ends these connections when it goes, though the shared
    // session may live on.
    for (auto signal : { &MeetSession::phaseChanged, &MeetSession::micOnChanged, &MeetSession::captionsOnChanged,
             &MeetSession::browserSharedChanged, &MeetSession::startedAtChanged, &MeetSession::voiceLinkChanged })
        connect(&observed, signal, this, &MeetRoomView::refresh);
    connect(&observed, &MeetSession::addedTaskIDsChanged, this, &MeetRoomView::refreshHighlights);
    // The signal reports later changes only; tasks the session already holds are marked now.
    refreshHighlights();
    m_ticks.setInterval(1000);
    connect(&m_ticks, &QTimer::timeout, this, &MeetRoomView::tick);
    // Comes last because it touches widgets from the whole constructor and gives the empty labels
    // their first text.
    refresh();
}

QString MeetRoomView::elapsed(const std::optional<QDateTime>& start, const QDateTime& now)
{
    if (!start)
        return QStringLiteral("--:--");
    // A start later than now, as after a clock change, counts as zero instead of giving negative
    // digits.
    const qint64 seconds = std::max<qint64>(0, start->secsTo(now));
    const qint64 hours = seconds / 3600;
    // The whole minutes less the full hours. 3725 seconds are 62 minutes, so 2 remain beside 1
    // hour and 5 seconds: "1:02:05". 65 seconds give "01:05".
    const qint64 minutes = seconds / 60 % 60;
    const qint64 rest = seconds % 60;
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

void MeetRoomView::refresh()
{
    using Style = MeetControlButton::Style;
    const MeetSession::Phase::Kind phase = m_session->phase().kind;
    // Ending and ended look alike here: the saving line shows, reconnecting is not offered, and
    // sharing, interrupting and leaving are disabled, so Leave can't be clicked again.
    const bool over = phase == MeetSession::Phase::Kind::ending || phase == MeetSession::Phase::Kind::ended;
    const bool micOn = m_session->micOn();
    m_mic->setSymbol(micOn ? QStringLiteral("mic") : QStringLiteral("mic.slash"));
    m_mic->setLabel(micOn ? QStringLiteral("Mute") : QStringLiteral("Unmute"));
    m_mic->setControlStyle(micOn ? Style::on : Style::off);
    const bool captions = m_session->captionsOn();
    m_captions->setControlStyle(captions ? Style::on : Style::soft);
    m_captions->setAccessibleDescription(captions ? QStringLiteral("On") : QStringLiteral("Off"));
    const bool shared = m_session->browserShared();
    m_share->setSymbol(shared ? QStringLiteral("rectangle.on.rectangle.slash") : QStringLiteral("rectangle.on.rectangle"));
    m_share->setLabel(shared ? QStringLiteral("Stop sharing browser") : QStringLiteral("Share browser"));
    m_share->setControlStyle(shared ? Style::on : Style::soft);
    m_share->setAccessibleDescription(shared ? QStringLiteral("Shared") : QStringLiteral("Not shared"));
    for (MeetControlButton* button : { m_share, m_interrupt, m_leave })
        button->setEnabled(!over);
    m_saving->setVisible(over);
    // Only a voice that reaches the model makes the call live, with the agent in it.
    const MeetSession::VoiceLink link = m_session->voiceLink();
    const bool connected = link == MeetSession::VoiceLink::ready;
    m_live->setVisible(connected);
    m_link->setVisible(!connected);
    // Any state other than ready and notConnected reads as connecting. When ready, this text is
    // set too, but the label is hidden.
    m_link->setText(link == MeetSession::VoiceLink::notConnected ? QStringLiteral("Not connected")
                                                                 : QStringLiteral("Connecting…"));
    QPalette linkColors = m_link->palette();
    linkColors.setColor(QPalette::WindowText, link == MeetSession::VoiceLink::notConnected
            ? systemColor(TintColor::orange, palette())
            : labelColor(LabelLevel::secondary, palette()));
    m_link->setPalette(linkColors);
    m_reconnect->setVisible(link == MeetSession::VoiceLink::notConnected && !over);
    m_count->setText(connected ? QStringLiteral("2 in the call") : QStringLiteral("1 in the call"));
    m_you->setMicOn(micOn);
    // The call's time, once there is a call.
    m_timer->setVisible(m_session->linkedAt().has_value());
    // Writes the time at once; otherwise a call that has just linked could show an old text until
    // the next timeout.
    tick();
}

double MeetRoomView::notesHeight(double height, bool tasksExpanded, double tasksHeight)
{
    // Takes off the 12 gap first. Expanded, the rest is split 4 to 5: at 912 high the notes get
    // 900 / 2.25 = 400, which leaves 500 for the tasks. Folded, the card keeps its height and the
    // notes take what remains: with a 40 high card, 912 - 12 - 40 = 860.
    return tasksExpanded ? (height - 12) / 2.25 : height - 12 - tasksHeight;
}

void MeetRoomView::placeSide()
{
    const int width = m_side->width();
    const int height = m_side->height();
    if (!m_tasks) {
        m_notes->setGeometry(0, 0, width, height);
        return;
    }
    QWidget* tasks = m_tasksExpanded ? static_cast<QWidget*>(m_tasks) : m_tasksCard;
    // The zero is a placeholder: notesHeight() ignores the task height while expanded.
    const int tasksHeight = m_tasksExpanded ? 0 : m_tasksCard->sizeHint().height();
    const int notes = int(std::lround(notesHeight(height, m_tasksExpanded, tasksHeight)));
    m_notes->setGeometry(0, 0, width, notes);
    // The expanded panel fills the column's width and whatever height rounding left over, never
    // below zero in a very low column. The folded card keeps its own preferred size at the left
    // edge.
    if (m_tasksExpanded)
        tasks->setGeometry(0, notes + 12, width, std::max(0, height - notes - 12));
    else
        tasks->setGeometry(0, notes + 12, m_tasksCard->sizeHint().width(), tasksHeight);
}

void MeetRoomView::setTasksExpanded(bool expanded)
{
    // An unchanged value is dropped, and without a task panel the flag stays as it is.
    if (expanded == m_tasksExpanded || !m_tasks)
        return;
    m_tasksExpanded = expanded;
    m_tasks->setVisible(expanded);
    m_tasksCard->setVisible(!expanded);
    // The column's size has not changed, so no resize will do this.
    placeSide();
}

void MeetRoomView::setTasksWide(bool wide)
{
    if (wide == m_tasksWide)
        return;
    // Must come before bindingsChanged(), because the getter given to the panel returns this
    // field.
    m_tasksWide = wide;
    if (m_tasks)
        m_tasks->bindingsChanged();
    const int target = wide ? wideSideWidth : sideWidth;
    m_width.stop();
    if (m_reduceMotion) {
        m_side->setFixedWidth(target);
        fitBottomRow();
        return;
    }
    // Starts from the present width, not from the other end. A change of mind at 450 on the way to
    // 520 runs from 450 back to 380 without a jump.
    m_width.setStartValue(m_side->width());
    m_width.setEndValue(target);
    m_width.start();
}

void MeetRoomView::refreshHighlights()
{
    if (!m_tasks)
        return;
    const QStringList& added = m_session->addedTaskIDs();
    // Passes the complete set each time rather than the difference; the set drops duplicates.
    m_tasks->setMeetHighlights(QSet<QString>(added.cbegin(), added.cend()), QStringLiteral("Gemini Live"), m_reduceMotion);
}

void MeetRoomView::tick() { m_timer->setText(elapsed(m_session->linkedAt(), QDateTime::currentDateTime())); }

void MeetRoomView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitBottomRow();
}

void MeetRoomView::fitBottomRow()
{
    // The three 12s are the left margin, the gap between the columns and the right margin. A room
    // 1200 wide with the column at 380 leaves 784, and 644 once it is at 520.
    const int main = width() - 12 * 3 - m_side->width();
    const int strip = m_strip->minimumSize().width();
    // The person's tile gives way first, then the agent's. If the strip needs 400 and a tile is
    // 150 wide, the agent needs 562 and both need 724: 784 shows both, 644 the agent alone. The
    // second test counts the agent's width twice, so it relies on equally wide tiles.
    m_agent->setVisible(main >= strip + 12 + m_agent->width());
    m_you->setVisible(main >= strip + (12 + m_agent->width()) * 2);
}

void MeetRoomView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first timeout is a second away, so the text is brought up to date before the timer
    // starts.
    tick();
    m_ticks.start();
}

void MeetRoomView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Stopping loses no time: each tick works out the text from the session's link time instead of
    // counting.
    m_ticks.stop();
}

} // namespace mirovanti
