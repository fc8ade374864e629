/*
 * Changes a pages document in memory, keeping its page list and its artboard assignments in step;
 * pages are found by id, so names may repeat.
 */
#include "core/Brisenta/BrisentaPageEdits.h"

#include "core/Foundation/BlankTrimming.h"

#include <QUuid>
#include <algorithm>

namespace mirovanti::BrisentaPageEdits {

QString newPageID()
{
    QString text = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    text.remove(QLatin1Char('-'));
    return QStringLiteral("p") + text.left(7);
}

QString addPage(BrisentaPagesDoc& pages)
{
    const QString id = newPageID();
    // The count is read before the page is added: with two pages the new one is "Page 3".
    pages.pages.push_back({id, QStringLiteral("Page ") + QString::number(pages.pages.size() + 1)});
    return id;
}

void deletePage(BrisentaPagesDoc& pages, const QString& id)
{
    std::erase_if(pages.pages, [&](const BrisentaPage& page) { return page.id == id; });
    // Without this, artboards would stay assigned to a page that no longer exists.
    pages.assign.removeIf([&](const auto& entry) { return entry.value() == id; });
}

bool renamePage(BrisentaPagesDoc& pages, const QString& id, const QString& draft)
{
    const QString name = trimmedSpacesAndTabs(draft);
    const auto page = std::find_if(pages.pages.begin(), pages.pages.end(), [&](const BrisentaPage& p) { return p.id == id; });
    if (name.isEmpty() || page == pages.pages.end())
        return false;
    page->name = name;
    return true;
}

} // namespace mirovanti::BrisentaPageEdits
