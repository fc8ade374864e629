/*
 * Checks the project list that BrisentaProjects keeps over a BrisentaStore: its naming helpers,
 * adding, renaming, removing, the active project, and what comes back after a restart. The tests
 * that need a database open a store on a file in the fixture's temporary folder, build the list
 * over it and replace its clock with one that moves forward at each reading. The order checks rest
 * on that clock, since the project opened last stands first. Results are read from the list and,
 * where persistence matters, from the store as well.
 */
#include "app/Brisenta/BrisentaProjects.h"

#include "app/Brisenta/BrisentaStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class BrisentaProjectsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("app.db"));
    qint64 now = 1000;

    void ticking(BrisentaProjects& projects)
    {
        // The first reading is 1010, the next 1020, so two readings are never equal and the order
        // of openings is certain even when calls follow within a millisecond.
        projects.clock = [this] { return now += 10; };
    }

    static QStringList names(const BrisentaProjects& projects)
    {
        QStringList names;
        for (const BrisentaProject& project : projects.projects())
            names.append(project.name);
        return names;
    }
};

} // namespace

TEST_F(BrisentaProjectsTest, NamesIdsAndInitials)
{
    // The id comes from the path alone, so two folders both called canvas stay apart. The values
    // are pinned because adding a folder again finds its project through the same derivation.
    EXPECT_EQ(BrisentaProjects::id(""), "811c9dc5");
    EXPECT_EQ(BrisentaProjects::id("/home/u/canvas"), "84b6710a");
    EXPECT_EQ(BrisentaProjects::id("/tmp/canvas"), "05b4b078");

    // Runs of anything but ASCII letters and digits become one hyphen, and hyphens at the ends go:
    // in Café Menu the é and the space together give caf-menu. If nothing is left, the slug is
    // untitled.
    const std::pair<const char*, const char*> slugs[] = {
        {"  Café Menu 2 ", "caf-menu-2"}, {"!!!", "untitled"}, {"", "untitled"}, {"\tMy App!\t", "my-app"},
        {"--a--b--", "a-b"}};
    for (const auto& [name, slug] : slugs)
        EXPECT_EQ(BrisentaProjects::slug(QString::fromUtf8(name)), slug) << name;

    // Trailing slashes are ignored, but a path made only of slashes comes back whole instead of as
    // an empty name.
    const std::pair<const char*, const char*> bases[] = {
        {"///", "///"}, {"", ""}, {"/", "/"}, {"/home/u/canvas", "canvas"}, {"/home/u/canvas//", "canvas"}, {"a", "a"}};
    for (const auto& [path, base] : bases)
        EXPECT_EQ(BrisentaProjects::basename(path), base) << path;

    // Initials are the first two characters of the trimmed name, not the first of each word. An e
    // with a combining accent counts as one character, and a blank name gives two middle dots.
    const std::pair<const char*, const char*> initials[] = {
        {"ab cd", "AB"}, {"x", "X"}, {"   ", "\u00b7\u00b7"}, {"\t é", "É"}, {"e\u0301tude", "E\u0301T"}};
    for (const auto& [name, expected] : initials)
        EXPECT_EQ((BrisentaProject {"", QString::fromUtf8(name), "", 0, 0, {}}.initials()), QString::fromUtf8(expected))
            << name;
}

TEST_F(BrisentaProjectsTest, AddingTheSameFolderAgainRefreshesTheOneProject)
{
    BrisentaStore store(path);
    BrisentaProjects projects(store);
    ticking(projects);
    const BrisentaProject first = projects.add("/work/a", QStringLiteral("  Alpha "));
    EXPECT_EQ(first.name, "Alpha");
    EXPECT_EQ(first.id, BrisentaProjects::id("/work/a"));
    // Equal although the clock moves at each reading: a first add uses one reading for both times.
    EXPECT_EQ(first.createdAt, first.lastOpenedAt);
    // A blank name counts as none, so the folder's own name is used.
    projects.add("/work/b", QStringLiteral("   "), QStringLiteral("w1"));
    EXPECT_EQ(names(projects), (QStringList {"b", "Alpha"}));

    // Without a name the stored one stays. Only the opening time changes, which moves the project
    // to the front.
    const BrisentaProject again = projects.add("/work/a");
    EXPECT_EQ(again.createdAt, first.createdAt);
    EXPECT_GT(again.lastOpenedAt, first.lastOpenedAt);
    EXPECT_EQ(again.name, "Alpha");
    EXPECT_EQ(names(projects), (QStringList {"Alpha", "b"}));
    // A name given again replaces the stored one as given.
    EXPECT_EQ(projects.add("/work/a", QStringLiteral(" A2 ")).name, " A2 ");
    EXPECT_EQ(projects.add("/work/b").workspaceID, "w1");

    // Paths are compared as written: with and without the final slash they are two projects, which
    // makes four with a and b.
    projects.add("/work/p");
    projects.add("/work/p/");
    EXPECT_EQ(projects.projects().size(), 4);
    EXPECT_EQ(projects.add("/").name, "/");
}

TEST_F(BrisentaProjectsTest, RenamingRemovingAndTheActiveProject)
{
    BrisentaStore store(path);
    BrisentaProjects projects(store);
    ticking(projects);
    const QString a = projects.add("/work/a").id;
    const QString b = projects.add("/work/b").id;
    // Renaming trims the name and ignores a blank one or an unknown id. It does not count as
    // opening, so b stays first.
    projects.rename(a, QStringLiteral("  New A  "));
    projects.rename(b, QStringLiteral(" \t "));
    projects.rename(QStringLiteral("nope"), QStringLiteral("X"));
    EXPECT_EQ(names(projects), (QStringList {"b", "New A"}));

    projects.setActiveProject(b);
    // Removing another project leaves the active one alone; removing the active one clears it in
    // the list and in the store.
    projects.remove(a);
    EXPECT_EQ(projects.activeProjectID(), b);
    EXPECT_EQ(store.value("activeProjectId"), b);
    projects.remove(b);
    EXPECT_EQ(projects.activeProjectID(), std::nullopt);
    EXPECT_EQ(store.value("activeProjectId"), std::nullopt);
    EXPECT_TRUE(projects.projects().isEmpty());
    EXPECT_TRUE(store.projects().empty());
}

TEST_F(BrisentaProjectsTest, ARestartBringsTheListBackNewestOpenedFirst)
{
    {
        // This scope closes the first store, so that what follows can only come from the file.
        BrisentaStore store(path);
        BrisentaProjects projects(store);
        ticking(projects);
        const QString a = projects.add("/work/a").id;
        projects.add("/work/b", std::nullopt, QStringLiteral("w"));
        projects.add("/work/c");
        projects.touch(a);
        projects.touch(QStringLiteral("missing"));
        // An id that is not in the list is accepted here, and it is still there after the reload.
        projects.setActiveProject(QStringLiteral("not-listed"));
        projects.finishOnboarding(true);
    }
    BrisentaStore store(path);
    BrisentaProjects projects(store);
    EXPECT_EQ(names(projects), (QStringList {"a", "c", "b"}));
    EXPECT_EQ(projects.projects()[2].workspaceID, "w");
    EXPECT_EQ(projects.projects()[1].workspaceID, std::nullopt);
    EXPECT_EQ(projects.activeProjectID(), "not-listed");
    EXPECT_TRUE(projects.onboardingDone());
    EXPECT_TRUE(projects.onboardingSkipped());
    projects.setActiveProject(std::nullopt);
    EXPECT_EQ(store.value("activeProjectId"), std::nullopt);
}
