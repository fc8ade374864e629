/*
 * Builds the bubbles of the work and browser sections and carries out what choosing or creating
 * one does. Both lists are snapshots by value, made anew on each call from the current store, or
 * from the browser's tabs and their page controllers. A bubble carries only an id, so open() looks
 * a project up again before it acts on it. open() and create() bring the section forward through
 * AppSection::select, and for a project both work on whatever store is current at that moment.
 */
#include "app/SectionWheel/NotchProjects.h"

#include "app/Models/AppSettings.h"
#include "app/SectionWheel/WorkRecency.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/SystemStyle.h"
#include "app/Web/BrowserTabBar.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "core/Foundation/Json.h"

#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <numeric>

namespace mirovanti {

QString NotchProject::id() const
{
    return (target.kind == Target::Kind::work ? QStringLiteral("work:") : QStringLiteral("tab:")) + uuidText(target.id);
}

QString NotchProject::initial(const QString& title)
{
    // A letter outside the basic plane takes two UTF-16 units, so a high surrogate is joined with
    // the unit after it. When the pair is no letter, its low half is visited next and passed over
    // too: "🚀 beta" gives "B".
    for (qsizetype i = 0; i < title.size(); ++i) {
        const char32_t code = title.at(i).isHighSurrogate() && i + 1 < title.size()
            ? QChar::surrogateToUcs4(title.at(i), title.at(i + 1))
            : title.at(i).unicode();
        if (QChar::isLetterOrNumber(code))
            return QString::fromUcs4(&code, 1).toUpper();
    }
    return QStringLiteral("•");
}

namespace NotchProjects {

std::vector<NotchProject> work()
{
    ProjectStore* store = ProjectStore::current();
    if (!store)
        return {};
    WorkRecency& recency = WorkRecency::shared();
    recency.watch(*store);
    const std::vector<Project>& projects = store->projects();
    // Indices are sorted instead of projects, so no project is copied or moved in the store's own
    // list.
    std::vector<std::size_t> order(projects.size());
    std::iota(order.begin(), order.end(), 0);
    const std::optional<QUuid> selected = store->selectedProjectID();
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const QDateTime rankA = recency.rank(projects[a].id, selected);
        const QDateTime rankB = recency.rank(projects[b].id, selected);
        // The pin only breaks ties between equal ranks. Projects alike in both keep the store's
        // order, because the sort is stable.
        if (rankA != rankB)
            return rankA > rankB;
        return projects[a].isPinned && !projects[b].isPinned;
    });
    const QPalette palette = QApplication::palette();
    std::vector<NotchProject> bubbles;
    for (const std::size_t i : order)
        bubbles.push_back({ { NotchProject::Target::Kind::work, projects[i].id }, projects[i].name,
            systemColor(projects[i].tint, palette) });
    return bubbles;
}

std::vector<NotchProject> tabs()
{
    std::vector<NotchProject> bubbles;
    for (const BrowserTab& tab : GlobalBrowser::shared().tabs()) {
        QString title;
        // A tab without a controller, or whose page title is missing or blank, falls through to
        // its address below. "about:blank" has no host, so it is shown whole.
        if (const WebController* page = WebRegistry::shared().existingController(tab.id); page && page->pageTitle())
            title = BrowserTabBar::displayTitle(page->pageTitle()->trimmed());
        if (title.isEmpty()) {
            const QUrl url(tab.address);
            title = url.isValid() && !url.host().isEmpty() ? url.host() : tab.address;
        }
        bubbles.push_back({ { NotchProject::Target::Kind::tab, tab.id }, title, std::nullopt });
    }
    return bubbles;
}

void open(const NotchProject& bubble)
{
    if (bubble.target.kind == NotchProject::Target::Kind::tab) {
        GlobalBrowser::shared().select(bubble.target.id);
        AppSection::select(AppSection::browser(), AppSettings::shared());
        return;
    }
    ProjectStore* store = ProjectStore::current();
    // Checked before the section is switched, so a project that has gone leaves the shown section
    // alone too.
    if (!store || !store->project(bubble.target.id))
        return;
    AppSection::select(AppSection::work(), AppSettings::shared());
    store->setSelectedProjectID(bubble.target.id);
}

void create(const AppSection& section)
{
    if (section == AppSection::browser()) {
        GlobalBrowser::shared().addTab(std::nullopt, false, true);
        AppSection::select(AppSection::browser(), AppSettings::shared());
        return;
    }
    if (section != AppSection::work())
        return;
    AppSection::select(AppSection::work(), AppSettings::shared());
    // After this returns: the sheet opens on a later turn.
    QTimer::singleShot(0, [] {
        // Store and selection are read when the timer fires, not when create() was called, so
        // nothing captured can be out of date.
        ProjectStore* store = ProjectStore::current();
        if (!store)
            return;
        const std::optional<QUuid> selected = store->selectedProjectID();
        const std::optional<Project> project = selected ? store->project(*selected) : std::nullopt;
        // Set before the sheet is presented. Without a selected project the area is emptied, so
        // none stays from an earlier call.
        store->addLocalProjectAreaID = project ? project->areaID : std::nullopt;
        store->setPresentingAddLocalProject(true);
    });
}

} // namespace NotchProjects
} // namespace mirovanti
