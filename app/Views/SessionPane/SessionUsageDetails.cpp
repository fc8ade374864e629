/*
 * Shows a usage snapshot in two forms: a short summary with an amount and a note, and a scrolling
 * breakdown by model and thread. The summary keeps its labels and replaces their text, while the
 * breakdown builds its content anew for each changed snapshot. Both are coloured by
 * colorUsageLabels(), which searches the finished widget tree, so it has to run after the labels
 * are made and again when the palette changes.
 */
#include "app/Views/SessionPane/SessionUsageDetails.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Both the fixed width of the view and the width its content's height is measured for.
constexpr int usageDetailsWidth = 460;
// Taller content is scrolled.
constexpr int usageDetailsMaxHeight = 600;

QLabel* usageLabel(const QString& text, const QFont& font, QWidget* parent, bool secondary = false)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // Names in the snapshot are shown literally, never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only the level is stored, not a colour, so that colorUsageLabels() can pick the right colour
    // again under another palette.
    if (secondary)
        label->setProperty("usageSecondary", true);
    return label;
}

// A label of at most two lines.
QLabel* usageTwoLineLabel(const QString& text, const QFont& font, QWidget* parent, bool secondary = false)
{
    QLabel* label = usageLabel(text, font, parent, secondary);
    label->setWordWrap(true);
    // The cap cuts off further lines without an ellipsis: with a line spacing of 14 the label is
    // at most 28 high.
    label->setMaximumHeight(QFontMetrics(font).lineSpacing() * 2);
    return label;
}

// The HLine shape is also the mark by which colorUsageLabels() finds dividers; another shape would
// leave them uncoloured.
QFrame* usageDivider(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    return divider;
}

// Labels take their level's colour in the appearance of the given palette
// (the owner's: its children learn of a change only after it does).
void colorUsageLabels(QWidget* root, const QPalette& palette)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        QPalette own = label->palette();
        own.setColor(QPalette::WindowText,
            labelColor(
                label->property("usageSecondary").toBool() ? LabelLevel::secondary : LabelLevel::primary, palette));
        label->setPalette(own);
    }
    // QLabel derives from QFrame, so this search returns the labels as well; the shape test passes
    // over them.
    for (QFrame* divider : root->findChildren<QFrame*>())
        if (divider->frameShape() == QFrame::HLine) {
            QPalette own = divider->palette();
            own.setColor(QPalette::WindowText, withOpacity(labelColor(LabelLevel::primary, palette), 0.12));
            divider->setPalette(own);
        }
}

QFont usageCaptionFont()
{
    return systemFont(10.5);
}

} // namespace

// ---- Summary ---------------------------------------------------------------------------

SessionUsageSummary::SessionUsageSummary(const SessionUsageSnapshot& snapshot, QWidget* parent)
    : QWidget(parent)
{
    // Clicks go to the widget beneath, which is the badge's button when the badge holds this
    // summary.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setToolTip(QStringLiteral("Estimated API-equivalent cost of this conversation, not your subscription bill. "
                              "N/A usage is excluded from the amount. Open for details."));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(7);
    auto* headline = new QHBoxLayout;
    headline->setSpacing(6);
    // Wraps where the panel is too narrow for it on one line.
    QLabel* title
        = usageLabel(QStringLiteral("Estimated API cost · this conversation"), systemFont(12, QFont::Medium), this);
    title->setWordWrap(true);
    // The title takes the spare width and wraps when there is too little; the amount and the
    // chevron keep their own size.
    headline->addWidget(title, 1, Qt::AlignVCenter);
    // The system face's figures are tabular: amounts keep their width as they change.
    m_amount = usageLabel(QString(), systemFont(13, QFont::DemiBold), this);
    m_amount->setObjectName(QStringLiteral("usageSummaryAmount"));
    headline->addWidget(m_amount, 0, Qt::AlignVCenter);
    m_chevron = new QLabel(this);
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    headline->addWidget(m_chevron, 0, Qt::AlignVCenter);
    column->addLayout(headline);
    m_note = usageLabel(QString(), systemFont(10), this, true);
    m_note->setObjectName(QStringLiteral("usageSummaryNote"));
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    // Needs the chevron and all labels to exist. The amount and note are still empty here and get
    // their text from setSnapshot().
    applyColors();
    setSnapshot(snapshot);
}

void SessionUsageSummary::setSnapshot(const SessionUsageSnapshot& snapshot)
{
    m_amount->setText(amountText(snapshot.total));
    m_note->setText(noteText(snapshot));
}

QString SessionUsageSummary::amountText(const UsageTotals& total)
{
    // Two decimals, so 1.234 reads "$1.23". "N/A" appears only when the whole total is unpriced; a
    // partly priced one shows its amount, and the note tells of the gap.
    return total.allUnpriced() ? QStringLiteral("N/A") : QString::asprintf("$%.2f", total.usd);
}

QString SessionUsageSummary::noteText(const SessionUsageSnapshot& snapshot)
{
    // Either sign of a gap is enough for the partial wording: usage in the total without a price,
    // or a snapshot marked incomplete.
    const bool whole = !snapshot.total.partial() && !snapshot.incomplete;
    return (whole ? QStringLiteral("Includes child threads") : QStringLiteral("Partial data · some usage is N/A"))
        + QStringLiteral(
            " · API-equivalent estimate. Separate from your subscription quota above; not deducted from it.");
}

void SessionUsageSummary::applyColors()
{
    colorUsageLabels(this, palette());
    // The colour and the pixel ratio are baked into the pixmap, so a palette change needs a new
    // one; setting a label colour would not alter it.
    m_chevron->setPixmap(symbolPixmap(
        QStringLiteral("chevron.right"), labelColor(LabelLevel::secondary, palette()), 9, devicePixelRatioF()));
}

void SessionUsageSummary::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColors();
}

void SessionUsageSummary::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, withOpacity(labelColor(LabelLevel::primary, palette()), 0.035));
}

// ---- Details ---------------------------------------------------------------------------

SessionUsageDetails::SessionUsageDetails(const SessionUsageSnapshot& snapshot, QWidget* parent)
    : QScrollArea(parent)
    , m_snapshot(snapshot)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The content is resized to the viewport and its long texts wrap, so it scrolls vertically
    // only.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFixedWidth(usageDetailsWidth);
    rebuild();
}

void SessionUsageDetails::setSnapshot(const SessionUsageSnapshot& snapshot)
{
    // An equal snapshot must not rebuild: the badge passes on new data while the popover is open,
    // and each rebuild replaces every label.
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    rebuild();
}

QString SessionUsageDetails::cacheHitLine(const UsageTotals& total)
{
    // Without input the rate is 0 rather than a division by zero. With 750 of 1000 input tokens
    // read from the cache and savings of 0.0123, the line is "Cache hit 75.0% · read savings
    // $0.0123".
    const double percent
        = total.inputIncludingCache == 0 ? 0.0 : 100.0 * double(total.cacheRead) / double(total.inputIncludingCache);
    return QString::asprintf("Cache hit %.1f%% · read savings $%.4f", percent, total.savings);
}

QString SessionUsageDetails::threadCostText(const SessionUsageSnapshot::Row& row)
{
    // Decided by the wording of the model text, not by the totals: the ending must match exactly,
    // case included. If that wording changes where the rows are made, this test has to change with
    // it.
    return row.model.endsWith(QLatin1String("usage N/A")) ? QStringLiteral("N/A") : row.totals.detailedMoney();
}

void SessionUsageDetails::rebuild()
{
    // Replacing the content would lose the reader's place, so the position is kept here and set
    // again at the end.
    const int scrolled = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    // Made without a parent; setWidget() below takes ownership of it.
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    const QFont digits = usageCaptionFont();
    const QFont totalFont = systemFont(17);
    const QFont subheadline = systemFont(11.5, QFont::Bold);
    // A reference into the stored snapshot, which must stay unchanged until the rebuild is done.
    const UsageTotals& total = m_snapshot.total;

    column->addWidget(usageLabel(QStringLiteral("Session usage"), systemFont(13, QFont::DemiBold), content));
    QLabel* amount = usageLabel(total.detailedMoney(), totalFont, content);
    amount->setObjectName(QStringLiteral("usageDetailsTotal"));
    column->addWidget(amount);
    column->addWidget(usageDivider(content));

    column->addWidget(usageLabel(QStringLiteral("Models"), subheadline, content));
    for (const SessionUsageSnapshot::Row& row : m_snapshot.models) {
        auto* block = new QVBoxLayout;
        block->setSpacing(4);
        auto* first = new QHBoxLayout;
        // The name takes the spare width and may wrap; the cost beside it keeps its own width.
        first->addWidget(usageTwoLineLabel(row.name, usageCaptionFont(), content), 1, Qt::AlignVCenter);
        first->addWidget(usageLabel(row.totals.detailedMoney(), digits, content), 0, Qt::AlignVCenter);
        block->addLayout(first);
        block->addWidget(usageLabel(QStringLiteral("%1 requests · in %2 · out %3")
                                        .arg(row.totals.requests)
                                        .arg(row.totals.input)
                                        .arg(row.totals.output),
            usageCaptionFont(), content));
        block->addWidget(
            usageLabel(QStringLiteral("Cache read %1 · write %2").arg(row.totals.cacheRead).arg(row.totals.cacheWrite),
                usageCaptionFont(), content));
        column->addLayout(block);
    }
    column->addWidget(usageDivider(content));

    column->addWidget(usageLabel(QStringLiteral("Threads"), subheadline, content));
    for (const SessionUsageSnapshot::Row& row : m_snapshot.threads) {
        auto* line = new QHBoxLayout;
        auto* names = new QVBoxLayout;
        names->setSpacing(3);
        names->addWidget(usageTwoLineLabel(row.name, usageCaptionFont(), content));
        names->addWidget(usageTwoLineLabel(row.model, usageCaptionFont(), content, true));
        line->addLayout(names, 1);
        // Aligned to the top, so the cost stays level with the thread's name above the model line.
        line->addWidget(usageLabel(threadCostText(row), digits, content), 0, Qt::AlignTop);
        column->addLayout(line);
    }
    column->addWidget(usageDivider(content));

    QLabel* cacheHit = usageLabel(cacheHitLine(total), usageCaptionFont(), content);
    cacheHit->setObjectName(QStringLiteral("usageDetailsCacheHit"));
    column->addWidget(cacheHit);
    // Adds a wrapped secondary line at the end of the column, so the order of the calls is the
    // order on screen.
    const auto note = [&](const QString& text, qreal size) {
        QLabel* label = usageLabel(text, systemFont(size), content, true);
        label->setWordWrap(true);
        column->addWidget(label);
    };
    note(QStringLiteral(
             "Read savings compare cached reads with regular input; cache-write charges remain in the total."),
        9.5);
    if (m_snapshot.incomplete)
        note(QStringLiteral(
                 "* Partial usage: a transcript is loading, unavailable, or this provider does not report tokens."),
            10.5);
    // The total is a range from usd to upper. With 1.20 and 1.35 the note appears; with equal ends
    // there is no range to explain.
    if (total.usd < total.upper)
        note(QStringLiteral("The range reflects unreported cache-write details. The badge shows its lower bound."),
            10.5);
    note(QStringLiteral("API-equivalent cost: not what a subscription actually charges."), 10.5);
    // Takes up height to spare, so the rows stay together at the top.
    column->addStretch(1);

    // Coloured once all rows exist, and with this view's palette, because the content has no
    // parent yet to inherit from.
    colorUsageLabels(content, palette());
    setWidget(content); // deletes the previous content
    // Wrapped text makes the height depend on the width. A result of 420 gives a view 420 high and
    // 900 is capped at 600; a layout that has no height for a width answers with -1, and the size
    // hint is used instead.
    const int needed = content->heightForWidth(usageDetailsWidth);
    setFixedHeight(std::min(usageDetailsMaxHeight, needed > 0 ? needed : content->sizeHint().height()));
    // Comes after the new content is in place; the scroll bar limits the value to its range, so an
    // old position beyond shorter content ends at the bottom.
    verticalScrollBar()->setValue(scrolled);
}

void SessionUsageDetails::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    // Recolours the present labels without a rebuild, which keeps the scroll position. There is no
    // content widget until the first rebuild() has set one, hence the test.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && widget())
        colorUsageLabels(widget(), palette());
}

} // namespace mirovanti
