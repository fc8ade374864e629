/*
 * Builds the widgets of a chat transcript and of the approval card, and keeps them in step with
 * the data handed to them. A MessageRow creates the one content widget its role calls for, and
 * setMessage later passes new text or steps on to it. Steps go further to StepsRow, whose fill
 * redraws the header and rebuilds the unfolded list. Labels remember their level in a property, so
 * recolourLabels can colour them again when the palette changes. ApprovalCard keeps the id of the
 * request it shows and gives it, with the answer, to its decide callback.
 */
#include "app/Views/PanelChat/PanelChatRows.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Transcript/MarkdownText.h"
#include "app/Widgets/WorkingRing.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

QColor orange(const QPalette& palette)
{
    return systemColor(TintColor::orange, palette);
}

// Dynamic property that holds a label's LabelLevel as an int. recolourLabels goes by it, and a
// label without it keeps its own colours.
const char* const levelProperty = "panelChatLabelLevel";

// Takes the palette by value, so only this copy gets the new text colour before the label receives
// it.
void colour(QLabel* label, LabelLevel level, QPalette palette)
{
    palette.setColor(QPalette::WindowText, labelColor(level, palette));
    label->setPalette(palette);
}

// Raises only the first character and leaves the rest as typed. The check is needed because an
// empty string has no character 0 to write to.
QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// The header of a steps row: the whole row answers a click.
class StepsHeader : public QAbstractButton {
public:
    explicit StepsHeader(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an override must exist. It draws nothing
    // because the child labels are all there is to see.
    void paintEvent(QPaintEvent*) override {}
};

// A detail cut to a number of lines as wrapped at the label's width, the
// last one ending in an ellipsis when more follows. Worked out on resize.
class LineCutLabel : public QLabel {
public:
    // The base label holds the text as cut, while m_full keeps the whole of it so that a wider
    // label can show more again. The base is initialised before m_full, so it has its copy before
    // the text is moved away.
    LineCutLabel(QString text, int lines, QWidget* parent)
        : QLabel(text, parent)
        , m_full(std::move(text))
        , m_lines(lines)
    {
        setWordWrap(true);
    }

    // New text has to come in here. A plain setText would last only until the next resize, when
    // cut builds the shown text from m_full again.
    void setFull(const QString& text)
    {
        m_full = text;
        cut();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        cut();
    }

private:
    void cut()
    {
        const int width = contentsRect().width();
        // Without a width there is nothing to wrap against, so the full text stands in until a
        // resize brings one.
        if (width <= 0) {
            setText(m_full);
            return;
        }
        QTextLayout layout(m_full, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QList<int> starts;
        // Lays the full text out line by line and notes where each line starts. The width must be
        // set before the next createLine, since it decides where that next line begins.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            starts << line.textStart();
        }
        layout.endLayout();
        QString shown = m_full;
        // Keeps the lines before the last allowed one as they are and squeezes everything after
        // them into one elided line. With m_lines 4 and six wrapped lines, the text before
        // starts[3] stays and the rest is cut to the width. m_lines must be at least 1 for the
        // index to hold.
        if (starts.size() > m_lines) {
            const int last = starts[m_lines - 1];
            QString rest = m_full.mid(last);
            // A line break left in the tail would start another line in the label and exceed the
            // limit.
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            rest = QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width);
            shown = m_full.left(last) + rest;
        }
        // A changed text can lead to a new layout and another resize, which ends up here again.
        // Leaving an equal text alone lets that come to rest.
        if (text() != shown)
            setText(shown);
    }

    QString m_full;
    int m_lines;
};

QLabel* cutLabel(const QString& text, int lines, LabelLevel level, QWidget* parent);

} // namespace

QLabel* levelLabel(const QString& text, const QFont& font, LabelLevel level, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Shows text literally. With QLabel's automatic detection, a message containing something like
    // "<b>" could be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setProperty(levelProperty, int(level));
    // Without a parent the label's own palette serves as the source of the colour.
    colour(label, level, parent ? parent->palette() : label->palette());
    return label;
}

// Needed because each label has its text colour set explicitly, so a palette change further up
// does not replace it. The search covers labels at any depth below the root but not the root
// itself.
void recolourLabels(QWidget* root)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        const QVariant level = label->property(levelProperty);
        if (level.isValid())
            colour(label, LabelLevel(level.toInt()), root->palette());
    }
}

namespace {

// Unlike levelLabel, this needs a parent, whose palette it reads unchecked. The plain format also
// matters to the cutting, which measures the characters as they stand.
QLabel* cutLabel(const QString& text, int lines, LabelLevel level, QWidget* parent)
{
    auto* label = new LineCutLabel(text, lines, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(monospacedFont(10));
    label->setProperty(levelProperty, int(level));
    colour(label, level, parent->palette());
    return label;
}

} // namespace

// ---- Steps --------------------------------------------------------------------------------

StepsRow::StepsRow(QColor tint, QWidget* parent)
    : QWidget(parent)
    , m_tint(tint)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_header = new StepsHeader(this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    m_chevron = new QLabel(m_header);
    m_chevron->setFixedSize(12, 12);
    row->addWidget(m_chevron);
    m_headline = levelLabel(QString(), systemFont(11.5), LabelLevel::secondary, m_header);
    row->addWidget(m_headline);
    m_badge = levelLabel(QString(), monospacedFont(10), LabelLevel::secondary, m_header);
    m_badge->setContentsMargins(6, 0, 6, 0);
    m_badge->setAutoFillBackground(false);
    m_badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(128, 128, 128, 40); border-radius: 7px; }"));
    row->addWidget(m_badge);
    row->addStretch(1);
    column->addWidget(m_header);
    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(14, 2, 0, 2);
    m_listLayout->setSpacing(6);
    column->addWidget(m_list);
    // Starts folded, in line with m_expanded being false.
    m_list->hide();
    connect(m_header, &QAbstractButton::clicked, this, &StepsRow::toggle);
    // Must come last, as fill uses the chevron, headline, badge and list made above.
    fill();
}

QString StepsRow::headline(const std::vector<AgentMessage::Step>& steps)
{
    return steps.empty() ? QStringLiteral("Working") : capitalised(steps.back().summary);
}

void StepsRow::setSteps(const std::vector<AgentMessage::Step>& steps)
{
    // fill throws the entries away and builds new ones, which would also drop a text selection in
    // a command. Equal steps therefore change nothing.
    if (steps == m_steps)
        return;
    m_steps = steps;
    fill();
}

void StepsRow::toggle()
{
    m_expanded = !m_expanded;
    fill();
}

// Brings every part of the row in line with m_steps and m_expanded. The constructor, setSteps and
// toggle all end here, so a new piece of state needs handling in this one place.
void StepsRow::fill()
{
    const QPalette& palette = this->palette();
    // The symbol points right while folded, and a quarter turn makes it point down once unfolded.
    m_chevron->setPixmap(symbolPixmap(QStringLiteral("chevron.right"), labelColor(LabelLevel::tertiary, palette), 10,
                                      devicePixelRatioF())
                             .transformed(QTransform().rotate(m_expanded ? 90 : 0)));
    m_headline->setText(headline(m_steps));
    // One step shows no badge because the headline already tells it; from two on the badge gives
    // the count, such as "2".
    m_badge->setText(m_steps.size() >= 2 ? QString::number(m_steps.size()) : QString());
    m_badge->setVisible(m_steps.size() >= 2);
    // takeAt hands over the layout item but deleting that does not delete its widget, so both are
    // deleted here.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_list->setVisible(m_expanded);
    // A folded row holds no entries at all; they are built afresh at each unfolding.
    if (!m_expanded)
        return;
    for (const AgentMessage::Step& step : m_steps) {
        auto* entry = new QWidget(m_list);
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(1);
        QLabel* summary = levelLabel(step.summary, systemFont(11, QFont::Medium), LabelLevel::secondary, entry);
        // shownSummaries finds the labels by this name, as shownDetails does by "detail" below.
        summary->setObjectName(QStringLiteral("summary"));
        lines->addWidget(summary);
        // At most four lines of the command, as wrapped.
        QLabel* command = cutLabel(step.detail, 4, LabelLevel::tertiary, entry);
        command->setObjectName(QStringLiteral("detail"));
        command->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(command);
        m_listLayout->addWidget(entry);
    }
}

QString StepsRow::shownHeadline() const
{
    return m_headline->text();
}

QStringList StepsRow::shownDetails() const
{
    QStringList details;
    if (!m_expanded)
        return details;
    for (const QLabel* label : m_list->findChildren<QLabel*>(QStringLiteral("detail")))
        details << label->text();
    return details;
}

QString StepsRow::shownBadge() const
{
    // isVisibleTo asks whether the badge would show if this row did, so the result is right even
    // before the row is on screen.
    return m_badge->isVisibleTo(this) ? m_badge->text() : QString();
}

QStringList StepsRow::shownSummaries() const
{
    QStringList summaries;
    if (!m_expanded)
        return summaries;
    for (const QLabel* label : m_list->findChildren<QLabel*>(QStringLiteral("summary")))
        summaries << label->text();
    return summaries;
}

void StepsRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The chevron is a pixmap with its colour drawn in, so a new palette needs a new pixmap. The
    // labels are left to recolourLabels.
    if (event->type() == QEvent::PaletteChange)
        m_chevron->setPixmap(symbolPixmap(QStringLiteral("chevron.right"), labelColor(LabelLevel::tertiary, palette()),
                                          10, devicePixelRatioF())
                                 .transformed(QTransform().rotate(m_expanded ? 90 : 0)));
}

void StepsRow::paintEvent(QPaintEvent*)
{
    if (!m_expanded)
        return;
    // The rule down the unfolded list.
    QPainter painter(this);
    // The rule runs in the list's 14 px left margin, so it stays clear of the entries. For a list
    // 60 px high it is 2 px wide, 56 px high and starts 5 px in.
    const QRect list = m_list->geometry();
    painter.fillRect(QRect(list.left() + 5, list.top() + 2, 2, list.height() - 4), withOpacity(m_tint, 0.3));
}

// ---- Messages -----------------------------------------------------------------------------

MessageRow::MessageRow(const AgentMessage& message, QColor tint, QWidget* parent)
    : QWidget(parent)
    , m_role(message.role)
    , m_tint(tint)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Each case creates one of m_plain, m_markdown and m_steps and leaves the others null.
    // setMessage and shownText go by those pointers instead of the role.
    switch (m_role) {
    case AgentMessage::Role::user: {
        // A user bubble never spans the whole width.
        row->addSpacing(36);
        // The stretch takes up the spare width, which pushes the bubble to the right edge.
        row->addStretch(1);
        m_bubble = new QWidget(this);
        auto* inset = new QHBoxLayout(m_bubble);
        inset->setContentsMargins(10, 7, 10, 7);
        m_plain = levelLabel(QString(), systemFont(11.5), LabelLevel::primary, m_bubble);
        m_plain->setWordWrap(true);
        m_plain->setTextInteractionFlags(Qt::TextSelectableByMouse);
        inset->addWidget(m_plain);
        row->addWidget(m_bubble, 0);
        break;
    }
    case AgentMessage::Role::assistant:
        m_markdown = new MarkdownText(QString(), 11.5, QFont::Normal, Brand::accent, this);
        row->addWidget(m_markdown, 1);
        break;
    case AgentMessage::Role::steps:
        m_steps = new StepsRow(tint, this);
        row->addWidget(m_steps, 1);
        break;
    case AgentMessage::Role::error:
        // The orange background covers the whole error row, so the row itself needs the inset that
        // a user message gets inside its bubble.
        row->setContentsMargins(8, 7, 8, 7);
        row->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), orange(palette()), 12, this), 0,
                       Qt::AlignTop);
        m_plain = levelLabel(QString(), systemFont(11.5), LabelLevel::secondary, this);
        m_plain->setWordWrap(true);
        m_plain->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(m_plain, 1);
        break;
    }
    // The content widgets were made empty, and the same path that serves later updates now fills
    // them.
    setMessage(message);
}

// Passes on only what differs, so repeated calls with an unchanged message leave the widgets
// alone. The message's role is not looked at, so it must be the one the row was built with.
void MessageRow::setMessage(const AgentMessage& message)
{
    if (m_plain && m_plain->text() != message.text) {
        m_plain->setText(message.text);
        fitBubble();
    }
    if (m_markdown && m_markdown->text() != message.text)
        m_markdown->setText(message.text);
    if (m_steps)
        m_steps->setSteps(message.steps);
}

void MessageRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitBubble();
}

void MessageRow::fitBubble()
{
    // Rows without a bubble come here too, from setMessage and resizeEvent, and have nothing to
    // fit.
    if (!m_bubble || width() <= 0)
        return;
    const QFontMetrics metrics(m_plain->font());
    // The widest line as typed decides the natural width, measured without any wrapping.
    int natural = 0;
    for (const QString& line : m_plain->text().split(QLatin1Char('\n')))
        natural = std::max(natural, metrics.horizontalAdvance(line));
    // Takes off the 36 px kept free on the left and the bubble's two 10 px insets. A row 300 px
    // wide leaves 244: text 100 px wide gets 102, while text 400 px wide gets 244 and wraps. A
    // very narrow row still allows 40.
    const int room = std::max(40, width() - 36 - 20);
    const int fitted = std::min(natural + 2, room);
    if (m_plain->width() != fitted)
        m_plain->setFixedWidth(fitted);
}

QString MessageRow::shownText() const
{
    if (m_plain)
        return m_plain->text();
    if (m_markdown)
        return m_markdown->text();
    // Neither plain text nor Markdown means the constructor took the steps case, so m_steps is
    // set.
    return m_steps->shownHeadline();
}

void MessageRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (m_role == AgentMessage::Role::user && m_bubble) {
        painter.setBrush(withOpacity(m_tint, 0.16));
        // The bubble is a direct child, so its geometry is already in this row's coordinates.
        painter.drawRoundedRect(QRectF(m_bubble->geometry()), 10, 10);
    } else if (m_role == AgentMessage::Role::error) {
        painter.setBrush(withOpacity(orange(palette()), 0.12));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
}

// ---- Thinking ---------------------------------------------------------------------------

ThinkingRow::ThinkingRow(QColor tint, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(3);
    for (int mark = 0; mark < 3; ++mark) {
        auto* dot = new ActivityMarkView(this);
        dot->setFixedSize(7, 7);
        ActivityPulse pulse;
        pulse.duration = 0.45;
        pulse.opacity = {1, 1};
        // Equal ends keep the middle mark still at 0.8. The outer two move between 0.8 and 1.4,
        // the first in reverse, so one grows while the other shrinks.
        pulse.scale = mark == 1 ? std::pair {0.8, 0.8} : std::pair {0.8, 1.4};
        pulse.reverseScale = mark == 0;
        dot->setMark(withOpacity(tint, 0.85), 0, 1, pulse);
        row->addWidget(dot);
    }
    row->addSpacing(6);
    m_status = levelLabel(QString(), systemFont(11), LabelLevel::secondary, this);
    row->addWidget(m_status);
    row->addStretch(1);
    m_status->hide();
}

// No status hides the label and leaves just the three marks.
void ThinkingRow::setStatus(const std::optional<QString>& status)
{
    m_status->setText(status ? capitalised(*status) : QString());
    m_status->setVisible(status.has_value());
}

QString ThinkingRow::shownStatus() const
{
    return m_status->isVisibleTo(this) ? m_status->text() : QString();
}

// ---- Approval -----------------------------------------------------------------------------

ApprovalCard::ApprovalCard(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(5);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(symbolLabel(QStringLiteral("hand.raised.fill"), orange(palette()), 12, this));
    title->addWidget(levelLabel(QStringLiteral("Approve this action?"), systemFont(12, QFont::DemiBold),
                               LabelLevel::primary, this));
    m_waiting = levelLabel(QString(), systemFont(10.5), LabelLevel::secondary, this);
    title->addWidget(m_waiting);
    title->addStretch(1);
    column->addLayout(title);
    m_summary = levelLabel(QString(), systemFont(11.5), LabelLevel::primary, this);
    m_summary->setWordWrap(true);
    column->addWidget(m_summary);
    // At most two lines of the detail, as wrapped.
    m_detail = cutLabel(QString(), 2, LabelLevel::tertiary, this);
    column->addWidget(m_detail);
    auto* buttons = new QHBoxLayout;
    auto* allow = new QPushButton(QStringLiteral("Allow"), this);
    allow->setDefault(false);
    QPalette tinted = allow->palette();
    tinted.setColor(QPalette::Button, orange(tinted));
    tinted.setColor(QPalette::ButtonText, Qt::white);
    allow->setPalette(tinted);
    m_allow = allow;
    m_deny = new QPushButton(QStringLiteral("Deny"), this);
    buttons->addWidget(m_allow);
    buttons->addWidget(m_deny);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Both the callback and the id are read at the click, so decide may be set after construction
    // and the answer goes to the request held at that moment. Without a callback a click does
    // nothing.
    connect(m_allow, &QAbstractButton::clicked, this, [this] {
        if (decide)
            decide(m_request, true);
    });
    connect(m_deny, &QAbstractButton::clicked, this, [this] {
        if (decide)
            decide(m_request, false);
    });
}

void ApprovalCard::setRequest(const AgentPolicy::ApprovalRequest& request, int waiting)
{
    // The id changes together with the texts below, so an answer cannot name a request other than
    // the one on show.
    m_request = request.id;
    // Counts the requests behind this one: 3 gives "+3 waiting", while 0 hides the label.
    m_waiting->setText(waiting >= 1 ? QStringLiteral("+") + QString::number(waiting) + QStringLiteral(" waiting")
                                    : QString());
    m_waiting->setVisible(waiting >= 1);
    m_summary->setText(request.summary);
    // The cast holds because the constructor made m_detail with cutLabel, which creates a
    // LineCutLabel.
    static_cast<LineCutLabel*>(m_detail)->setFull(request.detail);
    m_detail->setVisible(!request.detail.isEmpty());
}

QString ApprovalCard::shownWaiting() const
{
    return m_waiting->isVisibleTo(this) ? m_waiting->text() : QString();
}

QString ApprovalCard::shownSummary() const
{
    return m_summary->text();
}

QString ApprovalCard::shownDetail() const
{
    return m_detail->text();
}

void ApprovalCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(orange(palette()), 0.12));
    // Drawn after the fill so that the 1 px line stays visible along the top edge.
    painter.fillRect(QRect(0, 0, width(), 1), labelColor(LabelLevel::tertiary, palette()));
}

} // namespace mirovanti
