#pragma once

#include "app/Remote/DailySummaryAccess.h"

namespace mirovanti {

// The day's digest store, the call brief and knowledge search, as the
// evening call and the phone's daily routes reach them.
class PhoneDailySummaries final : public DailySummaryAccess {
public:
    QFuture<QString> rawFacts(const QDateTime& now) override;
    std::optional<CachedDay> cachedDay(const QDateTime& day) override;
    QFuture<Json> digest(const QDateTime& day, const std::optional<QString>& project, bool refresh) override;
    QFuture<QString> brief(const Project& project, const QDateTime& now) override;
    QFuture<QString> knowledge(const Project& project, const QString& query) override;
};

} // namespace mirovanti
