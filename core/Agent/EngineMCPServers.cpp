#include "Agent/EngineMCPServers.h"

#include "Foundation/Json.h"

namespace mirovanti {

QFuture<EngineMCPListing> EngineMCPAdapter::list()
{
    const QString name = program();
    return run(listArguments()).then([this, name](const EngineMCPCommandResult& result) {
        if (result.status != 0)
            return EngineMCPListing {{}, {}, EngineMCPServers::failure(name, result.status, result.output)};
        return parseList(result.output);
    });
}

namespace EngineMCPServers {

const QSet<QString>& ownNames()
{
    static const QSet<QString> names {QStringLiteral("mirovanti-browser"), QStringLiteral("tasks"),
                                      QStringLiteral("memory"), QStringLiteral("design-knowledge"),
                                      QStringLiteral("design-studio")};
    return names;
}

QString failure(const QString& program, qint32 status, const QString& output)
{
    const QString words = output.trimmed();
    if (!words.isEmpty())
        return words;
    return program + QStringLiteral(" exited with status ") + QString::number(status);
}

namespace ListingCache {

namespace {
QHash<QString, EngineMCPListing>& listings()
{
    static QHash<QString, EngineMCPListing> table;
    return table;
}
} // namespace

QString key(HarnessProvider provider, const QString& location, const QUuid& project)
{
    return toString(provider) + QLatin1Char('|') + location + QLatin1Char('|') + uuidText(project);
}

std::optional<EngineMCPListing> listing(const QString& key)
{
    const auto it = listings().constFind(key);
    return it == listings().cend() ? std::nullopt : std::optional(*it);
}

void store(const EngineMCPListing& listing, const QString& key)
{
    listings().insert(key, listing);
}

} // namespace ListingCache
} // namespace EngineMCPServers
} // namespace mirovanti
