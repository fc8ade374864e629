#include "Models/AgentLibrary.h"

#include "Foundation/StoredFile.h"
#include "Harness/HarnessText.h"
#include "Models/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace mirovanti {

namespace {

const QStringList builtInKeys = {QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("role"),
    QStringLiteral("model"), QStringLiteral("kind"), QStringLiteral("icon"), QStringLiteral("tint")};

QString unquoted(QString value)
{
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return value;
    return value.mid(1, value.size() - 2)
        .replace(QStringLiteral("\\\""), QStringLiteral("\""))
        .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
}

// Each word's first letter in upper case, the rest in lower case.
QString capitalized(const QString& text)
{
    QString out = text;
    bool wordStart = true;
    for (QChar& c : out) {
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = !c.isLetter();
    }
    return out;
}

} // namespace

QString AgentDefinition::id() const
{
    return toString(scope) + QLatin1Char(':') + slug;
}

std::optional<QStringList> AgentDefinition::tools() const
{
    const auto extra = std::find_if(
        extras.begin(), extras.end(), [](const auto& pair) { return pair.first == QLatin1String("tools"); });
    if (extra == extras.end())
        return std::nullopt;
    const QString& value = extra->second;
    if (!value.startsWith(QLatin1Char('[')) || !value.endsWith(QLatin1Char(']')))
        return std::nullopt;
    QStringList list;
    for (const QString& piece : value.mid(1, value.size() - 2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString tool = text::trimmedWhiteSpace(piece);
        while (tool.startsWith(QLatin1Char('"')) || tool.startsWith(QLatin1Char('\'')))
            tool.remove(0, 1);
        while (tool.endsWith(QLatin1Char('"')) || tool.endsWith(QLatin1Char('\'')))
            tool.chop(1);
        if (!tool.isEmpty())
            list << tool;
    }
    return list;
}

QString AgentLibrary::folder(AgentDefinition::Scope scope, const QString& projectPath)
{
    return scope == AgentDefinition::Scope::global ? AppPaths::support(QStringLiteral("agents"), true)
                                                   : projectPath + QStringLiteral("/.mirovanti/agents");
}

std::optional<AgentDefinition> AgentLibrary::parse(const QString& filePath, AgentDefinition::Scope scope)
{
    const auto text = readUtf8File(filePath);
    if (!text)
        return std::nullopt;
    std::vector<std::pair<QString, QString>> pairs;
    QString body = *text;
    if (text->startsWith(QLatin1String("---"))) {
        body.clear();
        const QStringList lines = text->split(QLatin1Char('\n'));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (text::trimmedWhiteSpace(line) == QLatin1String("---")) {
                body = lines.mid(i + 1).join(QLatin1Char('\n'));
                break;
            }
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString key = text::trimmedWhiteSpace(QStringView(line).left(colon));
            if (!key.isEmpty())
                pairs.emplace_back(key, unquoted(text::trimmedWhiteSpace(QStringView(line).mid(colon + 1))));
        }
    }
    const auto value = [&](const QString& key) -> std::optional<QString> {
        for (const auto& [k, v] : pairs)
            if (k == key)
                return v;
        return std::nullopt;
    };

    AgentDefinition agent;
    agent.slug = QFileInfo(filePath).completeBaseName();
    agent.name = value(QStringLiteral("name")).value_or(capitalized(agent.slug));
    agent.description = value(QStringLiteral("description")).value_or(QString());
    agent.instructions = body.trimmed();
    agent.role = ThreadRole::fromStored(
        value(QStringLiteral("role")).value_or(value(QStringLiteral("model")).value_or(QString())));
    agent.kind = threadKindTolerant(value(QStringLiteral("kind")));
    agent.scope = scope;
    agent.icon = value(QStringLiteral("icon")).value_or(QStringLiteral("sparkles"));
    agent.tint = enumFromString<TintColor>(value(QStringLiteral("tint")).value_or(QString())).value_or(TintColor::blue);
    for (const auto& pair : pairs)
        if (!builtInKeys.contains(pair.first))
            agent.extras.push_back(pair);
    return agent;
}

std::vector<AgentDefinition> AgentLibrary::load(const QString& projectPath)
{
    std::vector<AgentDefinition> all;
    for (const auto scope : {AgentDefinition::Scope::project, AgentDefinition::Scope::global}) {
        const QDir dir(folder(scope, projectPath));
        QStringList paths;
        for (const QFileInfo& entry :
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (entry.suffix() == QLatin1String("md"))
                paths << entry.filePath();
        std::sort(paths.begin(), paths.end());
        std::vector<AgentDefinition> group;
        for (const QString& path : paths)
            if (auto agent = parse(path, scope))
                group.push_back(std::move(*agent));
        std::stable_sort(group.begin(), group.end(),
            [](const AgentDefinition& a, const AgentDefinition& b) { return a.name < b.name; });
        all.insert(all.end(), group.begin(), group.end());
    }
    return all;
}

} // namespace mirovanti
