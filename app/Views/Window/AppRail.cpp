/*
 * Builds a fixed-width column of controls and keeps it in step with two shared stores. The
 * constructor lays out the parts once; only the section tiles are made again, when WebAppStore
 * changes, while an AppSettings change updates the checked tile and the statistics. A click on a
 * tile selects its section in the settings, whose change comes back to mark the tile. Controls
 * passed to follow() have their place reported to Diagnostics through eventFilter(), and are noted
 * as off when they go.
 */
#include "app/Views/Window/AppRail.h"

#include "app/Agent/AgentResourceMonitor.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Models/AppSettings.h"
#include "app/Remote/GoogleAccount.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppSection.h"
#include "app/System/WebAppStore.h"
#include "app/Views/AccountMenu/AccountMenuButton.h"
#include "app/Views/Builds/BuildJobsBadge.h"
#include "app/Views/Launcher/AppLauncherButton.h"
#include "app/Views/SectionTile/SectionTile.h"
#include "app/Views/SystemStats/RailStats.h"
#include "core/Agent/BuildJob.h"
#include "core/System/SystemMonitor.h"

#include <QEvent>
#include <algorithm>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The sidebar's button: the symbol on a soft 34 × 30 ground that takes the clicks.
class RailSidebarButton : public QAbstractButton {
public:
    RailSidebarButton(bool sidebarExpanded, QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(34, 30);
        const QString label = sidebarExpanded ? QStringLiteral("Hide sidebar") : QStringLiteral("Show sidebar");
        setToolTip(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), isDown() ? 0.12 : 0.06));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        const qreal side = 16;
        // The pixmap is made for the screen's pixel ratio and its whole rect is drawn into a
        // 16-point square, at (9, 7) in the 34 × 30 button, so the symbol stays sharp on dense
        // screens.
        const QPixmap symbol = symbolPixmap(
            QStringLiteral("sidebar.left"), labelColor(LabelLevel::secondary, palette()), side, devicePixelRatioF());
        painter.drawPixmap(QRectF((width() - side) / 2, (height() - side) / 2, side, side), symbol,
            QRectF(symbol.rect()));
    }
};

// A pinned section's button: its tile, ringed in the accent while the section is shown.
class RailSectionButton : public QAbstractButton {
public:
    RailSectionButton(const AppSection& section, QWidget* parent)
        : QAbstractButton(parent)
        , m_tile(new SectionTile(section, 30, this))
    {
        setFixedSize(36, 36);
        setCheckable(true);
        setAccessibleName(section.title());
        // Left unset, the description would be the tooltip's markup.
        setAccessibleDescription(section.title());
        // A web app's name is the person's own text, never markup: escaped, and kept on one line, as the
        // tooltip wraps rich text wherever a line may break, inside an escaped tag too.
        setToolTip(QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(section.title().toHtmlEscaped()));
        setCursor(Qt::PointingHandCursor);
        // A 30-point tile at (3, 3) in a 36-point button leaves 3 points on each side for the ring
        // drawn by paintEvent().
        m_tile->move(3, 3);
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
    void paintEvent(QPaintEvent*) override
    {
        if (!isChecked() && !m_hovered)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A stroke is centred on its path, so half the 1.5 pen width is taken off each side: the
        // ring then covers 0 to 1.5 and isn't clipped by the widget's edge.
        const QRectF ring = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setBrush(Qt::NoBrush);
        // The checked state is tested first, so a shown section keeps the accent ring under the
        // pointer; the faint ring marks an unchecked, hovered tile.
        painter.setPen(QPen(isChecked() ? Brand::accent : withOpacity(labelColor(LabelLevel::primary, palette()), 0.18),
            1.5));
        painter.drawRoundedRect(ring, 10, 10);
    }

private:
    SectionTile* m_tile;
    bool m_hovered = false;
};

// The rule under the statistics.
class RailDivider : public QWidget {
public:
    explicit RailDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(5);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // In the rail the divider is 44 wide (56 less two margins of 6), so the line is 32 long,
        // on the middle row of the 5.
        QPainter(this).fillRect(QRect(6, 2, width() - 12, 1), withOpacity(labelColor(LabelLevel::primary, palette()), 0.1));
    }
};

} // namespace

AppRail::AppRail(std::function<void()> onToggleSidebar, bool isSidebarExpanded, bool showsSettings, QWidget* parent)
    : QWidget(parent)
    , m_sidebarExpanded(isSidebarExpanded)
{
    setFixedWidth(railWidth);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(6, 14, 6, 0);
    m_column->setSpacing(6);

    // The mark opens the launcher with every section, Storage and "Add a site…" among them.
    m_brand = new AppLauncherButton(38, AppSettings::shared(), AppSection::webSectionsOn, this);
    m_column->addWidget(m_brand, 0, Qt::AlignHCenter);
    follow(m_brand, QStringLiteral("control.rail.launcher"));
    m_column->addSpacing(8);
    if (onToggleSidebar) {
        m_toggle = new RailSidebarButton(isSidebarExpanded, this);
        connect(m_toggle, &QAbstractButton::clicked, this, [onToggleSidebar] { onToggleSidebar(); });
        m_column->addWidget(m_toggle, 0, Qt::AlignHCenter);
        follow(m_toggle, QStringLiteral("control.rail.sidebar"));
    }
    // The tiles have a layout of their own, so rebuildSections() can append new buttons without
    // disturbing the controls above and below them.
    m_sectionColumn = new QVBoxLayout;
    m_sectionColumn->setSpacing(6);
    m_column->addLayout(m_sectionColumn);
    // Takes up the spare height, which pushes what is added after it to the bottom.
    m_column->addSpacerItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The badge, the statistics and their divider are made together or not at all, which is why
    // refreshStats() tests m_stats alone before it uses the divider too.
    if (!isSidebarExpanded) {
        m_badge = new BuildJobsBadge(BuildJobs::shared(), AgentResourceMonitor::shared(), [onToggleSidebar] {
            if (onToggleSidebar)
                onToggleSidebar();
        }, this);
        m_column->addWidget(m_badge, 0, Qt::AlignHCenter);
        m_stats = new RailStats(SystemMonitor::shared(), false, this);
        m_column->addWidget(m_stats, 0, Qt::AlignHCenter);
        m_statsDivider = new RailDivider(this);
        m_column->addWidget(m_statsDivider);
    }
    if (showsSettings) {
        auto* frame = new QWidget(this);
        frame->setFixedSize(34, 30);
        m_account = new AccountMenuButton(GoogleAccount::shared(), 24, frame);
        auto* centred = new QVBoxLayout(frame);
        centred->setContentsMargins(0, 0, 0, 0);
        centred->addWidget(m_account, 0, Qt::AlignCenter);
        m_column->addWidget(frame, 0, Qt::AlignHCenter);
    }
    m_column->addSpacing(showsSettings ? 8 : 0);

    rebuildSections();
    refreshStats();
    connect(&WebAppStore::shared(), &WebAppStore::changed, this, &AppRail::rebuildSections);
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("showRailStats"))
            refreshStats();
        // Run whatever the key, since the current section is read from these settings as well.
        refreshChecked();
    });
}

AppRail::~AppRail()
{
    // Covers the controls still followed at the end; the keys of removed tiles have already been
    // dropped from the list by rebuildSections().
    for (const QString& key : m_followed)
        Diagnostics::note(key, QStringLiteral("off"));
}

bool AppRail::showsStats() const
{
    // isHidden() tells whether the statistics themselves were switched off, so this is true even
    // while the rail is not yet on screen, where isVisible() would be false.
    return m_stats && !m_stats->isHidden();
}

void AppRail::rebuildSections()
{
    for (QAbstractButton* button : m_sections) {
        // Dropping the key keeps the list free of duplicates when the same section is followed
        // again below, and stops the destructor from noting a tile that is gone.
        m_followed.erase(std::remove(m_followed.begin(), m_followed.end(), button->property("followedAs").toString()),
            m_followed.end());
        Diagnostics::note(button->property("followedAs").toString(), QStringLiteral("off"));
        // Hidden at once but deleted from the event loop, so a button whose click led here still
        // exists when its handler returns.
        button->hide();
        button->deleteLater();
    }
    m_sections.clear();
    for (const AppSection& section : WebAppStore::shared().pinned()) {
        auto* button = new RailSectionButton(section, this);
        // The settings' change marks the tile; the rail may be gone by then (the browser has none).
        connect(button, &QAbstractButton::clicked, this,
                [section] { AppSection::select(section, AppSettings::shared()); });
        m_sectionColumn->addWidget(button, 0, Qt::AlignHCenter);
        follow(button, QStringLiteral("control.rail.") + section.rawValue());
        m_sections.push_back(button);
    }
    refreshChecked();
}

void AppRail::refreshChecked()
{
    const QString current = AppSection::current(AppSettings::shared()).rawValue();
    const std::vector<AppSection>& pinned = WebAppStore::shared().pinned();
    // Buttons and pinned sections are matched by position, as rebuildSections() made them in that
    // order. The lists can differ in length until a rebuild has run, so the loop stops at the
    // shorter: with 4 buttons and 3 sections it touches the first 3. If the current section isn't
    // pinned, no matched tile stays checked.
    for (std::size_t i = 0; i < m_sections.size() && i < pinned.size(); ++i)
        m_sections[i]->setChecked(pinned[i].rawValue() == current);
}

void AppRail::refreshStats()
{
    if (!m_stats)
        return;
    const bool shown = AppSettings::shared().showRailStats();
    m_stats->setVisible(shown);
    m_statsDivider->setVisible(shown);
}

void AppRail::follow(QWidget* control, const QString& key)
{
    // The key travels on the control as a property, which eventFilter() and rebuildSections() read
    // back, so no map from widget to key is needed.
    control->setProperty("followedAs", key);
    control->installEventFilter(this);
    m_followed.push_back(key);
}

bool AppRail::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide) {
        // The cast below holds because follow() installs this filter on QWidgets only.
        const QVariant key = watched->property("followedAs");
        if (key.isValid())
            Diagnostics::noteControl(key.toString(), static_cast<QWidget*>(watched));
    }
    // The base returns false, so the control still receives the event.
    return QWidget::eventFilter(watched, event);
}

void AppRail::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
