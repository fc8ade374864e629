/*
 * Shows a long text folded under a header and, when open, one page of it at a time. Whether it is
 * open and which page is shown live in the TranscriptRowState of the caller; the click handlers
 * change that state and call refresh, which brings the child widgets in line with it. Each show
 * starts prepare, which splits the text on a worker thread and hands pages and line count back.
 * Until the first result arrives, the header says that the text is being prepared.
 */
#include "app/Views/Transcript/HarnessLargeUserText.h"

#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Transcript/PastedTextPages.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Transcript/TranscriptParts.h"
#include "app/Widgets/WorkingRing.h"

#include <QEvent>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QtConcurrent>

namespace mirovanti {

namespace {

// The header: a chevron and the title, without button chrome.
class PastedTextHeader : public PlainButton {
public:
    explicit PastedTextHeader(QWidget* parent) : PlainButton(parent)
    {
        setFont(systemFont(12));
    }
    void setOpen(bool open)
    {
        m_open = open;
        // A repaint is enough, as both chevrons take the same 12 pixels and the size hint stays
        // the same.
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // 12 for the chevron and 6 for the gap, matching the 18 at which paintEvent starts the
        // title.
        return {int(std::ceil(12 + 6 + metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height() + 2))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor color = labelColor(LabelLevel::primary, palette());
        ComposerStyle::drawSymbol(painter, QRectF(0, 0, 12, height()),
                                  m_open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 10, color,
                                  this);
        painter.setPen(color);
        painter.drawText(QRectF(18, 0, width() - 18, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    bool m_open = false;
};

} // namespace

// Keeps a pointer to the state, not a copy, so the state must outlive this widget.
HarnessLargeUserText::HarnessLargeUserText(QString text, TranscriptRowState& state, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_state(&state)
    , m_header(new PastedTextHeader(this))
    , m_progress(new WorkingRing(QColor(), 12, 1.5, this))
    , m_page(new SelectableText(QString(), systemFont(12),
                                [](const QPalette& palette) { return labelColor(LabelLevel::primary, palette); }, this))
    , m_pager(new QWidget(this))
    , m_previous(new QPushButton(QStringLiteral("Previous"), m_pager))
    , m_pageNumber(new ComposerText(QString(), systemFont(12), ComposerStyle::primary, m_pager))
    , m_next(new QPushButton(QStringLiteral("Next"), m_pager))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_header, 0, Qt::AlignLeft);
    column->addWidget(m_progress, 0, Qt::AlignLeft);
    column->addWidget(m_page);
    auto* pagerRow = new QHBoxLayout(m_pager);
    pagerRow->setContentsMargins(0, 0, 0, 0);
    pagerRow->setSpacing(8);
    pagerRow->addWidget(m_previous);
    pagerRow->addWidget(m_pageNumber);
    pagerRow->addWidget(m_next);
    pagerRow->addStretch(1);
    column->addWidget(m_pager);
    m_progress->setFixedSize(12, 12);
    m_progress->setTint(labelColor(LabelLevel::secondary, palette()));
    for (QPushButton* button : {m_previous, m_next}) {
        button->setFont(systemFont(12));
        // Paging by mouse leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
    }

    connect(m_header, &QAbstractButton::clicked, this, [this] {
        m_state->expanded = !m_state->expanded;
        refresh();
    });
    connect(m_previous, &QPushButton::clicked, this, [this] {
        // Starts from the page on screen, not the stored one, which may lie past the end: with 4
        // pages and a stored 9, page index 3 is shown and this goes to 2.
        m_state->page = std::max(shownPage() - 1, 0);
        refresh();
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        m_state->page = std::min(shownPage() + 1, int(m_pages.size()) - 1);
        refresh();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // No pages exist yet, so this shows the header and, if the state is already open, the ring.
    refresh();
}

QString HarnessLargeUserText::headerTitle() const
{
    if (!m_lines)
        return QStringLiteral("Pasted text \u00b7 Preparing\u2026");
    QLocale locale;
    // Turns digit grouping on even where the locale's options leave it out, so 12345 reads 12,345
    // in US English.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return QStringLiteral("Pasted text \u00b7 ") + locale.toString(*m_lines) + QStringLiteral(" lines");
}

// Limits the stored page to the pages at hand without changing the state, so a remembered page
// survives until the text is ready. With no pages the upper bound is raised from -1 to 0, which
// keeps the clamp valid and gives 0.
int HarnessLargeUserText::shownPage() const
{
    return std::clamp(m_state->page, 0, std::max(int(m_pages.size()) - 1, 0));
}

QString HarnessLargeUserText::pagerText() const
{
    return QStringLiteral("%1 / %2").arg(shownPage() + 1).arg(m_pages.size());
}

QString HarnessLargeUserText::pageText() const
{
    return m_pages.empty() ? QString() : m_pages[std::size_t(shownPage())];
}

bool HarnessLargeUserText::showsProgress() const
{
    return m_state->expanded && m_pages.empty();
}

bool HarnessLargeUserText::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A child has changed its size, so the parent layout is told to ask for the height again.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return handled;
}

void HarnessLargeUserText::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    prepare();
}

void HarnessLargeUserText::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    ++m_run; // a preparation under way is dropped when it ends
}

void HarnessLargeUserText::prepare()
{
    // Each show and each hide raises the counter. Shown, hidden and shown again, it goes 1, 2, 3,
    // so a late result of run 1 no longer matches and is dropped.
    const int run = ++m_run;
    QPointer<HarnessLargeUserText> self(this);
    // The job works on its own copy of the string and never touches the widget; the result is
    // applied in the continuation.
    receivedBy(this, QtConcurrent::run(&PastedTextPages::of, m_text)).then(this, [self, run](PastedTextPages prepared) {
        if (!self || self->m_run != run)
            return;
        self->m_pages = std::move(prepared.pages);
        self->m_lines = prepared.lines;
        self->refresh();
    });
}

// Page text is set only while open with pages ready, so a folded row spends nothing on laying it
// out. Pages from an earlier show stay in use until a new result replaces them.
void HarnessLargeUserText::refresh()
{
    const bool open = m_state->expanded;
    m_header->setText(headerTitle());
    // The cast holds because the constructor always creates m_header as a PastedTextHeader.
    static_cast<PastedTextHeader*>(m_header)->setOpen(open);
    m_header->updateGeometry();
    m_progress->setVisible(open && m_pages.empty());
    m_page->setVisible(open && !m_pages.empty());
    m_pager->setVisible(open && !m_pages.empty());
    if (open && !m_pages.empty()) {
        m_page->setText(pageText());
        m_pageNumber->setText(pagerText());
        m_previous->setEnabled(shownPage() > 0);
        m_next->setEnabled(shownPage() + 1 < int(m_pages.size()));
    }
    updateGeometry();
}

int HarnessLargeUserText::heightForWidth(int width) const
{
    // Relies on the layout that the constructor installs.
    return layoutHeightForWidth(*layout(), width);
}

} // namespace mirovanti
