// The wheel's lists: projects stamped by recent work and ranked, tabs titled,
// bubble labels and ids, and what choosing a bubble does.

#include "app/Models/AppSettings.h"
#include "app/SectionWheel/NotchProjects.h"
#include "app/SectionWheel/WorkRecency.h"
#include "app/Store/ProjectStore.h"
#include "app/Web/GlobalBrowser.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "tests/support/TestEnvironment.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Stamps work on projects with a counting clock, then checks how the stamps, the selection and the
// pins order the bubbles. The recency tests each build a ProjectStore in a temporary folder and
// hand WorkRecency their own cleared defaults. NotchProjects takes neither a store nor defaults,
// so the list test puts its stamps in the standard defaults, and the tab test works on the shared
// browser and settings. Because those are shared, a test sets the value it is about to see
// changed.
class WorkRecencyTest : public ::testing::Test {
protected:
    // WorkRecency keeps its stamps in these defaults, so a stamp left by another test would change
    // what is read here.
    void SetUp() override { clearDefaults(defaults); }

    Project project(const QString& name, bool pinned = false)
    {
        Project made;
        made.name = name;
        made.isPinned = pinned;
        return made;
    }

    // A clock that moves a second each time it is read.
    std::function<QDateTime()> ticking()
    {
        // The count goes up before it is used, so the first reading is 9:00:01 and ticks equals
        // the number of stamps taken.
        return [this] { return start.addSecs(++ticks); };
    }

    Defaults defaults { QStringLiteral("test.workRecency") };
    QTemporaryDir folder;
    const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    int ticks = 0;
};

} // namespace

TEST_F(WorkRecencyTest, ASelectionIsStampedOnceUntilAnotherComesBetween)
{
    ProjectStore store(folder.filePath("projects.json"));
    const Project a = project("A");
    const Project b = project("B");
    store.setProjects({ a, b });
    WorkRecency recency(defaults, ticking());
    // Selected before anything watches, so the first stamp can only come from watch itself.
    store.setSelectedProjectID(a.id);
    recency.watch(store);
    EXPECT_EQ(ticks, 1) << "the current selection is stamped at once";
    recency.watch(store);
    // Passing through no selection does not count as other work: A is still the last project
    // stamped, so choosing it again takes no new stamp.
    store.setSelectedProjectID(std::nullopt);
    store.setSelectedProjectID(a.id);
    EXPECT_EQ(ticks, 1);
    store.setSelectedProjectID(b.id);
    store.setSelectedProjectID(a.id);
    // B took the second tick and A the third, which is why A now stands at start plus three
    // seconds.
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(recency.stamps().value(a.id), start.addSecs(3));
    EXPECT_EQ(recency.rank(a.id, b.id), start.addSecs(3));
    // The second argument is the selected project. It ranks beyond any real stamp and an unknown
    // project ranks before any, so a plain comparison of dates sorts all three kinds.
    EXPECT_GT(recency.rank(b.id, b.id), start.addYears(1000));
    EXPECT_LT(recency.rank(QUuid::createUuid(), b.id), start.addYears(-1000));
}

TEST_F(WorkRecencyTest, StampsAreReadInEitherCaseAndWrittenInUpperCase)
{
    const QUuid kept = QUuid::createUuid();
    const QString lower = uuidText(kept).toLower();
    // A key that is no id costs only its own entry; the good one beside it is still read.
    defaults.setValue("notchSwitcherWorkRecency", QVariantMap { { lower, 1000.0 }, { "not an id", 5.0 } });
    ProjectStore store(folder.filePath("projects.json"));
    const Project a = project("A");
    store.setProjects({ a });
    WorkRecency recency(defaults, ticking());
    EXPECT_EQ(recency.stamps().value(kept), fromReferenceSeconds(1000));
    store.setSelectedProjectID(a.id);
    recency.watch(store);
    // The new stamp rewrites the whole record: the old entry returns under its upper case key, in
    // place of the lower case one, and A joins it.
    const QVariantMap stored = defaults.value("notchSwitcherWorkRecency").toMap();
    EXPECT_EQ(stored.size(), 2);
    EXPECT_TRUE(stored.contains(uuidText(kept)));
    EXPECT_TRUE(stored.contains(uuidText(a.id)));
    EXPECT_FALSE(stored.contains(lower));
    EXPECT_FALSE(stored.contains("not an id"));
}

TEST_F(WorkRecencyTest, ARecordWithOneValueThatIsNoTimeIsIgnored)
{
    // Unlike a bad key, a bad value voids the whole record, the good 1000.0 included.
    defaults.setValue("notchSwitcherWorkRecency",
        QVariantMap { { uuidText(QUuid::createUuid()), 1000.0 }, { uuidText(QUuid::createUuid()), "soon" } });
    EXPECT_TRUE(WorkRecency(defaults).stamps().isEmpty());
}

TEST_F(WorkRecencyTest, TheProjectListPutsTheSelectedFirstThenRecentThenPinned)
{
    ProjectStore store(folder.filePath("projects.json"));
    const Project plain = project("plain");
    const Project pinned = project("pinned", true);
    const Project older = project("older");
    const Project recent = project("recent");
    const Project chosen = project("chosen");
    const Project last = project("last");
    // Stored in an order unlike the expected one, so the ranking has to move things.
    store.setProjects({ plain, pinned, older, recent, chosen, last });
    // Stamps of earlier runs, read when the shared record is first used (here).
    Defaults::standard().setValue("notchSwitcherWorkRecency",
        QVariantMap { { uuidText(older.id), 1000.0 }, { uuidText(recent.id), 2000.0 } });
    store.setSelectedProjectID(chosen.id);
    std::vector<QString> titles;
    for (const NotchProject& bubble : NotchProjects::work())
        titles.push_back(bubble.title);
    // The chosen project leads although it has no earlier stamp; 2000 beats 1000; the pin counts
    // only among the unstamped; plain and last tie and keep their stored order.
    EXPECT_EQ(titles, (std::vector<QString> { "chosen", "recent", "older", "pinned", "plain", "last" }));
    const NotchProject first = NotchProjects::work().front();
    EXPECT_EQ(first.id(), "work:" + uuidText(chosen.id));
    EXPECT_TRUE(first.tint.has_value());
}

TEST(NotchProjectTest, ABubbleShowsTheFirstLetterOrDigitOfItsTitle)
{
    // The last title begins with a character that takes two UTF-16 units, so the initial has to be
    // a whole code point and not a single QChar. Titles without a letter or digit fall back to the
    // bullet.
    const std::pair<const char*, const char*> cases[] = {
        { "-- 2x", "2" },
        { "éclair", "É" },
        { "!!!", "•" },
        { "", "•" },
        { "shop", "S" },
        { "  𝒳 math", "𝒳" },
    };
    for (const auto& [title, initial] : cases)
        EXPECT_EQ(NotchProject::initial(QString::fromUtf8(title)), QString::fromUtf8(initial)) << title;
}

TEST(NotchProjectTest, TabsAreTitledByHostElseAddressAndChosenInTheBrowser)
{
    GlobalBrowser& browser = GlobalBrowser::shared();
    const BrowserTab withHost = browser.addTab(QStringLiteral("https://docs.example.org/guide"), false, false);
    const BrowserTab withoutHost = browser.addTab(QStringLiteral("about:blank"), false, false);
    std::optional<NotchProject> hosted;
    std::optional<NotchProject> bare;
    // Looked up by id, since the shared browser may hold other tabs.
    for (const NotchProject& bubble : NotchProjects::tabs()) {
        if (bubble.target.id == withHost.id)
            hosted = bubble;
        if (bubble.target.id == withoutHost.id)
            bare = bubble;
    }
    ASSERT_TRUE(hosted && bare);
    EXPECT_EQ(hosted->title, "docs.example.org");
    EXPECT_EQ(bare->title, "about:blank");
    EXPECT_FALSE(hosted->tint);
    EXPECT_EQ(hosted->id(), "tab:" + uuidText(withHost.id));

    // Set to another section first, so that "browser" below can only come from opening the tab.
    AppSettings::shared().setAppSectionName("work");
    NotchProjects::open(*hosted);
    EXPECT_EQ(browser.selectedTab()->id, withHost.id);
    EXPECT_EQ(AppSettings::shared().appSectionName(), "browser");
}
