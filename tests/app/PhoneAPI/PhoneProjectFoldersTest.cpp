/*
 * Drives the phone's folder browser and project adding through their routes, on real folders under
 * the home directory. Each test works in its own numbered folder there. The endpoints use
 * whichever ProjectStore the test has constructed and refuse when there is none, so the store has
 * to exist before the call. Listings are checked for order, links and paths that lead out of home;
 * adding is checked in the answer, in the store and on disk.
 */
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"

#include "tests/app/PhoneAPI/PhoneRouteCall.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class PhoneProjectFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Answers are compared with these paths as text, so home is taken with its links resolved.
        home = QFileInfo(QDir::homePath()).canonicalFilePath();
        root = home + QStringLiteral("/Browse-") + QString::number(++round);
        ASSERT_TRUE(QDir().mkpath(root));
    }

    // Opening for writing is enough to create the empty file; the destructor closes it.
    static void touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Keeps the order of the answer, so comparing the result checks the sorting as well as the
    // selection.
    static std::vector<std::string> names(const Json& listing)
    {
        std::vector<std::string> found;
        for (const Json& entry : listing["entries"])
            found.push_back(entry["name"].get<std::string>());
        return found;
    }

    // Encoding keeps spaces, slashes and other special characters of the path inside the one query
    // value.
    static QByteArray locations(const QString& path)
    {
        return "projects/locations?path=" + QUrl::toPercentEncoding(path);
    }

    // The reason text is "Bad Request" for 403 and 405 too, not only for 400. Comparing the dumped
    // body means an extra field would also fail.
    static void expectRefused(const test::PhoneAnswer& answer, int status, const char* error)
    {
        EXPECT_EQ(answer.status, status) << error;
        EXPECT_EQ(answer.reason, "Bad Request") << error;
        EXPECT_EQ(answer.body.dump(), Json({ { "error", error } }).dump());
    }

    // Static because googletest builds a new fixture object for each test; an ordinary member
    // would start at 0 again and the tests would share a folder.
    inline static int round = 0;
    QString home;
    QString root;
    test::PhoneRouteCall call;
};

// Constructs no ProjectStore on purpose; the other tests here each make one before their first
// call.
TEST_F(PhoneProjectFoldersTest, WithoutAStoreNothingIsListedOrAdded)
{
    expectRefused(call("GET", "projects/locations"), 400, "no project store");
    expectRefused(call("POST", "projects/add", { { "path", root.toStdString() } }), 400, "no project store");
    // The method is checked first.
    expectRefused(call("POST", "projects/locations"), 405, "Use GET");
    expectRefused(call("GET", "projects/add"), 405, "Use POST");
}

TEST_F(PhoneProjectFoldersTest, TheBrowserListsOnlyVisibleFoldersInsideHome)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    // The escape cases below prove something only if the temporary folder really lies outside
    // home.
    ASSERT_FALSE(outside.path().startsWith(home + "/"));
    // The names separate three sort orders: by bytes B2, a, b10; without case a, b10, B2; without
    // case and with numbers by value a, B2, b10. The last is expected. The dotted folder must not
    // appear.
    for (const char* folder : { "b10", "B2", "a", ".hidden" })
        ASSERT_TRUE(QDir(root).mkdir(QString::fromLatin1(folder)));
    touch(root + "/file.txt");
    // Of the four links only this one is listed, since it leads to a folder inside home. The
    // others lead out of home, to a file and to nothing.
    ASSERT_TRUE(QFile::link(root + "/a", root + "/inner link"));
    ASSERT_TRUE(QFile::link(outside.path(), root + "/escape"));
    ASSERT_TRUE(QFile::link(root + "/file.txt", root + "/to file"));
    ASSERT_TRUE(QFile::link(root + "/gone", root + "/broken"));
    Project known;
    known.name = QStringLiteral("known");
    // Makes B2, the second entry of the listing, the one that is marked as a project.
    known.path = root + "/B2";
    store.setProjects({ known });

    const test::PhoneAnswer listing = call("GET", locations(root));
    ASSERT_EQ(listing.status, 200) << listing.body.dump();
    EXPECT_EQ(listing.reason, "OK");
    EXPECT_EQ(names(listing.body), (std::vector<std::string> { "a", "B2", "b10", "inner link" }));
    EXPECT_EQ(listing.body["path"], root.toStdString());
    EXPECT_EQ(listing.body["parent"], home.toStdString());
    // The fourth entry is "inner link": it keeps the link's name but gives the path of the folder
    // it points to.
    EXPECT_EQ(listing.body["entries"][3]["path"], (root + "/a").toStdString());
    EXPECT_EQ(listing.body["entries"][1]["isProject"], true);
    EXPECT_EQ(listing.body["entries"][0]["isProject"], false);

    // The same folder through the body, and with ".." that stays inside.
    EXPECT_EQ(call("GET", "projects/locations", { { "path", (root + "/a/..").toStdString() } }).body["path"],
        root.toStdString());
    // Home itself has no parent.
    EXPECT_TRUE(call("GET", locations(home)).body["parent"].is_null());

    // Five ways out of home: a foreign path, a link inside home that points out, the parent of
    // home, a climb of three levels from a folder one level down, and the file system root. They
    // are judged by where they end, so the link is refused although its own path is inside.
    const QString escapes[] = { outside.path(), root + "/escape", home + "/..", root + "/../../..", "/" };
    for (const QString& path : escapes) {
        SCOPED_TRACE(path.toStdString());
        expectRefused(call("GET", locations(path)), 403, "Choose a folder inside your home directory");
    }
    // These stay inside home but are no folder: a file, a link to one, a broken link and a missing
    // name. They get 400, where a path that leaves home gets 403.
    for (const QString& path : { root + "/file.txt", root + "/to file", root + "/broken", root + "/nope" }) {
        SCOPED_TRACE(path.toStdString());
        expectRefused(call("GET", locations(path)), 400, "That path is not a folder");
    }
}

TEST_F(PhoneProjectFoldersTest, WithoutAPathTheDefaultFolderIsListed)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    Project newest;
    // The default folder is the one that holds the newest project, so with the project at
    // root/newest the listing shows root, and "newest" is its only entry.
    newest.name = QStringLiteral("newest");
    newest.path = root + "/newest";
    newest.createdAt = QDateTime::currentDateTimeUtc().addYears(10);
    ASSERT_TRUE(QDir().mkpath(newest.path));
    store.setProjects({ newest });
    // An empty path counts the same as none at all.
    for (const QByteArray& target : { QByteArray("projects/locations"), QByteArray("projects/locations?path=") }) {
        const test::PhoneAnswer listing = call("GET", target);
        EXPECT_EQ(listing.body["path"], root.toStdString()) << target.toStdString();
        EXPECT_EQ(listing.body["default"], root.toStdString());
        EXPECT_EQ(names(listing.body), (std::vector<std::string> { "newest" }));
    }
    // A default that left home falls back to home.
    store.setProjects({});
    QTemporaryDir outside;
    // The parent of this project is the temporary folder outside home, which can't be the default.
    // The folder "p" itself isn't created.
    newest.path = outside.path() + "/p";
    store.setProjects({ newest });
    EXPECT_EQ(call("GET", "projects/locations").body["default"], home.toStdString());
}

TEST_F(PhoneProjectFoldersTest, AnExistingOrNewFolderBecomesAProject)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    store.setProjects({});
    ASSERT_TRUE(QDir(root).mkdir("existing"));

    // Each body is refused for one reason: nothing given, a path that is no text, a blank name, a
    // slash in the name, a dot name, and a name that is taken. A number as path counts as missing.
    const struct {
        Json body;
        const char* error;
    } refusals[] = {
        { Json::object(), "path or name is required" },
        { { { "path", 5 } }, "path or name is required" },
        { { { "name", "  " }, { "parent", root.toStdString() } }, "Enter a project name" },
        { { { "name", "a/b" }, { "parent", root.toStdString() } }, "The name cannot contain / or : or be . or .." },
        { { { "name", ".." }, { "parent", root.toStdString() } }, "The name cannot contain / or : or be . or .." },
        { { { "name", "existing" }, { "parent", root.toStdString() } }, "A folder with this name already exists" },
    };
    for (const auto& refusal : refusals)
        expectRefused(call("POST", "projects/add", refusal.body), 400, refusal.error);
    // The parent is held to the same home limit as a path.
    expectRefused(call("POST", "projects/add", { { "name", "x" }, { "parent", (home + "/..").toStdString() } }), 403,
        "Choose a folder inside your home directory");
    expectRefused(call("POST", "projects/add", { { "path", "/" } }), 403, "Choose a folder inside your home directory");
    // "path" comes from the body only.
    expectRefused(call("POST", "projects/add?path=" + QUrl::toPercentEncoding(root)), 400, "path or name is required");
    // None of the refusals above may leave a project behind.
    EXPECT_TRUE(store.projects().empty());

    const test::PhoneAnswer existing = call("POST", "projects/add", { { "path", (root + "/existing").toStdString() } });
    ASSERT_EQ(existing.status, 200) << existing.body.dump();
    ASSERT_EQ(store.projects().size(), 1u);
    const Project& made = store.projects().front();
    EXPECT_EQ(existing.body["project"]["id"], uuidText(made.id).toStdString());
    EXPECT_EQ(existing.body["project"]["name"], "existing");
    EXPECT_EQ(existing.body["project"]["exists"], true);
    // Added again: the same project, no second one.
    const test::PhoneAnswer again = call("POST", "projects/add", { { "path", (root + "/existing/").toStdString() } });
    // The second request ends the path with a slash, and the same id comes back: a different
    // spelling of a folder doesn't make another project.
    EXPECT_EQ(again.body["project"]["id"], uuidText(made.id).toStdString());
    EXPECT_EQ(store.projects().size(), 1u);

    // Unlike a path, a name with a parent makes a new folder and runs git init in it, which the
    // check for .git confirms.
    const test::PhoneAnswer fresh
        = call("POST", "projects/add", { { "name", "fresh" }, { "parent", root.toStdString() } });
    ASSERT_EQ(fresh.status, 200) << fresh.body.dump();
    EXPECT_EQ(fresh.body["project"]["name"], "fresh");
    EXPECT_TRUE(QFileInfo(root + "/fresh/.git").isDir());
    EXPECT_EQ(store.projects().size(), 2u);

    // A server's project counts as there without a local folder; a deleted local one does not.
    Project remote;
    remote.name = QStringLiteral("remote");
    remote.path = QStringLiteral("/srv/nowhere");
    remote.hostID = QStringLiteral("server-1");
    // The store's first project, the one at "existing", is copied into the new list before that
    // list replaces the old one. "fresh" drops out, so the catalogue has the remote project at 0
    // and the local one at 1.
    store.setProjects({ remote, store.projects().front() });
    // Removed only now, so the project is still in the store while its folder is gone.
    ASSERT_TRUE(QDir(root + "/existing").removeRecursively());
    const Json catalogue = call("GET", "projects").body;
    ASSERT_EQ(catalogue["projects"].size(), 2u) << catalogue.dump();
    EXPECT_EQ(catalogue["projects"][0]["exists"], true);
    EXPECT_EQ(catalogue["projects"][1]["exists"], false);
}

// Puts a script named git in front of the real one. It writes an error and exits with 1, so the
// folder is made and only the init step fails.
TEST_F(PhoneProjectFoldersTest, AFailedGitInitLeavesTheFolderWithoutAProject)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    store.setProjects({});
    QTemporaryDir bin;
    QFile git(bin.path() + "/git");
    ASSERT_TRUE(git.open(QIODevice::WriteOnly));
    git.write("#!/bin/sh\nprintf 'fatal: cannot init\\n' >&2\nexit 1\n");
    // Closed before use: this flushes the script to disk, and Linux refuses to run a file that is
    // still open for writing.
    git.close();
    git.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The script's folder comes first in PATH and so wins the lookup; the old entries stay behind
    // it, so the script still finds its shell tools.
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
    const test::PhoneAnswer failed
        = call("POST", "projects/add", { { "name", "broken git" }, { "parent", root.toStdString() } });
    // Restored before anything is checked, so a failed assertion can't leave the failing git in
    // place for later tests.
    qputenv("PATH", path);
    // The error output of git is passed on as it is, with its line break, which is why the full
    // stop starts a new line.
    expectRefused(failed, 400,
        "The folder was created, but git init failed: fatal: cannot init\n. You can open the folder instead.");
    EXPECT_TRUE(QFileInfo(root + "/broken git").isDir());
    EXPECT_TRUE(store.projects().empty());
}

} // namespace
