/*
 * Shows one AgentChat as a panel: a header, the message rows, a card for a pending approval, and a
 * composer with a growing text field. The chat holds the messages and the draft; the view hands it
 * input through setDraft(), send(), stop() and reset(), and redraws from its whole state in
 * refresh() when the chat signals a change. Text runs both ways: typing goes through draftEdited()
 * into the chat, and a draft changed in the chat comes back through syncField(), with m_syncing
 * keeping the two from echoing. The approval card follows the shared AgentPolicy instead and is
 * moved by refreshCard() and showCard(). Keys, focus and size changes of the field arrive through
 * eventFilter(), which also runs the project mention list.
 */
#include "app/Views/PanelChat/AgentChatView.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Models/AppSettings.h"
#include "app/PanelChat/AgentChat.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/PanelChat/PanelChatRows.h"
#include "app/Views/PanelChat/ProjectMention.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Widgets/PanelDivider.h"
#include "app/Widgets/SendStopButton.h"
#include "app/Widgets/WorkingRing.h"
#include "app/Widgets/WrappedLines.h"
#include "core/Agent/AgentPolicy.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace mirovanti {

namespace {

// Leaves the icon unset: the symbol's name is kept as a property, and restyle() paints it in the
// palette's colour. A new button made here also has to be added to the list in restyle(), or it
// stays blank.
QToolButton* iconButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setProperty("symbol", symbol);
    button->setIconSize(QSize(14, 14));
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // A QLabel guesses the format by default, so text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// An example request: the whole row sends its text to the draft.
class ExampleButton : public QAbstractButton {
public:
    ExampleButton(const QString& text, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // A button would hold its text's one-line size; the row narrows with the panel and takes the lines it wraps to.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(9, 6, 9, 6);
        row->setSpacing(6);
        m_mark = new QLabel(this);
        // Needs m_mark to exist, and runs here because changeEvent() repaints the mark only on a
        // later palette change.
        paintMark();
        row->addWidget(m_mark, 0, Qt::AlignTop);
        QLabel* label = levelLabel(text, systemFont(11.5), LabelLevel::primary, this);
        label->setWordWrap(true);
        // The labels cover the row and would be the targets of the mouse; letting events through
        // makes a press anywhere on the row reach the button.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 1);
    }

protected:
    // The mark is a pixmap with its colour baked in, so a switch between light and dark has to
    // draw it again.
    void changeEvent(QEvent* event) override
    {
        QAbstractButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            paintMark();
    }

    // Draws the background alone, twice as strong under the mouse; the text and the mark are child
    // widgets that paint themselves on top.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), underMouse() ? 0.08 : 0.04));
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }

private:
    void paintMark()
    {
        m_mark->setPixmap(symbolPixmap(QStringLiteral("arrow.turn.down.right"),
                                       labelColor(LabelLevel::tertiary, palette()), 11, devicePixelRatioF()));
    }

    QLabel* m_mark;
};

// The context's word in the notes an outside driver reads.
QString noteName(const AgentChat& chat)
{
    // There is no default case, so a compiler that warns about switches can point to a kind added
    // later. The empty string after it covers a value outside the enum.
    switch (chat.context().kind) {
    case AgentChat::Context::Kind::pane: return QStringLiteral("pane");
    case AgentChat::Context::Kind::editor: return QStringLiteral("editor");
    case AgentChat::Context::Kind::planner: return QStringLiteral("planner");
    case AgentChat::Context::Kind::agentBuilder: return QStringLiteral("agentBuilder");
    case AgentChat::Context::Kind::computer: return QStringLiteral("computer");
    case AgentChat::Context::Kind::manager: return QStringLiteral("manager");
    }
    return {};
}

} // namespace

AgentChatView::AgentChatView(AgentChat& chat, TintColor tint, QWidget* parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_tint(tint)
    , m_color(systemColor(tint, palette()))
{
    // A cancelled dialog gives an empty path, which becomes nullopt so that attach() leaves the
    // draft as it is.
    chooseImage = [this]() -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Attach an image"), QString(),
            QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.tiff *.heic)"));
        return path.isEmpty() ? std::nullopt : std::optional(path);
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 8, 8);
    headerRow->setSpacing(7);
    auto* mark = new QLabel(header);
    mark->setFixedSize(20, 20);
    mark->setAlignment(Qt::AlignCenter);
    mark->setPixmap(symbolPixmap(QStringLiteral("sparkle"), m_color, 11, devicePixelRatioF()));
    // The radius is half of the fixed 20 pixel side, which makes the square a circle; change both
    // together.
    mark->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; }")
                            .arg(withOpacity(m_color, 0.16).name(QColor::HexArgb)));
    headerRow->addWidget(mark);
    m_title = levelLabel(QString(), systemFont(12.5, QFont::DemiBold), LabelLevel::primary, header);
    headerRow->addWidget(m_title);
    m_working = plainLabel(QStringLiteral("working"), systemFont(10, QFont::Medium), m_color, header);
    m_working->setContentsMargins(7, 1, 7, 1);
    m_working->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; }")
                                 .arg(withOpacity(m_color, 0.16).name(QColor::HexArgb)));
    headerRow->addWidget(m_working);
    headerRow->addStretch(1);
    m_newConversation = iconButton(QStringLiteral("square.and.pencil"), QStringLiteral("Start a new conversation"), header);
    headerRow->addWidget(m_newConversation);
    column->addWidget(header);
    // Painted from the palette of the moment, so it follows light and dark.
    column->addWidget(new PanelDivider(1.0, this));

    // Transcript.
    auto* content = new QWidget;
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(12, 10, 12, 10);
    m_rows->setSpacing(9);
    m_empty = new QWidget(content);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(6);
    QLabel* invitation = levelLabel(chat.invitation(), systemFont(11.5), LabelLevel::secondary, m_empty);
    invitation->setWordWrap(true);
    emptyColumn->addWidget(invitation);
    for (const QString& example : chat.examples()) {
        auto* button = new ExampleButton(example, m_empty);
        // The example is captured by value, since the loop's reference is gone by the time of the
        // click. The click fills the draft without sending it, so the user can still edit it.
        connect(button, &QAbstractButton::clicked, this, [this, example] {
            m_chat.setDraft(example);
            m_field->setFocus();
        });
        emptyColumn->addWidget(button);
        m_examples << button;
    }
    // Lives inside the empty state, so it disappears with it as soon as there is a message;
    // shownWarning() tests both for that reason.
    m_warning = plainLabel(QString(), systemFont(11), systemColor(TintColor::orange, palette()), m_empty);
    m_warning->setWordWrap(true);
    emptyColumn->addWidget(m_warning);
    // The order in this layout matters: the empty state holds index 0, refresh() puts message rows
    // from index 1 on, and the thinking row and the stretch stay behind them.
    m_rows->addWidget(m_empty);
    m_thinking = new ThinkingRow(m_color, content);
    m_rows->addWidget(m_thinking);
    m_rows->addStretch(1);
    // On the view's own surface, scrolled without a bar that would take from a narrow panel's width.
    m_scroll = bareScrollArea(content, this);
    column->addWidget(m_scroll, 1);

    // Approval card and mention list.
    // The card rises into a slot that grows above the composer, fading in as it comes.
    m_cardSlot = new QWidget(this);
    // The card is placed by setGeometry() and not by a layout, so the filter has to tell it when
    // the slot's width changes.
    m_cardSlot->installEventFilter(this);
    m_card = new ApprovalCard(m_cardSlot);
    m_cardFade = new QGraphicsOpacityEffect(m_card);
    m_card->setGraphicsEffect(m_cardFade);
    m_cardMotion = new QVariantAnimation(this);
    m_cardMotion->setDuration(150);
    m_cardMotion->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_cardMotion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { showCard(value.toReal()); });
    m_card->decide = [](const QUuid& request, bool approved) {
        // Only the request still shown: one answered elsewhere or timed out is left alone.
        AgentPolicy& policy = AgentPolicy::shared();
        if (policy.pending() && policy.pending()->id == request)
            policy.resolve(request, approved);
    };
    column->addWidget(m_cardSlot);
    m_mentionSlot = new QVBoxLayout;
    m_mentionSlot->setContentsMargins(10, 4, 10, 0);
    column->addLayout(m_mentionSlot);

    // Composer.
    auto* composer = new QWidget(this);
    auto* composerInset = new QVBoxLayout(composer);
    composerInset->setContentsMargins(10, 8, 10, 10);
    m_box = new QWidget(composer);
    auto* boxColumn = new QVBoxLayout(m_box);
    boxColumn->setContentsMargins(9, 7, 7, 6);
    boxColumn->setSpacing(4);
    m_field = new QPlainTextEdit(m_box);
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setPlaceholderText(QStringLiteral("Message the agent\u2026"));
    m_field->setFont(systemFont(12));
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab stays with the field: eventFilter() takes it to complete a mention, and without an offer
    // it types a tab.
    m_field->setTabChangesFocus(false);
    // Lets the box that paintEvent() draws beneath show through.
    m_field->viewport()->setAutoFillBackground(false);
    // The field is watched for keys, focus and its place, its viewport for the width at which text
    // wraps, and the new conversation button for its place.
    m_field->installEventFilter(this);
    m_newConversation->installEventFilter(this);
    m_field->viewport()->installEventFilter(this);
    boxColumn->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    m_attach = iconButton(QStringLiteral("plus"), QStringLiteral("Attach an image"), m_box);
    buttons->addWidget(m_attach);
    buttons->addStretch(1);
    SendStopButton::Look sendLook;
    sendLook.margin = 1;
    sendLook.stopHelp = QStringLiteral("Stop the agent");
    sendLook.tint = m_color;
    sendLook.idleOpacity = 0.35;
    m_send = new SendStopButton(sendLook, m_box);
    buttons->addWidget(m_send);
    boxColumn->addLayout(buttons);
    composerInset->addWidget(m_box);
    column->addWidget(composer);

    connect(m_newConversation, &QAbstractButton::clicked, this, [this] { m_chat.reset(); });
    connect(m_attach, &QAbstractButton::clicked, this, &AgentChatView::attach);
    // The choice between stop and send is made from the chat's state at the click, not from what
    // the button last drew.
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        if (m_chat.isRunning())
            m_chat.stop();
        else
            m_chat.send();
    });
    connect(m_field, &QPlainTextEdit::textChanged, this, &AgentChatView::draftEdited);
    connect(&chat, &AgentChat::changed, this, &AgentChatView::refresh);
    connect(&AgentPolicy::shared(), &AgentPolicy::changed, this, &AgentChatView::refreshCard);
    connect(&AppSettings::shared(), &AppSettings::changed, this, &AgentChatView::refresh);
    restyle();
    // Set before the first refresh() so that it finds no difference and schedules no scroll.
    m_shownCount = chat.messages().size();
    m_shownRunning = chat.isRunning();
    refresh();
    refreshCard();
    // With an empty draft syncField() returns before draftEdited(), so the field's first height
    // has to be set here.
    fitField();
}

AgentChatView::~AgentChatView() = default;

QString AgentChatView::shownTitle() const
{
    return m_title->text();
}

bool AgentChatView::showsWorking() const
{
    // Asks whether the label would show if this view did, so the answer also holds while the view
    // itself is hidden.
    return m_working->isVisibleTo(this);
}

std::vector<MessageRow*> AgentChatView::rows() const
{
    return m_ordered;
}

QList<QAbstractButton*> AgentChatView::exampleButtons() const
{
    return m_examples;
}

QString AgentChatView::shownWarning() const
{
    return m_empty->isVisibleTo(this) && m_warning->isVisibleTo(this) ? m_warning->text() : QString();
}

QAbstractButton* AgentChatView::sendButton() const
{
    return m_send;
}

// Works from the chat's full state and not from what changed, so it can be called at any time and
// repeated without harm.
void AgentChatView::refresh()
{
    const std::vector<AgentMessage>& messages = m_chat.messages();
    m_title->setText(m_chat.title());
    const bool running = m_chat.isRunning();
    m_working->setVisible(running);
    m_newConversation->setVisible(!running && !messages.empty());

    // Rows keep their identity by message id.
    std::map<QUuid, MessageRow*> kept;
    std::vector<MessageRow*> ordered;
    for (const AgentMessage& message : messages) {
        const auto found = m_rowsByID.find(message.id);
        MessageRow* row = nullptr;
        // A reused row is taken out of the old map, so what remains there after the loop has no
        // place in the transcript. A message whose role changed gets a new row, and its old one
        // stays behind to be deleted. Ids must be unique in the conversation, because the map
        // holds one row for each.
        if (found != m_rowsByID.end() && found->second->role() == message.role) {
            row = found->second;
            m_rowsByID.erase(found);
            row->setMessage(message);
        } else {
            row = new MessageRow(message, m_color, m_scroll->widget());
        }
        kept.emplace(message.id, row);
        ordered.push_back(row);
    }
    // Deleting a widget also removes it from the layout, so the rows after it move up before their
    // places are checked. m_ordered may still point to deleted rows until it is replaced below;
    // nothing may read it in between.
    for (auto& [id, gone] : m_rowsByID)
        delete gone;
    m_rowsByID = std::move(kept);
    // Place the rows after the empty state, in message order.
    for (size_t index = 0; index < ordered.size(); ++index) {
        // The offset of 1 skips the empty state. With two rows at 1 and 2, a third message's new
        // row has index -1, not 3, and is inserted at 3, ahead of the thinking row; rows already
        // in place are not touched.
        if (m_rows->indexOf(ordered[index]) != int(index) + 1) {
            m_rows->removeWidget(ordered[index]);
            m_rows->insertWidget(int(index) + 1, ordered[index]);
        }
    }
    m_ordered = std::move(ordered);
    QStringList shown;
    for (const MessageRow* row : m_ordered)
        shown << row->shownText();
    Diagnostics::note(QStringLiteral("panelChat ") + noteName(m_chat),
                      shown.isEmpty() ? QStringLiteral("empty") : shown.join(QStringLiteral(" | ")));

    m_empty->setVisible(messages.empty());
    if (!m_chat.isAvailable()) {
        const std::optional<QString> why = m_chat.resolution().message();
        // The fallback text serves both a missing and an empty reason.
        m_warning->setText(QStringLiteral("\u26A0 ") + (why && !why->isEmpty() ? *why : QStringLiteral("No engine available")));
        m_warning->show();
    } else {
        m_warning->hide();
    }
    m_thinking->setVisible(running);
    const bool stepsLast = !messages.empty() && messages.back().role == AgentMessage::Role::steps;
    m_thinking->setStatus(stepsLast ? std::nullopt : m_chat.latestStep());

    syncField();
    m_send->setState(running, m_chat.draft());

    // A new message or the start or end of a turn brings the end into view; growing text does not.
    if (messages.size() != m_shownCount || running != m_shownRunning) {
        m_shownCount = messages.size();
        m_shownRunning = running;
        // Waits for the event loop so that the new rows are laid out before the end is measured.
        // With the view as context, the call is dropped if the view is destroyed first.
        QTimer::singleShot(0, this, &AgentChatView::scrollToEnd);
    }
}

void AgentChatView::scrollToEnd()
{
    // The content must take its new height first; otherwise the bar's maximum would still be the
    // old end.
    m_scroll->widget()->adjustSize();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// Steers the card towards 1 while a request is pending and towards 0 when none is. The last
// request stays in the card while it fades out, since the card is only refilled when there is a
// new one.
void AgentChatView::refreshCard()
{
    const AgentPolicy& policy = AgentPolicy::shared();
    if (policy.pending())
        m_card->setRequest(*policy.pending(), int(policy.queued().size()));
    const qreal target = policy.pending() ? 1 : 0;
    if (reduceMotion() || !isVisible()) {
        // The motion is stopped first, as its next step would otherwise overwrite the final state
        // set here.
        m_cardMotion->stop();
        showCard(target);
        return;
    }
    if (m_cardMotion->state() == QAbstractAnimation::Running && m_cardMotion->endValue().toReal() == target) {
        showCard(m_cardShown); // a new request in a card on its way in
        return;
    }
    m_cardMotion->stop();
    // Already at rest where it should be, yet measured again: the next request in the queue may
    // need another height than the one just answered.
    if (m_cardShown == target) {
        showCard(target);
        return;
    }
    // Starts from what is on screen and not from the far end, so a change of direction does not
    // jump: a request answered when the card is at 0.6 runs from 0.6 to 0.
    m_cardMotion->setStartValue(m_cardShown);
    m_cardMotion->setEndValue(target);
    m_cardMotion->start();
}

// Lays the card out at its full height and opens the slot over it from the top. At shown 0.5 a
// card 120 high stays 120, while the slot is 60 high and cuts off the rest, at half opacity. At 0
// the slot is hidden and takes no room.
void AgentChatView::showCard(qreal shown)
{
    m_cardShown = shown;
    const int width = m_cardSlot->width();
    const int height = m_card->hasHeightForWidth() && width > 0 ? m_card->heightForWidth(width)
                                                                 : m_card->sizeHint().height();
    m_card->setGeometry(0, 0, width, height);
    m_cardFade->setOpacity(shown);
    m_cardSlot->setFixedHeight(qRound(shown * height));
    m_cardSlot->setVisible(shown > 0);
}

// Brings a draft changed in the chat into the field. Equal text returns at once, because
// setPlainText() would lose the cursor's place and the undo history during ordinary typing.
void AgentChatView::syncField()
{
    if (m_field->toPlainText() == m_chat.draft())
        return;
    // setPlainText() emits textChanged, which runs draftEdited() at once; the flag stops that pass
    // from writing to the chat halfway.
    m_syncing = true;
    m_field->setPlainText(m_chat.draft());
    m_field->moveCursor(QTextCursor::End);
    m_syncing = false;
    // Hands the field's own version back to the chat. The field may alter text, for example turn
    // "\r\n" into "\n", and without this the two would differ at each refresh and the cursor would
    // keep jumping to the end.
    draftEdited();
}

void AgentChatView::draftEdited()
{
    if (!m_syncing)
        m_chat.setDraft(m_field->toPlainText());
    // What the field holds, so an outside driver can tell its typing landed there.
    Diagnostics::note(QStringLiteral("panelChatDraft ") + noteName(m_chat), m_chat.draft());
    // New text can change the offers, so the selection goes back to the first one.
    m_mentionIndex = 0;
    // Once the draft holds no mention, the dismissal is forgotten and a later mention is offered
    // again, even with the same letters.
    if (!ProjectMention::query(m_chat.draft()))
        m_dismissedTerm.reset();
    fitField();
    refreshMentions();
    m_send->setState(m_chat.isRunning(), m_chat.draft());
}

// Gives offers only in the manager's chat and while the field has the focus, so losing the focus
// also takes the list away in refreshMentions().
std::vector<Project> AgentChatView::mentions() const
{
    if (m_chat.context().kind != AgentChat::Context::Kind::manager || !m_field->hasFocus())
        return {};
    const std::optional<ProjectMention::Mention> mention = ProjectMention::query(m_chat.draft());
    // Escape dismisses one exact query: after a dismissal at "pro" the list returns at "proj".
    if (!mention || (m_dismissedTerm && *m_dismissedTerm == mention->query))
        return {};
    const ProjectStore* store = ProjectStore::current();
    return store ? ProjectMention::matches(mention->query, store->projects()) : std::vector<Project> {};
}

// Builds the list anew each time instead of updating it. m_mentionList is null whenever nothing is
// offered.
void AgentChatView::refreshMentions()
{
    const std::vector<Project> offered = mentions();
    delete m_mentionList;
    m_mentionList = nullptr;
    if (offered.empty())
        return;
    // A focus change keeps the old index while the offers may have shrunk: index 4 with three
    // offers becomes 2.
    m_mentionIndex = std::min(m_mentionIndex, int(offered.size()) - 1);
    m_mentionList = new ProjectMentionList(offered, m_mentionIndex, m_color,
                                           [this](const Project& project) { complete(project); }, this);
    m_mentionSlot->addWidget(m_mentionList);
}

void AgentChatView::complete(const Project& project)
{
    QString draft = m_chat.draft();
    // Replaces everything from the mention's start on. With "ask @mi", start 4 and a project named
    // "Mirror", the draft becomes "ask @Mirror "; the trailing space sets the name off from what
    // is typed next.
    if (const std::optional<ProjectMention::Mention> mention = ProjectMention::query(draft))
        draft = draft.left(mention->start) + QLatin1Char('@') + project.name + QLatin1Char(' ');
    m_chat.setDraft(draft);
    m_mentionIndex = 0;
    m_field->setFocus();
}

void AgentChatView::attach()
{
    if (const std::optional<QString> path = chooseImage ? chooseImage() : std::nullopt) {
        const QString draft = m_chat.draft();
        // The image goes into the draft as its path, on a line of its own: "look" becomes
        // "look\n/tmp/a.png".
        m_chat.setDraft(draft.isEmpty() ? *path : draft + QLatin1Char('\n') + *path);
    }
    m_field->setFocus();
}

void AgentChatView::fitField()
{
    // From two lines to eight, wrapped lines counted; more text scrolls inside the field.
    const QFontMetrics metrics(m_field->font());
    const int lines = std::clamp(wrappedLineCount(*m_field), 2, 8);
    // Adds the document's margin at top and bottom and 2 pixels to spare. With a line spacing of
    // 15 and a margin of 4, three lines give 45 + 8 + 2 = 55; a single line counts as two and
    // gives 40.
    const int height = lines * metrics.lineSpacing() + 2 * int(m_field->document()->documentMargin()) + 2;
    // Setting the height resizes the viewport, which calls this method again through
    // eventFilter(); the test ends that round.
    if (m_field->height() != height)
        m_field->setFixedHeight(height);
}

// Returning true swallows an event and false lets the field handle it, so keys the mention list
// has no use for keep their normal effect.
bool AgentChatView::eventFilter(QObject* watched, QEvent* event)
{
    // Comparing widths keeps this from looping: showCard() itself changes the slot's height, but
    // by then the card already has the slot's width.
    if (watched == m_cardSlot && event->type() == QEvent::Resize
        && static_cast<QResizeEvent*>(event)->size().width() != m_card->width())
        showCard(m_cardShown);
    // A new width can change how many lines the text wraps to. The null test is there because the
    // card slot's filter is installed before the field is created.
    if (m_field && watched == m_field->viewport() && event->type() == QEvent::Resize)
        fitField();
    const bool placed = event->type() == QEvent::Move || event->type() == QEvent::Resize
        || event->type() == QEvent::Show || event->type() == QEvent::Hide;
    if (watched == m_newConversation && placed)
        notePlaces();
    if (watched != m_field)
        return QWidget::eventFilter(watched, event);
    if (placed)
        notePlaces();
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        refreshMentions();
        m_box->update();
        // The box's border is drawn by this view's paintEvent(), so the view itself must repaint
        // to show the focus colour.
        update();
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const std::vector<Project> offered = mentions();
    const int count = int(offered.size());
    switch (key->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (!count)
            return false;
        // Adding count keeps the sum from going negative, so the selection wraps: with three
        // offers, Up from 0 gives (0 - 1 + 3) % 3 = 2, and Down from 2 gives 0.
        m_mentionIndex = (m_mentionIndex + (key->key() == Qt::Key_Down ? 1 : -1) + count) % count;
        m_mentionList->setSelection(m_mentionIndex);
        return true;
    case Qt::Key_Tab:
        if (!count)
            return false;
        complete(offered[size_t(std::min(m_mentionIndex, count - 1))]);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Tested before Shift, so with offers showing, Return completes the mention whether or not
        // Shift is held, and sends nothing.
        if (count) {
            complete(offered[size_t(std::min(m_mentionIndex, count - 1))]);
            return true;
        }
        // Shift+Return is a line break; Return alone sends.
        if (key->modifiers() & Qt::ShiftModifier)
            return false;
        m_chat.send();
        return true;
    case Qt::Key_Escape:
        if (!count)
            return false;
        // The query must be stored before refreshMentions(), which would otherwise find the same
        // offers and build the list again.
        if (const std::optional<ProjectMention::Mention> mention = ProjectMention::query(m_chat.draft()))
            m_dismissedTerm = mention->query;
        refreshMentions();
        return true;
    default: return false;
    }
}

void AgentChatView::notePlaces()
{
    Diagnostics::noteControl(QStringLiteral("place.panelChat.") + noteName(m_chat), m_field);
    Diagnostics::noteControl(QStringLiteral("control.panelChatNew.") + noteName(m_chat), m_newConversation);
}

// When the view moves, its children keep their place within their parents and get no event of
// their own, so the filter alone would miss the new position.
void AgentChatView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    notePlaces();
}

void AgentChatView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    notePlaces();
}

void AgentChatView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

// Renews what does not follow the palette by itself: pixmaps have their colour baked in, and the
// field has a palette of its own that must be derived again from the view's.
void AgentChatView::restyle()
{
    recolourLabels(this);
    for (QToolButton* button : {static_cast<QToolButton*>(m_attach), static_cast<QToolButton*>(m_newConversation)})
        button->setIcon(QIcon(symbolPixmap(button->property("symbol").toString(),
                                           labelColor(LabelLevel::secondary, palette()), 14, devicePixelRatioF())));
    // The field lies on the box's own fill.
    QPalette field = palette();
    field.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(field);
}

void AgentChatView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
    // The composer's box, its border in the tint while the field has the focus.
    painter.setRenderHint(QPainter::Antialiasing);
    // The box's geometry is relative to the composer, so the composer's position is added to get
    // this view's coordinates. A box at (10, 8) in a composer at (0, 400) starts at (10, 408); the
    // half pixel inset then centres the 1 pixel border on whole pixels and keeps it sharp.
    const QRectF box = QRectF(m_box->geometry()).translated(m_box->parentWidget()->pos()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_field->hasFocus() ? m_color : withOpacity(labelColor(LabelLevel::tertiary, palette()), 0.4), 1));
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.03));
    painter.drawRoundedRect(box, 9, 9);
}

} // namespace mirovanti
