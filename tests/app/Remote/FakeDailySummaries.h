/*
 * Answers every question about a day from plain public fields, through futures that are already
 * finished or already failed when they are returned. A test fills in the answers, runs the code
 * that uses the interface, then reads the recorded calls, which stand in the order they were made.
 * Nothing here is locked, so the calls and the test's reads belong on one thread.
 */
#pragma once

// The day's digest, brief and knowledge as a test sets them, recording what
// it was asked.

#include "app/Models/Project.h"
#include "app/Remote/DailySummaryAccess.h"
#include "core/Foundation/Error.h"

#include <vector>

namespace mirovanti::test {

class FakeDailySummaries : public DailySummaryAccess {
public:
    QFuture<QString> rawFacts(const QDateTime&) override
    {
        ++rawCalls;
        return QtFuture::makeReadyFuture(raw);
    }
    std::optional<CachedDay> cachedDay(const QDateTime&) override { return cached; }
    QFuture<Json> digest(const QDateTime&, const std::optional<QString>& project, bool refresh) override
    {
        // Noted before the failure is looked at, so a request that fails is recorded as well.
        digests.push_back({ project, refresh });
        if (digestFailure)
            return QtFuture::makeExceptionalFuture<Json>(std::make_exception_ptr(Error(*digestFailure)));
        return QtFuture::makeReadyFuture(payload);
    }
    QFuture<QString> brief(const Project& project, const QDateTime&) override
    {
        briefed.push_back(project.name);
        return QtFuture::makeReadyFuture(briefText);
    }
    QFuture<QString> knowledge(const Project& project, const QString& query) override
    {
        searched.push_back({ project.name, query });
        // Echoes the query, so "auth" comes back as "found: auth" and a result can be matched to
        // its question.
        return QtFuture::makeReadyFuture(QStringLiteral("found: ") + query);
    }

    QString raw = QStringLiteral("დღე: 2026-12-29\n- commit-ები (1):");
    std::optional<CachedDay> cached;
    Json payload;
    std::optional<QString> digestFailure;
    QString briefText = QStringLiteral("PROJECT\nweb");
    int rawCalls = 0;
    std::vector<std::pair<std::optional<QString>, bool>> digests;
    std::vector<QString> briefed;
    std::vector<std::pair<QString, QString>> searched;
};

} // namespace mirovanti::test
