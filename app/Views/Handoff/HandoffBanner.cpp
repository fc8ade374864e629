/*
 * Keeps a column of rows in step with the inbox's pending hand-offs, with the last failure below
 * them. Each change signal from the inbox runs follow(), which drops, reuses or creates rows by
 * hand-off id and lays them out in the inbox's order. A button press looks its hand-off up again
 * and passes it to the inbox; the banner then changes only when the inbox signals. The inbox is
 * held by a guarded pointer, so the banner can outlive it.
 */
#include "app/Views/Handoff/HandoffBanner.h"

#include "app/Handoff/HandoffInbox.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/ActionButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// A branch name on one line, cut in the middle to the width it gets, whole in its tooltip.
class HandoffBranchLine : public QLabel {
public:
    using QLabel::QLabel;

    void setBranch(const QString& branch)
    {
        m_branch = branch;
        setToolTip(branch);
        // Cuts for the current width; the whole name stays in m_branch, as text() may hold only
        // the shortened form.
        fit();
    }
    const QString& branch() const { return m_branch; }

    // Measured on the whole name, not the cut one, so the label can grow back when there is room
    // and cutting does not change the width it asks for.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_branch), QLabel::sizeHint().height()}; }
    // A minimum width of 0 lets the layout make the line narrower than its text, which is what
    // leads to the cut.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    void fit() { setText(fontMetrics().elidedText(m_branch, Qt::ElideMiddle, width())); }

    QString m_branch;
};

// One pending hand-off: who sent which thread, its branch, and its two buttons.
class HandoffBannerRow : public QWidget {
public:
    HandoffBannerRow(QWidget* parent)
        : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(4);
        sentence = plainLabel(systemFont(13));
        sentence->setWordWrap(true);
        lines->addWidget(sentence);
        branch = new HandoffBranchLine(this);
        branch->setTextFormat(Qt::PlainText);
        // Set before read() first fills the line, because the cut is measured with the label's
        // font.
        branch->setFont(monospacedFont(10));
        lines->addWidget(branch);
        row->addLayout(lines, 1);
        open = new ActionButton(QStringLiteral("Open"), ActionButton::Size::small, this);
        row->addWidget(open, 0, Qt::AlignVCenter);
        dismiss = new ActionButton(QStringLiteral("Dismiss"), ActionButton::Size::small, this);
        row->addWidget(dismiss, 0, Qt::AlignVCenter);
    }

    void read(const Handoff& handoff)
    {
        sentence->setText(handoff.fromName + QStringLiteral(" handed you \u201C") + handoff.threadName
                          + QStringLiteral("\u201D"));
        branch->setBranch(handoff.branch);
    }

    QLabel* sentence;
    HandoffBranchLine* branch;
    ActionButton* open;
    ActionButton* dismiss;

private:
    QLabel* plainLabel(const QFont& font)
    {
        auto* label = new QLabel(this);
        // Names and thread titles come from other people, so any markup in them is shown as typed.
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        return label;
    }
};

// The result points into the given list, so it holds only as long as that list is unchanged; an
// unknown id gives null.
const Handoff* findHandoff(const QList<Handoff>& pending, const QString& id)
{
    for (const Handoff& handoff : pending)
        if (handoff.id == id)
            return &handoff;
    return nullptr;
}

} // namespace

HandoffBanner::HandoffBanner(HandoffInbox& inbox, QWidget* parent)
    : QWidget(parent)
    , m_inbox(&inbox)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(10);
    m_failure = new QLabel(this);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setFont(captionFont());
    m_failure->setWordWrap(true);
    m_column->addWidget(m_failure);
    // Takes up the spare height, so the rows and the failure stay at the top.
    m_column->addStretch(1);
    connect(&inbox, &HandoffInbox::changed, this, &HandoffBanner::follow);
    recolor();
    follow();
}

void HandoffBanner::follow()
{
    if (!m_inbox)
        return;
    const QList<Handoff>& pending = m_inbox->pending();
    // Rows are kept by hand-off: one may be handling the click that removes it.
    for (auto row = m_rows.begin(); row != m_rows.end();) {
        if (findHandoff(pending, row.key())) {
            ++row;
            continue;
        }
        // The row is hidden at once but deleted later, when control is back in the event loop and
        // its click handler has returned.
        m_column->removeWidget(*row);
        (*row)->hide();
        (*row)->deleteLater();
        row = m_rows.erase(row);
    }
    // The remaining rows leave the layout so that they can go back in the inbox's order. Rows
    // dropped above may still be listed here; their deletion is only scheduled, so the pointers
    // hold.
    for (QWidget* row : std::as_const(m_order))
        m_column->removeWidget(row);
    m_order.clear();
    for (const Handoff& handoff : pending) {
        // The cast holds because only makeRow() fills m_rows; a missing id gives null and so a new
        // row.
        auto* row = static_cast<HandoffBannerRow*>(m_rows.value(handoff.id));
        if (!row) {
            row = static_cast<HandoffBannerRow*>(makeRow(handoff.id));
            m_rows.insert(handoff.id, row);
        }
        row->read(handoff);
        // Disabling the row disables both its buttons, so a hand-off that is being opened can be
        // neither opened again nor dismissed.
        row->setEnabled(!m_inbox->opening().contains(handoff.id));
        // Each row goes right before the failure label. For A and B, A lands at 0 and pushes the
        // label to 1, then B lands at 1.
        m_column->insertWidget(m_column->indexOf(m_failure), row);
        row->show();
        m_order << row;
    }
    m_failure->setText(m_inbox->failure().value_or(QString()));
    m_failure->setVisible(m_inbox->failure().has_value());
}

QWidget* HandoffBanner::makeRow(const QString& id)
{
    auto* row = new HandoffBannerRow(this);
    row->setObjectName(id);
    row->branch->setPalette(secondaryPalette());
    // The handlers keep the id and not the hand-off, which may have changed or gone by the time of
    // the click; if it is gone, the click does nothing.
    connect(row->open, &QAbstractButton::clicked, this, [this, id] {
        if (!m_inbox)
            return;
        if (const Handoff* handoff = findHandoff(m_inbox->pending(), id))
            m_inbox->accept(*handoff); // its failure shows through the inbox
    });
    connect(row->dismiss, &QAbstractButton::clicked, this, [this, id] {
        if (!m_inbox)
            return;
        if (const Handoff* handoff = findHandoff(m_inbox->pending(), id))
            m_inbox->dismiss(*handoff);
    });
    return row;
}

QList<QWidget*> HandoffBanner::rows() const
{
    // m_rows is a hash without a useful order, so the order is kept apart.
    return m_order;
}

QAbstractButton* HandoffBanner::openButton(const QString& id) const
{
    const auto* row = static_cast<HandoffBannerRow*>(m_rows.value(id));
    return row ? row->open : nullptr;
}

QAbstractButton* HandoffBanner::dismissButton(const QString& id) const
{
    const auto* row = static_cast<HandoffBannerRow*>(m_rows.value(id));
    return row ? row->dismiss : nullptr;
}

void HandoffBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_inbox)
        m_inbox->refresh();
}

void HandoffBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // recolor() sets palettes on the child labels only, so it does not bring this event back to
    // the banner itself.
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

void HandoffBanner::recolor()
{
    QPalette red = palette();
    // Only the text colour differs from the banner's palette; systemColor() is given that palette
    // to pick its red.
    red.setColor(QPalette::WindowText, systemColor(TintColor::red, red));
    m_failure->setPalette(red);
    for (QWidget* row : std::as_const(m_rows))
        static_cast<HandoffBannerRow*>(row)->branch->setPalette(secondaryPalette());
}

QPalette HandoffBanner::secondaryPalette() const
{
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, labelColor(LabelLevel::secondary, secondary));
    return secondary;
}

} // namespace mirovanti
