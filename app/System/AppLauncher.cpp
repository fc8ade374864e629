/*
 * Puts together the launcher's tiles: a fixed core, then web apps without repeats, then a filter
 * for the web sections.
 */
#include "app/System/AppLauncher.h"

#include <algorithm>

namespace mirovanti {

std::vector<AppSection> AppLauncher::core()
{
    return { AppSection::work(), AppSection::browser(), AppSection::storage() };
}

std::vector<AppSection> AppLauncher::sections(const std::vector<AppSection>& pinned,
    const std::vector<AppSection>& available, bool browserAndStorage)
{
    std::vector<AppSection> tiles = core();
    // Pinned apps A, B and available Work, B, C give the core, then A, B, C: sections other than
    // web apps are passed over, repeats too.
    for (const std::vector<AppSection>* list : { &pinned, &available })
        for (const AppSection& section : *list)
            if (section.kind == AppSection::Kind::app && std::find(tiles.begin(), tiles.end(), section) == tiles.end())
                tiles.push_back(section);
    std::erase_if(tiles, [browserAndStorage](const AppSection& section) {
        return section.kind != AppSection::Kind::work && section.kind != AppSection::Kind::brisenta
            && !browserAndStorage;
    });
    return tiles;
}

} // namespace mirovanti
