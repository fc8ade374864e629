/*
 * Shows the remembered items of one design folder and searches its index as the person types.
 * BrisentaIndex holds the data: reload() brings the index up to date, copies its status and
 * memories into the panel and repeats the search, and showList() then builds the rows from either
 * the memories or the hits. Each row gets a callback into forget(), which deletes the item and
 * reloads. Row colours are fixed when a row is built, so a palette change rebuilds the list as
 * well.
 */
#include "app/Views/Canvas/BrisentaMemoryPanel.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/CanvasHome/CanvasHomeParts.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Widgets/LayoutClearing.h"
#include "app/Widgets/SearchWell.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Foundation/EnumNames.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Reads the application's palette at the moment of the call. A colour taken from here does not
// follow a later theme change by itself, which is why recolour() exists.
QColor ink(LabelLevel level)
{
    return labelColor(level, QApplication::palette());
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Titles, bodies and paths come from the project's own text. Left to detect the format, QLabel
    // could render something that looks like markup instead of showing it as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The kind's name on a soft capsule.
class KindTag : public QLabel {
public:
    KindTag(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {
        setFont(systemFont(9, QFont::DemiBold));
        setContentsMargins(5, 1, 5, 1);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, ink(LabelLevel::secondary));
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(ink(LabelLevel::primary), 0.08));
        const QRectF box = QRectF(rect());
        // A radius of half the height makes the ends full half circles: a tag 16 high gets a
        // radius of 8.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        // Ended by hand because QLabel::paintEvent() opens its own painter on this widget, and two
        // painters cannot be active on one widget. The text is drawn after the capsule so that it
        // lies on top.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// One remembered or found item; decisions and feedback offer to be
// forgotten while the pointer is over them.
class MemoryRow : public QWidget {
public:
    MemoryRow(const BrisentaMemoryHit& hit, std::function<void()> onDelete, QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_Hover);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(3);
        auto* top = new QHBoxLayout;
        top->setSpacing(6);
        top->addWidget(new KindTag(toString(hit.kind), this));
        auto* title = new CanvasElidedLabel(Qt::ElideRight, this);
        title->setFont(systemFont(12, QFont::Medium));
        title->setFullText(hit.title);
        top->addWidget(title, 1);
        top->addSpacing(4);
        // Rows of other kinds get no button, so m_forget stays null for them and the callback goes
        // unused.
        if (hit.kind == BrisentaChunkKind::decision || hit.kind == BrisentaChunkKind::feedback) {
            m_forget = new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Forget this"), 18, 9, this);
            m_forget->setToolTip(QStringLiteral("Forget this"));
            // Kept in place while hidden, so the title does not move on hover.
            QSizePolicy keep = m_forget->sizePolicy();
            keep.setRetainSizeWhenHidden(true);
            m_forget->setSizePolicy(keep);
            m_forget->hide();
            connect(m_forget, &QAbstractButton::clicked, this, std::move(onDelete));
            top->addWidget(m_forget);
        }
        column->addLayout(top);
        auto* body = textLabel(hit.body, monospacedFont(10.5), ink(LabelLevel::tertiary), this);
        body->setWordWrap(true);
        // At most three lines.
        body->setMaximumHeight(QFontMetrics(body->font()).lineSpacing() * 3);
        body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        column->addWidget(body);
        // The span is shown only behind a path: the path "notes.md" with the span "3" reads
        // "notes.md · 3", and a span without a path is left out.
        if (hit.sourcePath && !hit.sourcePath->isEmpty()) {
            const QString source = *hit.sourcePath + (hit.span ? QStringLiteral(" \u00b7 ") + *hit.span : QString());
            column->addWidget(
                textLabel(source, monospacedFont(9.5), withOpacity(ink(LabelLevel::primary), 0.2), this));
        }
    }

protected:
    void enterEvent(QEnterEvent*) override { setHovering(true); }
    void leaveEvent(QEvent*) override { setHovering(false); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(ink(LabelLevel::primary), m_hovering ? 0.07 : 0.04));
        painter.drawRoundedRect(QRectF(rect()), 9, 9);
    }

private:
    void setHovering(bool hovering)
    {
        m_hovering = hovering;
        if (m_forget)
            m_forget->setVisible(hovering);
        // The background tone depends on m_hovering, so the row has to be repainted even when it
        // has no button to show.
        update();
    }

    bool m_hovering = false;
    QAbstractButton* m_forget = nullptr;
};

} // namespace

BrisentaMemoryPanel::BrisentaMemoryPanel(const QString& designDir, QWidget* parent)
    : QDialog(parent)
    , m_designDir(designDir)
{
    setWindowTitle(QStringLiteral("Design memory"));
    setFixedWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    m_title = new QLabel(QStringLiteral("Design memory"), this);
    m_title->setFont(systemFont(14, QFont::DemiBold));
    header->addWidget(m_title);
    header->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(m_done);
    column->addLayout(header);

    auto* well = new SearchWell(this);
    auto* searchRow = new QHBoxLayout(well);
    searchRow->setContentsMargins(8, 6, 8, 6);
    searchRow->setSpacing(6);
    searchRow->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 11, well));
    m_search = new QLineEdit(well);
    makeClearField(*m_search);
    m_search->setFont(systemFont(12));
    m_search->setPlaceholderText(QStringLiteral("Search the canvas\u2026"));
    searchRow->addWidget(m_search, 1);
    column->addWidget(well);

    m_status = new QLabel(this);
    m_status->setFont(systemFont(10.5));
    column->addWidget(m_status);

    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    QScrollArea* scroll = bareScrollArea(m_list, this);
    scroll->setFixedHeight(320);
    column->addWidget(scroll);

    // Each edit searches again on the window's thread and rebuilds the rows, so the list always
    // matches the text in the field.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        runSearch();
        showList();
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        runSearch();
        showList();
    });
    // The first frame waits for the memory to be brought up to date.
    reload();
    recolour();
}

// The order matters: the rebuild comes first so that the status, the memories and the hits are
// read from the refreshed index. The search is repeated too, or a forgotten item could stay among
// the hits.
void BrisentaMemoryPanel::reload()
{
    BrisentaIndex& index = BrisentaIndex::shared();
    index.rebuild(m_designDir);
    m_indexStatus = index.status(m_designDir);
    m_memories = index.memories(m_designDir);
    runSearch();
    m_status->setText(QStringLiteral("%1 files \u00b7 %2 chunks").arg(m_indexStatus.files).arg(m_indexStatus.chunks));
    showList();
}

void BrisentaMemoryPanel::runSearch()
{
    const QString query = m_search->text();
    // An empty query counts as blank as well, since all_of is true for an empty range. Blank
    // queries never reach the index.
    const bool blank = std::all_of(query.begin(), query.end(),
                                   [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
    m_hits = blank ? std::vector<BrisentaMemoryHit> {} : BrisentaIndex::shared().search(m_designDir, query, 8);
}

void BrisentaMemoryPanel::showList()
{
    clearLayout(m_rows);
    // Only an empty field shows the memories. A field holding just spaces is a search without hits
    // and gets the "No matches." line.
    const bool remembered = m_search->text().isEmpty();
    const std::vector<BrisentaMemoryHit>& shown = remembered ? m_memories : m_hits;
    // The callback keeps its own copy of the chunk's id, because a reload replaces the vectors
    // that these hits live in.
    for (const BrisentaMemoryHit& hit : shown)
        m_rows->addWidget(new MemoryRow(hit, [this, id = hit.chunkID] { forget(id); }, m_list));
    if (shown.empty()) {
        auto* empty = textLabel(remembered ? QStringLiteral("Nothing remembered yet. Decisions land here when the agent writes them to MEMORY.md.")
                                           : QStringLiteral("No matches."),
                                systemFont(11.5), ink(LabelLevel::tertiary), m_list);
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setContentsMargins(0, 20, 0, 20);
        m_rows->addWidget(empty);
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading over the list.
    m_rows->addStretch(1);
}

// Reloads everything instead of removing one row, so the counts in the status line, the memories
// and the hits all come from the index after the deletion.
void BrisentaMemoryPanel::forget(const QString& chunkID)
{
    BrisentaIndex::shared().deleteMemory(m_designDir, chunkID);
    reload();
}

void BrisentaMemoryPanel::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The theme can change for the whole application or for this widget alone. recolour() sets the
    // palette of a child, not of the panel, so it does not bring the panel back here.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        recolour();
}

void BrisentaMemoryPanel::paintEvent(QPaintEvent*) { paintPanelCard(*this); }

void BrisentaMemoryPanel::recolour()
{
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText, ink(LabelLevel::tertiary));
    m_status->setPalette(palette);
    // The labels in the rows carry colours fixed when they were built, so the rows are made again
    // instead of being repainted.
    showList();
}

} // namespace mirovanti
