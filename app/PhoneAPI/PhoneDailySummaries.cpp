#include "app/PhoneAPI/PhoneDailySummaries.h"

#include "app/PhoneAPI/DailyDigestStore.h"
#include "app/PhoneAPI/PhoneBrief.h"
#include "app/PhoneAPI/PhoneKnowledge.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QCoreApplication>

namespace mirovanti {

QFuture<QString> PhoneDailySummaries::rawFacts(const QDateTime& now)
{
    return receivedBy(QCoreApplication::instance(), DailyDigestStore::shared().facts(now, std::nullopt))
        .then(QCoreApplication::instance(),
            [now](const std::vector<DailyDigest::ProjectFacts>& facts) {
                return DailyDigest::raw(facts, DailyDigestStore::format(now, QStringLiteral("yyyy-MM-dd")));
            });
}

std::optional<DailySummaryAccess::CachedDay> PhoneDailySummaries::cachedDay(const QDateTime& day)
{
    const std::optional<DailyDigestStore::Cached> cached = DailyDigestStore::shared().cached(day, std::nullopt);
    if (!cached)
        return std::nullopt;
    return CachedDay { cached->raw, cached->spoken };
}

QFuture<Json> PhoneDailySummaries::digest(const QDateTime& day, const std::optional<QString>& project, bool refresh)
{
    return DailyDigestStore::shared().digest(day, project, refresh);
}

QFuture<QString> PhoneDailySummaries::brief(const Project& project, const QDateTime& now)
{
    return PhoneBrief::build(project, now);
}

QFuture<QString> PhoneDailySummaries::knowledge(const Project& project, const QString& query)
{
    return PhoneKnowledge::search(project, query);
}

} // namespace mirovanti
