/*
 * Answers questions about the tool catalog by scanning it in order. Entry pointers handed out by
 * entry and search point into the static list behind CLICatalogEntries::all, so callers never free
 * them and they stay valid while the program runs.
 */
#include "core/CLI/CLICatalog.h"

#include "core/CLI/CLICatalogEntries.h"

namespace mirovanti {

QStringList CLIIsolation::tokenVariables() const
{
    QStringList names;
    // Variables of the other kinds are passed over, so the result is empty for a tool isolated by
    // folders or files alone. Order is kept and duplicates are not removed.
    for (const CLIVariable& variable : variables)
        if (const auto* token = std::get_if<CLIVariable::Token>(&variable.value))
            names << token->name;
    return names;
}

QStringList CLIIsolation::xdgSubfolders() const
{
    QStringList subfolders;
    for (const CLIVariable& variable : variables)
        if (const auto* xdg = std::get_if<CLIVariable::XdgConfigHome>(&variable.value))
            subfolders << xdg->subfolder;
    return subfolders;
}

bool CLICatalogEntry::matches(const QString& query) const
{
    // Only outer blanks go: "  Deploy " finds the keyword "deploy", while "git hub" does not find
    // "GitHub".
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    const auto holds = [&](const QString& text) { return text.toLower().contains(needle); };
    return holds(id) || holds(name) || holds(command) || std::any_of(keywords.begin(), keywords.end(), holds);
}

namespace CLICatalog {

const std::vector<CLICatalogEntry>& entries()
{
    return CLICatalogEntries::all();
}

const CLICatalogEntry* entry(const QString& id)
{
    // Should two entries share an id, the earlier one is returned.
    for (const CLICatalogEntry& candidate : entries())
        if (candidate.id == id)
            return &candidate;
    return nullptr;
}

std::vector<const CLICatalogEntry*> search(const QString& query)
{
    std::vector<const CLICatalogEntry*> found;
    for (const CLICatalogEntry& candidate : entries())
        if (candidate.matches(query))
            found.push_back(&candidate);
    return found;
}

} // namespace CLICatalog
} // namespace mirovanti
