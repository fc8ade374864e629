// The design browser's per-scope state in the user defaults, and the order
// of its designs.
#include "app/Design/DesignProjectNavigation.h"
#include "app/Design/DesignMigration.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Fixed, so that the expected key can be spelled out; written in lower case here, while the key
// holds it in upper case.
const QUuid workID("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}");

// Builds a design with only the fields that matter for sorting; `created` and `updated` are the
// same, in seconds.
DesignProject design(const QString& id, qint64 created)
{
    DesignProject project;
    project.id = QUuid(id);
    project.name = id.left(4);
    project.created = project.updated = QDateTime::fromSecsSinceEpoch(created, Qt::UTC);
    return project;
}

// Reduces designs to their id texts, so an order can be compared as a list and is readable when a
// check fails.
QStringList ids(const std::vector<DesignProject>& projects)
{
    QStringList out;
    for (const DesignProject& project : projects)
        out << uuidText(project.id);
    return out;
}

class DesignNavigation : public ::testing::Test {
protected:
    DesignNavigation() { clearDefaults(*defaults); }
    ~DesignNavigation() override { QFile::remove(Defaults::domainPath(domain)); }
    // Writes the defaults out and opens the same domain anew, so what is read next comes from
    // storage. The old object is destroyed, so references to it must not be used afterwards; go
    // through `defaults` again.
    void restart()
    {
        defaults->sync();
        defaults = std::make_unique<Defaults>(domain);
    }

    // Random per test, so runs do not see each other's values. It must stay above `defaults`,
    // whose initialiser uses it.
    QString domain = QStringLiteral("test.design-navigation.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<Defaults> defaults = std::make_unique<Defaults>(domain);
};

TEST_F(DesignNavigation, KeysAreTheScopesNamesAndSurviveARestartUnchanged)
{
    // The path is cleaned before it becomes part of the key, so different spellings of one folder
    // share their state.
    const DesignProjectNavigation folder(QStringLiteral("/a/b/../c"), *defaults);
    EXPECT_EQ(folder.key(), QStringLiteral("designProjectNavigation:/a/c"));
    const DesignProjectNavigation work(QStringLiteral("host-1"), workID, *defaults);
    // The middle part is the Base64 of "host-1", which keeps a host id containing ":" from
    // blurring the key's separators.
    EXPECT_EQ(work.key(), QStringLiteral("workDesignNavigation:aG9zdC0x:1B4E28BA-2FA1-11D2-883F-0016D3CCA427"));

    // A folder with a backslash, and a host id whose Base64 holds "/" and "+"
    // (no UTF-8 text encodes to "//": the defaults' own test covers that key).
    const QString slashyHost = QStringLiteral("??~?");
    const QUuid opened = QUuid::createUuid();
    // The 123 ms are needed by the sorting check after the restart.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC);
    {
        // Both navigations live in an inner block, so they are gone before `restart` replaces the
        // defaults they were given.
        DesignProjectNavigation backslash(QStringLiteral("/x\\y/designs"), *defaults);
        backslash.open(opened, when);
        DesignProjectNavigation base64(slashyHost, workID, *defaults);
        EXPECT_TRUE(base64.key().contains(QStringLiteral("Pz9+Pw==")));
        base64.open(opened, when);
    }
    restart();
    EXPECT_TRUE(defaults->keys().contains(QStringLiteral("designProjectNavigation:/x\\y/designs")));
    const DesignProjectNavigation backslash(QStringLiteral("/x\\y/designs"), *defaults);
    const DesignProjectNavigation base64(slashyHost, workID, *defaults);
    EXPECT_EQ(backslash.level(), DesignProjectNavigation::Level::project);
    EXPECT_EQ(base64.level(), DesignProjectNavigation::Level::project);
    // The stored date comes back to the millisecond: it still wins over a later creation.
    std::vector<DesignProject> projects {design(QStringLiteral("{00000000-0000-0000-0000-000000000001}"), 1'800'000'000),
                                         design(opened.toString(), 1)};
    EXPECT_EQ(ids(base64.sorted(projects)).first(), uuidText(opened));
    // The folder without the backslash is another scope.
    EXPECT_EQ(DesignProjectNavigation(QStringLiteral("/x/y/designs"), *defaults).level(),
              DesignProjectNavigation::Level::projects);
}

TEST_F(DesignNavigation, AnUnreadableRecordIsTheDefaultStateAndIsNotRewritten)
{
    // Only the key is taken from this navigation; the records are then written under it directly.
    const QString key = DesignProjectNavigation(QStringLiteral("/d"), *defaults).key();
    // Each record has one defect: no `opened`, an unknown level, no `level`, a key that is no id,
    // an array for `opened`, and text that is not JSON. One defect discards the whole record, even
    // where the level by itself reads "project".
    const std::vector<QByteArray> stored {
        R"({"level":"project"})",
        R"({"level":"elsewhere","opened":{}})",
        R"({"opened":{}})",
        R"({"level":"project","opened":{"not-an-id":1}})",
        R"({"level":"project","opened":[]})",
        "not json",
    };
    for (const QByteArray& bytes : stored) {
        defaults->setValue(key, bytes);
        const DesignProjectNavigation navigation(QStringLiteral("/d"), *defaults);
        EXPECT_EQ(navigation.level(), DesignProjectNavigation::Level::projects) << bytes.toStdString();
        // Loading must not write: the bytes that could not be read stay as they were.
        EXPECT_EQ(defaults->value(key).toByteArray(), bytes);
    }
    // The counterpart: a well-formed record with no opened designs is accepted, which shows that
    // the records above failed by their content and not by a wrong key.
    defaults->setValue(key, QByteArray(R"({"level":"project","opened":{}})"));
    EXPECT_EQ(DesignProjectNavigation(QStringLiteral("/d"), *defaults).level(), DesignProjectNavigation::Level::project);
}

TEST_F(DesignNavigation, OpeningWritesAtOnceAndGoingBackKeepsTheDates)
{
    DesignProjectNavigation navigation(QStringLiteral("/d"), *defaults);
    QSignalSpy changes(&navigation, &DesignProjectNavigation::changed);
    const QUuid id = QUuid::createUuid();
    navigation.open(id, QDateTime::fromSecsSinceEpoch(2'000'000'000, Qt::UTC));
    EXPECT_EQ(changes.count(), 1);
    // Read from the defaults with no `sync` or other call in between, so `open` itself must have
    // stored the record.
    const QByteArray stored = defaults->value(navigation.key()).toByteArray();
    const Json json = Json::parse(stored.constBegin(), stored.constEnd());
    EXPECT_EQ(json["level"], "project");
    EXPECT_TRUE(json["opened"].contains(uuidText(id).toStdString()));

    navigation.showProjects();
    EXPECT_EQ(navigation.level(), DesignProjectNavigation::Level::projects);
    // A second navigation on the same scope starts from the stored record, so it shows that going
    // back was saved too.
    const DesignProjectNavigation again(QStringLiteral("/d"), *defaults);
    EXPECT_EQ(again.level(), DesignProjectNavigation::Level::projects);
    // The rival's creation at 1'900'000'000 lies before the opening at 2'000'000'000 but long
    // after the other's creation at 1. The opened design comes first only if its date survived
    // `showProjects`.
    std::vector<DesignProject> projects {design(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"), 1'900'000'000),
                                         design(id.toString(), 1)};
    EXPECT_EQ(ids(again.sorted(projects)).first(), uuidText(id));
}

TEST_F(DesignNavigation, SortedIsNewestFirstWithTiesByUpperCaseID)
{
    DesignProjectNavigation navigation(QStringLiteral("/d"), *defaults);
    const DesignProject oldest = design(QStringLiteral("{cccccccc-0000-0000-0000-000000000000}"), 100);
    // Shares the date 200 with `tieHigh`; its id starts with 0A, which sorts before BB.
    const DesignProject tieLow = design(QStringLiteral("{0aaaaaaa-0000-0000-0000-000000000000}"), 200);
    const DesignProject tieHigh = design(QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000000}"), 200);
    const DesignProject newest = design(QStringLiteral("{dddddddd-0000-0000-0000-000000000000}"), 300);
    // `tieHigh` is passed before `tieLow`, so a sort that merely kept the input order of equal
    // dates would fail.
    EXPECT_EQ(ids(navigation.sorted({oldest, tieHigh, newest, tieLow})),
              ids({newest, tieLow, tieHigh, oldest}));
    // Opening the oldest (never opened so far, so sorted by creation) brings it to the front.
    navigation.open(oldest.id, QDateTime::fromSecsSinceEpoch(400, Qt::UTC));
    EXPECT_EQ(ids(navigation.sorted({oldest, tieHigh, newest, tieLow})),
              ids({oldest, newest, tieLow, tieHigh}));
    // Another scope keeps its own dates.
    const DesignProjectNavigation work(QStringLiteral("local"), workID, *defaults);
    // Here `oldest` has no opening date, so creation decides again: 300 before 100.
    EXPECT_EQ(ids(work.sorted({oldest, newest})), ids({newest, oldest}));
}

} // namespace
