/*
 * Builds a one-line header that, when clicked, grows a body beneath it and removes it again on the
 * next click. The open flag is held in the transcript's row state, not in the widget, so a line
 * built later with the same key comes up as it was left. The body is either a ruled lane of nested
 * chat rows, for a group, or a stack of child lines, arguments, diffs and results, for a single
 * item. Heights flow upwards: a child that changes size causes a layout request, each container
 * places its children again and calls updateGeometry() to tell its own parent.
 */
#include "app/Views/Transcript/FoldedLine.h"

#include "core/Render/DiffText.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Transcript/DiffBlock.h"
#include "app/Views/Transcript/HarnessChatRow.h"
#include "app/Views/Transcript/TranscriptMarks.h"
#include "app/Views/Transcript/TranscriptParts.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace mirovanti {

namespace {

constexpr qreal foldedLaneRule = 1.5;
constexpr int foldedLaneGap = 5;
// The cap on the scrolling lines of each diff box in an opened line; the box's own header comes on
// top of it.
constexpr qreal foldedDiffHeight = 260;

// The opened rows, each behind a thin rule in the tint.
class FoldedLane : public QWidget {
public:
    FoldedLane(TintColor tint, QWidget* parent) : QWidget(parent), m_tint(tint)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The lane takes ownership through the parent link. It has no layout, so entries get their
    // place only from resizeEvent().
    void add(QWidget* entry)
    {
        entry->setParent(this);
        m_entries.push_back(entry);
    }
    const std::vector<QWidget*>& entries() const { return m_entries; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        int bottom = 0;
        for (const QRect& frame : frames(width))
            bottom = frame.bottom() + 2;
        return bottom;
    }
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }

protected:
    bool event(QEvent* event) override
    {
        // An entry changed its size: place them again and tell the line.
        if (event->type() == QEvent::LayoutRequest) {
            // Called directly because the lane's own size may not have changed, in which case Qt
            // sends no resize event. The argument is unused, so null is fine here.
            resizeEvent(nullptr);
            updateGeometry();
            update();
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override
    {
        const std::vector<QRect> placed = frames(width());
        std::size_t next = 0;
        for (QWidget* entry : m_entries) {
            // Must be the same test as in frames(), which returns no rectangle for such entries.
            // If the two differed, later entries would get the wrong frame or the index would run
            // past the end.
            if (entry->heightForWidth(contentWidth(width())) <= 0) {
                entry->hide();
                continue;
            }
            entry->show();
            entry->setGeometry(placed[next++]);
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor rule = withOpacity(systemColor(m_tint, palette()), 0.35);
        for (const QRect& frame : frames(width()))
            painter.fillRect(QRectF(0, frame.top(), foldedLaneRule, frame.height()), rule);
    }

private:
    // Takes off the rule rounded up to 2 and the gap of 5, so a lane 100 wide leaves 93. Never
    // below 1, so entries are not asked for a height at a zero or negative width.
    static int contentWidth(int width) { return std::max(width - int(std::ceil(foldedLaneRule)) - foldedLaneGap, 1); }

    // Entries that draw something, each padded by 1 above and below, 2 apart.
    std::vector<QRect> frames(int width) const
    {
        // For entries 20 and 30 high, the first frame starts at 1 and leaves y at 22; the gap
        // makes that 24, so the second starts at 25 and y ends at 56. That is also what
        // heightForWidth() returns. The gap comes before an entry and only after a visible one, so
        // hidden entries leave no double spacing.
        std::vector<QRect> out;
        int y = 0;
        const int left = int(std::ceil(foldedLaneRule)) + foldedLaneGap;
        for (QWidget* entry : m_entries) {
            const int height = entry->heightForWidth(contentWidth(width));
            if (height <= 0)
                continue;
            if (!out.empty())
                y += 2;
            out.emplace_back(left, y + 1, contentWidth(width), height);
            y += height + 2;
        }
        return out;
    }

    TintColor m_tint;
    std::vector<QWidget*> m_entries;
};

// A vertical stack of height-for-width children.
class FoldedStack : public QWidget {
public:
    FoldedStack(int spacing, QMargins margins, QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this))
    {
        m_column->setContentsMargins(margins);
        m_column->setSpacing(spacing);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(QWidget* child) { m_column->addWidget(child); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layoutHeightForWidth(*m_column, width); }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QWidget::event(event);
        // Passes the change on to the parent, which places this stack by hand from
        // heightForWidth() and would otherwise keep the old height.
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return handled;
    }

private:
    QVBoxLayout* m_column;
};

SelectableText::Color secondaryTone()
{
    return [](const QPalette& palette) { return labelColor(LabelLevel::secondary, palette); };
}

SelectableText::Color redTone()
{
    return [](const QPalette& palette) { return systemColor(TintColor::red, palette); };
}

// A child of a single row: its tool and summary, or its text.
QWidget* foldedChildLine(const HarnessItem& child)
{
    const bool tool = child.kind() == HarnessItem::Kind::tool;
    // Wrapped whole: an agent's megabyte is cut first.
    QString text = tool ? child.name() : FoldedLineModel::blockText(child.text());
    // The separator is added only when a tool has a summary, so a bare tool name does not end in a
    // dangling dot.
    if (const QString summary = tool ? child.argumentSummary() : QString(); !summary.isEmpty())
        text += QStringLiteral(" \u00b7 ") + FoldedLineModel::headerStep(summary);
    const bool error = child.isError();
    // Kept as a function of the palette rather than a fixed colour, so it can be worked out again
    // for another palette. It captures the two flags by value, because the child is only a
    // reference and may be gone by then.
    SelectableText::Color color = [error, tool](const QPalette& palette) {
        const QColor base = error ? systemColor(TintColor::red, palette) : labelColor(LabelLevel::secondary, palette);
        return tool ? withOpacity(base, 0.65) : base;
    };
    return new SelectableText(text, tool ? monospacedFont(10.5) : systemFont(11), std::move(color));
}

} // namespace

// ---- header ------------------------------------------------------------------------------

FoldedLineHeader::FoldedLineHeader(FoldedLineModel::Header header, TintColor tint, QWidget* parent)
    : PlainButton(parent), m_header(std::move(header)), m_tint(tint)
{
    setText(m_header.title);
    setAccessibleName(m_header.title + (m_header.step ? QStringLiteral(" \u00b7 ") + *m_header.step : QString()));
    // The working mark takes the leading 11-wide slot, and paintEvent() leaves out the symbol
    // whenever the mark exists.
    if (m_header.working)
        m_working = new WorkingLine(tint, false, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont FoldedLineHeader::titleFont() const
{
    return m_header.monospacedTitle ? monospacedFont(10.5, QFont::Medium) : systemFont(11, QFont::Medium);
}

QFont FoldedLineHeader::stepFont() const
{
    return m_header.monospacedStep ? monospacedFont(11) : systemFont(11);
}

QSize FoldedLineHeader::sizeHint() const
{
    // The tallest of title, step and the 11 of the leading slot, so the header keeps its height
    // whether or not there is a step to show.
    const qreal line = std::max({QFontMetricsF(titleFont()).height(), QFontMetricsF(stepFont()).height(), 11.0});
    return {240, int(std::ceil(line)) + 2};
}

void FoldedLineHeader::resizeEvent(QResizeEvent*)
{
    if (m_working)
        m_working->setGeometry(0, 0, 11, height());
}

void FoldedLineHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    const QColor lead = m_header.color ? systemColor(*m_header.color, colors) : labelColor(LabelLevel::secondary, colors);
    const QColor dim = withOpacity(labelColor(LabelLevel::secondary, colors), 0.65);
    const qreal h = height();
    qreal x = 0;
    if (!m_working)
        ComposerStyle::drawSymbol(painter, QRectF(0, 0, 11, h), m_header.symbol, 8.5, lead, this);
    // Past the leading slot and its gap, so the title starts at 16, which is also the indent of
    // the opened body.
    x += 11 + 5;

    // The trailing marks, from the right edge inwards.
    const QFont badgeFont = systemFont(9.5, QFont::DemiBold);
    const qreal badgeHeight = QFontMetricsF(badgeFont).height() + 2;
    // The trailing marks are placed before the title, since what they leave free is the room for
    // title and step. Each moves this edge left by its width and a gap of 5. Read from left to
    // right they end up as failures, count, pending mark.
    qreal right = width();
    if (m_header.pendingMark) {
        right -= 9;
        ComposerStyle::drawSymbol(painter, QRectF(right, 0, 9, h), QStringLiteral("circle.dotted"), 8, dim, this);
        right -= 5;
    }
    const auto badge = [&](const QString& text, const QColor& color) {
        const qreal w = badgeWidth(badgeFont, text);
        right -= w;
        paintBadge(painter, QRectF(right, (h - badgeHeight) / 2, w, badgeHeight), text, badgeFont, color);
        right -= 5;
    };
    if (m_header.countBadge)
        badge(*m_header.countBadge, systemColor(m_tint, colors));
    if (m_header.failedBadge)
        badge(*m_header.failedBadge, systemColor(TintColor::red, colors));

    const QFont title = titleFont();
    // The title has first claim on the room and the step gets the rest. At width 240 without
    // marks, a title 60 wide moves x from 16 to 81; a separator 4 wide moves it to 90, leaving 150
    // for the step.
    const qreal titleWidth = std::min(QFontMetricsF(title).horizontalAdvance(m_header.title), std::max(right - x, 0.0));
    painter.setFont(title);
    painter.setPen(lead);
    // The spare 1 keeps a title that just fits from being elided through rounding.
    painter.drawText(QRectF(x, 0, titleWidth + 1, h), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(title).elidedText(m_header.title, Qt::ElideRight, titleWidth + 1));
    x += titleWidth + 5;
    if (!m_header.step || x >= right)
        return;
    const QFont separatorFont = systemFont(11);
    const QString separator = QStringLiteral("\u00b7");
    painter.setFont(separatorFont);
    painter.setPen(dim);
    const qreal separatorWidth = QFontMetricsF(separatorFont).horizontalAdvance(separator);
    painter.drawText(QRectF(x, 0, separatorWidth + 1, h), Qt::AlignVCenter | Qt::AlignLeft, separator);
    x += separatorWidth + 5;
    const QFont step = stepFont();
    // Line breaks become spaces so that a step of several lines still draws as one.
    const QString line = QString(*m_header.step).replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.setFont(step);
    painter.drawText(QRectF(x, 0, std::max(right - x, 0.0), h), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(step).elidedText(line, Qt::ElideRight, std::max(right - x, 0.0)));
}

// ---- line ----------------------------------------------------------------------------------

FoldedLine::FoldedLine(FoldedLineModel model, const QString& key, const TranscriptContext& context, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_key(key)
    , m_context(context)
    , m_state(&context->row(key))
    , m_header(new FoldedLineHeader(m_model.header(), m_model.tint(), this))
{
    connect(m_header, &QAbstractButton::clicked, this, [this] { setOpen(!m_state->open); });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Builds the body at once for a line that was left open. It needs no show() here, as it
    // appears together with its parent.
    if (m_state->open)
        m_opened = makeOpened();
}

void FoldedLine::setOpen(bool open)
{
    m_state->open = open;
    // Opening an open line keeps the body it has. Closing deletes the body with everything in it,
    // so the next opening builds it afresh.
    if (open && !m_opened) {
        m_opened = makeOpened();
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_opened->show();
    } else if (!open && m_opened) {
        delete m_opened;
        m_opened = nullptr;
    }
    // The line's width has not changed and its height follows only later, so the body is placed by
    // hand first; then the parent is asked for the new height.
    resizeEvent(nullptr);
    updateGeometry();
}

QWidget* FoldedLine::makeOpened()
{
    if (m_model.isGroup()) {
        // Each grouped row gets this line's key, a slash and its own id, as in "a/b" for row "b"
        // under "a". That gives nested rows an open state separate from their parent's.
        auto* lane = new FoldedLane(m_model.tint(), this);
        for (const HarnessItem& row : m_model.groupedItems()) {
            std::vector<HarnessItem> children;
            // Only tool rows can have children here; the others get an empty list.
            if (row.kind() == HarnessItem::Kind::tool)
                children = m_model.childrenByParent().value(row.id());
            lane->add(new HarnessChatRow(row, std::move(children), m_key + QLatin1Char('/') + row.id(), m_context));
        }
        return lane;
    }

    auto* stack = new FoldedStack(6, {}, this);
    if (!m_model.children().empty()) {
        auto* lane = new FoldedLane(m_model.tint(), stack);
        for (const HarnessItem& child : m_model.children())
            lane->add(foldedChildLine(child));
        stack->add(lane);
    }
    const HarnessItem& item = m_model.item();
    switch (item.kind()) {
    case HarnessItem::Kind::context: stack->add(new TranscriptTextBlock(item.text(), secondaryTone())); break;
    case HarnessItem::Kind::tool: {
        // Arguments that form an edit are shown as a diff. Otherwise the JSON is shown, or the
        // summary if there is none, and nothing at all when both are empty.
        if (const auto diff = FoldedLineModel::editDiff(item.input()); diff && !diff->isEmpty()) {
            std::optional<QString> title;
            // The key may be absent or hold something other than a string; the title then stays
            // unset and DiffBlock looks for a name in the diff itself.
            if (const auto path = item.input().find("file_path"); path != item.input().end() && path->is_string())
                title = path->get<QString>();
            stack->add(new DiffBlock(*diff, title, foldedDiffHeight));
        } else if (const QString arguments = !item.argumentsJSON().isEmpty() ? item.argumentsJSON() : item.summary();
                   !arguments.isEmpty()) {
            stack->add(new TranscriptTextBlock(arguments, secondaryTone()));
        }
        if (!item.result().isEmpty()) {
            // The error check comes first, so a failed call's output stays red text even when it
            // looks like a diff.
            if (item.isError())
                stack->add(new TranscriptTextBlock(item.result(), redTone()));
            else if (DiffText::isUnifiedDiff(item.result()))
                stack->add(new DiffBlock(DiffText::parse(item.result()), std::nullopt, foldedDiffHeight));
            else
                stack->add(new TranscriptTextBlock(item.result(), secondaryTone()));
        }
        break;
    }
    default: stack->add(new SelectableText(item.text(), systemFont(11.5), secondaryTone())); break;
    }
    return stack;
}

int FoldedLine::heightForWidth(int width) const
{
    int height = m_header->sizeHint().height();
    // The body is indented by 16, with 5 above and 3 below: a header of 16 and a body of 40 give
    // 64. The indent and the 5 must match resizeEvent(), or the body would be measured at one
    // width and placed at another.
    if (m_opened)
        height += 5 + m_opened->heightForWidth(std::max(width - 16, 1)) + 3;
    return height;
}

QSize FoldedLine::sizeHint() const
{
    return {480, heightForWidth(480)};
}

bool FoldedLine::event(QEvent* event)
{
    // This line has no layout of its own, so Qt posts the request here when the body or the header
    // changes its size hint. The body is placed again before the news goes further up.
    if (event->type() == QEvent::LayoutRequest) {
        resizeEvent(nullptr);
        updateGeometry();
    }
    return QWidget::event(event);
}

void FoldedLine::resizeEvent(QResizeEvent*)
{
    const int headerHeight = m_header->sizeHint().height();
    m_header->setGeometry(0, 0, width(), headerHeight);
    // The body gets its full wanted height, not what is left of the line, so it is already right
    // while the parent has yet to grow this widget.
    if (m_opened)
        m_opened->setGeometry(16, headerHeight + 5, std::max(width() - 16, 1),
                              m_opened->heightForWidth(std::max(width() - 16, 1)));
}

} // namespace mirovanti
