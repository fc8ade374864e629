/*
 * Builds the storage overview page as a scrolling column of sections: error, scan bar, volume
 * strip, access notice, proposals, categories and largest files. What appears depends on the
 * store's state. Every change the store signals leads to rebuild(), which throws the old column
 * away and has one builder per section make its widgets afresh. The builders also fill the card,
 * title, row and followed-control lists, so rebuild() must empty those first. Clicks go the other
 * way: the handlers call the store, or pass a route to the open callback, and hold copies of what
 * they act on. The local classes above the view paint the cards, banners and strip and lay out the
 * category grid.
 */
#include "app/Views/Storage/StorageOverviewView.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Storage/StorageStore.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppActions.h"
#include "app/Views/Storage/StorageSafetyChip.h"
#include "app/Views/Storage/StorageText.h"
#include "app/Widgets/AccentCheckBox.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/Spinner.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Foundation/ByteCountText.h"
#include "core/Storage/StorageCatalog.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

namespace {

// A dim of 0 leaves the label in its own tone; a positive one puts it in the secondary colour and
// is handed on to setTone.
StorageText* overviewText(const QString& text, qreal size, QFont::Weight weight, QWidget* parent, qreal dim = 0)
{
    auto* label = new StorageText(text, size, weight, parent);
    if (dim > 0)
        label->setTone(LabelLevel::secondary, dim);
    return label;
}

// A card: the tint at 7 % inside a 1-point edge at 12 %, or the primary colour at 3.5 % untinted.
class OverviewCard : public QWidget {
public:
    OverviewCard(std::optional<TintColor> tint, QWidget* parent)
        : QWidget(parent)
        , m_tint(tint)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor base = m_tint ? systemColor(*m_tint, palette()) : labelColor(LabelLevel::primary, palette());
        // Without a tint the base is the text colour, which weighs more than a tint does, so it
        // gets half the opacity.
        painter.setBrush(withOpacity(base, m_tint ? 0.07 : 0.035));
        painter.setPen(QPen(withOpacity(base, 0.12), 1));
        // The edge is 1 wide and drawn centred on its path. Moving the path in by 0.5 keeps the
        // whole stroke inside the widget; on the bare rect its outer half would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }

private:
    std::optional<TintColor> m_tint;
};

// These four measures are used twice: by categories() to lay the card out and by placeChip() to
// work out the room beside the title. Both must go on using them, or the chip would change rows at
// the wrong width.
constexpr int categoryPadding = 12;
constexpr int categorySymbolWidth = 16;
constexpr int categoryTitleSpacing = 7;
constexpr int categoryChipGap = 4;

// A category's card: a click anywhere but on its button opens the category.
// The title reads whole: in up to two lines beside the safety chip, and where
// the column is too narrow for that, the chip steps down beside the size.
class OverviewCategoryCard : public OverviewCard {
public:
    OverviewCategoryCard(std::function<void()> open, QWidget* parent)
        : OverviewCard(std::nullopt, parent)
        , m_open(std::move(open))
    {
        setCursor(Qt::PointingHandCursor);
    }
    // Until this is called the card has no chip and placeChip() does nothing. The chip must be the
    // last item of the top row with a spacing item right before it, since placeChip() takes both
    // off the end. The layouts stay owned by the card's own layout.
    void setTitleRow(StorageText* title, StorageSafetyChip* chip, QHBoxLayout* top, QHBoxLayout* size)
    {
        m_title = title;
        m_chip = chip;
        m_top = top;
        m_size = size;
    }

protected:
    // QWidget would ignore the press and let it travel on to the parents; the card keeps it, as
    // the first half of a click.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release counts if it still lies on the card, so dragging off before letting go
        // cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_open();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        OverviewCard::resizeEvent(event);
        // Width is what decides the chip's row, so each resize asks again.
        placeChip();
    }

private:
    // Puts the chip beside the title if the title then still fits whole, else beside the size. The
    // sum supposes the chip is in the top row wherever it is now, so the answer depends on the
    // card's width alone and cannot swing back and forth.
    void placeChip()
    {
        if (!m_chip)
            return;
        // What the title would get next to the chip: the card less both paddings, the symbol, the
        // three spacings between the top row's four items, the gap and the chip. A card 220 wide
        // with a chip of 60 leaves 220 - 24 - 16 - 21 - 4 - 60 = 95.
        const int beside = width() - 2 * categoryPadding - categorySymbolWidth - 3 * categoryTitleSpacing
                           - categoryChipGap - m_chip->sizeHint().width();
        const bool up = m_title->fitsWhole(beside);
        // indexOf is -1 for a chip that is not in the top row. Leaving when it is already in place
        // also stops the new layout pass that a move sets off from moving it again.
        if (up == (m_top->indexOf(m_chip) >= 0))
            return;
        QHBoxLayout* from = up ? m_size : m_top;
        QHBoxLayout* to = up ? m_top : m_size;
        // This takes away the chip's own item only, which leaves the spacer as the row's last
        // item. takeAt then hands that spacer over, so it has to be deleted here.
        from->removeWidget(m_chip);
        // The gap or the stretch that stood before it.
        delete from->takeAt(from->count() - 1);
        if (up)
            to->addSpacing(categoryChipGap);
        else
            to->addStretch(1);
        // The spacer goes in first and the chip last, in the same order as before, so the next
        // move finds the row's end as it expects.
        to->addWidget(m_chip);
    }

    std::function<void()> m_open;
    StorageText* m_title = nullptr;
    StorageSafetyChip* m_chip = nullptr;
    QHBoxLayout* m_top = nullptr;
    QHBoxLayout* m_size = nullptr;
};

// A banner on orange at 10 %.
class OverviewBanner : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(systemColor(TintColor::orange, palette()), 0.10));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// One part of the bar and its entry in the legend; volumeBar() uses the same list for both, so
// their colours and order agree.
struct VolumeSegment {
    QString label;
    int64_t bytes;
    QColor colour;
};

// The volume's three segments side by side, cut at the bar's end.
class OverviewVolumeStrip : public QWidget {
public:
    OverviewVolumeStrip(std::vector<VolumeSegment> segments, int64_t total, QWidget* parent)
        : QWidget(parent)
        , m_segments(std::move(segments))
        , m_divisor(double(std::max<int64_t>(total, 1)))
    {
        setFixedHeight(14);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 4, 4);
        // The clip rounds the corners of the bar as a whole; the segments themselves are plain
        // rectangles.
        painter.setClipPath(clip);
        qreal x = 0;
        for (const VolumeSegment& segment : m_segments) {
            // A segment's share of the total, scaled to the widget. In a bar 600 wide, parts of
            // 30, 10 and 60 % come out 180, 60 and 360 wide.
            const qreal width = double(segment.bytes) / m_divisor * this->width();
            painter.fillRect(QRectF(x, 0, width, height()), segment.colour);
            // The extra 1 leaves a thin gap between segments. The gaps come on top of the shares:
            // in the example the segments start at 0, 181 and 242, and the last would end at 602,
            // so the clip takes 2 off it.
            x += width + 1;
        }
    }

private:
    std::vector<VolumeSegment> m_segments;
    double m_divisor;
};

// Cards in as many columns of at least `minimum` as the width holds, the
// columns sharing the width between them; each row as tall as its tallest.
class OverviewCardGrid : public QLayout {
public:
    // Giving QLayout the parent installs this as the parent's layout, so the parent must not have
    // one yet.
    OverviewCardGrid(int minimum, int gap, QWidget* parent)
        : QLayout(parent)
        , m_minimum(minimum)
        , m_gap(gap)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    // QLayout leaves its items to the subclass that stores them. The items go here; the card
    // widgets belong to the parent widget.
    ~OverviewCardGrid() override { qDeleteAll(m_items); }

    void addItem(QLayoutItem* item) override { m_items << item; }
    int count() const override { return int(m_items.size()); }
    // value() gives null for an index out of range, which is how Qt's walk over a layout's items
    // learns that it has reached the end.
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    // The caller owns the item it gets; a bad index gives null and changes nothing.
    QLayoutItem* takeAt(int index) override { return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // The same pass as setGeometry() but moving nothing, so the height promised and the height
    // used come from one calculation.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    // The preferred size is that of a single column, with all the cards under each other.
    QSize sizeHint() const override { return { m_minimum, heightForWidth(m_minimum) }; }
    // Narrower than one column, the one column takes the width there is.
    QSize minimumSize() const override { return { 0, 0 }; }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    // Lays the cards out row by row and returns the height they take, without the rectangle's own
    // offset. With move false it just measures.
    int place(const QRect& rect, bool move) const
    {
        // n columns need n minimums and n - 1 gaps; adding one gap to the width makes that a plain
        // division. With a minimum of 220 and a gap of 10, a width of 500 gives 510 / 230 = 2
        // columns, and 200 gives 0, raised to 1.
        const int columns = std::max(1, (rect.width() + m_gap) / (m_minimum + m_gap));
        // The gaps come off first, then the columns share the rest: (500 - 10) / 2 = 245. The
        // division rounds down, so a few points may stay free at the right.
        const int width = std::max(0, (rect.width() - m_gap * (columns - 1)) / columns);
        int y = rect.y();
        for (qsizetype first = 0; first < m_items.size(); first += columns) {
            const qsizetype end = std::min(first + columns, m_items.size());
            int tallest = 0;
            for (qsizetype i = first; i < end; ++i) {
                QLayoutItem* item = m_items[i];
                // A card with wrapping text is asked for its height at the column's real width;
                // its size hint could be meant for another width.
                tallest = std::max(tallest, item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height());
            }
            // A second loop, because the row's height is known only when each card in it has been
            // measured.
            if (move)
                for (qsizetype i = first; i < end; ++i)
                    m_items[i]->setGeometry(QRect(rect.x() + int(i - first) * (width + m_gap), y, width, tallest));
            y += tallest + m_gap;
        }
        // Each row adds a gap after itself, so the last one is taken back: two rows of 100 with a
        // gap of 10 move y to 220 and give 210. An empty grid has no gap to take back and gives 0.
        return m_items.isEmpty() ? 0 : y - m_gap - rect.y();
    }

    int m_minimum;
    int m_gap;
    QList<QLayoutItem*> m_items;
};

// A row without margins, installed as the owner's layout, so the owner must not have one yet.
// Callers that want padding set the margins afterwards.
QHBoxLayout* overviewRow(QWidget* owner, int spacing)
{
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// A section's heading: a symbol and a label, in the secondary colour.
QWidget* overviewHeading(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* heading = new QWidget(parent);
    auto* row = overviewRow(heading, 5);
    row->addWidget(new SymbolView(symbol, 13, heading));
    row->addWidget(overviewText(text, 12, QFont::DemiBold, heading, 1));
    return heading;
}

} // namespace

StorageOverviewView::StorageOverviewView(
    StorageStore& store, std::function<void(const StorageRoute&)> open, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_open(std::move(open))
    , m_home(store.home())
    , m_scroll(new QScrollArea(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The page takes the viewport's width, so text wraps and the grid picks its columns to suit
    // it.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll);
    // With the view as the receiver, the connection ends when the view is destroyed.
    connect(&store, &StorageStore::changed, this, &StorageOverviewView::rebuild);
    // The first build has no signal to wait for. It needs the scroll area in place.
    rebuild();
}

// Shortens a path inside the home folder, with home /home/ann from /home/ann/Music to ~/Music. The
// slash in the test leaves /home/anna/Music whole, and the home folder itself too.
QString StorageOverviewView::abbreviated(const QString& path, const QString& home)
{
    if (!home.isEmpty() && path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

// Gives the age in the largest unit that fits, rounded down: 90 seconds is "1 minute ago", 7199 is
// "1 hour ago", 172800 is "2 days ago". A time in the future gives a negative count and reads
// "just now".
QString StorageOverviewView::relativeTime(const QDateTime& then, const QDateTime& now)
{
    const qint64 seconds = then.secsTo(now);
    const auto ago = [](qint64 count, const char* unit) {
        return QStringLiteral("%1 %2%3 ago").arg(count).arg(QLatin1String(unit)).arg(count == 1 ? "" : "s");
    };
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return ago(seconds / 60, "minute");
    if (seconds < 86400)
        return ago(seconds / 3600, "hour");
    return ago(seconds / 86400, "day");
}

QWidget* StorageOverviewView::categoryCard(const QString& title) const
{
    // The titles and the cards are filled in step by categories(), so an index in one holds for
    // the other. A title that is not shown gives null.
    const qsizetype at = m_categoryTitles.indexOf(title);
    return at < 0 ? nullptr : m_categoryCards[std::size_t(at)].data();
}

// The texts on the page, labels first and then buttons, not in reading order. Visibility is judged
// relative to the column, so this works while the page itself is off screen. A label without text,
// such as a legend swatch, adds an empty string; a button without text is skipped.
QStringList StorageOverviewView::texts() const
{
    QStringList shown;
    if (!m_column)
        return shown;
    for (const QLabel* label : m_column->findChildren<QLabel*>())
        if (label->isVisibleTo(m_column))
            shown << label->text();
    for (const QAbstractButton* button : m_column->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(m_column) && !button->text().isEmpty())
            shown << button->text();
    return shown;
}

QList<QAbstractButton*> StorageOverviewView::buttons(const QString& textOrTip) const
{
    QList<QAbstractButton*> found;
    // The tooltip is compared as well as the text, so that a button showing just a symbol can be
    // found by its tip.
    if (m_column)
        for (QAbstractButton* button : m_column->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(m_column) && (button->text() == textOrTip || button->toolTip() == textOrTip))
                found << button;
    return found;
}

QAbstractButton* StorageOverviewView::button(const QString& textOrTip) const
{
    // The first match, or null without one; a label such as "Dismiss" can stand on several
    // buttons.
    const QList<QAbstractButton*> found = buttons(textOrTip);
    return found.isEmpty() ? nullptr : found.first();
}

void StorageOverviewView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The volume's swatches and the rules take their colours when made.
    if (event->type() == QEvent::PaletteChange)
        rebuild();
}

void StorageOverviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown again after a while, as when the section comes back: the age is
    // said anew. No timer refreshes it while it stays on screen.
    if (m_lastScanned && m_store.summary())
        m_lastScanned->setText(lastScanned());
}

// Reads the summary unchecked, so one must exist; both callers test for it first.
QString StorageOverviewView::lastScanned() const
{
    return QStringLiteral("Last scanned ") + relativeTime(m_store.summary()->scannedAt, m_store.now());
}

// Has the control's place reported under this key each time it may have moved. The key is kept as
// a property on the control, where noteFollowed() reads it back.
void StorageOverviewView::follow(QWidget* control, const QString& key)
{
    control->setProperty("followedAs", key);
    // A control also moves in the window when a box it lies in does: the cards above it grow a line at
    // another width, the column scrolls.
    for (QWidget* widget = control; widget && widget != this; widget = widget->parentWidget())
        widget->installEventFilter(this);
    m_followed.emplace_back(control);
}

// Reports every followed control, whichever box moved, since one box can carry several. The
// pointers turn null when a control is deleted, hence the test.
void StorageOverviewView::noteFollowed() const
{
    for (const QPointer<QWidget>& control : m_followed)
        if (control)
            Diagnostics::noteControl(control->property("followedAs").toString(), control);
}

void StorageOverviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The section is resized as the sidebar comes and goes: its controls move in the window.
    noteFollowed();
}

bool StorageOverviewView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Show is among them because a control gets its place when the new page first appears. The
    // filter just watches: the base class returns false and the event goes on to its widget.
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show)
        noteFollowed();
    return QWidget::eventFilter(watched, event);
}

// Replaces the whole page with one made from the store's present state. The order matters: note
// the scroll position, take the old page out, empty the lists, build the sections, put the new
// page in, scroll back, report.
void StorageOverviewView::rebuild()
{
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // Later: the press of one of its buttons may be what changed the store.
    if (m_column) {
        // setWidget() would delete the page it replaces at once. Taking it out first makes it ours
        // to hide and to delete once control is back in the event loop.
        m_scroll->takeWidget();
        m_column->hide();
        m_column->deleteLater();
    }
    // The section builders count up and append to these, so anything left over would describe
    // widgets of the old page.
    m_fileRows = 0;
    m_categoryTitles.clear();
    m_categoryCards.clear();
    m_followed.clear();
    // No parent yet: setWidget() below hands it to the scroll area.
    auto* outer = new QWidget;
    outer->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(outer);
    centring->setContentsMargins(20, 20, 20, 20);
    auto* column = new QWidget(outer);
    // In a wider window the column stops at 980 and the layout centres it.
    column->setMaximumWidth(980);
    auto* sections = new QVBoxLayout(column);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(20);
    centring->addWidget(column, 1);

    const auto& summary = m_store.summary();
    if (m_store.error())
        sections->addWidget(errorBanner(column));
    sections->addWidget(scanBar(column));
    // The old results stay on the page during a rescan, as this asks for a summary and not for an
    // idle store.
    if (summary) {
        sections->addWidget(volumeBar(column));
        if (!summary->fullDiskAccess)
            sections->addWidget(fullDiskAccessBanner(column));
    }
    if (!m_store.proposals().empty())
        sections->addWidget(proposals(column));
    if (summary) {
        sections->addWidget(categories(column));
        sections->addWidget(largestFiles(column));
    } else if (!m_store.isScanning()) {
        sections->addWidget(emptyState(column));
    }
    // Takes up spare height, so the sections of a short page stay at the top at their own heights.
    sections->addStretch(1);
    m_column = outer;
    m_scroll->setWidget(outer);
    // setWidget() starts a new page at the top, so the old position can go back in only after it.
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // Must come after the build, since categories() fills the list of titles.
    Diagnostics::note(QStringLiteral("storageCategories"), m_categoryTitles.join(QStringLiteral(", ")));
    QStringList proposed;
    for (const StorageProposal& proposal : m_store.proposals())
        proposed << proposal.title;
    Diagnostics::note(QStringLiteral("storageProposals"), proposed.join(QStringLiteral(", ")));
    // A running scan comes first here, so a rescan over earlier results is reported as "scanning".
    Diagnostics::note(QStringLiteral("storageOverview"),
        m_store.isScanning() ? QStringLiteral("scanning")
        : summary            ? QStringLiteral("scanned")
                             : QStringLiteral("empty"));
}

// Reads the error unchecked; rebuild() calls this only when there is one.
QWidget* StorageOverviewView::errorBanner(QWidget* parent)
{
    auto* banner = new OverviewBanner(parent);
    auto* row = overviewRow(banner, 8);
    row->setContentsMargins(10, 10, 10, 10);
    auto* mark = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 13, banner);
    mark->setTint(systemColor(TintColor::orange, banner->palette()));
    row->addWidget(mark, 0, Qt::AlignTop);
    QLabel* text = overviewText(*m_store.error(), 11.5, QFont::Normal, banner);
    text->setWordWrap(true);
    // Lets the user select the message with the mouse and copy it.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    auto* close = new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Close"), 20, 10, banner);
    connect(close, &QAbstractButton::clicked, this, [this] { m_store.clearError(); });
    row->addWidget(close, 0, Qt::AlignTop);
    return banner;
}

// Two forms of one bar: progress with a Cancel button during a scan, otherwise the Scan or Rescan
// button with the age of the results. The first returns early, so during a scan no scan button is
// made or followed.
QWidget* StorageOverviewView::scanBar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    auto* row = overviewRow(bar, 10);
    if (m_store.isScanning()) {
        row->addWidget(new Spinner(14, bar));
        row->addWidget(overviewText(
            QStringLiteral("Scanning… ") + byteCountText(m_store.progressBytes()), 12, QFont::Medium, bar));
        // Made empty first, because the text is cut to fit with the label's own font. The home
        // folder is shortened before that, which leaves more of the 420 for the rest of the path.
        QLabel* path = overviewText(QString(), 11, QFont::Normal, bar, 0.65);
        path->setText(path->fontMetrics().elidedText(abbreviated(m_store.progressPath(), m_home), Qt::ElideMiddle, 420));
        row->addWidget(path, 1);
        row->addSpacing(8);
        // As tall as the Scan button it stands in for, so the page keeps still as a scan starts and ends.
        auto* cancel = new ActionButton(QStringLiteral("Cancel"), ActionButton::Size::large, bar);
        connect(cancel, &QAbstractButton::clicked, this, [this] { m_store.cancelScan(); });
        row->addWidget(cancel);
        return bar;
    }
    const auto& summary = m_store.summary();
    auto* scan = new ActionButton(summary ? QStringLiteral("Rescan") : QStringLiteral("Scan"),
        ActionButton::Size::large, bar);
    scan->setSymbol(QStringLiteral("arrow.clockwise"));
    scan->setAccent();
    connect(scan, &QAbstractButton::clicked, this, [this] { m_store.scan(); });
    follow(scan, QStringLiteral("control.storage.scan"));
    row->addWidget(scan);
    if (summary) {
        // Kept so that showEvent() can renew the age without a rebuild.
        m_lastScanned = overviewText(lastScanned(), 11.5, QFont::Normal, bar, 0.65);
        row->addWidget(m_lastScanned);
    }
    row->addStretch(1);
    return bar;
}

// Needs a summary. The strip and the legend are both drawn from one list of segments.
QWidget* StorageOverviewView::volumeBar(QWidget* parent)
{
    const StorageVolume& volume = m_store.summary()->volume;
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(overviewText(volume.name, 13, QFont::DemiBold, box));
    header->addStretch(1);
    header->addWidget(overviewText(byteCountText(volume.availableForImportantUsage) + QStringLiteral(" available of ")
            + byteCountText(volume.total),
        11.5, QFont::Normal, box, 1));
    column->addLayout(header);
    const QColor primary = labelColor(LabelLevel::primary, box->palette());
    // Purgeable space has a segment of its own, so it comes off the used part: 600 used with 100
    // purgeable shows 500 and 100. The floor of 0 covers a purgeable figure larger than the used
    // one.
    const std::vector<VolumeSegment> segments {
        { QStringLiteral("Used"), std::max<int64_t>(volume.used - volume.purgeable, 0), Brand::accent },
        { QStringLiteral("Purgeable"), volume.purgeable, withOpacity(Brand::accent, 0.4) },
        { QStringLiteral("Free"), volume.available, withOpacity(primary, 0.10) },
    };
    column->addWidget(new OverviewVolumeStrip(segments, volume.total, box));
    auto* legend = new QHBoxLayout;
    legend->setSpacing(16);
    for (const VolumeSegment& segment : segments) {
        auto* item = new QHBoxLayout;
        item->setSpacing(5);
        auto* swatch = new QLabel(box);
        swatch->setFixedSize(9, 9);
        // HexArgb writes the opacity too, so the swatches of the two translucent segments match
        // the strip.
        swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(segment.colour.name(QColor::HexArgb)));
        item->addWidget(swatch);
        item->addWidget(overviewText(segment.label, 11, QFont::Normal, box, 1));
        item->addWidget(overviewText(byteCountText(segment.bytes), 11, QFont::Normal, box));
        legend->addLayout(item);
    }
    legend->addStretch(1);
    column->addLayout(legend);
    return box;
}

QWidget* StorageOverviewView::fullDiskAccessBanner(QWidget* parent)
{
    auto* banner = new OverviewBanner(parent);
    auto* row = overviewRow(banner, 10);
    row->setContentsMargins(10, 10, 10, 10);
    auto* mark = new SymbolView(QStringLiteral("lock.fill"), 13, banner);
    mark->setTint(systemColor(TintColor::orange, banner->palette()));
    row->addWidget(mark);
    QLabel* text = overviewText(QStringLiteral("Without Full Disk Access, Mail, Messages, Safari and app containers "
                                               "(Docker among them) can't be measured."),
        11.5, QFont::Normal, banner);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    // This system has no Full Disk Access list to open.
    row->addWidget(new ActionButton(QStringLiteral("Open Settings"), ActionButton::Size::regular, banner));
    auto* rescan = new ActionButton(QStringLiteral("Rescan"), ActionButton::Size::regular, banner);
    // Set once, when the banner is made; the rebuild after a change in the store brings it up to
    // date.
    rescan->setEnabled(!m_store.isScanning());
    connect(rescan, &QAbstractButton::clicked, this, [this] { m_store.scan(); });
    row->addWidget(rescan);
    return banner;
}

QWidget* StorageOverviewView::proposals(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(overviewHeading(QStringLiteral("sparkle"), QStringLiteral("Proposed by the agent"), box));
    for (const StorageProposal& proposal : m_store.proposals()) {
        auto* card = new OverviewCard(TintColor::orange, box);
        auto* row = overviewRow(card, 12);
        row->setContentsMargins(12, 12, 12, 12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(8);
        heading->addWidget(overviewText(proposal.title, 12.5, QFont::DemiBold, card));
        heading->addWidget(overviewText(byteCountText(proposal.estimatedBytes), 11.5, QFont::Normal, card, 1));
        heading->addStretch(1);
        texts->addLayout(heading);
        StorageText* rationale = overviewText(proposal.rationale, 11.5, QFont::Normal, card, 1);
        rationale->setLineLimit(2);
        texts->addWidget(rationale);
        // The texts take all the width the two buttons leave.
        row->addLayout(texts, 1);
        auto* dismiss = new ActionButton(QStringLiteral("Dismiss"), ActionButton::Size::regular, card);
        // Just the id is kept, by value, as the proposal in the loop belongs to the store's list
        // and may be gone by the time of the click.
        connect(dismiss, &QAbstractButton::clicked, this, [this, id = proposal.id] { m_store.removeProposalFile(id); });
        row->addWidget(dismiss, 0, Qt::AlignTop);
        auto* review = new ActionButton(QStringLiteral("Review…"), ActionButton::Size::regular, card);
        // The store gets a copy of the whole proposal, as it was when the card was drawn.
        connect(review, &QAbstractButton::clicked, this, [this, proposal] { m_store.accept(proposal); });
        row->addWidget(review, 0, Qt::AlignTop);
        column->addWidget(card);
    }
    return box;
}

// Picks, sorts and draws the categories. It works on copies, so the summary keeps its own order.
QWidget* StorageOverviewView::categories(QWidget* parent)
{
    const std::vector<StorageCategory>& all = m_store.summary()->categories;
    std::vector<StorageCategory> shown;
    for (const StorageCategory& category : all)
        if (m_showEmpty || category.measuredBytes > 0)
            shown.push_back(category);
    // Largest first; being stable, it leaves categories of equal size in the summary's order, so
    // cards do not trade places between rebuilds. Sizes 5, 0, 9 and 0 show as 9, 5, and with the
    // empty ones as 9, 5, 0, 0.
    std::stable_sort(shown.begin(), shown.end(),
        [](const StorageCategory& a, const StorageCategory& b) { return a.measuredBytes > b.measuredBytes; });
    // Counted over all categories, not those shown, so the box and its number stay when the empty
    // ones are on display and it can be switched off again.
    const auto empty = std::count_if(
        all.begin(), all.end(), [](const StorageCategory& category) { return category.measuredBytes == 0; });

    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(overviewHeading(QStringLiteral("square.grid.2x2"), QStringLiteral("Categories"), box));
    header->addStretch(1);
    if (empty > 0) {
        // Drawn by hand, since the style's own box all but vanishes on the dark page.
        auto* toggle = new AccentCheckBox(QStringLiteral("Show empty (%1)").arg(empty), 14, box);
        toggle->setFont(systemFont(11));
        toggle->setCursor(Qt::PointingHandCursor);
        // Set before the connection below. The other way round, ticking a fresh box would call
        // rebuild(), which would make and tick another, without end.
        toggle->setChecked(m_showEmpty);
        connect(toggle, &QCheckBox::toggled, this, [this](bool on) {
            m_showEmpty = on;
            // This runs inside the box's own signal and replaces the page the box is on, which
            // works because rebuild() deletes the old page later.
            rebuild();
        });
        header->addWidget(toggle);
    }
    column->addLayout(header);
    auto* grid = new QWidget(box);
    // At the column's full 980 this makes (980 + 10) / 230 = 4 columns, each (980 - 30) / 4 = 237
    // wide.
    auto* cards = new OverviewCardGrid(220, 10, grid);
    for (const StorageCategory& category : shown) {
        // The category is captured by value: the card lives on after the local list is gone.
        auto* card = new OverviewCategoryCard([this, category] { m_open(StorageRoute::of(category)); }, grid);
        card->setObjectName(QStringLiteral("storage.category"));
        m_categoryCards.emplace_back(card);
        auto* stack = new QVBoxLayout(card);
        stack->setContentsMargins(categoryPadding, categoryPadding, categoryPadding, categoryPadding);
        stack->setSpacing(6);
        auto* top = new QHBoxLayout;
        top->setSpacing(categoryTitleSpacing);
        auto* symbol = new SymbolView(category.symbol, 14, card);
        symbol->setFixedWidth(categorySymbolWidth);
        top->addWidget(symbol);
        StorageText* title = overviewText(category.title, 12, QFont::DemiBold, card);
        title->setLineLimit(2);
        top->addWidget(title, 1);
        // placeChip() removes this item along with the chip, so nothing may come between the two
        // or after the chip.
        top->addSpacing(categoryChipGap);
        auto* chip = new StorageSafetyChip(category.safety, card);
        // Holds the chip at its size hint, the width that placeChip() reckons with.
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        top->addWidget(chip);
        stack->addLayout(top);
        auto* size = new QHBoxLayout;
        size->setSpacing(categoryTitleSpacing);
        size->addWidget(overviewText(byteCountText(category.measuredBytes), 17, QFont::DemiBold, card));
        stack->addLayout(size);
        // Called once both rows are filled; the chip's first move can come with the next resize.
        card->setTitleRow(title, chip, top, size);
        StorageText* explanation = overviewText(category.explanation, 11, QFont::Normal, card, 1);
        explanation->setLineLimit(1);
        stack->addWidget(explanation);
        // A card beside one whose title wraps keeps its text at the top and its foot at the bottom.
        stack->addStretch(1);
        auto* foot = new QWidget(card);
        // The foot is there even without a button and has the same height, so cards with and
        // without a cleanup line up.
        foot->setFixedHeight(20);
        auto* footRow = overviewRow(foot, 0);
        footRow->addStretch(1);
        // Also what makes it valid for the click handler to read the category's cleanup.
        if (category.cleanup) {
            auto* clean = new ActionButton(QStringLiteral("Clean up…"), ActionButton::Size::small, foot);
            connect(clean, &QAbstractButton::clicked, this, [this, category] {
                // Hands the store a pending cleanup under a fresh id, with the size measured by
                // the scan; the card itself removes nothing.
                m_store.setPending(PendingCleanup { QUuid::createUuid(), category.title, category.safety,
                    category.explanation, false, *category.cleanup, category.measuredBytes, std::nullopt });
            });
            footRow->addWidget(clean);
        }
        stack->addWidget(foot);
        cards->addWidget(card);
        // Once per card, in the order the cards were added, as categoryCard() looks one up by the
        // other's index.
        m_categoryTitles << category.title;
    }
    column->addWidget(grid);
    return box;
}

// Needs a summary. Lists up to 20 files in the order the summary has them.
QWidget* StorageOverviewView::largestFiles(QWidget* parent)
{
    const std::vector<StorageNode>& files = m_store.summary()->largestFiles;
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(overviewHeading(QStringLiteral("doc"), QStringLiteral("Largest files"), box));
    header->addStretch(1);
    if (const std::optional<StorageNode>& tree = m_store.summary()->tree) {
        auto* browse = new ActionButton(QStringLiteral("Browse home folder"), ActionButton::Size::small, box);
        // The root node is copied into the handler, as the summary may be replaced before the
        // click.
        connect(browse, &QAbstractButton::clicked, this, [this, node = *tree] { m_open(StorageRoute::tree({ node })); });
        follow(browse, QStringLiteral("control.storage.browse"));
        header->addWidget(browse);
    }
    column->addLayout(header);
    const int shown = int(std::min<std::size_t>(files.size(), 20));
    // Without files the heading stands alone, since an empty card would still draw its edge.
    if (shown == 0)
        return box;
    auto* list = new OverviewCard(std::nullopt, box);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < shown; ++i) {
        const StorageNode& node = files[std::size_t(i)];
        auto* row = new QWidget(list);
        auto* layout = overviewRow(row, 10);
        layout->setContentsMargins(12, 7, 12, 7);
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(overviewText(node.name, 12, QFont::Medium, row));
        QLabel* folder = overviewText(QString(), 10.5, QFont::Normal, row, 0.65);
        // The folder the file lies in, shortened and then cut in the middle, so both its start and
        // its end stay readable.
        folder->setText(folder->fontMetrics().elidedText(
            abbreviated(QFileInfo(node.path).path(), m_home), Qt::ElideMiddle, 360));
        names->addWidget(folder);
        layout->addLayout(names, 1);
        layout->addSpacing(8);
        // A file without a known date simply has no date label; the texts at the left take up the
        // room.
        if (node.modified)
            layout->addWidget(overviewText(
                QLocale().toString(node.modified->toLocalTime().date(), QLocale::ShortFormat), 11, QFont::Normal, row, 0.65));
        QLabel* size = overviewText(byteCountText(node.allocatedBytes), 11.5, QFont::DemiBold, row);
        // One width for all rows, with the text to the right, so the sizes form a column.
        size->setFixedWidth(70);
        size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(size);
        auto* reveal = new SymbolButton(QStringLiteral("magnifyingglass"), QStringLiteral("Show in File Manager"), 24, 13, row);
        connect(reveal, &QAbstractButton::clicked, this, [path = node.path] { AppActions::revealInFileManager(path); });
        layout->addWidget(reveal);
        // A protected file keeps its button, greyed out, with a tip that gives the reason.
        const bool protectedPath = StorageCatalog::isProtected(node.path, m_home);
        auto* trash = new SymbolButton(QStringLiteral("trash"),
            protectedPath ? QStringLiteral("Protected — Mirovanti never removes this") : QStringLiteral("Move to Trash…"),
            24, 13, row);
        trash->setEnabled(!protectedPath);
        // Passes a copy of the node to the store's review; the row moves no file itself.
        connect(trash, &QAbstractButton::clicked, this, [this, node] { m_store.reviewTrash(node); });
        layout->addWidget(trash);
        rows->addWidget(row);
        // Rules go between rows, so the last row has none below it.
        if (i < shown - 1) {
            auto* rule = new QWidget(list);
            rule->setFixedHeight(1);
            rule->setAutoFillBackground(true);
            QPalette colours = rule->palette();
            // A plain widget fills itself with its palette's Window colour, so the rule's faint
            // line is set there. The colour is fixed at this point, which is why a palette change
            // needs a rebuild.
            colours.setColor(QPalette::Window, withOpacity(labelColor(LabelLevel::primary, colours), 0.08));
            rule->setPalette(colours);
            rule->setObjectName(QStringLiteral("storage.fileDivider"));
            rows->addWidget(rule);
        }
        // Counts the files shown, not the rules between them.
        ++m_fileRows;
    }
    column->addWidget(list);
    return box;
}

// Stands in for the results when there is no summary and no scan is running; the button that
// starts one is in the scan bar above.
QWidget* StorageOverviewView::emptyState(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 60, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SymbolView(QStringLiteral("internaldrive.fill"), 26, box), 0, Qt::AlignHCenter);
    QLabel* lead = overviewText(QStringLiteral("Scan your disk to see where the space goes."), 12, QFont::Normal, box, 1);
    column->addWidget(lead, 0, Qt::AlignHCenter);
    column->addWidget(overviewText(QStringLiteral("Nothing is removed without your confirmation."), 11, QFont::Normal,
                          box, 0.65),
        0, Qt::AlignHCenter);
    return box;
}

} // namespace mirovanti
