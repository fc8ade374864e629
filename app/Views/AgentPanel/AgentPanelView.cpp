/*
 * Builds and runs the agent panel's card: painted controls first, then the view that lays them out
 * and keeps them in step with the chat, the policy, the settings and the profiles. Most state
 * lives outside the view: change signals lead to refresh, refreshAccount or followOpen, which read
 * the current values again. Typed text goes the other way, from the field into the chat's draft,
 * and sending works from that draft. Opening and closing is one spring value from 0 (out) to 1
 * (home) that drives both position and opacity. The constructor makes the widgets before it
 * connects those signals, because the handlers use them unchecked.
 */
#include "app/Views/AgentPanel/AgentPanelView.h"

#include "app/Agent/MacBridge.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Models/AppSettings.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/PanelChat/AgentChat.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppActions.h"
#include "app/Views/AgentPanel/AgentPanel.h"
#include "app/Views/AgentPanel/AgentPanelController.h"
#include "app/Views/AgentPanel/AgentPanelTranscript.h"
#include "app/Views/PanelChat/PanelChatRows.h"
#include "app/Views/Settings/SettingsPresentation.h"
#include "app/Widgets/SpringAnimation.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace mirovanti {

namespace {

constexpr qreal cardCorner = 20;
// How far right of its home the card starts, in logical pixels; the slide covers this distance
// while its value goes from 0 to 1.
constexpr int slideDistance = 200;
constexpr qreal slideResponse = 0.32;
constexpr qreal slideDamping = 0.85;
const QColor statusTeal = QColor::fromRgbF(0.35f, 0.85f, 0.83f);
// Put into the draft by the menu's "Look at the screen"; the person still has to send it.
const QString lookAtTheScreen = QStringLiteral("Take a screenshot and tell me what you see.");

QColor whiteAt(qreal opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

void paintSymbolCentred(
    QPainter& painter, const QRectF& area, const QString& symbol, const QColor& colour, qreal size, qreal ratio)
{
    // The pixmap is made for the screen's pixel ratio, so it is centred by its device-independent
    // size. Its raw pixel size would be twice as large at ratio 2 and push the mark up and to the
    // left.
    const QPixmap mark = symbolPixmap(symbol, colour, size, ratio);
    const QSizeF extent = mark.deviceIndependentSize();
    painter.drawPixmap(QPointF(area.center().x() - extent.width() / 2, area.center().y() - extent.height() / 2), mark);
}

// A symbol on a faint circle: the header's close button.
class CircleButton : public QAbstractButton {
public:
    CircleButton(const QString& symbol, const QString& help, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        setFixedSize(23, 23);
        setToolTip(help);
        setAccessibleName(help);
        setCursor(Qt::PointingHandCursor);
        // Without a focus policy a click here leaves the keyboard where it was, so the composer
        // keeps it. The panel's other buttons do the same.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(whiteAt(underMouse() ? 0.14 : 0.08));
        painter.drawEllipse(QRectF(rect()));
        paintSymbolCentred(painter, QRectF(rect()), m_symbol, whiteAt(0.7), 9.5, devicePixelRatioF());
    }

private:
    QString m_symbol;
};

// The send or stop button: its symbol on a circle that says whether it can be pressed.
class SendCircle : public QAbstractButton {
public:
    explicit SendCircle(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    // Running wins over canSend: during a turn this is the stop button, whatever the draft holds.
    void setState(bool running, bool canSend)
    {
        m_running = running;
        m_canSend = canSend;
        // Stopping needs no text, so a running turn keeps the button enabled even with an empty
        // draft. It is disabled when nothing runs and there is nothing to send.
        setEnabled(running || canSend);
        setAccessibleName(running ? QStringLiteral("Stop") : QStringLiteral("Send"));
        update();
    }
    bool isStop() const { return m_running; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Three looks: a grey plate while it stops a turn, violet when it can send, and a fainter
        // plate with a dimmed arrow when it is disabled.
        painter.setBrush(m_running ? whiteAt(0.14) : m_canSend ? QColor::fromRgbF(0.45f, 0.42f, 0.92f) : whiteAt(0.09));
        painter.drawEllipse(QRectF(rect()));
        paintSymbolCentred(painter, QRectF(rect()),
            m_running ? QStringLiteral("stop.fill") : QStringLiteral("arrow.up"),
            m_running || m_canSend ? QColor(Qt::white) : whiteAt(0.35), 11, devicePixelRatioF());
    }

private:
    bool m_running = false;
    bool m_canSend = false;
};

// The account chip: the account's initial on its tint, and its name, on a tinted capsule.
class AccountChip : public QToolButton {
public:
    explicit AccountChip(QWidget* parent)
        : QToolButton(parent)
    {
        setPopupMode(QToolButton::InstantPopup);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFont(systemFont(10.5, QFont::Medium));
    }
    // Takes the name and tint together, since the initial, the tooltip and the width all follow
    // from them. The name is trimmed before its first character is taken, so " work" gives "W"; a
    // blank name leaves the disc without a letter.
    void showAccount(const QString& name, const QColor& tint)
    {
        m_name = name;
        m_tint = tint;
        m_initial = name.trimmed().left(1).toUpper();
        setToolTip(QStringLiteral("Claude account — ") + name);
        // The size hint depends on the name's width, so the header's layout has to be told to ask
        // again.
        updateGeometry();
        update();
    }
    const QString& initial() const { return m_initial; }
    // Left inset 3, disc 15, gap 5, the name, right inset 8: a name 40 wide gives a chip of 71 by
    // 21. paintEvent places the disc and the name with the same numbers, so change them together.
    QSize sizeHint() const override { return { 3 + 15 + 5 + QFontMetrics(font()).horizontalAdvance(m_name) + 8, 21 }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the one-pixel border inside the widget, where it is neither
        // clipped nor smeared over two pixel rows.
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = m_tint;
        fill.setAlphaF(0.16f);
        QColor border = m_tint;
        border.setAlphaF(0.34f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        const QRectF dot(3, (height() - 15) / 2.0, 15, 15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint);
        painter.drawEllipse(dot);
        painter.setPen(Qt::white);
        QFont initialFont = systemFont(8.5, QFont::Bold);
        painter.setFont(initialFont);
        painter.drawText(dot, Qt::AlignCenter, m_initial);
        painter.setFont(font());
        painter.setPen(whiteAt(0.8));
        painter.drawText(
            QRectF(3 + 15 + 5, 0, width() - 3 - 15 - 5 - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, m_name);
    }

private:
    QString m_name;
    QString m_initial;
    QColor m_tint;
};

// The composer's box: a faint plate whose border says whether it has the keyboard.
class ComposerBox : public QWidget {
public:
    ComposerBox(QWidget* parent)
        : QWidget(parent)
    {
    }
    // Set by the view once the field exists, because the field is made as this box's child; until
    // then the box paints as unfocused.
    QWidget* field = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Focus belongs to the field, so its changes do not repaint this box by themselves; the
        // view's eventFilter asks for the update.
        const bool focused = field && field->hasFocus();
        painter.setPen(QPen(focused ? QColor::fromRgbF(0.45f, 0.42f, 0.90f, 0.6f) : whiteAt(0.10), 1));
        painter.setBrush(whiteAt(0.045));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
    }
};

// The round mark of the header: a teal disc with a sparkle.
class PanelMark : public QWidget {
public:
    explicit PanelMark(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, QColor::fromRgbF(0.24f, 0.86f, 0.85f));
        fill.setColorAt(1, QColor::fromRgbF(0.06f, 0.55f, 0.62f));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
        paintSymbolCentred(
            painter, QRectF(rect()), QStringLiteral("sparkle"), QColor(0, 0, 0, 191), 11, devicePixelRatioF());
    }
};

// Spaces and line breaks alone do not count as words. The send button's state and sendDraft both
// ask this, so they agree on what can be sent.
bool hasWords(const QString& text)
{
    return !text.trimmed().isEmpty();
}

} // namespace

// The first that applies wins: with activity "Clicking" the line reads "Clicking…" even if a step
// is known. A step is returned word for word and is tested before running, so it shows whether or
// not a turn is under way.
QString AgentPanelView::statusLine(
    const QString& activity, const std::optional<QString>& step, bool running, AgentPolicy::Mode mode)
{
    if (!activity.isEmpty())
        return activity + QStringLiteral("…");
    if (step)
        return *step;
    if (running)
        return QStringLiteral("Thinking…");
    return mode == AgentPolicy::Mode::readOnly ? QStringLiteral("Read only") : QStringLiteral("Ready");
}

// The address is added only for a signed-in state whose account has a non-empty one; the tests run
// in that order so that nothing absent is dereferenced. Otherwise the bare name is returned.
QString AgentPanelView::title(const EngineProfile& profile, const ClaudeProfiles& profiles)
{
    const auto state = profiles.signInState().value(profile.id);
    if (state.kind == decltype(state)::Kind::signedIn && state.account && state.account->email
        && !state.account->email->isEmpty())
        return profile.name + QStringLiteral(" — ") + *state.account->email;
    return profile.name;
}

AgentPanelView::AgentPanelView(AgentPanelController& controller, AgentChat& chat, AgentPolicy& policy,
    AppSettings& settings, ClaudeProfiles& profiles, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_chat(chat)
    , m_policy(policy)
    , m_settings(settings)
    , m_profiles(profiles)
{
    // Dark whatever the appearance.
    setPalette(appPalette(ColorScheme::dark));
    // From here down the order of the layout is the order on the card: header, transcript,
    // approval card, composer. The transcript alone has a stretch factor, so it takes the height
    // the others leave.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(15, 11, 15, 12);
    header->setSpacing(9);
    header->addWidget(new PanelMark(this));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_title = new QLabel(m_chat.title(), this);
    m_title->setFont(systemFont(13.5, QFont::DemiBold));
    QPalette titleColours = m_title->palette();
    titleColours.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(titleColours);
    names->addWidget(m_title);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(0);
    // The marks breathe only while a turn runs: hidden, they stop, and a settled card paints nothing.
    m_thinking = new ThinkingRow(statusTeal, this);
    m_thinking->layout()->setContentsMargins(0, 0, 0, 0);
    m_thinking->hide();
    statusRow->addWidget(m_thinking);
    m_status = new QLabel(this);
    m_status->setFont(systemFont(10.5));
    statusRow->addWidget(m_status, 1);
    names->addLayout(statusRow);
    header->addLayout(names, 1);
    header->addSpacing(6);
    auto* account = new AccountChip(this);
    m_account = account;
    m_accountMenu = new QMenu(account);
    account->setMenu(m_accountMenu);
    // The menu is filled as it opens, so its names, addresses and marked account are those of that
    // moment and need no upkeep while it is closed.
    connect(m_accountMenu, &QMenu::aboutToShow, this, &AgentPanelView::fillAccountMenu);
    header->addWidget(account);
    m_close = new CircleButton(QStringLiteral("xmark"), QStringLiteral("Close"), this);
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_controller.close(true); });
    header->addWidget(m_close);
    column->addLayout(header);

    m_transcript = new AgentPanelTranscript(m_chat, this);
    // Runs after the example has filled the draft. It reads m_field, which is made further down,
    // so it must not be called during construction.
    m_transcript->exampleChosen = [this] {
        engage();
        m_field->setFocus(Qt::OtherFocusReason);
    };
    column->addWidget(m_transcript, 1);
    m_approval = new PanelApprovalCard(m_policy, this);
    column->addWidget(m_approval);

    auto* composerRow = new QVBoxLayout;
    composerRow->setContentsMargins(13, 0, 13, 14);
    auto* box = new ComposerBox(this);
    m_box = box;
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(13, 11, 13, 11);
    inside->setSpacing(9);
    m_field = new QPlainTextEdit(box);
    box->field = m_field;
    m_field->setPlaceholderText(QStringLiteral("Message the agent…"));
    m_field->setFont(systemFont(12));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No scroll bars: fitField grows the field with its text up to five lines, and beyond that the
    // text scrolls without a bar.
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->document()->setDocumentMargin(0);
    m_field->viewport()->setAutoFillBackground(false);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: white; }"));
    // Both objects need the filter: keys and focus changes arrive at the field itself, while mouse
    // presses arrive at its viewport.
    m_field->installEventFilter(this);
    m_field->viewport()->installEventFilter(this);
    // The chat's draft is the text that counts. Each edit is written there at once, and refresh
    // and sendDraft read it from there.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] { m_chat.setDraft(m_field->toPlainText()); });
    inside->addWidget(m_field);
    auto* tools = new QHBoxLayout;
    tools->setSpacing(0);
    m_menuButton = new QToolButton(box);
    m_menuButton->setFixedSize(24, 24);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setFocusPolicy(Qt::NoFocus);
    m_menuButton->setCursor(Qt::PointingHandCursor);
    m_menuButton->setIcon(QIcon(symbolPixmap(QStringLiteral("plus"), whiteAt(0.5), 12, devicePixelRatioF())));
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                               "QToolButton::menu-indicator { image: none; width: 0; }"));
    m_menu = new QMenu(m_menuButton);
    m_newConversation = m_menu->addAction(QStringLiteral("New conversation"), this, [this] { m_chat.reset(); });
    m_menu->addAction(QStringLiteral("Look at the screen"), this, [this] {
        m_chat.setDraft(lookAtTheScreen);
        engage();
    });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Computer Agent settings…"), this,
        [] { SettingsPresentation::shared().show(SettingsPane::macAgent); });
    m_menuButton->setMenu(m_menu);
    tools->addWidget(m_menuButton);
    tools->addStretch(1);
    auto* send = new SendCircle(box);
    m_send = send;
    // What a click does is decided when it comes, from the state that refresh last gave the
    // button.
    connect(send, &QAbstractButton::clicked, this, [this, send] {
        if (send->isStop())
            m_chat.stop();
        else
            sendDraft();
    });
    tools->addWidget(send);
    inside->addLayout(tools);
    composerRow->addWidget(box);
    column->addLayout(composerRow);
    // Giving focus to the card as a whole gives it to the composer.
    setFocusProxy(m_field);

    m_slide = new SpringAnimation(slideResponse, slideDamping, this);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The spring swings a little past its end: the card moves past home, the fade stops at full.
        const qreal shown = value.toReal();
        // Home is asked for at each step, so a card rectangle that changes during the slide is
        // followed. At 0.25 the card is 150 pixels right of home and a quarter opaque; at an
        // overshoot of 1.02 it is 4 pixels left of home.
        auto* panel = dynamic_cast<AgentPanel*>(parentWidget());
        const QPoint home = panel ? panel->cardRect().topLeft() : pos();
        move(home.x() + qRound(slideDistance * (1 - shown)), home.y());
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        // At full opacity the effect is removed, which also deletes it, so a card at rest is not
        // drawn through an offscreen copy. The next step below 1 makes a new one.
        if (shown >= 1 && fade) {
            setGraphicsEffect(nullptr);
        } else if (shown < 1) {
            if (!fade)
                setGraphicsEffect(fade = new QGraphicsOpacityEffect(this));
            // On the way out the spring can swing below 0, which is no valid opacity.
            fade->setOpacity(std::max<qreal>(shown, 0));
        }
    });
    // Both ends at 0 stand for a card that is out, matching the initial m_wasOpen.
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(0.0);
    // followOpen sets m_wasOpen before it starts the slide, so here it tells which way the card
    // has just gone.
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        Diagnostics::note(QStringLiteral("agentPanel.card"), m_wasOpen ? QStringLiteral("in") : QStringLiteral("out"));
        // The composer's centre on the screen: the panel is a window of its own.
        const QPoint composer = m_field->mapToGlobal(m_field->rect().center());
        Diagnostics::note(QStringLiteral("place.agentPanel.composer"),
            m_wasOpen ? QStringLiteral("%1,%2").arg(composer.x()).arg(composer.y()) : QStringLiteral("off"));
    });

    // The status line draws on the chat, the policy's mode and the desktop's activity, so a change
    // in any of the three runs the same refresh.
    connect(&m_chat, &AgentChat::changed, this, &AgentPanelView::refresh);
    connect(&m_policy, &AgentPolicy::changed, this, &AgentPanelView::refresh);
    connect(&MacBridge::Activity::shared(), &MacBridge::Activity::currentChanged, this, &AgentPanelView::refresh);
    connect(&m_settings, &AppSettings::changed, this, &AgentPanelView::refreshAccount);
    connect(&m_profiles, &ClaudeProfiles::profilesChanged, this, &AgentPanelView::refreshAccount);
    connect(&m_profiles, &ClaudeProfiles::signInStateChanged, this, &AgentPanelView::refreshAccount);
    connect(&m_controller, &AgentPanelController::changed, this, &AgentPanelView::followOpen);
    // The signals report only later changes; these two calls give the status, the send button and
    // the account chip their first values.
    refresh();
    refreshAccount();
}

QString AgentPanelView::shownTitle() const
{
    return m_title->text();
}

QString AgentPanelView::shownStatus() const
{
    return m_status->text();
}

QString AgentPanelView::shownAccountInitial() const
{
    // AccountChip is known only in this source file, so the header holds a plain QToolButton. The
    // cast holds because the constructor stores nothing else there; the casts of m_send to
    // SendCircle rest on the same rule.
    return static_cast<const AccountChip*>(m_account)->initial();
}

bool AgentPanelView::isSliding() const
{
    return m_slide->state() == QAbstractAnimation::Running;
}

bool AgentPanelView::showsStop() const
{
    return static_cast<const SendCircle*>(m_send)->isStop();
}

// Called for what the person does here: choosing an example, asking for a look at the screen,
// pressing in the field, or sending.
void AgentPanelView::engage()
{
    m_controller.setEngaged(true);
}

// The controller's signal need not mean that the panel opened or closed, so the last known state
// is compared first; without that, other changes would start the slide again.
void AgentPanelView::followOpen()
{
    const bool open = m_controller.isOpen();
    if (open == m_wasOpen)
        return;
    m_wasOpen = open;
    // Coming out by the pointer takes no keyboard; going back gives it up.
    if (!open)
        m_field->clearFocus();
    // A slide turned round midway goes on from where it is: closed at 0.6, it runs from 0.6 to 0
    // instead of jumping to 1 first. The value has to be read before the animation is stopped and
    // given new ends.
    const qreal from
        = m_slide->state() == QAbstractAnimation::Running ? m_slide->currentValue().toReal() : (open ? 0.0 : 1.0);
    m_slide->stop();
    m_slide->setStartValue(from);
    m_slide->setEndValue(open ? 1.0 : 0.0);
    m_slide->start();
}

// Reads everything afresh rather than being told what changed, so it can be run at any time and as
// often as needed.
void AgentPanelView::refresh()
{
    const QString activity = MacBridge::Activity::shared().current();
    m_status->setText(statusLine(activity, m_chat.latestStep(), m_chat.isRunning(), m_policy.mode()));
    QPalette colours = m_status->palette();
    colours.setColor(QPalette::WindowText, m_chat.isRunning() || !activity.isEmpty() ? statusTeal : whiteAt(0.45));
    m_status->setPalette(colours);
    m_thinking->setVisible(m_chat.isRunning());
    // While the person types, the draft already equals the field, so the text is left alone and
    // the cursor stays put. They differ when the draft was changed elsewhere, as by a menu item or
    // a reset.
    if (m_field->toPlainText() != m_chat.draft()) {
        // Without the blocker, setPlainText would emit textChanged, write the draft again from
        // inside this refresh and could start another one.
        const QSignalBlocker quiet(m_field);
        m_field->setPlainText(m_chat.draft());
        m_field->moveCursor(QTextCursor::End);
    }
    fitField();
    m_newConversation->setEnabled(!m_chat.messages().empty());
    static_cast<SendCircle*>(m_send)->setState(m_chat.isRunning(), hasWords(m_chat.draft()));
}

void AgentPanelView::refreshAccount()
{
    const EngineProfile current = m_profiles.profile(m_settings.macAgentProfileID());
    static_cast<AccountChip*>(m_account)->showAccount(current.name, systemColor(current.tint, palette()));
}

void AgentPanelView::fillAccountMenu()
{
    // Clearing deletes the actions of the last opening together with their connections, so entries
    // do not pile up.
    m_accountMenu->clear();
    const EngineProfile current = m_profiles.profile(m_settings.macAgentProfileID());
    for (const EngineProfile& profile : m_profiles.profiles()) {
        const QString symbol
            = profile.id == current.id ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle");
        QAction* item = m_accountMenu->addAction(
            QIcon(symbolPixmap(symbol, palette().color(QPalette::Text), 12, devicePixelRatioF())),
            title(profile, m_profiles));
        // The profile is captured by value: the loop's reference is gone by the time the item is
        // chosen.
        connect(item, &QAction::triggered, this, [this, profile] { select(profile); });
    }
    m_accountMenu->addSeparator();
    m_accountMenu->addAction(QStringLiteral("Manage Accounts…"), this, [] { AppActions::openClaudeAccounts(); });
}

// The default profile is stored as an empty name, another as its id in capitals without braces.
// The comparison ignores case, so an id stored in small letters still counts as the same account.
void AgentPanelView::select(const EngineProfile& profile)
{
    const QString stored = profile.id == ClaudeProfiles::defaultProfileIdentifier
        ? QString()
        : profile.id.toString(QUuid::WithoutBraces).toUpper();
    // Choosing the account already in use must end here, or it would throw away the conversation.
    if (stored.compare(m_settings.macAgentProfileName(), Qt::CaseInsensitive) == 0)
        return;
    m_settings.setMacAgentProfileName(stored);
    // Another account is another conversation.
    m_chat.reset();
}

void AgentPanelView::fitField()
{
    // From one line to five; more scrolls inside the field.
    const QFontMetrics metrics(m_field->font());
    // A plain text document gives its height in lines, not pixels, with wrapped lines counted.
    // With a line spacing of 15, three lines make 49 pixels, while eight are held at five and make
    // 79.
    const int lines = std::clamp(int(m_field->document()->size().height()), 1, 5);
    const int height = lines * metrics.lineSpacing() + 4;
    if (m_field->height() != height)
        m_field->setFixedHeight(height);
}

void AgentPanelView::sendDraft()
{
    // Return comes here without passing through the button, so its disabled state does not protect
    // this path and the draft is tested again.
    if (!hasWords(m_chat.draft()))
        return;
    engage();
    m_chat.send();
}

bool AgentPanelView::eventFilter(QObject* watched, QEvent* event)
{
    // The press is only noted; it goes on to the field, which places its cursor as usual.
    if (watched == m_field->viewport() && event->type() == QEvent::MouseButtonPress)
        engage();
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_box->update();
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return and the keypad's Enter send; with Shift held the key goes on to the field and
        // starts a new line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            sendDraft();
            // The key is consumed even when the draft was blank and nothing was sent, so a plain
            // Return never adds a line break.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AgentPanelView::mousePressEvent(QMouseEvent* event)
{
    // A click anywhere in the card gives the composer the keyboard.
    m_field->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void AgentPanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel for the one-pixel border. Only the rounded shape is filled, so what
    // lies behind the card shows at its corners.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient border(card.topLeft(), QPointF(card.center().x(), card.bottom()));
    border.setColorAt(0, QColor::fromRgbF(0.55f, 0.42f, 0.95f, 0.55f));
    border.setColorAt(0.5, QColor::fromRgbF(0.25f, 0.55f, 0.95f, 0.35f));
    border.setColorAt(1, whiteAt(0.07));
    painter.setPen(QPen(QBrush(border), 1));
    painter.setBrush(QColor::fromRgbF(0.055f, 0.055f, 0.065f));
    painter.drawRoundedRect(card, cardCorner, cardCorner);
}

} // namespace mirovanti
