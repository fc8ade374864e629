/*
 * Shows the current page in a rounded pill and opens the picker from it. What `setPages` stores is
 * the only source: `refresh` derives the button's text and enabled state from it and gives the
 * presenter a builder for the picker. A choice travels back as a bare artboard name through the
 * select callback, and the pill does not change its own current page; the name on it follows when
 * the owner calls `setPages` again. The open state belongs to the presenter and is asked for at
 * each paint.
 */
#include "app/Design/DesignPagePill.h"

#include "app/Design/DesignPagePicker.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignPages.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace mirovanti {

namespace {

constexpr int pillHeight = 28;
const QColor pillText {236, 237, 239};

// The picker tells pages apart by this path while the owner speaks in bare names, so names are
// converted here on the way in and by `DesignArtboards::name` on the way out.
QString artboardPath(const QString& name)
{
    return DesignArtboards::folder + u'/' + name + QStringLiteral(".tsx");
}

// One row per artboard, paired with its page by position.
std::vector<DesignPagePicker::Row> pageRows(const QString& root, const QStringList& artboards)
{
    QStringList paths;
    for (const QString& name : artboards)
        paths << artboardPath(name);
    const std::vector<DesignPage> pages = DesignPages::pages(root, paths);
    std::vector<DesignPagePicker::Row> rows;
    // Relies on the pages coming back in the order of `paths`. Stopping at the shorter list keeps
    // both indexes in range.
    for (qsizetype index = 0; index < std::min(paths.size(), qsizetype(pages.size())); ++index)
        rows.push_back({paths[index], pages[size_t(index)].name});
    return rows;
}

// The page's name, then the chevron that says whether the picker is open.
class PagePillButton : public QAbstractButton {
public:
    // The button holds no open flag; it asks `open` whenever it paints, so whoever changes that
    // state must also call `update()`.
    PagePillButton(std::function<bool()> open, QWidget* parent)
        : QAbstractButton(parent)
        , m_open(std::move(open))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFont(systemFont(12, QFont::Medium));
    }
    // The pill's height less its layout margins of 2 above and below.
    QSize sizeHint() const override { return {200, pillHeight - 4}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor ink = isEnabled() ? pillText : Brand::textSecondary;
        // The 20 kept free on the right hold the chevron: 10 wide, starting at width - 16, so 4
        // after the text and 6 before the edge.
        const QRect text = rect().adjusted(4, 0, -20, 0);
        painter.setFont(font());
        painter.setPen(ink);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(this->text(), Qt::ElideRight, text.width()));
        const QString chevron = m_open() ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
        painter.drawPixmap(width() - 16, (height() - 10) / 2, symbolPixmap(chevron, ink, 10, devicePixelRatioF()));
    }

private:
    std::function<bool()> m_open;
};

} // namespace

// The callback given to the page button reads `m_presenter`, which is declared after the button
// and not yet constructed at that point. That works because it is only called on painting.
DesignPagePill::DesignPagePill(std::function<void(const QString&)> select, std::function<void()> reload, QWidget* parent)
    : QWidget(parent)
    , m_select(std::move(select))
    , m_reload(new SymbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Reload preview"), 22, 13, this))
    , m_page(new PagePillButton([this] { return isOpen(); }, this))
{
    m_reload->setTint(pillText);
    m_reload->setToolTip(QStringLiteral("Reload preview and restart animations"));
    connect(m_reload, &QAbstractButton::clicked, this, [reload = std::move(reload)] { reload(); });
    m_page->setToolTip(QStringLiteral("Choose a page"));
    connect(m_page, &QAbstractButton::clicked, this, &DesignPagePill::toggle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 8, 2);
    row->setSpacing(2);
    row->addWidget(m_reload);
    row->addWidget(m_page, 1);
    setMinimumWidth(200);
    setMaximumWidth(340);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without pages yet, this sets the "No pages" text, disables the page button and gives the
    // presenter its builder.
    refresh();
}

QSize DesignPagePill::sizeHint() const
{
    return {280, pillHeight};
}

void DesignPagePill::setPages(const QString& root, const QStringList& artboards, const std::optional<QString>& current)
{
    m_root = root;
    m_artboards = artboards;
    m_current = current;
    refresh();
}

QString DesignPagePill::pageName() const
{
    if (!m_current)
        return QStringLiteral("No pages");
    const QString path = artboardPath(*m_current);
    // Compared by path, since the listed name may differ from the file's. A current page missing
    // from the artboards falls through to its bare name.
    for (const DesignPagePicker::Row& row : pageRows(m_root, m_artboards))
        if (row.path == path)
            return row.name;
    return *m_current;
}

void DesignPagePill::refresh()
{
    const QString name = pageName();
    m_page->setText(name);
    m_page->setAccessibleName(QStringLiteral("Page: ") + name);
    // Depends on the artboards, not on the current page: with pages but none shown, the picker can
    // still be opened to choose one.
    m_page->setEnabled(!m_artboards.isEmpty());
    // Built when it opens, from what the pill holds then.
    m_presenter.update([this](std::function<void()> close) {
        auto* picker = new DesignPagePicker(
            pageRows(m_root, m_artboards), m_current ? std::optional(artboardPath(*m_current)) : std::nullopt,
            [this, close](const QString& path) {
                // The owner hears of the choice before the popover closes.
                m_select(DesignArtboards::name(path));
                close();
            },
            close);
        return picker;
    });
    update();
}

void DesignPagePill::toggle()
{
    if (m_artboards.isEmpty())
        return;
    m_presenter.toggle(m_page);
    // Installed after each toggle because the popover may not exist earlier. Qt keeps a single
    // entry for a filter installed twice on the same object, so repeats do no harm.
    if (QWidget* popover = m_presenter.popover())
        popover->installEventFilter(this);
    // The chevron is painted by the button and the border by the pill, so both need a repaint.
    m_page->update();
    update();
}

DesignPagePicker* DesignPagePill::picker() const
{
    QWidget* popover = m_presenter.popover();
    // Both checks are needed: a popover may still exist while hidden, and its picker must not be
    // handed out then.
    return isOpen() && popover ? popover->findChild<DesignPagePicker*>() : nullptr;
}

bool DesignPagePill::eventFilter(QObject* watched, QEvent* event)
{
    // Closed by a choice, Escape or a click elsewhere: the chevron and border follow.
    if (watched == m_presenter.popover() && event->type() == QEvent::Hide) {
        m_page->update();
        update();
    }
    // The hide event is only watched, not consumed, so the popover goes on to handle it.
    return QWidget::eventFilter(watched, event);
}

void DesignPagePill::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    update();
}

void DesignPagePill::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void DesignPagePill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool open = isOpen();
    // Half the height makes the ends full half circles: 14 at the usual height of 28.
    const qreal radius = height() / 2.0;
    painter.setPen(QPen(open ? withOpacity(Brand::accent, 0.55) : Brand::line, 1));
    painter.setBrush(m_hovering || open ? withOpacity(Brand::line, 0.55) : Brand::surface);
    // The inset of 0.5 puts the 1 wide border on pixel centres and keeps it inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace mirovanti
