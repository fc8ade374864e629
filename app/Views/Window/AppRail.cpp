#include "app/Views/Window/AppRail.h"

#include "app/Agent/AgentResourceMonitor.h"
#include "core/Agent/BuildJob.h"
#include "app/Models/AppSettings.h"
#include "app/System/AppSection.h"
#include "app/System/WebAppStore.h"
#include "app/Views/Builds/BuildJobsBadge.h"
#include "app/Remote/GoogleAccount.h"
#include "app/Views/AccountMenu/AccountMenuButton.h"
#include "app/Widgets/SymbolButton.h"

#include <QVBoxLayout>

namespace mirovanti {

namespace {

SymbolButton* railButton(const QString& symbol, const QString& tip, QWidget* parent)
{
    return new SymbolButton(symbol, tip, 36, 18, parent);
}

} // namespace

AppRail::AppRail(std::function<void()> onToggleSidebar, bool isSidebarExpanded, bool showsSettings, QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(52);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 10, 8, 10);
    column->setSpacing(6);
    column->setAlignment(Qt::AlignHCenter);
    m_toggle = railButton(QStringLiteral("sidebar.left"),
        isSidebarExpanded ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar"), this);
    // Builds waiting or running, or an overloaded machine, bring the sidebar
    // with its Builds & tests panel back.
    auto* builds = new BuildJobsBadge(BuildJobs::shared(), AgentResourceMonitor::shared(), onToggleSidebar, this);
    connect(m_toggle, &SymbolButton::clicked, this, [onToggleSidebar = std::move(onToggleSidebar)] {
        if (onToggleSidebar)
            onToggleSidebar();
    });
    column->addWidget(m_toggle);
    column->addWidget(builds, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    std::vector<std::pair<AppSection, QString>> sections { { AppSection::work(), QStringLiteral("folder") },
        { AppSection::browser(), QStringLiteral("globe") } };
    for (const WebApp& app : WebAppStore::shared().pinnedApps())
        sections.emplace_back(AppSection::webApp(app.id), QStringLiteral("safari"));
    for (const auto& [section, symbol] : sections) {
        SymbolButton* button = railButton(symbol, section.title(), this);
        button->setCheckable(true);
        connect(button, &SymbolButton::clicked, this,
            [section = section] { AppSection::select(section, AppSettings::shared()); });
        column->addWidget(button);
        m_sections.emplace_back(section.rawValue(), button);
    }
    column->addStretch(1);
    // The account's avatar opens its menu, which holds the settings.
    if (showsSettings)
        column->addWidget(new AccountMenuButton(GoogleAccount::shared(), 24, this), 0, Qt::AlignHCenter);
    connect(&AppSettings::shared(), &AppSettings::changed, this, &AppRail::refresh);
    refresh();
}

void AppRail::refresh()
{
    const QString current = AppSection::current(AppSettings::shared()).rawValue();
    for (const auto& [raw, button] : m_sections)
        button->setChecked(raw == current);
}

} // namespace mirovanti
