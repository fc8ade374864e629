/*
 * Shows a row of project chips over a chat view and keeps the row current while the window is
 * visible. Showing the window starts a refresh of the ManagerOverview. Its rowsChanged signal
 * makes showRows() rebuild the chips from rows(), and the end of the refresh starts a single-shot
 * timer that calls refreshNow() again. m_refreshing is set in between, so showing the window again
 * during a refresh does not start another. Hiding stops the timer, and a refresh that ends while
 * the window is hidden does not restart it.
 */
#include "app/Views/ManagerWindow/ManagerWindowView.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/PanelChat/AgentChat.h"
#include "app/Views/PanelChat/AgentChatView.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The strip's margins of 8 above and below leave 20 of these pixels for the chips.
constexpr int stripHeight = 36;

// One project at a glance; it only shows.
class ProjectChip : public QWidget {
public:
    ProjectChip(const ManagerOverview::Row& row, QWidget* parent)
        : QWidget(parent)
        , m_row(row)
    {
        auto* line = new QHBoxLayout(this);
        // The left margin keeps room for the dot that paintEvent() draws: 8 before it, 6 for the
        // dot and 5 after it, so the first label starts at 19.
        line->setContentsMargins(8 + dotSize + 5, 4, 8, 4);
        line->setSpacing(5);
        m_name = addLabel(line, row.name, systemFont(11, QFont::Medium));
        if (row.branch)
            m_branch = addLabel(line, *row.branch, systemFont(10));
        // A count of zero gets no label and m_dirty stays null; text() leaves out the same parts.
        if (row.dirty > 0)
            m_dirty = addLabel(line, QString::number(row.dirty), systemFont(9, QFont::DemiBold));
        if (row.live > 0) {
            m_live = new QLabel(this);
            m_live->setFixedSize(7, 7);
            line->addWidget(m_live, 0, Qt::AlignVCenter);
        }
        setAccessibleName(text());
        setToolTip(text());
        recolour();
    }

    // Joins the shown parts with single spaces: a row named api on branch main with 3 dirty files
    // and a live count of 1 gives "api main 3 running".
    QString text() const
    {
        QStringList parts { m_row.name };
        if (m_row.branch)
            parts << *m_row.branch;
        if (m_row.dirty > 0)
            parts << QString::number(m_row.dirty);
        if (m_row.live > 0)
            parts << QStringLiteral("running");
        return parts.join(QLatin1Char(' '));
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            recolour();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath chip;
        chip.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(chip, withOpacity(labelColor(LabelLevel::primary, palette()), 0.06));
        painter.setPen(Qt::NoPen);
        painter.setBrush(systemColor(m_row.tint, palette()));
        painter.drawEllipse(QRectF(8, (height() - dotSize) / 2.0, dotSize, dotSize));
    }

private:
    static constexpr int dotSize = 6;

    QLabel* addLabel(QHBoxLayout* line, const QString& text, const QFont& font)
    {
        auto* label = new QLabel(text, this);
        label->setFont(font);
        // Names and branches are shown as they are; by default a label would guess whether the
        // text is rich text.
        label->setTextFormat(Qt::PlainText);
        line->addWidget(label, 0, Qt::AlignVCenter);
        return label;
    }

    static void paint(QLabel* label, const QColor& colour)
    {
        // Branch and count labels are null when the row has nothing to show for them.
        if (!label)
            return;
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, colour);
        label->setPalette(colours);
    }

    // The label palettes and the pixmap hold fixed colours, so they are set again after a palette
    // change. The chip's background needs no such step, as paintEvent() reads the palette itself.
    void recolour()
    {
        paint(m_name, labelColor(LabelLevel::primary, palette()));
        paint(m_branch, labelColor(LabelLevel::secondary, palette()));
        paint(m_dirty, systemColor(TintColor::orange, palette()));
        if (m_live)
            m_live->setPixmap(symbolPixmap(QStringLiteral("play.fill"), systemColor(TintColor::green, palette()), 7,
                                           devicePixelRatioF()));
    }

    ManagerOverview::Row m_row;
    QLabel* m_name = nullptr;
    QLabel* m_branch = nullptr;
    QLabel* m_dirty = nullptr;
    QLabel* m_live = nullptr;
};

// A hairline between the strip and the chat.
class ManagerDivider : public QWidget {
public:
    explicit ManagerDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), withOpacity(labelColor(LabelLevel::tertiary, palette()), 0.5));
    }
};

} // namespace

ManagerWindowView::ManagerWindowView(ProjectStore& store, ManagerOverview::HostLookup hostFor, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_overview(new ManagerOverview(std::move(hostFor), this))
{
    setObjectName(QStringLiteral("ManagerWindowView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* scroller = new QScrollArea(this);
    scroller->setFixedHeight(stripHeight);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget(scroller);
    strip->setAutoFillBackground(false);
    m_chips = new QHBoxLayout(strip);
    m_chips->setContentsMargins(12, 8, 12, 8);
    m_chips->setSpacing(12);
    m_empty = new QLabel(QStringLiteral("No projects yet"), strip);
    m_empty->setFont(systemFont(11));
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_chips->addWidget(m_empty, 0, Qt::AlignVCenter);
    m_chips->addStretch(1);
    // The strip's layout is set before this call, as QScrollArea requires to show the widget.
    scroller->setWidget(strip);
    column->addWidget(scroller);
    column->addWidget(new ManagerDivider(this));
    m_chat = new AgentChatView(AgentChat::chat(AgentChat::Context::manager()), tint, this);
    column->addWidget(m_chat, 1);

    m_next.setSingleShot(true);
    m_next.setInterval(refreshInterval);
    connect(&m_next, &QTimer::timeout, this, &ManagerWindowView::refreshNow);
    connect(m_overview, &ManagerOverview::rowsChanged, this, &ManagerWindowView::showRows);
}

QStringList ManagerWindowView::chipTexts() const
{
    QStringList texts;
    // The empty text is no ProjectChip and the stretch has no widget, so the cast gives null for
    // both.
    for (int i = 0; i < m_chips->count(); ++i)
        if (const auto* chip = dynamic_cast<ProjectChip*>(m_chips->itemAt(i)->widget()))
            texts << chip->text();
    return texts;
}

void ManagerWindowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A refresh still running from an earlier show plans the next one itself when it ends.
    if (!m_refreshing)
        refreshNow();
}

void ManagerWindowView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_next.stop();
}

void ManagerWindowView::refreshNow()
{
    if (!isVisible())
        return;
    // Set before the refresh starts so that showEvent() sees it; the continuation clears it even
    // if the window is hidden by then.
    m_refreshing = true;
    receivedBy(this, m_overview->refresh(m_store)).then(this, [this] {
        m_refreshing = false;
        // The pause starts when a refresh ends, so two never overlap.
        if (isVisible())
            m_next.start();
    });
}

void ManagerWindowView::showRows()
{
    // Everything but the empty text and the closing stretch.
    while (m_chips->count() > 2) {
        // Index 0 is the empty text, so the first remaining chip is at index 1. takeAt() hands
        // over the item without deleting its widget, so both are deleted here.
        QLayoutItem* item = m_chips->takeAt(1);
        delete item->widget();
        delete item;
    }
    const std::vector<ManagerOverview::Row>& rows = m_overview->rows();
    m_empty->setVisible(rows.empty());
    // Chip i goes to index i + 1, after the empty text and before the stretch, which keeps the
    // order of the rows.
    for (std::size_t i = 0; i < rows.size(); ++i)
        m_chips->insertWidget(int(i) + 1, new ProjectChip(rows[i], m_chips->parentWidget()), 0, Qt::AlignVCenter);
    Diagnostics::note(QStringLiteral("managerChips"),
                      rows.empty() ? QStringLiteral("No projects yet") : chipTexts().join(QStringLiteral(" | ")));
}

} // namespace mirovanti
