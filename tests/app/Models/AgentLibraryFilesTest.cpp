// Writing, moving, refusing and resolving agent definition files, on this
// machine and on a server.
#include "tests/support/FakeRemoteHost.h"
#include "app/Models/AgentLibrary.h"
#include "core/Host/HostFiles.h"
#include "core/Models/AppPaths.h"
#include "tests/support/AgentLibraryReads.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Scope = AgentDefinition::Scope;

// A missing file gives an empty string, so comparing with a non-empty text also proves that the
// file exists.
QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Creates the parent folders first; section(0, -2) is the path without its last part. A failed
// ASSERT leaves only this helper, and the calling test goes on.
void writeFile(const QString& path, const QString& text)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// The shared sample has no slug, so saving it has to derive one from the name. Tests copy it and
// change only the field they are about.
AgentDefinition reviewer()
{
    AgentDefinition agent;
    agent.name = QStringLiteral("Code Reviewer");
    agent.description = QStringLiteral("Reads diffs before they land");
    agent.instructions = QStringLiteral("Review the change.\n\nBe brief.");
    agent.role = ThreadRole::fromStored(QStringLiteral("claude/opus/high"));
    agent.kind = ThreadKind::research;
    agent.icon = QStringLiteral("eye");
    agent.tint = TintColor::teal;
    // "permission" is there to be dropped when the definition is written. "Owner" checks that an
    // unknown key keeps its capital letter and that its value may itself contain a colon.
    agent.extras = {{QStringLiteral("tools"), QStringLiteral("[Read, Grep]")},
                    {QStringLiteral("permission"), QStringLiteral("plan")},
                    {QStringLiteral("Owner"), QStringLiteral("ana: platform")}};
    return agent;
}

// Fixes the order of the header: known fields first, then the extras in their given order without
// "permission". A blank line separates the header from the instructions, and the file ends with
// one newline.
TEST(AgentText, ExactFileOfADefinition)
{
    EXPECT_EQ(AgentLibrary::text(reviewer()),
              QStringLiteral("---\n"
                             "name: Code Reviewer\n"
                             "description: Reads diffs before they land\n"
                             "role: ") + reviewer().role.stored() + QStringLiteral("\n"
                             "kind: research\n"
                             "icon: eye\n"
                             "tint: teal\n"
                             "tools: [Read, Grep]\n"
                             "Owner: ana: platform\n"
                             "---\n"
                             "\n"
                             "Review the change.\n\nBe brief.\n"));
}

TEST(AgentText, NamesAndDescriptionsAreQuotedWhereAReaderWouldMisreadThem)
{
    // Each pair is a value and how it is written. Quotes are added for a colon followed by a
    // space, a "#", an opening bracket, brace or quote, and space at either end. Backslashes and
    // inner quotes are escaped only inside a quoted value, so a plain one keeps them as they are.
    // Line breaks turn into spaces, because a field takes one line.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Plain name"), QStringLiteral("Plain name")},
        {QStringLiteral("Lead: backend"), QStringLiteral("\"Lead: backend\"")},
        {QStringLiteral("C# helper"), QStringLiteral("\"C# helper\"")},
        {QStringLiteral("[draft]"), QStringLiteral("\"[draft]\"")},
        {QStringLiteral("{x}"), QStringLiteral("\"{x}\"")},
        {QStringLiteral("\"quoted\" start"), QStringLiteral("\"\\\"quoted\\\" start\"")},
        {QStringLiteral(" padded"), QStringLiteral("\" padded\"")},
        {QStringLiteral("tab\t"), QStringLiteral("\"tab\t\"")},
        {QStringLiteral("C:\\tools \"x\""), QStringLiteral("\"C:\\\\tools \\\"x\\\"\"")},
        {QStringLiteral("back\\slash \"inside\""), QStringLiteral("back\\slash \"inside\"")},
        {QStringLiteral("two\nlines"), QStringLiteral("two lines")},
        {QStringLiteral("a: b\nc"), QStringLiteral("\"a: b c\"")},
    };
    for (const auto& [value, written] : cases) {
        AgentDefinition agent;
        agent.name = value;
        agent.description = value;
        const QStringList lines = AgentLibrary::text(agent).split(QLatin1Char('\n'));
        EXPECT_EQ(lines[1], QStringLiteral("name: ") + written) << value.toStdString();
        EXPECT_EQ(lines[2], QStringLiteral("description: ") + written) << value.toStdString();
        // A value with a line break can't come back unchanged, since the break was written as a
        // space. All the others must survive writing and reading.
        if (!value.contains(QLatin1Char('\n'))) {
            const AgentDefinition back = AgentLibrary::parse(AgentLibrary::text(agent), QStringLiteral("x"), Scope::global);
            EXPECT_EQ(back.name, value) << "reads back unchanged";
        }
    }
}

TEST(AgentText, SlugFromAName)
{
    // Letters are lowercased, each run of other characters becomes one hyphen, and hyphens at the
    // ends are dropped. Letters outside ASCII stay, and a separate combining accent is joined with
    // its letter. A name without letters or digits gives an empty slug.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Code Reviewer!"), QStringLiteral("code-reviewer")},
        {QStringLiteral("  --R2__D2--  "), QStringLiteral("r2-d2")},
        {QStringLiteral("Ünïcode Ágent"), QStringLiteral("ünïcode-ágent")},
        {QStringLiteral("Cafe\u0301 bot"), QStringLiteral("café-bot")},
        {QStringLiteral("日本 レビュー"), QStringLiteral("日本-レビュー")},
        {QStringLiteral("!!! ???"), QString()},
        {QString(), QString()},
    };
    for (const auto& [name, slug] : cases)
        EXPECT_EQ(AgentLibrary::slug(name), slug) << name.toStdString();
}

class AgentFiles : public ::testing::Test {
protected:
    QString projectFolder() const { return project.path() + QStringLiteral("/.mirovanti/agents"); }
    // Global definitions live in the app's support folder, not under the fixture's temporary
    // project.
    QString globalFolder() const { return AppPaths::support(QStringLiteral("agents"), true); }
    // Saving answers through a future. This waits for it, so tests can check the files and the
    // library's list on the next line.
    AgentLibrary::SaveResult save(AgentLibrary& library, const AgentDefinition& agent,
                                  const std::optional<AgentDefinition>& replacing = std::nullopt)
    {
        return test::libraryAnswer(library.save(agent, replacing));
    }

    // A new path for each test. Libraries are shared by path, so this also gives each test a
    // library of its own for the project.
    QTemporaryDir project;
};

TEST_F(AgentFiles, ANewDefinitionTakesItsSlugFromItsName)
{
    AgentLibrary& library = AgentLibrary::library(project.path());
    const AgentLibrary::SaveResult result = save(library, reviewer());
    EXPECT_TRUE(result.saved) << result.message.toStdString();
    const QString file = projectFolder() + QStringLiteral("/code-reviewer.md");
    // The expected text comes from the same writer, given the slug the save should have chosen.
    // The exact format has a test of its own above.
    AgentDefinition written = reviewer();
    written.slug = QStringLiteral("code-reviewer");
    EXPECT_EQ(fileText(file), AgentLibrary::text(written));
    ASSERT_EQ(library.agents().size(), 1u);
    EXPECT_EQ(library.agents()[0].slug, QStringLiteral("code-reviewer"));
    // The sample has three extras, and "tools" and "Owner" remain.
    EXPECT_TRUE(library.agents()[0].extras.size() == 2u) << "the permission key is dropped by the save";
}

// Covers both sources of a slug: one derived from a name that holds only punctuation, and one set
// by the caller. A slug becomes a file name, so it must not be able to name another folder.
TEST_F(AgentFiles, SlugsThatAreNotSlugsAreRefused)
{
    AgentLibrary& library = AgentLibrary::library(project.path());
    AgentDefinition punctuation = reviewer();
    punctuation.name = QStringLiteral("?!");
    AgentLibrary::SaveResult result = save(library, punctuation);
    EXPECT_FALSE(result.saved);
    EXPECT_FALSE(result.message.isEmpty());
    // A space with capitals, a step up, a separator, the parent folder itself and a leading
    // hyphen.
    for (const QString& slug : {QStringLiteral("Bad Slug"), QStringLiteral("../escape"), QStringLiteral("a/b"),
                                QStringLiteral(".."), QStringLiteral("-lead")}) {
        AgentDefinition agent = reviewer();
        agent.slug = slug;
        result = save(library, agent);
        EXPECT_FALSE(result.saved) << slug.toStdString();
        EXPECT_TRUE(result.message.contains(slug)) << result.message.toStdString();
    }
    // The folder may be missing or empty; either shows that no refused save left a file behind.
    EXPECT_FALSE(QDir(projectFolder()).exists() && !QDir(projectFolder()).isEmpty());
    // From the agents folder, "../escape" would have landed here, one level up.
    EXPECT_FALSE(QFile::exists(project.path() + QStringLiteral("/.mirovanti/escape.md")));

    AgentDefinition outside = reviewer();
    // Two levels up from ".mirovanti/agents" is the project folder itself, where the file below is
    // placed. Removing has to check the slug just as saving does, or it would delete that file.
    outside.slug = QStringLiteral("../../victim");
    writeFile(project.path() + QStringLiteral("/victim.md"), QStringLiteral("keep"));
    test::libraryAnswer(library.remove(outside));
    EXPECT_TRUE(QFile::exists(project.path() + QStringLiteral("/victim.md"))) << "a path out of the folder is refused";
}

TEST_F(AgentFiles, SavingNeverOverwritesAnotherDefinition)
{
    AgentLibrary& library = AgentLibrary::library(project.path());
    // The file is put there by hand under the name the sample's slug would take. The reload makes
    // it known to the library before the save is tried.
    writeFile(projectFolder() + QStringLiteral("/code-reviewer.md"), QStringLiteral("---\nname: Theirs\n---\nKeep me\n"));
    test::libraryAnswer(library.reload());
    const AgentLibrary::SaveResult result = save(library, reviewer());
    EXPECT_FALSE(result.saved);
    EXPECT_TRUE(result.message.contains(QStringLiteral("code-reviewer.md"))) << result.message.toStdString();
    EXPECT_EQ(fileText(projectFolder() + QStringLiteral("/code-reviewer.md")),
              QStringLiteral("---\nname: Theirs\n---\nKeep me\n"));

    // Editing that definition itself writes over its own file.
    const AgentDefinition theirs = library.agents().at(0);
    // The library's entry was copied first, because the save changes the list it stood in.
    AgentDefinition edited = theirs;
    edited.instructions = QStringLiteral("Edited");
    // The second argument names the definition being replaced. That is what tells an edit of the
    // same file from a collision with someone else's, which was refused above.
    EXPECT_TRUE(save(library, edited, theirs).saved);
    EXPECT_EQ(library.agents().at(0).instructions, QStringLiteral("Edited"));
}

TEST_F(AgentFiles, MovingScopeOrRenamingWritesTheNewFileThenRemovesTheOld)
{
    AgentLibrary& library = AgentLibrary::library(project.path());
    ASSERT_TRUE(save(library, reviewer()).saved);
    // A copy, since the save below replaces the list this entry comes from.
    const AgentDefinition before = library.agents().at(0);

    AgentDefinition global = before;
    global.scope = Scope::global;
    // The old definition is passed along so that the save knows which file to remove after writing
    // the new one. Here only the scope differs and the slug stays "code-reviewer".
    ASSERT_TRUE(save(library, global, before).saved);
    EXPECT_FALSE(QFile::exists(projectFolder() + QStringLiteral("/code-reviewer.md")));
    EXPECT_TRUE(QFile::exists(globalFolder() + QStringLiteral("/code-reviewer.md")));
    ASSERT_EQ(library.globalAgents().size(), 1u);
    EXPECT_TRUE(library.projectAgents().empty());

    AgentDefinition renamed = library.agents().at(0);
    // Only the slug changes and the name stays "Code Reviewer". A slug that is already set decides
    // the file name and is not derived from the name again.
    renamed.slug = QStringLiteral("reviewer");
    ASSERT_TRUE(save(library, renamed, library.agents().at(0)).saved);
    // Comparing the whole folder listing proves in one step that the new file is there and the old
    // one is gone.
    EXPECT_EQ(QDir(globalFolder()).entryList(QDir::Files), QStringList {QStringLiteral("reviewer.md")});

    test::libraryAnswer(library.remove(library.agents().at(0)));
    EXPECT_TRUE(library.agents().empty());
    EXPECT_TRUE(QDir(globalFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(AgentFiles, ModelLineIsReadAsTheRoleAndWrittenBackAsOne)
{
    // An older header: "model" in place of "role", a "permission" that is no longer kept, and
    // "team", which the library doesn't know and has to carry along.
    writeFile(projectFolder() + QStringLiteral("/old.md"),
              QStringLiteral("---\nname: Old\nmodel: sonnet\npermission: plan\nteam: core\n---\nDo it.\n"));
    AgentLibrary& library = test::readLibrary(project.path());
    const AgentDefinition old = library.agents().at(0);
    EXPECT_EQ(old.role, ThreadRole::fromStored(QStringLiteral("sonnet")));
    // Saved over itself without any edit, so each difference in the file comes from reading and
    // writing it.
    ASSERT_TRUE(save(library, old, old).saved);
    const QString text = fileText(projectFolder() + QStringLiteral("/old.md"));
    // The line breaks on both sides make this match a whole header line and not part of another
    // one.
    EXPECT_TRUE(text.contains(QStringLiteral("\nrole: ") + old.role.stored() + QLatin1Char('\n'))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("model:")));
    EXPECT_FALSE(text.contains(QStringLiteral("permission:")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nteam: core\n")));
}

TEST_F(AgentFiles, LoadOrderAndResolution)
{
    // File names and display names are crossed on purpose. In the project "zeta" is named Reviewer
    // and "alpha" is named Zed, so sorting by slug would give the opposite order. The text file
    // must not be loaded, as it has no .md ending.
    writeFile(projectFolder() + QStringLiteral("/zeta.md"), QStringLiteral("---\nname: Reviewer\n---\nProject, by name"));
    writeFile(projectFolder() + QStringLiteral("/alpha.md"), QStringLiteral("---\nname: Zed\n---\n"));
    writeFile(projectFolder() + QStringLiteral("/notes.txt"), QStringLiteral("not an agent"));
    writeFile(globalFolder() + QStringLiteral("/reviewer.md"), QStringLiteral("---\nname: Global\n---\nGlobal, by slug"));
    writeFile(globalFolder() + QStringLiteral("/zeta.md"), QStringLiteral("---\nname: Also zeta\n---\n"));
    const std::vector<AgentDefinition> all = AgentLibrary::load(project.path());
    QStringList order;
    for (const AgentDefinition& agent : all)
        order << agent.id();
    EXPECT_EQ(order, (QStringList {"project:zeta", "project:alpha", "global:zeta", "global:reviewer"}))
        << "project first, each group by name";
    // The query is trimmed and its case ignored. The project has an agent named "Reviewer", yet
    // the global one with the slug "reviewer" is chosen, because slugs are tried in both scopes
    // before names.
    EXPECT_EQ(AgentLibrary::resolve(QStringLiteral("  REVIEWER "), project.path())->id(), QStringLiteral("global:reviewer"))
        << "a slug anywhere wins over a name";
    EXPECT_EQ(AgentLibrary::resolve(QStringLiteral("zeta"), project.path())->id(), QStringLiteral("project:zeta"))
        << "the project's wins over the global one";
    // No slug equals "also zeta", so the display name decides.
    EXPECT_EQ(AgentLibrary::resolve(QStringLiteral("also zeta"), project.path())->id(), QStringLiteral("global:zeta"));
    // A blank query finds nothing and doesn't fall back to the first agent.
    EXPECT_EQ(AgentLibrary::resolve(QStringLiteral("  "), project.path()), std::nullopt);
    EXPECT_EQ(AgentLibrary::resolve(QStringLiteral("nobody"), project.path()), std::nullopt);
}

// The key is the text of the path, not the folder it leads to. A trailing slash already gives a
// second library with its own list, so callers need to spell a path the same way each time to
// share one.
TEST_F(AgentFiles, OneSharedLibraryPerPathText)
{
    AgentLibrary& first = AgentLibrary::library(project.path());
    EXPECT_EQ(&first, &AgentLibrary::library(project.path()));
    EXPECT_NE(&first, &AgentLibrary::library(project.path() + QLatin1Char('/')));
}

// Listings started in order may begin reading in another: one begun before the list was set
// loses to it, whichever pool thread took it first.
TEST_F(AgentFiles, AListSetWhileAListingIsOnItsWayStands)
{
    // The first read is finished here, so the reload below is the only listing still under way.
    AgentLibrary& library = test::readLibrary(project.path());
    const QFuture<void> listing = library.reload();
    // The listing has read the empty folder; its answer waits for this thread's events.
    ASSERT_TRUE(HostFiles::waitingPool().waitForDone(test::eventTimeoutMs)) << "the listing never read";
    // Set between the listing's read and the delivery of its answer. Events must not run on this
    // thread before this line, or the listing would be applied first and the test would prove
    // nothing.
    library.setAgents({reviewer()});
    // Now the older answer is delivered. It carries an empty list and has to be discarded.
    test::libraryAnswer(listing);
    ASSERT_EQ(library.agents().size(), 1u) << "the empty folder's listing, read before, replaced the list";
    EXPECT_EQ(library.agents()[0].name, reviewer().name);
}

// Loading moves the old folder to its new place as a side effect. The last check shows that it was
// moved and not copied, as no old folder is left to be read a second time.
TEST_F(AgentFiles, ALegacyMetadataFolderIsMovedIntoPlace)
{
    writeFile(project.path() + QStringLiteral("/.qelmar/agents/kept.md"), QStringLiteral("---\nname: Kept\n---\n"));
    EXPECT_EQ(AgentLibrary::load(project.path()).at(0).name, QStringLiteral("Kept"));
    EXPECT_TRUE(QFile::exists(projectFolder() + QStringLiteral("/kept.md")));
    EXPECT_FALSE(QDir(project.path() + QStringLiteral("/.qelmar")).exists());
}

// Naming the folder is done on the window's thread: it reads and moves nothing there.
TEST_F(AgentFiles, TheFolderIsNamedWithoutMovingALegacyFolder)
{
    writeFile(project.path() + QStringLiteral("/.qelmar/agents/kept.md"), QStringLiteral("---\nname: Kept\n---\n"));
    // While the old folder is still there, its path is the one returned, so a caller gets a place
    // that exists at that moment.
    EXPECT_EQ(AgentLibrary::folder(Scope::project, project.path()), project.path() + QStringLiteral("/.qelmar/agents"));
    EXPECT_TRUE(QDir(project.path() + QStringLiteral("/.qelmar")).exists()) << "moved by the library's read alone";
    AgentLibrary& library = test::readLibrary(project.path());
    ASSERT_EQ(library.projectAgents().size(), 1u);
    // After the read has moved the folder, the same definition is found under the new path. A path
    // asked for earlier may therefore be out of date once the library has been read.
    EXPECT_EQ(AgentLibrary::url(library.projectAgents().front(), project.path()), projectFolder() + QStringLiteral("/kept.md"));
}

// The project path exists both here and on the fake server, with different agents in each. Every
// read, save and removal has to reach the server's copy and leave this disk alone.
TEST_F(AgentFiles, AServerProjectsAgentsGoThroughItsHost)
{
    QTemporaryDir server;
    // The same path exists here with other agents: they must never show.
    writeFile(projectFolder() + QStringLiteral("/local.md"), QStringLiteral("---\nname: Local\n---\n"));
    // The fake host keeps its files under the second temporary folder. local() turns a path on the
    // server into the place where this machine stores it.
    auto host = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), server.path());
    writeFile(host->local(projectFolder() + QStringLiteral("/remote.md")), QStringLiteral("---\nname: Remote\n---\n"));

    AgentLibrary& library = AgentLibrary::library(project.path(), host);
    EXPECT_NE(&library, &AgentLibrary::library(project.path())) << "a server's project has its own library";
    // Nothing here asks for a reload: getting the library is enough to start its first listing,
    // which arrives through the event loop.
    ASSERT_TRUE(test::waitUntil([&] { return !library.agents().empty(); }));
    ASSERT_EQ(library.projectAgents().size(), 1u);
    EXPECT_EQ(library.projectAgents()[0].name, QStringLiteral("Remote"));

    QFuture<AgentLibrary::SaveResult> saving = library.save(reviewer(), std::nullopt);
    // The future and the list are both awaited, so the checks below don't depend on which of them
    // is updated first.
    ASSERT_TRUE(test::waitUntil([&] { return saving.isFinished() && library.projectAgents().size() == 2; }));
    EXPECT_TRUE(saving.result().saved) << saving.result().message.toStdString();
    EXPECT_TRUE(QFile::exists(host->local(projectFolder() + QStringLiteral("/code-reviewer.md"))));
    EXPECT_FALSE(QFile::exists(projectFolder() + QStringLiteral("/code-reviewer.md"))) << "nothing on this disk";
    // The host's record shows that the file was written through the host under its server path.
    EXPECT_TRUE(host->calls().contains(QStringLiteral("write ") + projectFolder() + QStringLiteral("/code-reviewer.md")));

    // Copied because the removal changes the list. Only the number of agents left is checked, so
    // it doesn't matter which of the two stands first.
    const AgentDefinition remote = library.projectAgents().at(0);
    QFuture<void> removing = library.remove(remote);
    ASSERT_TRUE(test::waitUntil([&] { return removing.isFinished() && library.projectAgents().size() == 1; }));
    // The local file at the same project path has to outlast all of the server's changes.
    EXPECT_TRUE(QFile::exists(projectFolder() + QStringLiteral("/local.md")));
}

} // namespace
