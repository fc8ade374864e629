/*
 * Keeps a scrolling column of rows in step with a chat, and shows the policy's pending approval on
 * a card of its own. Each change of the chat runs refresh(), which keeps the slots that still
 * match, replaces the rest and decides whether the view follows the end. A slot is an empty box
 * until buildNearView() finds it close to the visible part and has it make its row; scrolling,
 * resizing and range changes queue that pass. m_shown pairs each message with its slot in chat
 * order, and the slots are cast back to PanelMessageSlot unchecked, so no other widget may go in
 * there.
 */
#include "app/Views/AgentPanel/AgentPanelTranscript.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/PanelChat/AgentChat.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Views/Transcript/MarkdownText.h"
#include "app/Widgets/WorkingRing.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace mirovanti {

namespace {

QColor white(qreal opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

QLabel* cardLabel(const QString& text, qreal size, QFont::Weight weight, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(systemFont(size, weight));
    // Tags in a message, a step or a request are shown as typed instead of being rendered as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// The person's words on the violet bubble.
class UserBubble : public QLabel {
public:
    explicit UserBubble(QWidget* parent)
        : QLabel(parent)
    {
        setFont(systemFont(11.5));
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setContentsMargins(11, 7, 11, 7);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, Qt::white);
        setPalette(colours);
    }

protected:
    // Paints the bubble first and lets QLabel put the words on top. The gradient is made from the
    // current rectangle, so it runs corner to corner at any size.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(rect().topLeft(), rect().bottomRight());
        fill.setColorAt(0, QColor::fromRgbF(0.36f, 0.32f, 0.78f));
        fill.setColorAt(1, QColor::fromRgbF(0.22f, 0.36f, 0.72f));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        // Only one painter may be active on a widget, so this one has to end before QLabel starts
        // its own.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// One message; its role is fixed, its text and steps follow the message.
class PanelMessageRow : public QWidget {
public:
    // Makes the widgets of one role and leaves the other pointers null. setMessage() goes by which
    // pointer is set, so a message whose role changes needs a new row; refresh() sees to that by
    // replacing its slot.
    PanelMessageRow(const AgentMessage& message, QWidget* parent)
        : QWidget(parent)
        , role(message.role)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        switch (role) {
        case AgentMessage::Role::user:
            // Never closer than 44 to the leading edge.
            layout->addSpacing(44);
            // Takes the spare width, which pushes the bubble to the trailing edge.
            layout->addStretch(1);
            bubble = new UserBubble(this);
            layout->addWidget(bubble);
            break;
        case AgentMessage::Role::assistant:
            markdown = new MarkdownText(message.text, 11.5, QFont::Normal, Brand::accent, this);
            layout->addWidget(markdown, 1);
            break;
        case AgentMessage::Role::steps:
            steps = new PanelStepsRow(this);
            layout->addWidget(steps, 1);
            break;
        case AgentMessage::Role::error:
            layout->setSpacing(6);
            layout->addWidget(
                symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), QColor(255, 149, 0), 9, this, 4), 0,
                Qt::AlignTop);
            error = cardLabel(QString(), 11, QFont::Normal, QColor(255, 149, 0, 230), this);
            error->setWordWrap(true);
            error->setTextInteractionFlags(Qt::TextSelectableByMouse);
            layout->addWidget(error, 1);
            break;
        }
        // Fills the bubble, the steps or the error, which were made without content. Markdown
        // already got its text above and is left as it is.
        setMessage(message);
    }

    void setMessage(const AgentMessage& message)
    {
        shown = message;
        if (bubble)
            bubble->setText(message.text);
        // refresh() passes each kept message through here on every change of the chat, so answers
        // that did not change are not set again.
        if (markdown && markdown->text() != message.text)
            markdown->setText(message.text);
        if (steps)
            steps->setSteps(message.steps);
        if (error)
            error->setText(message.text);
    }

    AgentMessage::Role role;
    AgentMessage shown;
    UserBubble* bubble = nullptr;
    MarkdownText* markdown = nullptr;
    PanelStepsRow* steps = nullptr;
    QLabel* error = nullptr;
};

// The place of one message in the column: its row is made only once the
// place comes near the visible part, so a long conversation does not make
// every row; until then it holds a row's likely height.
class PanelMessageSlot : public QWidget {
public:
    // Gives the scroll bar a usable range before rows exist: a hundred unbuilt slots, 11 apart,
    // take 100 * 30 + 99 * 11 = 4089.
    static constexpr int likelyHeight = 30;

    PanelMessageSlot(const AgentMessage& message, QWidget* parent)
        : QWidget(parent)
        , shown(message)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        setFixedHeight(likelyHeight);
    }

    // The message is stored even without a row, so that build() later starts from the latest text.
    void setMessage(const AgentMessage& message)
    {
        shown = message;
        if (row)
            row->setMessage(message);
    }

    // Makes the row once; further calls do nothing, and a built row stays until its slot is
    // deleted.
    void build()
    {
        if (row)
            return;
        // setFixedHeight() set both limits, so both have to be lifted, or the row would stay
        // squeezed into likelyHeight.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        row = new PanelMessageRow(shown, this);
        layout()->addWidget(row);
    }

    // Reads the stored message and not the row, so slots that are not built yet are described too.
    // Three steps give "steps:3".
    QString describe() const
    {
        switch (shown.role) {
        case AgentMessage::Role::user:
            return QStringLiteral("user:") + shown.text;
        case AgentMessage::Role::assistant:
            return QStringLiteral("assistant:") + shown.text;
        case AgentMessage::Role::steps:
            return QStringLiteral("steps:%1").arg(shown.steps.size());
        case AgentMessage::Role::error:
            return QStringLiteral("error:") + shown.text;
        }
        return {};
    }

    AgentMessage shown;
    PanelMessageRow* row = nullptr;
};

// An example prompt: its symbol and words on a faint rounded plate.
class ExampleButton : public QAbstractButton {
public:
    ExampleButton(const QString& prompt, const QString& symbol, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        setText(prompt);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFont(systemFont(11.5));
        setAccessibleName(prompt);
    }
    QString symbol() const { return m_symbol; }
    // The width is only a wish, as the column stretches the button; the height leaves 8 above and
    // 8 below one line of text.
    QSize sizeHint() const override { return { 200, QFontMetrics(font()).height() + 16 }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards, so the one-pixel outline falls on whole pixels and is not cut at
        // the widget's edge.
        const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(white(0.07), 1));
        painter.setBrush(white(underMouse() ? 0.09 : 0.05));
        painter.drawRoundedRect(plate, 10, 10);
        const QPixmap mark = symbolPixmap(m_symbol, QColor::fromRgbF(0.45f, 0.60f, 0.95f), 10.5, devicePixelRatioF());
        // The pixmap is made for the screen's pixel ratio, so its raw size would be too large for
        // centring on a dense screen.
        const QSizeF markSize = mark.deviceIndependentSize();
        // Centred in a column 15 wide that starts at 11: a mark 11 wide begins at 13. The words
        // start at 11 + 15 + 9 = 35 whatever the symbol's width.
        painter.drawPixmap(QPointF(11 + (15 - markSize.width()) / 2, (height() - markSize.height()) / 2), mark);
        painter.setPen(white(0.78));
        painter.setFont(font());
        const QRect words = rect().adjusted(11 + 15 + 9, 0, -11, 0);
        painter.drawText(words, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(font()).elidedText(text(), Qt::ElideRight, words.width()));
    }

private:
    QString m_symbol;
};

} // namespace

// The header's checked state is the record of whether the list is open. It starts unchecked, and
// the list starts hidden to match.
PanelStepsRow::PanelStepsRow(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QToolButton(this);
    header->setCheckable(true);
    header->setAutoRaise(true);
    header->setFocusPolicy(Qt::NoFocus);
    header->setCursor(Qt::PointingHandCursor);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setIconSize(QSize(9, 9));
    header->setFont(systemFont(10));
    QPalette colours = header->palette();
    colours.setColor(QPalette::ButtonText, white(0.35));
    header->setPalette(colours);
    header->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    m_header = header;
    column->addWidget(header, 0, Qt::AlignLeft);
    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 4, 0, 0);
    m_listLayout->setSpacing(3);
    m_list->hide();
    column->addWidget(m_list);
    // Opening fills the list and closing empties it, since fill() makes labels only for a checked
    // header. The arrow is redrawn there as well.
    connect(header, &QAbstractButton::toggled, this, [this](bool open) {
        m_list->setVisible(open);
        fill();
    });
    fill();
}

// Does nothing when ids and details are the same, so labels on show, and text selected in them,
// survive chat changes that concern other messages. The size test has to come first, because this
// form of std::equal assumes the second range is long enough.
void PanelStepsRow::setSteps(const std::vector<AgentMessage::Step>& steps)
{
    if (steps.size() == m_steps.size()
        && std::equal(steps.begin(), steps.end(), m_steps.begin(),
            [](const auto& a, const auto& b) { return a.id == b.id && a.detail == b.detail; }))
        return;
    m_steps = steps;
    fill();
}

// Rebuilds the row from m_steps and the header's state: visibility, count, arrow, then the labels.
// It can run at any time, since it clears the old labels before making new ones.
void PanelStepsRow::fill()
{
    // A run without steps shows nothing.
    setVisible(!m_steps.empty());
    const int count = int(m_steps.size());
    m_header->setText(QStringLiteral("%1 step%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s")));
    m_header->setIcon(
        QIcon(symbolPixmap(m_header->isChecked() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
            white(0.35), 9, devicePixelRatioF())));
    // takeAt() hands over the layout item but not its widget, so both are deleted. Deleting at
    // once, not later, also keeps old labels out of what shownDetails() finds.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_header->isChecked())
        return;
    for (const AgentMessage::Step& step : m_steps) {
        QLabel* detail = cardLabel(step.detail, 10, QFont::Normal, white(0.45), m_list);
        detail->setFont(monospacedFont(10));
        detail->setWordWrap(true);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_listLayout->addWidget(detail);
    }
}

QString PanelStepsRow::shownLabel() const
{
    return m_header->text();
}

// A closed list has no labels, so the result is empty even when the row counts steps.
QStringList PanelStepsRow::shownDetails() const
{
    QStringList details;
    if (!m_header->isChecked())
        return details;
    for (const QLabel* label : m_list->findChildren<QLabel*>())
        details << label->text();
    return details;
}

const QStringList& AgentPanelTranscript::exampleSymbols()
{
    static const QStringList symbols { QStringLiteral("tablecells"), QStringLiteral("envelope"),
        QStringLiteral("moon") };
    return symbols;
}

// The scroll area, its column and the connections are set up first; the closing refresh() fills
// the column with what the chat already holds.
AgentPanelTranscript::AgentPanelTranscript(AgentChat& chat, QWidget* parent)
    : QScrollArea(parent)
    , m_chat(chat)
{
    setFrameShape(QFrame::NoFrame);
    // The column takes the viewport's width, so long texts wrap instead of running off to the
    // side.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the bar is hidden: its value and range still exist, and following, gliding and building
    // all go by them.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    m_column = new QWidget;
    auto* outer = new QVBoxLayout(m_column);
    outer->setContentsMargins(15, 0, 15, 12);
    outer->setSpacing(0);
    // Rows have a layout of their own, so the stretch added after it keeps them at the top, and
    // positions in m_rows count nothing but rows.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(11);
    outer->addLayout(m_rows);
    outer->addStretch(1);
    setWidget(m_column);
    // The card shows through (setting the widget filled its background).
    m_column->setAutoFillBackground(false);
    connect(&m_chat, &AgentChat::changed, this, &AgentPanelTranscript::refresh);
    m_scroll = new QVariantAnimation(this);
    m_scroll->setDuration(200);
    m_scroll->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &AgentPanelTranscript::buildNearViewLater);
    // The range changes when rows are built or grow, often some turns after refresh(). Slots may
    // have moved into reach, so a build pass is queued in either case; the scroll position moves
    // only while m_followEnd is set.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        buildNearViewLater();
        if (!m_followEnd)
            return;
        // The new row is still being laid out: the glide aims at its end as it moves.
        if (m_scroll->state() == QAbstractAnimation::Running)
            m_scroll->setEndValue(maximum);
        else
            verticalScrollBar()->setValue(maximum);
    });
    refresh();
}

// What an empty chat shows: the invitation and one button for each example. refresh() puts it into
// the column and deletes it once there are messages.
QWidget* AgentPanelTranscript::makePlaceholder()
{
    auto* placeholder = new QWidget(m_column);
    auto* column = new QVBoxLayout(placeholder);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(7);
    QLabel* invitation = cardLabel(m_chat.invitation(), 11.5, QFont::Normal, white(0.40), placeholder);
    // shownInvitation() finds the label by this name, so the two must stay the same.
    invitation->setObjectName(QStringLiteral("invitation"));
    invitation->setWordWrap(true);
    column->addWidget(invitation);
    column->addSpacing(1);
    const QStringList examples = m_chat.examples();
    for (int at = 0; at < examples.size(); ++at) {
        // Symbols repeat when there are more examples than symbols: with three symbols, the fourth
        // example gets the first again.
        auto* example = new ExampleButton(examples[at], exampleSymbols()[at % exampleSymbols().size()], placeholder);
        connect(example, &QAbstractButton::clicked, this, [this, prompt = examples[at]] {
            // A click sets the prompt as the draft and then tells the owner through exampleChosen,
            // if that is set; nothing is sent from here.
            m_chat.setDraft(prompt);
            if (exampleChosen)
                exampleChosen();
        });
        column->addWidget(example);
    }
    return placeholder;
}

void AgentPanelTranscript::refresh()
{
    const std::vector<AgentMessage>& messages = m_chat.messages();
    // True only when something must change: an empty chat without a placeholder, or a chat with
    // messages that still has one.
    if (messages.empty() != (m_placeholder != nullptr)) {
        delete m_placeholder;
        m_placeholder = messages.empty() ? makePlaceholder() : nullptr;
        if (m_placeholder)
            m_rows->insertWidget(0, m_placeholder);
    }
    const int offset = m_placeholder ? 1 : 0;
    // Rows follow their messages by id: kept where the id and role stay, made anew where they change.
    std::size_t kept = 0;
    // Only an unbroken run from the start is kept. With A, B, C shown and A, B, D in the chat,
    // kept ends at 2: the slot of C is deleted and D gets a new one. A change of the first message
    // replaces all slots.
    while (kept < m_shown.size() && kept < messages.size() && m_shown[kept].first.id == messages[kept].id
        && m_shown[kept].first.role == messages[kept].role)
        ++kept;
    while (m_shown.size() > kept) {
        // Deleting a widget also takes it out of its layout, so m_rows needs no separate removal.
        delete m_shown.back().second;
        m_shown.pop_back();
    }
    // The same id can come with a longer text or more steps, so kept slots get their message
    // again.
    for (std::size_t at = 0; at < kept; ++at) {
        static_cast<PanelMessageSlot*>(m_shown[at].second)->setMessage(messages[at]);
        m_shown[at].first = messages[at];
    }
    for (std::size_t at = kept; at < messages.size(); ++at) {
        auto* slot = new PanelMessageSlot(messages[at], m_column);
        m_rows->insertWidget(offset + int(at), slot);
        m_shown.emplace_back(messages[at], slot);
    }
    // A message that arrives while the transcript follows the conversation is where the person looks.
    if (m_refreshed && !m_shown.empty() && messages.size() > kept)
        static_cast<PanelMessageSlot*>(m_shown.back().second)->build();
    buildNearViewLater();
    // A new last message is brought into view; one that only grows is not, nor the first look.
    const std::optional<QUuid> last = messages.empty() ? std::nullopt : std::optional(messages.back().id);
    // A new row is laid out over the next turns of the event loop: its end is followed until the
    // chat changes again after that, so a last message that only grows is not.
    if (m_refreshed && last && last != m_lastID) {
        m_followEnd = true;
        // Stays false until the timer below has run. A chat change before that would otherwise
        // switch following off before the glide had begun.
        m_settled = false;
        // Waits a turn so that the maximum can take in the new slot; rows laid out later still are
        // caught by the range handler.
        QTimer::singleShot(0, this, [this] {
            // A glide for an earlier message may still be running; the new one starts from
            // wherever that one had got to.
            m_scroll->stop();
            if (reduceMotion()) {
                verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            } else {
                m_scroll->setStartValue(verticalScrollBar()->value());
                m_scroll->setEndValue(verticalScrollBar()->maximum());
                m_scroll->start();
            }
            m_settled = true;
        });
    } else if (m_settled) {
        // The last message is the same and its glide has been started, so further growth leaves
        // the view where the person put it.
        m_followEnd = false;
    }
    m_refreshed = true;
    m_lastID = last;
    // What the transcript shows, for drivers from outside the program.
    Diagnostics::note(QStringLiteral("agentPanel.transcript"),
        shownRows().join(QStringLiteral(" | ")).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

QStringList AgentPanelTranscript::shownRows() const
{
    QStringList rows;
    for (const auto& [message, slot] : m_shown)
        rows << static_cast<const PanelMessageSlot*>(slot)->describe();
    return rows;
}

// Counts the slots that have made their row, which shows how much of a long chat was really built.
int AgentPanelTranscript::builtRowCount() const
{
    return int(std::count_if(m_shown.begin(), m_shown.end(),
        [](const auto& shown) { return static_cast<const PanelMessageSlot*>(shown.second)->row != nullptr; }));
}

// Scrolling, resizing and range changes can come many times in one turn; the flag folds them into
// a single pass.
void AgentPanelTranscript::buildNearViewLater()
{
    if (m_buildQueued)
        return;
    m_buildQueued = true;
    // After the column's layout has placed the slots.
    QTimer::singleShot(0, this, [this] {
        // Cleared before building, so a request raised by the building itself can queue another
        // pass.
        m_buildQueued = false;
        buildNearView();
    });
}

void AgentPanelTranscript::buildNearView()
{
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    // A screenful above and below is made ahead of the scrolling.
    const int from = top - height;
    const int to = top + 2 * height;
    for (const auto& [message, slot] : m_shown) {
        // Measured within the column, the widget being scrolled, so it compares directly with the
        // scroll bar's value. New rows change these places only once they are laid out, and the
        // range change that follows queues another look.
        const QRect place = slot->geometry();
        if (place.bottom() >= from && place.top() <= to)
            static_cast<PanelMessageSlot*>(slot)->build();
    }
}

// A taller viewport brings more slots into reach without any scrolling.
void AgentPanelTranscript::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    buildNearViewLater();
}

QList<QAbstractButton*> AgentPanelTranscript::exampleButtons() const
{
    return m_placeholder ? m_placeholder->findChildren<QAbstractButton*>() : QList<QAbstractButton*> {};
}

QString AgentPanelTranscript::shownInvitation() const
{
    const QLabel* invitation
        = m_placeholder ? m_placeholder->findChild<QLabel*>(QStringLiteral("invitation")) : nullptr;
    return invitation ? invitation->text() : QString();
}

// Counts messages from 0. An index past the end, a slot not built yet and a message of another
// role each give null.
PanelStepsRow* AgentPanelTranscript::stepsRow(int index) const
{
    if (index >= int(m_shown.size()))
        return nullptr;
    const PanelMessageRow* row = static_cast<PanelMessageSlot*>(m_shown[std::size_t(index)].second)->row;
    return row ? row->steps : nullptr;
}

// Builds the card once and reuses its labels for each request. It follows the policy's changed
// signal, and the closing refresh() picks up a request that is already pending.
PanelApprovalCard::PanelApprovalCard(AgentPolicy& policy, QWidget* parent)
    : QWidget(parent)
    , m_policy(policy)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(13, 11, 13, 11);
    column->setSpacing(7);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(symbolLabel(QStringLiteral("hand.raised.fill"), QColor(255, 204, 0), 9, this, 4));
    m_summary = cardLabel(QString(), 11.5, QFont::Medium, Qt::white, this);
    m_summary->setWordWrap(true);
    // Together with word wrap this holds the summary to two lines of height, so a long one does
    // not push the buttons down; the detail below has the same limit.
    m_summary->setMaximumHeight(2 * QFontMetrics(m_summary->font()).lineSpacing());
    first->addWidget(m_summary, 1);
    m_waiting = cardLabel(QString(), 10, QFont::Normal, white(0.45), this);
    first->addWidget(m_waiting);
    column->addLayout(first);
    m_detail = cardLabel(QString(), 10, QFont::Normal, white(0.50), this);
    m_detail->setWordWrap(true);
    m_detail->setMaximumHeight(2 * QFontMetrics(m_detail->font()).lineSpacing());
    column->addWidget(m_detail);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* deny = new QPushButton(QStringLiteral("Don't"), this);
    deny->setFlat(true);
    deny->setFont(systemFont(11));
    deny->setCursor(Qt::PointingHandCursor);
    deny->setStyleSheet(
        QStringLiteral("QPushButton { color: rgba(255,255,255,153); border: none; padding: 3px 6px; }"));
    m_deny = deny;
    buttons->addWidget(deny);
    auto* allow = new QPushButton(QStringLiteral("Allow"), this);
    allow->setFont(systemFont(11, QFont::Medium));
    allow->setCursor(Qt::PointingHandCursor);
    allow->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgb(92,82,199); border: none;"
                                        " border-radius: 5px; padding: 3px 12px; }"
                                        "QPushButton:pressed { background: rgb(72,64,170); }"));
    m_allow = allow;
    buttons->addWidget(allow);
    column->addLayout(buttons);
    connect(allow, &QAbstractButton::clicked, this, [this] { answer(true); });
    connect(deny, &QAbstractButton::clicked, this, [this] { answer(false); });
    connect(&m_policy, &AgentPolicy::changed, this, &PanelApprovalCard::refresh);
    refresh();
}

void PanelApprovalCard::refresh()
{
    const std::optional<AgentPolicy::ApprovalRequest>& pending = m_policy.pending();
    setVisible(pending.has_value());
    if (!pending)
        return;
    // Remembered for answer(), which compares it with what is pending at the moment of the click.
    m_shown = pending->id;
    m_summary->setText(pending->summary);
    m_detail->setText(pending->detail);
    // An empty detail is hidden so that it leaves no gap above the buttons.
    m_detail->setVisible(!pending->detail.isEmpty());
    // Two queued requests show as "+2"; with none the label is emptied and hidden.
    const std::size_t waiting = m_policy.queued().size();
    m_waiting->setText(waiting ? QStringLiteral("+%1").arg(waiting) : QString());
    m_waiting->setVisible(waiting > 0);
}

// Both buttons end here. The card is not touched directly: it changes when the policy emits
// changed and refresh() runs.
void PanelApprovalCard::answer(bool approved)
{
    // Only the request this card showed: one answered elsewhere meanwhile is left alone.
    const std::optional<AgentPolicy::ApprovalRequest>& pending = m_policy.pending();
    if (pending && pending->id == m_shown)
        m_policy.resolve(m_shown, approved);
}

// Still gives the last request's summary after the card is hidden, because refresh() returns
// before touching the labels when nothing is pending.
QString PanelApprovalCard::shownSummary() const
{
    return m_summary->text();
}

QString PanelApprovalCard::shownWaiting() const
{
    // Asks for the label's own state relative to the card; isVisible() would be false whenever the
    // card or its window is not on screen.
    return m_waiting->isVisibleTo(this) ? m_waiting->text() : QString();
}

QString PanelApprovalCard::shownDetail() const
{
    return m_detail->isVisibleTo(this) ? m_detail->text() : QString();
}

// An alpha of 20 out of 255, about 8 percent, tints the card and lets what lies behind show
// through; a one-pixel line along the top sets it off from what is above.
void PanelApprovalCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 204, 0, 20));
    painter.fillRect(QRect(0, 0, width(), 1), white(0.08));
}

} // namespace mirovanti
