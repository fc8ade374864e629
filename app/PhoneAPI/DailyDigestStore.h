#pragma once

// The digest of a day for the phone and the evening call: the facts of every
// project that had something going on (or of the one the selector names),
// their raw text and a summary spoken from it, built once and cached as one
// file per day and selector in the support folder's "daily" folder. A cached
// digest is handed out unchanged until a refresh replaces it. GUI thread;
// git, the files and the engine run off it.

#include "core/Phone/DailyDigest.h"
#include "core/Phone/DailySpeaker.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

struct Project;

class DailyDigestStore : public QObject {
    Q_OBJECT
public:
    // One cache file.
    struct Cached {
        QString day; // "yyyy-MM-dd"
        QString at; // "HH:mm", when it was built
        QString spoken; // the summary, the facts with the fallback, or empty without facts
        QString raw;
        std::vector<DailyDigest::ProjectFacts> projects;

        Json toJson() const;
        static Cached fromJson(const JsonDecoder& decoder);
        bool operator==(const Cached&) const = default;
    };

    struct Options {
        // Speaks every digest; none: each digest makes its own for its lead project.
        std::shared_ptr<const DailySpeaker> speaker;
        // None: "daily" in the support folder.
        std::optional<QString> directory;
        // None: the live project store's projects, in sidebar order.
        std::function<std::vector<Project>()> projects;
        // None: the status entries of the project's live conversations.
        std::function<std::vector<PhoneStatus::Entry>(const Project&)> entries;
    };

    explicit DailyDigestStore(Options options = {}, QObject* parent = nullptr);
    static DailyDigestStore& shared();

    const QString& directory() const { return m_directory; }

    // The payload of the day holding `day` for the selector (a project's name
    // or upper-case id; none or empty: every project): {"day", "at",
    // "spoken", "projects"}, with a "notice" when a damaged cached digest was
    // kept aside and rebuilt. Never fails.
    QFuture<Json> digest(const QDateTime& day, const std::optional<QString>& project, bool refresh);
    // The facts of the day's projects from local midnight until now, projects
    // without any fact left out.
    QFuture<std::vector<DailyDigest::ProjectFacts>> facts(const QDateTime& day, const std::optional<QString>& project);
    // The cache file of a day and selector.
    QString cacheFile(const QDateTime& day, const std::optional<QString>& project) const;
    // The cached digest of the day and selector; none when missing or undecodable.
    std::optional<Cached> cached(const QDateTime& day, const std::optional<QString>& project) const;

    // In this computer's time zone, "yyyy-MM-dd" or "HH:mm".
    static QString format(const QDateTime& date, const QString& pattern);
    // What the phone gets: the cached value without its raw text.
    static Json payload(const Cached& cached);
    // The selector as it stands in a file name: letters, marks and digits as
    // they are, every other character as "%XX" per UTF-8 byte.
    static QString fileSelector(const QString& project);

private:
    std::vector<Project> projects() const;
    // No selector, or one that names a project by name or id.
    bool names(const std::optional<QString>& project) const;
    std::shared_ptr<const DailySpeaker> speakerFor(
        const std::vector<DailyDigest::ProjectFacts>& facts, const QString& raw) const;
    void store(const Cached& value, const QString& file) const;

    Options m_options;
    QString m_directory;
};

} // namespace mirovanti
