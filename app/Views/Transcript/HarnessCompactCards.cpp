/*
 * Builds the two cards a long conversation shows: the offer to compact it, and the block standing
 * for rows already in the archive. Each constructor makes the child widgets once, mostly without
 * text, and ends in setValues, which stores the given values and writes texts, visibility and
 * enabled state from them, so an update reuses the same widgets. Clicks leave through the
 * callbacks held in those values; the folding of the summary alone is kept here, in the
 * earlier-conversation block. Heights depend on width, so both cards answer heightForWidth from a
 * layout and call updateGeometry when its content changes.
 */
#include "app/Views/Transcript/HarnessCompactCards.h"

#include "app/Style/SystemStyle.h"
#include "core/Transcript/HarnessCompactFormat.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Transcript/TranscriptParts.h"
#include "app/Widgets/WorkingRing.h"

#include <QEvent>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

namespace mirovanti {

namespace {

// The archive symbol on a rounded square.
class CompactCardMark : public QWidget {
public:
    // Takes functions, not colors: they run at each paint with the current palette, so a palette
    // or tint change needs no call to the mark. Both are called unchecked and must not be empty.
    CompactCardMark(std::function<QColor(const QPalette&)> symbol, std::function<QColor(const QPalette&)> fill,
                    QWidget* parent)
        : QWidget(parent), m_symbol(std::move(symbol)), m_fill(std::move(fill))
    {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill(palette()));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        ComposerStyle::drawSymbol(painter, QRectF(rect()), QStringLiteral("archivebox"), 9.5, m_symbol(palette()),
                                  this);
    }

private:
    std::function<QColor(const QPalette&)> m_symbol;
    std::function<QColor(const QPalette&)> m_fill;
};

// The show-earlier capsule: a mark (progress or chevron) and its text.
class ShowEarlierButton : public PlainButton {
public:
    // The ring starts hidden and without a valid color; setMode gives it a tint in the same call
    // that shows it.
    explicit ShowEarlierButton(QWidget* parent) : PlainButton(parent), m_progress(new WorkingRing(QColor(), 9, 1.2, this))
    {
        setFont(systemFont(11, QFont::Medium));
        m_progress->setFixedSize(9, 9);
        m_progress->hide();
    }
    // Loading wins over the chevron, so at most one mark takes the slot at the left. Gaining or
    // losing the mark changes the width, hence updateGeometry beside update.
    void setMode(bool loading, bool chevron, bool dim)
    {
        m_loading = loading;
        m_chevron = chevron && !loading;
        m_dim = dim;
        m_progress->setVisible(loading);
        m_progress->setTint(labelColor(LabelLevel::secondary, palette()));
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        // 13 of padding on each side, plus 9 for the mark and 6 of gap when there is one. A text
        // 80 wide needs 13 + 15 + 80 + 13 = 121 with a mark and 106 without.
        const QFontMetricsF metrics(font());
        const qreal mark = m_loading || m_chevron ? 9 + 6 : 0;
        return {int(std::ceil(13 + mark + metrics.horizontalAdvance(text()) + 13)),
                int(std::ceil(metrics.height())) + 12};
    }

protected:
    // The ring is a child placed by hand at x 13, the spot where paintEvent draws the chevron.
    // Change both together, or the mark jumps when loading starts.
    void resizeEvent(QResizeEvent*) override { m_progress->move(13, (height() - 9) / 2); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRectF box(rect());
        paintRoundedCard(painter, box, box.height() / 2, withOpacity(labelColor(LabelLevel::primary, palette()), 0.05), withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
        const QColor color = m_dim ? withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65) : labelColor(LabelLevel::secondary, palette());
        qreal x = 13;
        if (m_chevron)
            ComposerStyle::drawSymbol(painter, QRectF(x, 0, 9, box.height()), QStringLiteral("chevron.up"), 9, color,
                                      this);
        // The ring paints itself as a child, so for loading this only leaves its room free: the
        // text starts at 28 with either mark and at 13 with none.
        if (m_chevron || m_loading)
            x += 9 + 6;
        painter.setPen(color);
        painter.drawText(box.adjusted(x, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    WorkingRing* m_progress;
    bool m_loading = false;
    bool m_chevron = false;
    bool m_dim = false;
};

// The summary: three lines at most until a click shows it whole.
class CompactSummaryText : public QWidget {
public:
    // The toggle comes from the owner, which holds the folded state and hands it back through
    // setValues; a click changes nothing in this widget directly.
    CompactSummaryText(std::function<void()> toggle, QWidget* parent) : QWidget(parent), m_toggle(std::move(toggle))
    {
        setFont(systemFont(12));
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setValues(const QString& text, bool expanded)
    {
        m_text = text;
        m_expanded = expanded;
        setToolTip(expanded ? QStringLiteral("Show less") : QStringLiteral("Show the whole summary"));
        updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int count = shownLines(width).size();
        const qreal line = QFontMetricsF(font()).height();
        // The gap of 2 lies between lines only: three lines of height 15 give 45 + 4 = 49. Zero
        // lines are handled apart because the formula would give -2.
        return count == 0 ? 0 : int(std::ceil(count * line + (count - 1) * 2));
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        // The callback may call setValues on this same widget before it returns.
        if (m_toggle)
            m_toggle();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(labelColor(LabelLevel::secondary, palette()));
        painter.setFont(font());
        const qreal line = QFontMetricsF(font()).height();
        qreal y = 0;
        // Wraps again at the real width with the function heightForWidth uses, so the lines
        // painted and the height asked for agree as long as both use the same width and the same
        // step of 2.
        for (const QString& text : shownLines(width())) {
            painter.drawText(QRectF(0, y, width(), line), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += line + 2;
        }
    }

private:
    // The wrapped lines; collapsed, three with the last one ending in an ellipsis.
    QStringList shownLines(int width) const
    {
        QStringList lines;
        const QFontMetricsF metrics(font());
        QString rest = m_text;
        // QTextLayout breaks at a line separator, not at a newline character. Swapping one
        // character for one keeps the positions the layout reports valid in this string.
        rest.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(rest, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // Every line needs its width before the next one is created, because the next starts where
        // this one ended. The width is raised to at least 1 for a widget that has no size yet.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(width, 1));
            // Trimming drops the space or separator at which the line was broken, and also any
            // indentation at its start.
            lines << rest.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // Exactly three lines stay as they are. From four on, the third is made anew from all the
        // text after the second, with breaks turned into spaces, and cut to the width. So short
        // lines a, b, c, d become a, b and "c d", and an ellipsis appears only if that remainder
        // is too wide.
        if (!m_expanded && lines.size() > 3) {
            const int thirdStart = int(layout.lineAt(2).textStart());
            lines = lines.mid(0, 2);
            lines << metrics.elidedText(rest.mid(thirdStart).replace(QChar::LineSeparator, QLatin1Char(' ')),
                                        Qt::ElideRight, width);
        }
        return lines;
    }

    std::function<void()> m_toggle;
    QString m_text;
    bool m_expanded = false;
};

// The label is made without a parent; it gets one, and so an owner, when the layout holding it
// belongs to a widget. A label left out of the layouts would leak.
ComposerText* compactText(const QString& text, const QFont& font, ComposerText::Color color, bool wraps)
{
    auto* label = new ComposerText(text, font, std::move(color));
    label->setWrapping(wraps);
    return label;
}

// Passed to labels as a function of the widget, so the color is worked out from that widget's
// palette.
QColor compactDim(const QWidget* widget)
{
    return withOpacity(labelColor(LabelLevel::secondary, widget->palette()), 0.65);
}

QColor compactSecondary(const QWidget* widget)
{
    return labelColor(LabelLevel::secondary, widget->palette());
}

} // namespace

// ---- compaction offer ---------------------------------------------------------------------

CompactOfferCard::CompactOfferCard(Values values, QWidget* parent)
    : QWidget(parent)
    , m_card(new QWidget(this))
    , m_notice(compactText(QString(), systemFont(11), compactSecondary, true))
    , m_size(compactText(QString(), monospacedFont(10.5), compactDim, false))
    , m_engine(compactText(QString(), systemFont(10.5), compactDim, true))
    , m_later(new PlainTextButton(QStringLiteral("Later"), {6, 4, 6, 4}, true))
    , m_compact(new TintCapsuleButton(TintColor::blue))
{
    // The layout belongs to m_card, not to the outer widget. The outer widget therefore has no
    // layout and must place m_card itself, through cardRect.
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(7);
    // These read the tint from m_values when the mark paints. m_values is filled only at the end
    // of the constructor, and a later setValues recolors the mark through its update call.
    heading->addWidget(new CompactCardMark([this](const QPalette& p) { return systemColor(m_values.tint, p); },
                                           [this](const QPalette& p) {
                                               return withOpacity(systemColor(m_values.tint, p), 0.14);
                                           },
                                           m_card));
    heading->addWidget(compactText(QStringLiteral("This conversation is getting long"),
                                   systemFont(12, QFont::DemiBold), ComposerStyle::primary, false),
                       1);
    column->addLayout(heading);
    column->addWidget(compactText(QStringLiteral("Older messages move to the archive on disk and fold into one block "
                                                 "you can expand. Nothing is deleted."),
                                  systemFont(12), compactSecondary, true));
    column->addWidget(m_notice);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_size->setElide(Qt::ElideMiddle);
    // Ignoring the label's own width keeps a long size line from widening the card: it takes what
    // the buttons leave and is shortened in the middle.
    m_size->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lines->addWidget(m_size);
    lines->addWidget(m_engine);
    actions->addLayout(lines, 1);
    actions->addWidget(m_later, 0, Qt::AlignBottom);
    actions->addWidget(m_compact, 0, Qt::AlignBottom);
    column->addLayout(actions);
    // The callback is looked up at the click, so the one from the latest setValues runs; an empty
    // one is skipped.
    connect(m_later, &QAbstractButton::clicked, this, [this] {
        if (m_values.onLater)
            m_values.onLater();
    });
    connect(m_compact, &QAbstractButton::clicked, this, [this] {
        if (m_values.onCompact)
            m_values.onCompact();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Must stay last, since it writes to labels and buttons created above.
    setValues(std::move(values));
}

void CompactOfferCard::setValues(Values values)
{
    m_values = std::move(values);
    // The message goes before the reason. With both set the notice shows the message, while the
    // reason still disables the button and fills its tooltip; with neither the notice is hidden
    // and takes no room.
    const std::optional<QString> notice = m_values.message ? m_values.message : m_values.unavailableReason;
    m_notice->setText(notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
    m_size->setText(HarnessCompactFormat::sizeLine(m_values.rootRows, m_values.bytes, m_values.keepRows));
    m_engine->setText(HarnessCompactFormat::engineLine(m_values.engineName, m_values.nativeCompaction));
    m_engine->setVisible(m_values.engineCompacts);
    m_compact->setText(m_values.isCompacting ? QStringLiteral("Compacting\u2026") : QStringLiteral("Compact now"));
    m_compact->setEnabled(!m_values.isCompacting && !m_values.unavailableReason);
    m_compact->setToolTip(m_values.unavailableReason.value_or(QStringLiteral("Move older messages to the archive on disk")));
    // The cast relies on the constructor having created m_compact as a TintCapsuleButton; a
    // different button type there would break it.
    static_cast<TintCapsuleButton*>(m_compact)->setTint(m_values.tint);
    m_compact->updateGeometry();
    updateGeometry();
    update();
}

QString CompactOfferCard::sizeText() const
{
    return m_size->text();
}

QString CompactOfferCard::engineText() const
{
    // The engine line keeps its text while hidden, so visibility decides here. isVisibleTo asks
    // about the label within this card, which also works while the card itself is not on screen.
    return m_engine->isVisibleTo(this) ? m_engine->text() : QString();
}

QString CompactOfferCard::noticeText() const
{
    return m_notice->isVisibleTo(this) ? m_notice->text() : QString();
}

QRect CompactOfferCard::cardRect(int width) const
{
    // The card leaves 40 free at the right but never gets narrower than 120: a width of 600 gives
    // 560, a width of 100 gives 120. Placing, painting and measuring all go through this
    // rectangle, so they cannot drift apart.
    const int cardWidth = std::max(width - 40, 120);
    return {0, 4, cardWidth, layoutHeightForWidth(*m_card->layout(), cardWidth)};
}

int CompactOfferCard::heightForWidth(int width) const
{
    // Adds 4 above the card, the top offset in cardRect, and 4 below: a card 110 high makes a row
    // of 118.
    return cardRect(width).height() + 8;
}

bool CompactOfferCard::event(QEvent* event)
{
    // A changed text can alter the card's height without a resize of this widget. With no layout
    // here to react, the card is placed again by hand and the parent is told to ask for the height
    // anew.
    if (event->type() == QEvent::LayoutRequest) {
        m_card->setGeometry(cardRect(width()));
        updateGeometry();
    }
    return QWidget::event(event);
}

void CompactOfferCard::resizeEvent(QResizeEvent*)
{
    m_card->setGeometry(cardRect(width()));
}

void CompactOfferCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintRoundedCard(painter, QRectF(cardRect(width())), 6, withOpacity(labelColor(LabelLevel::primary, palette()), 0.035),
                     withOpacity(labelColor(LabelLevel::primary, palette()), 0.05), 0.5);
}

// ---- earlier conversation -----------------------------------------------------------------

EarlierConversationBlock::EarlierConversationBlock(Values values, QWidget* parent)
    : QWidget(parent)
    , m_statistics(compactText(QString(), monospacedFont(10), compactDim, false))
    , m_summary(new CompactSummaryText([this] {
        // The expanded state lives in the block and not in the values, so a summary opened by the
        // person stays open when setValues brings new ones.
        m_summaryExpanded = !m_summaryExpanded;
        refresh();
    }, nullptr))
    , m_showEarlier(new ShowEarlierButton(nullptr))
    , m_collapse(new PlainTextButton(QStringLiteral("Collapse"), {}, true))
    , m_compacted(compactText(QString(), systemFont(10), compactDim, false))
{
    auto* column = new QVBoxLayout(this);
    // The 4 is the space outside the painted card and the 10 the padding inside it. paintEvent
    // insets the card by the same 4, so the two must change together.
    column->setContentsMargins(12, 4 + 10, 12, 4 + 10);
    column->setSpacing(7);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(7);
    heading->addWidget(new CompactCardMark([](const QPalette& p) { return labelColor(LabelLevel::secondary, p); },
                                           [](const QPalette& p) { return withOpacity(labelColor(LabelLevel::primary, p), 0.05); }, this));
    heading->addWidget(compactText(QStringLiteral("Earlier conversation"), systemFont(11.5, QFont::DemiBold),
                                   compactSecondary, false));
    m_statistics->setElide(Qt::ElideMiddle);
    // The chip's padding, drawn by the block.
    heading->addSpacing(6);
    heading->addWidget(m_statistics);
    heading->addSpacing(6);
    heading->addStretch(1);
    column->addLayout(heading);
    column->addWidget(m_summary);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->addWidget(m_showEarlier);
    bottom->addWidget(m_collapse);
    bottom->addStretch(1);
    bottom->addWidget(m_compacted);
    column->addLayout(bottom);
    m_collapse->setToolTip(QStringLiteral("Fold the loaded rows back into the archive"));
    connect(m_showEarlier, &QAbstractButton::clicked, this, [this] {
        if (m_values.onShowEarlier)
            m_values.onShowEarlier();
    });
    connect(m_collapse, &QAbstractButton::clicked, this, [this] {
        if (m_values.onCollapse)
            m_values.onCollapse();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Runs last because refresh writes to the widgets made above.
    setValues(std::move(values));
}

void EarlierConversationBlock::setValues(Values values)
{
    m_values = std::move(values);
    refresh();
}

// Writes the whole block from m_values and m_summaryExpanded. Both setValues and a click on the
// summary end here, so it must give the same result when called again with nothing changed.
void EarlierConversationBlock::refresh()
{
    using namespace HarnessCompactFormat;
    m_statistics->setText(archiveStats(m_values.archivedRows, m_values.archivedUserTurns, m_values.archivedToolCalls,
                                       m_values.archivedBytes));
    // An empty summary is hidden, so the layout gives it neither a line nor spacing.
    m_summary->setVisible(!m_values.summary.isEmpty());
    static_cast<CompactSummaryText*>(m_summary)->setValues(m_values.summary, m_summaryExpanded);

    const EarlierPaging paging = EarlierPaging::of(m_values.archivedRows, m_values.loadedCount, m_values.hasMore,
                                                   m_values.step);
    auto* showEarlier = static_cast<ShowEarlierButton*>(m_showEarlier);
    if (paging.hasMoreToShow) {
        m_showEarlier->setText(QStringLiteral("Show ") + count(paging.pageSize) + QStringLiteral(" earlier"));
        m_showEarlier->setToolTip(count(paging.remaining) + QStringLiteral(" archived rows not shown"));
    } else {
        m_showEarlier->setText(QStringLiteral("All loaded"));
        m_showEarlier->setToolTip(QStringLiteral("Every archived row is on screen"));
    }
    // Three looks come out of this: the chevron at full strength when more can be shown, the ring
    // while a page loads, and dimmed text without a mark once all is loaded.
    showEarlier->setMode(m_values.isLoading, paging.hasMoreToShow, !paging.hasMoreToShow);
    // Disabled while loading, so a second click cannot ask for another page before the first has
    // arrived.
    m_showEarlier->setEnabled(!m_values.isLoading && paging.hasMoreToShow);
    // Folding back makes sense only when at least one archived row is loaded.
    m_collapse->setVisible(m_values.loadedCount >= 1);
    // The age is counted from the moment of this refresh, so opening or closing the summary brings
    // it up to date too.
    m_compacted->setText(QStringLiteral("Compacted ") + ago(m_values.compactedAt, QDateTime::currentDateTimeUtc()));
    m_compacted->setToolTip(dateTip(m_values.compactedAt));
    updateGeometry();
    update();
}

QString EarlierConversationBlock::statisticsText() const
{
    return m_statistics->text();
}

QString EarlierConversationBlock::compactedText() const
{
    return m_compacted->text();
}

int EarlierConversationBlock::heightForWidth(int width) const
{
    // Here the layout sits on the block itself and spans the full width, and its margins already
    // hold the outer 4, so nothing is added.
    return layoutHeightForWidth(*layout(), width);
}

// The layout places the children on its own; this only tells the parent that the height may have
// changed.
bool EarlierConversationBlock::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return handled;
}

void EarlierConversationBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF card = QRectF(rect()).adjusted(0, 4, 0, -4);
    paintRoundedCard(painter, card, 6, withOpacity(labelColor(LabelLevel::primary, palette()), 0.035), withOpacity(labelColor(LabelLevel::primary, palette()), 0.05), 0.5);
    // The statistics chip behind its text.
    const QRectF chip = QRectF(m_statistics->geometry()).adjusted(-6, -2, 6, 2);
    // The label is a direct child of the block although its row is nested, so its geometry is
    // already in the block's coordinates. The 6 on each side fills the spacing left around it in
    // the heading, and half the height as radius makes a capsule.
    paintRoundedCard(painter, chip, chip.height() / 2, withOpacity(labelColor(LabelLevel::primary, palette()), 0.05), QColor(), 0);
}

} // namespace mirovanti
