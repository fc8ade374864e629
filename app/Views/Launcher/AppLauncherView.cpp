/*
 * Builds the launcher's column and keeps its grid in step with the WebAppStore. Clicks never edit
 * the grid directly: they change the store, whose changed signal runs refresh(), and that either
 * updates the pins of the existing cells or replaces them all. Opening a section also selects it
 * and then runs the dismiss callback. Showing and hiding are reported to Diagnostics, with the
 * drawn flag limiting the open note to one for each showing.
 */
#include "app/Views/Launcher/AppLauncherView.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppLauncher.h"
#include "app/System/WebAppStore.h"
#include "app/Views/Launcher/LauncherCell.h"
#include "app/Widgets/PanelDivider.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

namespace {

// The "Add a site…" row: the whole row takes the click, drawn without chrome.
class LauncherAddSiteRow : public QAbstractButton {
public:
    explicit LauncherAddSiteRow(QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(QStringLiteral("Add a site…"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        // The text's height plus 8 points above and below, since the text is drawn centred.
        setFixedHeight(QFontMetrics(systemFont(11.5)).height() + 16);
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        m_hovered = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        m_hovered = false;
        update();
        QAbstractButton::leaveEvent(event);
    }
    void showEvent(QShowEvent* event) override
    {
        // The base class goes first; the note then gives the row's centre in screen coordinates,
        // as "x,y".
        QAbstractButton::showEvent(event);
        const QPoint centre = mapToGlobal(rect().center());
        Diagnostics::note(QStringLiteral("launcher.addSite"), QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y()));
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_hovered)
            painter.fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
        const QColor ink = labelColor(LabelLevel::primary, palette());
        const qreal side = 12;
        const QPixmap plus = symbolPixmap(QStringLiteral("plus"), ink, side, devicePixelRatioF());
        painter.drawPixmap(QRectF(12, (height() - side) / 2, side, side), plus, QRectF(plus.rect()));
        painter.setFont(systemFont(11.5));
        painter.setPen(ink);
        // The text starts at 12 + 12 + 6 = 30. In a row 268 wide it gets 268 - 30 - 12 = 226,
        // which leaves 12 points free at the right edge.
        painter.drawText(QRectF(12 + side + 6, 0, width() - 30 - side, height()), Qt::AlignVCenter | Qt::AlignLeft,
            text());
    }

private:
    bool m_hovered = false;
};

} // namespace

AppLauncherView::AppLauncherView(WebAppStore& store, AppIcons& icons, AppSettings& settings, bool browserAndStorage,
    std::function<void()> dismiss, std::function<void()> addSite, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_icons(icons)
    , m_settings(settings)
    , m_browserAndStorage(browserAndStorage)
    , m_dismiss(std::move(dismiss))
{
    setFixedWidth(268);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(12, 11, 12, 7);
    auto* title = new QLabel(QStringLiteral("Your apps"), this);
    title->setFont(systemFont(12.5, QFont::DemiBold));
    heading->addWidget(title);
    heading->addStretch(1);
    m_count = new QLabel(this);
    m_count->setFont(systemFont(10));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    heading->addWidget(m_count);
    column->addLayout(heading);
    // Said once: the store forgets it once shown.
    if (QString told = std::exchange(store.unreadableNotice, QString()); !told.isEmpty()) {
        // The kept key is wider than the launcher: it may break after its dot.
        auto* notice = new QLabel(told.replace(u'.', QStringLiteral(".\u200B")), this);
        notice->setObjectName(QStringLiteral("webAppsNotice"));
        notice->setFont(systemFont(10.5));
        notice->setWordWrap(true);
        notice->setContentsMargins(12, 0, 12, 4);
        QPalette orange = notice->palette();
        orange.setColor(QPalette::WindowText, systemColor(TintColor::orange, orange));
        notice->setPalette(orange);
        column->addWidget(notice);
    }

    m_grid = new QGridLayout;
    m_grid->setContentsMargins(8, 8, 8, 8);
    m_grid->setHorizontalSpacing(4);
    m_grid->setVerticalSpacing(4);
    // The minimum holds for empty columns too, so one or two tiles keep their places instead of
    // spreading out. Three columns, two gaps and both margins need 234 + 8 + 16 = 258 of the 268
    // points.
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnMinimumWidth(c, 78);
    column->addLayout(m_grid);

    if (browserAndStorage) {
        column->addWidget(new PanelDivider(0.1, this));
        m_addSite = new LauncherAddSiteRow(this);
        // The callback may be empty, and then the click does nothing. It is moved into the
        // handler, so the parameter must not be used after this.
        connect(m_addSite, &QAbstractButton::clicked, this, [addSite = std::move(addSite)] {
            if (addSite)
                addSite();
        });
        column->addWidget(m_addSite);
    }
    // The signal covers later changes only, so the first filling needs the direct call below it.
    connect(&store, &WebAppStore::changed, this, &AppLauncherView::refresh);
    refresh();
}

// Finds the cell by comparing sections, and gives null when the section has no tile. The pointer
// is good only until refresh() next replaces the cells.
LauncherCell* AppLauncherView::cell(const AppSection& section) const
{
    for (LauncherCell* cell : m_cells)
        if (cell->section() == section)
            return cell;
    return nullptr;
}

QString AppLauncherView::pinnedCountText() const
{
    return m_count->text();
}

// Runs at construction and on each change of the store. The count is that of the pinned sections,
// not of the tiles: the tiles also draw on the available ones, so the two numbers can differ.
void AppLauncherView::refresh()
{
    const std::vector<AppSection>& pinned = m_store.pinned();
    m_count->setText(QString::number(pinned.size()) + QStringLiteral(" pinned"));
    const std::vector<AppSection> sections = AppLauncher::sections(pinned, m_store.available(), m_browserAndStorage);
    // Holds the pinned list by reference, so it may be used only within this call.
    const auto isPinned = [&pinned](const AppSection& section) {
        return std::find(pinned.begin(), pinned.end(), section) != pinned.end();
    };
    // The same tiles keep their cells, and with them the pointer's hover.
    if (sections == m_shown) {
        // Pinning may change without the list of tiles changing, so each badge is still brought up
        // to date here.
        for (LauncherCell* cell : m_cells)
            cell->setPinned(isPinned(cell->section()));
        return;
    }
    m_shown = sections;
    // Later: the click of one of them may be what changed the list.
    for (LauncherCell* cell : m_cells) {
        // Taken out of the layout and hidden at once, so the old cells neither hold grid places
        // nor show beside the new ones while they wait for deletion.
        m_grid->removeWidget(cell);
        cell->hide();
        cell->deleteLater();
    }
    // Cleared before the new cells are added, so that cell() and cells() never hand out one that
    // is due for deletion.
    m_cells.clear();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // A copy, because the click handlers outlive the `sections` vector.
        const AppSection section = sections[i];
        auto* cell = new LauncherCell(section, isPinned(section), m_store, m_icons, [this, section] { open(section); },
            [this, section] { togglePin(section); }, this);
        // Fills row by row, three to a row: index 4, the fifth tile, goes to row 1, column 1.
        m_grid->addWidget(cell, int(i / 3), int(i % 3), Qt::AlignCenter);
        m_cells.push_back(cell);
    }
}

// Handles a click on a tile. `section` refers to the copy inside that cell's own handler, and
// pinning may lead to refresh() replacing the cell. The deferred deletion there keeps the
// reference valid until this call is done.
void AppLauncherView::open(const AppSection& section)
{
    const auto core = AppLauncher::core();
    // Opening a section outside the core ones pins it as well. The core ones are never pinned from
    // here, which fits their cells having no badge.
    if (std::find(core.begin(), core.end(), section) == core.end())
        m_store.pin(section);
    AppSection::select(section, m_settings);
    // Last, after the section is selected, since dismissing closes the view this code runs in.
    if (m_dismiss)
        m_dismiss();
}

// Decides by the store's list rather than by the badge, so the store stays the one source of what
// is pinned. The badge follows through refresh().
void AppLauncherView::togglePin(const AppSection& section)
{
    const std::vector<AppSection>& pinned = m_store.pinned();
    if (std::find(pinned.begin(), pinned.end(), section) != pinned.end())
        m_store.unpin(section);
    else
        m_store.pin(section);
}

void AppLauncherView::hideEvent(QHideEvent* event)
{
    // Cleared so that the next showing is noted as open again; otherwise only the first would be.
    m_drawn = false;
    Diagnostics::note(QStringLiteral("launcher"), QStringLiteral("closed"));
    QWidget::hideEvent(event);
}

void AppLauncherView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
    // Noted once it is drawn, when a person can see it.
    if (!m_drawn) {
        m_drawn = true;
        Diagnostics::note(QStringLiteral("launcher"), QStringLiteral("open"));
        // Where its pop-up lies on the screen, for a driver that looks at what it covers.
        const QRect at = window()->frameGeometry();
        // The frame of the top-level window that holds this view, as "x,y,width,height" in screen
        // coordinates.
        Diagnostics::note(QStringLiteral("area.launcher"),
            QStringLiteral("%1,%2,%3,%4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height()));
    }
}

} // namespace mirovanti
