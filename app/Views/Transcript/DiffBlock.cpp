/*
 * Turns parsed diff lines into display rows and draws them below a painted header inside a scroll
 * area. The constructor does the text work once: it numbers, signs and strips each line, caps the
 * count and hands the rows to DiffBlockRows, which measures them and paints those touching the
 * exposed area. The outer block takes its height from that measurement, so the rows must be
 * measured before any size is asked for. Both classes place things by hand, and the measuring,
 * resizing and painting code must agree on the same gaps.
 */
#include "app/Views/Transcript/DiffBlock.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

namespace mirovanti {

namespace {

using DiffKind = DiffText::Line::Kind;

// Columns of a code row, used by both measure() and paintEvent(). The number is right-aligned in 0
// to 34, the sign starts at 34 + 6 = 40 and the code at 50. Changing a width in only one of the
// two methods would make the content size disagree with the drawing.
constexpr qreal diffNumberWidth = 34;
constexpr qreal diffNumberGap = 6;
constexpr qreal diffSignWidth = 10;
constexpr qreal diffTrailing = 8;
constexpr qreal diffColumnPadding = 4;

// Kinds other than added and removed fall through to the secondary label colour, so a context row
// gets it for its text.
QColor diffKindColor(DiffKind kind, const QPalette& palette)
{
    if (kind == DiffKind::added)
        return systemColor(TintColor::green, palette);
    if (kind == DiffKind::removed)
        return systemColor(TintColor::red, palette);
    return labelColor(LabelLevel::secondary, palette);
}

} // namespace

// The rows inside the scrolling area, drawn from the rows the block shows.
class DiffBlockRows final : public QWidget {
public:
    DiffBlockRows(QList<DiffBlock::ShownRow> rows, QString note)
        : m_rows(std::move(rows)), m_note(std::move(note))
    {
        measure();
    }

    const QList<DiffBlock::ShownRow>& rows() const { return m_rows; }
    const QString& note() const { return m_note; }
    QSize contentSize() const { return m_content; }

    // Caches the row heights and the total size that paintEvent() and the owning block rely on. It
    // has to run again whenever the fonts change. Hidden rows add neither width nor height, just
    // as they are skipped when painting.
    void measure()
    {
        const QFontMetricsF small(monospacedFont(9.5)), body(monospacedFont(10.5)), sign(monospacedFont(10.5, QFont::DemiBold)),
            note(monospacedFont(10));
        // The tallest of the three fonts in a row decides its height, so number, sign and code
        // share one line. The extra 2 is the 1 above and below that paintEvent() insets.
        m_lineHeight = std::ceil(std::max({small.height(), body.height(), sign.height()})) + 2;
        m_hunkHeight = std::ceil(small.height()) + 6;
        qreal width = 0, height = 2 * diffColumnPadding;
        for (const DiffBlock::ShownRow& row : m_rows) {
            if (row.hidden)
                continue;
            if (row.hunkHeader) {
                width = std::max(width, 8 + small.horizontalAdvance(row.content) + 8);
                height += m_hunkHeight;
            } else {
                width = std::max(width, diffNumberWidth + diffNumberGap + diffSignWidth + body.horizontalAdvance(row.content)
                                            + diffTrailing);
                height += m_lineHeight;
            }
        }
        // The note's left margin of 8 is the one paintEvent() uses, and its height of font plus 6
        // fills what remains there above the bottom padding.
        if (!m_note.isEmpty()) {
            width = std::max(width, 8 + note.horizontalAdvance(m_note) + 8);
            height += std::ceil(note.height()) + 6;
        }
        // Rounded up, since a size cut down to whole pixels could clip the longest line or the
        // last row.
        m_content = QSize(int(std::ceil(width)), int(std::ceil(height)));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QPalette& palette = this->palette();
        const QFont small = monospacedFont(9.5), body = monospacedFont(10.5), sign = monospacedFont(10.5, QFont::DemiBold);
        const QColor secondary = labelColor(LabelLevel::secondary, palette);
        const qreal width = this->width();
        qreal y = diffColumnPadding;
        for (const DiffBlock::ShownRow& row : m_rows) {
            if (row.hidden)
                continue;
            const qreal height = row.hunkHeader ? m_hunkHeight : m_lineHeight;
            // Rows outside the exposed area are not drawn, but y must still advance by their
            // height or the rows after them would land too high.
            if (y + height < event->rect().top() || y > event->rect().bottom()) {
                y += height;
                continue;
            }
            if (row.hunkHeader) {
                painter.fillRect(QRectF(0, y, width, height), withOpacity(systemColor(TintColor::blue, palette), 0.07));
                painter.setFont(small);
                painter.setPen(withOpacity(secondary, 0.65));
                painter.drawText(QRectF(8, y, width - 16, height), Qt::AlignLeft | Qt::AlignVCenter, row.content);
            } else {
                // The tint spans the whole widget width, not just the text, which is why
                // resizeEvent() widens the rows to the viewport.
                if (row.kind == DiffKind::added || row.kind == DiffKind::removed)
                    painter.fillRect(QRectF(0, y, width, height), withOpacity(diffKindColor(row.kind, palette), 0.1));
                const QRectF line(0, y + 1, width, height - 2);
                painter.setFont(small);
                painter.setPen(withOpacity(secondary, 0.65 * 0.8));
                painter.drawText(QRectF(0, line.top(), diffNumberWidth, line.height()), Qt::AlignRight | Qt::AlignVCenter,
                                 row.number);
                const QColor color = diffKindColor(row.kind, palette);
                painter.setPen(color);
                painter.setFont(sign);
                const qreal signX = diffNumberWidth + diffNumberGap;
                painter.drawText(QRectF(signX, line.top(), diffSignWidth, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                                 row.sign);
                painter.setFont(body);
                // The rectangle starts at x 50 yet is as wide as the widget, so it reaches past
                // the right edge; the painter clips to the widget anyway.
                painter.drawText(QRectF(signX + diffSignWidth, line.top(), width, line.height()),
                                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, row.content);
            }
            y += height;
        }
        if (!m_note.isEmpty()) {
            painter.setFont(monospacedFont(10));
            painter.setPen(withOpacity(secondary, 0.65));
            painter.drawText(QRectF(8, y, width - 16, height() - y - diffColumnPadding), Qt::AlignLeft | Qt::AlignVCenter,
                             m_note);
        }
    }

private:
    QList<DiffBlock::ShownRow> m_rows;
    QString m_note;
    QSize m_content;
    qreal m_lineHeight = 0;
    qreal m_hunkHeight = 0;
};

// The stat is counted from m_lines, not from the parameter, which has been moved from by then.
// This works because m_lines is declared before m_stat in the class; swapping the declarations
// would count an empty list.
DiffBlock::DiffBlock(QList<DiffText::Line> lines, std::optional<QString> title, qreal maxHeight, QWidget* parent)
    : QWidget(parent),
      m_lines(std::move(lines)),
      m_title(std::move(title)),
      m_maxHeight(maxHeight),
      m_stat(DiffText::stat(m_lines)),
      m_scroll(new QScrollArea(this))
{
    const QList<DiffText::Row> rows = DiffText::rows(m_lines);
    QList<ShownRow> shown;
    shown.reserve(std::min<qsizetype>(rows.size(), maxRows));
    // The cap counts rows before hiding, so marker lines that end up hidden use up places among
    // the 400 too.
    for (qsizetype i = 0; i < rows.size() && i < maxRows; ++i) {
        const DiffText::Row& row = rows[i];
        ShownRow out {row.line.kind};
        // Of the marker lines only those starting with "@@" are drawn. The others stay in the list
        // as hidden rows with empty texts, so indexes still match those of the parsed rows.
        if (row.line.kind == DiffKind::marker) {
            out.hunkHeader = row.line.text.startsWith(QLatin1String("@@"));
            out.hidden = !out.hunkHeader;
            if (out.hunkHeader)
                out.content = row.line.text;
        } else {
            // The new line number wins when both exist: a row that was 12 and is now 14 shows 14.
            // With neither, the column stays blank.
            const std::optional<int> number = row.new_ ? row.new_ : row.old;
            out.number = number ? QString::number(*number) : QString();
            out.sign = row.line.kind == DiffKind::added ? QStringLiteral("+")
                : row.line.kind == DiffKind::removed    ? QStringLiteral("\u2212")
                                                        : QStringLiteral(" ");
            const QString& text = row.line.text;
            // A context line loses its leading space only if it has one, so text without the diff
            // prefix stays whole. Added and removed lines always lose their first character: "+int
            // x;" becomes "int x;" beside a separate "+" sign.
            if (row.line.kind == DiffKind::context)
                out.content = text.startsWith(QLatin1Char(' ')) ? text.mid(1) : text;
            else
                out.content = text.isEmpty() ? text : text.mid(1);
            if (out.content.isEmpty())
                out.content = QStringLiteral(" ");
        }
        shown.append(std::move(out));
    }
    // With 450 rows this is 50 and the note reads "… 50 more lines"; at 400 or fewer it is zero or
    // negative and the note stays empty.
    const qsizetype more = rows.size() - maxRows;
    m_rows = new DiffBlockRows(std::move(shown), more > 0 ? QStringLiteral("\u2026 %1 more lines").arg(more) : QString());
    m_scroll->setObjectName(QStringLiteral("diffScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the rows. It is not set to resize its widget, so
    // resizeEvent() has to size them.
    m_scroll->setWidget(m_rows);
    // Finishes a scroll that scrollWhenReady() had to put off. The wish is cleared by the exchange
    // before the value is set, so it is applied once and later range changes leave the user's
    // position alone.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (m_wantedScroll && maximum >= *m_wantedScroll)
            m_scroll->verticalScrollBar()->setValue(*std::exchange(m_wantedScroll, std::nullopt));
    });
    // Must follow setWidget(), which turns the fill on. With it, the rows would cover the rounded
    // background painted by the block.
    m_rows->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
}

DiffBlock::~DiffBlock() = default;

// Empty pieces are dropped before counting: "/a/b/c/d.txt" has four and becomes "…/b/c/d.txt",
// while "/a/b/c" has three and is returned as it came, slash included.
QString DiffBlock::shorten(const QString& path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() < 4)
        return path;
    return QStringLiteral("\u2026/") + pieces.mid(pieces.size() - 3).join(QLatin1Char('/'));
}

QList<DiffBlock::ShownRow> DiffBlock::shownRows() const
{
    return m_rows->rows();
}

QString DiffBlock::headerTitle() const
{
    // A title given by the caller wins over the name found in the diff; "Change" stands in when
    // there is neither.
    const std::optional<QString> name = m_title ? m_title : DiffText::fileName(m_lines);
    return name ? shorten(*name) : QStringLiteral("Change");
}

QString DiffBlock::addedLabel() const
{
    return m_stat.added > 0 ? QStringLiteral("+%1").arg(m_stat.added) : QString();
}

QString DiffBlock::removedLabel() const
{
    return m_stat.removed > 0 ? QStringLiteral("\u2212%1").arg(m_stat.removed) : QString();
}

QString DiffBlock::moreNote() const
{
    return m_rows->note();
}

int DiffBlock::headerHeight() const
{
    return 5 + int(std::ceil(QFontMetricsF(monospacedFont(10.5)).height())) + 5;
}

// The width is ignored because code lines never wrap. The 1 is the rule under the header, which
// paintEvent() draws and resizeEvent() leaves room for; the maximum limits the rows alone, not the
// header.
int DiffBlock::heightForWidth(int) const
{
    return headerHeight() + 1 + int(std::min<qreal>(m_rows->contentSize().height(), m_maxHeight));
}

QSize DiffBlock::sizeHint() const
{
    return {std::max(m_rows->contentSize().width(), 240), heightForWidth(0)};
}

void DiffBlock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int top = headerHeight() + 1;
    m_scroll->setGeometry(0, top, width(), std::max(0, height() - top));
    // At least as wide as the viewport so the row tints reach the edge, and at full content height
    // so that the scroll area has something to scroll.
    m_rows->resize(std::max(m_rows->contentSize().width(), m_scroll->viewport()->width()), m_rows->contentSize().height());
}

void DiffBlock::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // Measured first, because the parent's reaction to updateGeometry() reads the sizes cached
        // there.
        m_rows->measure();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void DiffBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = this->palette();
    const QColor primary = labelColor(LabelLevel::primary, palette);
    painter.setPen(QPen(withOpacity(primary, 0.05), 1));
    painter.setBrush(withOpacity(primary, 0.035));
    // The half-pixel inset centres the 1-wide outline on whole pixels, so it stays crisp and
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    // Header: symbol, title elided at its head, then the counts at the trailing edge.
    const int header = headerHeight();
    const qreal symbolSide = 9;
    painter.drawPixmap(QPointF(9, (header - symbolSide) / 2),
                       symbolPixmap(QStringLiteral("plusminus"), systemColor(TintColor::blue, palette), symbolSide,
                                    devicePixelRatioF()));
    qreal right = width() - 9;
    const QFont countFont = monospacedFont(10, QFont::Medium);
    const QFontMetricsF countMetrics(countFont);
    painter.setFont(countFont);
    // Laid out from the right edge inwards, so the removed count comes first here and ends up
    // rightmost, with the added count to its left. An empty label takes no room.
    for (const auto& [label, tint] : {std::pair {removedLabel(), TintColor::red}, {addedLabel(), TintColor::green}}) {
        if (label.isEmpty())
            continue;
        const qreal w = countMetrics.horizontalAdvance(label);
        painter.setPen(systemColor(tint, palette));
        painter.drawText(QRectF(right - w, 0, w, header), Qt::AlignVCenter | Qt::AlignLeft, label);
        right -= w + 6;
    }
    const QFont titleFont = monospacedFont(10.5);
    const qreal titleLeft = 9 + symbolSide + 6;
    // The loop has already taken the 6 gap before the last count off the right edge. Clamped at
    // zero for a box too narrow to hold any title.
    const qreal titleRoom = std::max<qreal>(0, right - 6 - titleLeft + 6);
    painter.setFont(titleFont);
    painter.setPen(labelColor(LabelLevel::secondary, palette));
    painter.drawText(QRectF(titleLeft, 0, titleRoom, header), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(titleFont).elidedText(headerTitle(), Qt::ElideLeft, titleRoom));
    painter.fillRect(QRectF(0, header, width(), 1), withOpacity(withOpacity(primary, 0.2), 0.4));
}

int DiffBlock::scrollOffset() const
{
    return m_scroll->verticalScrollBar()->value();
}

void DiffBlock::scrollWhenReady(int offset)
{
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // The range may still be too small, for instance before the block has been laid out, and
    // setting the value now would clamp it. The offset is then kept for the rangeChanged handler
    // in the constructor.
    if (bar->maximum() >= offset)
        bar->setValue(offset);
    else
        m_wantedScroll = offset;
}

} // namespace mirovanti
