// Which listed project folders of a host may become projects of the app,
// and the server's projects root they are judged by.

#include "core/Host/HostValues.h"
#include "core/Host/HostdProjectRecord.h"
#include "core/Host/RemoteProjectDiscovery.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// An empty origin stands for a record that names none, which is judged differently from one with
// an empty string.
struct EligibilityCase {
    const char* path;
    std::optional<QString> origin;
    bool eligible;
};

} // namespace

TEST(RemoteProjectDiscovery, EligibilityByPathOriginAndRoot)
{
    const QString root = "/home/dev/mirovanti/projects";
    // A relative path is refused whatever its origin, and so are certain dotted folder names
    // anywhere in the path. Those names match as whole components: .mirovanti is refused,
    // .mirovantix is not. Of the rest, the origins project and phone are accepted even outside the
    // root, a record without an origin only strictly below it, and other origins not at all, so
    // Project with a capital fails even inside the root. projectsX/app shares the root's letters
    // but not its folder, and app/.. is refused although its text begins with the root.
    const std::vector<EligibilityCase> cases = {
        {"srv/app", QString("project"), false},
        {"srv/app", QString("phone"), false},
        {"mirovanti/projects/app", std::nullopt, false},
        {"/srv/.mirovanti/app", QString("project"), false},
        {"/srv/app/.qelmar", QString("phone"), false},
        {"/home/dev/mirovanti/projects/.brisenta/app", std::nullopt, false},
        {"/srv/.mirovantix/app", QString("project"), true},
        {"/home/dev/mirovanti/projects/.mirovantix", std::nullopt, true},
        {"/srv/app", QString("phone"), true},
        {"/srv/app", QString("project"), true},
        {"/", QString("project"), true},
        {"/home/dev/mirovanti/projects/app", QString("Project"), false},
        {"/home/dev/mirovanti/projects/app", QString(""), false},
        {"/home/dev/mirovanti/projects/app", QString("daemon"), false},
        {"/home/dev/mirovanti/projects/app", std::nullopt, true},
        {"/home/dev/mirovanti/projects/team/app/sub", std::nullopt, true},
        {"/home/dev/mirovanti/projects", std::nullopt, false},
        {"/home/dev/mirovanti/projects/", std::nullopt, false},
        {"/home/dev/mirovanti/projects/app/..", std::nullopt, false},
        {"/home/dev/mirovanti/projectsX/app", std::nullopt, false},
        {"/srv/app", std::nullopt, false},
    };
    for (const EligibilityCase& each : cases) {
        HostdProjectRecord record;
        record.path = each.path;
        record.origin = each.origin;
        EXPECT_EQ(RemoteProjectDiscovery::eligible(record, root), each.eligible)
            << each.path << " " << qPrintable(each.origin.value_or("(none)"));
    }
    HostdProjectRecord below;
    below.path = "/data/work/app";
    // A trailing slash on the root makes no difference; the root itself, below, does not count as
    // lying under itself.
    EXPECT_TRUE(RemoteProjectDiscovery::eligible(below, "/data/work/"));
    EXPECT_FALSE(RemoteProjectDiscovery::eligible(below, "/data/work/app"));
}

TEST(RemoteProjectDiscovery, TheRootIsTheServersOwnElseInItsHome)
{
    HostInfo server("box", "Build box", "Linux", "x86_64", "/home/dev");
    EXPECT_EQ(RemoteProjectDiscovery::projectsRoot(server), "/home/dev/mirovanti/projects");
    // A home with a trailing slash must give the same root, without a double slash.
    server.home = "/home/dev/";
    EXPECT_EQ(RemoteProjectDiscovery::projectsRoot(server), "/home/dev/mirovanti/projects");
    // With both set, the root the server names wins over the one derived from its home.
    server.projectsRoot = "/data/work";
    EXPECT_EQ(RemoteProjectDiscovery::projectsRoot(server), "/data/work");
}
