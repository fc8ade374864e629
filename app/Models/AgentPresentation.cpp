/*
 * Works out what the agent library shows and offers without touching files: search matches, icon
 * cells, labels and free slugs. The functions keep no state beyond the fixed icon list and take
 * the definitions they work on as arguments. Names are judged by AgentLibrary::slug, the rule that
 * saving applies as well, so the form and the file name agree.
 */
#include "app/Models/AgentPresentation.h"

#include <algorithm>

namespace mirovanti::AgentPresentation {

namespace {

// Case folded, canonical decomposition without its combining marks.
QString searchFolded(const QString& text)
{
    // Decomposition splits an accented letter into its base and its marks, and the loop drops the
    // marks: "Éclair" becomes "eclair", so either spelling finds the other.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toCaseFolded();
}

} // namespace

const QStringList& icons()
{
    static const QStringList list {QStringLiteral("sparkles"),         QStringLiteral("ladybug"),
                                   QStringLiteral("doc.text"),         QStringLiteral("shippingbox"),
                                   QStringLiteral("eye"),              QStringLiteral("hammer"),
                                   QStringLiteral("terminal"),         QStringLiteral("magnifyingglass"),
                                   QStringLiteral("checkmark.shield"), QStringLiteral("pencil"),
                                   QStringLiteral("book"),             QStringLiteral("gearshape")};
    return list;
}

QStringList iconCells(const QString& icon)
{
    if (icons().contains(icon))
        return icons();
    // An icon from a hand-written file need not be on offer; putting it first keeps the current
    // choice visible, with 13 cells instead of 12.
    return QStringList {icon} + icons();
}

bool matches(const AgentDefinition& agent, const QString& search)
{
    const QString query = search.trimmed();
    if (query.isEmpty())
        return true;
    const QString folded = searchFolded(query);
    return searchFolded(agent.name).contains(folded) || searchFolded(agent.description).contains(folded);
}

std::vector<AgentDefinition> matching(const std::vector<AgentDefinition>& agents, const QString& search)
{
    std::vector<AgentDefinition> out;
    std::copy_if(agents.begin(), agents.end(), std::back_inserter(out),
                 [&](const AgentDefinition& agent) { return matches(agent, search); });
    return out;
}

bool canSave(const AgentDefinition& agent)
{
    return !AgentLibrary::slug(agent.name).isEmpty();
}

AgentDefinition blank()
{
    // The slug stays empty, which tells save to derive it from the name.
    AgentDefinition agent;
    agent.role = ThreadRole {HarnessProvider::claude, QStringLiteral("opus"), QString()};
    agent.kind = ThreadKind::build;
    agent.scope = AgentDefinition::Scope::project;
    agent.icon = QStringLiteral("sparkles");
    agent.tint = TintColor::blue;
    return agent;
}

QString freeSlug(const QString& name, AgentDefinition::Scope scope, const std::vector<AgentDefinition>& agents)
{
    // An empty slug is returned at once: numbering it would make a file name out of a name that
    // canSave refuses.
    const QString base = AgentLibrary::slug(name);
    if (base.isEmpty())
        return base;
    const auto taken = [&](const QString& slug) {
        return std::any_of(agents.begin(), agents.end(), [&](const AgentDefinition& agent) {
            return agent.scope == scope && agent.slug == slug;
        });
    };
    QString slug = base;
    // With "code-reviewer" and "code-reviewer-2" taken in this scope, the result is
    // "code-reviewer-3". Only the given list is searched, so save still checks the folder itself.
    for (int number = 2; taken(slug); ++number)
        slug = base + QLatin1Char('-') + QString::number(number);
    return slug;
}

QString scopeLabel(AgentDefinition::Scope scope)
{
    return scope == AgentDefinition::Scope::global ? QStringLiteral("All projects") : QStringLiteral("This project");
}

QString tintLabel(TintColor tint)
{
    QString name = toString(tint);
    // An empty name has no first character to change.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

QString runHelp(const AgentDefinition& agent)
{
    return QStringLiteral("agent start \"\u2026\" \"<prompt>\" ") + agent.slug;
}

} // namespace mirovanti::AgentPresentation
