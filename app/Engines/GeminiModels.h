#pragma once

#include "core/Foundation/Environment.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <optional>
#include <variant>
#include <vector>

namespace mirovanti {

class BlockingProjectHost;

// The agy models an account may use: "agy models" is run once per account
// home in the background; until it has listed something, and when it fails,
// a built-in list answers. Safe from any thread.
namespace GeminiModels {

struct Model {
    QString slug;
    QString name;
    QString detail;

    bool operator==(const Model&) const = default;
};

// The state of one home's listing: running, listed, or unavailable for the reason given.
struct Discovery {
    enum class State { discovering, listed, unavailable };
    State state = State::discovering;
    QString message; // why, when unavailable

    bool operator==(const Discovery&) const = default;
};

struct Catalog {
    std::vector<Model> models;
    Discovery discovery;
};

// The home's models at once (none: the user's home); the first call for a
// home starts its listing with `environment` laid over ours.
Catalog catalog(const std::optional<QString>& home, const Environment& environment);
// How long "agy models" may take; then its process group is killed.
inline constexpr std::chrono::milliseconds listingTimeLimit {20000};

// Runs the listing now on this thread and records its outcome for the home.
Discovery refreshNow(const std::optional<QString>& home, const Environment& environment, BlockingProjectHost& host,
                     std::chrono::milliseconds timeLimit = listingTimeLimit);
// The models of "agy models" output: slug, a tab, the name; other lines are skipped.
std::vector<Model> parseListing(const QString& output);
// The display name of a slug in the default home's catalogue, else the slug.
QString label(const QString& slug);

// Says when a home's listing has ended, so that a view showing the built-in
// list can show what agy listed. Emitted on the thread that ran the listing.
class Listings : public QObject {
    Q_OBJECT
public:
    static Listings& shared();

Q_SIGNALS:
    void ended();
};

} // namespace GeminiModels
} // namespace mirovanti
