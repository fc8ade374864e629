#pragma once

#include "app/System/AppSection.h"

#include <QColor>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

// One bubble of the section wheel: a project of the work section or a tab of
// the browser section.
struct NotchProject {
    struct Target {
        enum class Kind { work, tab };
        Kind kind = Kind::work;
        QUuid id;
        bool operator==(const Target&) const = default;
    };

    Target target;
    QString title;
    std::optional<QColor> tint; // none for tabs

    // "work:<UUID>" or "tab:<UUID>", upper case.
    QString id() const;
    // The first letter or digit of a title, upper case; "•" when it has none.
    static QString initial(const QString& title);

    bool operator==(const NotchProject&) const = default;
};

// The bubbles' lists, and what choosing one does.
namespace NotchProjects {

// The current store's projects: the selected one, then the most recently
// worked on, then pinned before unpinned, then the store's order.
std::vector<NotchProject> work();
// The app-wide browser's tabs, titled by their page, else their host, else their address.
std::vector<NotchProject> tabs();
// Shows the project in the work section, or the tab in the browser section.
void open(const NotchProject& bubble);
// A new tab, or the sheet that adds a project (in the selected project's area).
void create(const AppSection& section);

} // namespace NotchProjects
} // namespace mirovanti
