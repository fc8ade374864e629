#include "Models/TeamBriefing.h"

#include "Foundation/StoredFile.h"
#include "Harness/HarnessText.h"

#include <QHash>
#include <QStringList>

namespace mirovanti::TeamBriefing {

namespace {
constexpr qsizetype bodyLimit = 2000;
}

QString path(const QString& projectPath)
{
    return projectPath + QStringLiteral("/.mirovanti/team.md");
}

std::optional<Loaded> load(const QString& projectPath)
{
    const auto text = readUtf8File(path(projectPath));
    if (!text)
        return std::nullopt;
    Loaded loaded = parse(*text);
    const QString& body = loaded.body;
    const bool onlyComment = body.startsWith(QLatin1String("<!--")) && body.endsWith(QLatin1String("-->"))
        && body.count(QLatin1String("<!--")) == 1;
    if (body.isEmpty() || onlyComment)
        return std::nullopt;
    return loaded;
}

Loaded parse(const QString& text)
{
    QHash<QString, QString> keys;
    QString body = text;
    if (text.startsWith(QLatin1String("---"))) {
        body.clear();
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (text::trimmedSpacesAndTabs(line) == QLatin1String("---")) {
                body = lines.mid(i + 1).join(QLatin1Char('\n'));
                break;
            }
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString key = text::trimmedSpacesAndTabs(QStringView(line).left(colon));
            QString value = text::trimmedSpacesAndTabs(QStringView(line).mid(colon + 1));
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            if (!key.isEmpty() && !keys.contains(key))
                keys.insert(key, value);
        }
    }
    Loaded loaded;
    loaded.body = body.trimmed();
    if (text::characterCount(loaded.body) > bodyLimit) {
        loaded.body = text::leadingCharacters(loaded.body, bodyLimit);
        loaded.truncated = true;
    }
    const auto value = [&](const QString& key) -> std::optional<QString> {
        const QString found = keys.value(key);
        return found.isEmpty() ? std::nullopt : std::optional(found);
    };
    loaded.name = value(QStringLiteral("name"));
    loaded.updated = value(QStringLiteral("updated"));
    return loaded;
}

} // namespace mirovanti::TeamBriefing
