#pragma once

// What the evening call and the phone's daily routes need of the day's
// digest, the call brief and knowledge search, which live in a higher folder:
// the launch installs them here. Main thread.

#include "core/Foundation/Json.h"

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

namespace mirovanti {

struct Project;

class DailySummaryAccess {
public:
    // Of the whole-day digest cached for a day.
    struct CachedDay {
        QString raw;
        QString spoken;
    };

    virtual ~DailySummaryAccess() = default;

    // The raw facts text of every project for the day of `now`.
    virtual QFuture<QString> rawFacts(const QDateTime& now) = 0;
    // The whole-day cache of the day; none when it is missing or unreadable.
    virtual std::optional<CachedDay> cachedDay(const QDateTime& day) = 0;
    // The digest payload ("day", "at", "spoken", "projects") of the day, for
    // one project or (none) all; fails with the store's error.
    virtual QFuture<Json> digest(const QDateTime& day, const std::optional<QString>& project, bool refresh) = 0;
    // The call brief of the project.
    virtual QFuture<QString> brief(const Project& project, const QDateTime& now) = 0;
    // The knowledge answer for the query, as given.
    virtual QFuture<QString> knowledge(const Project& project, const QString& query) = 0;

    // What the launch installed; none before (and in tests that install none).
    static std::shared_ptr<DailySummaryAccess> installed();
    static void install(std::shared_ptr<DailySummaryAccess> summaries);
};

} // namespace mirovanti
