// The memory store over real folders: finding and loading the files, the load
// cache on this machine, writing, remembering with slugs, citations and
// supersession, the project summary and the git helper.
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryStore.h"
#include "core/Memory/MemoryVerify.h"
#include "tests/core/Memory/MemoryTestSupport.h"
#include "core/System/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using mirovanti::test::MemoryProject;
using mirovanti::test::RelayHost;
using mirovanti::test::memoryDecisionText;
using mirovanti::test::replaceUnnoticed;

namespace {

// The host for this machine, the one whose loads go through the cache. Tests that need a host
// without the cache, or that want to count or interrupt file operations, pass a RelayHost instead.
LocalHost& storeHost()
{
    return LocalHost::shared();
}

// Keeps the order of the entries, so comparing the result with a list checks the sorting of a load
// as well as its contents.
QStringList storedIDs(const std::vector<MemoryEntry>& entries)
{
    QStringList ids;
    for (const MemoryEntry& entry : entries)
        ids << entry.id;
    return ids;
}

// The failure a call raised, as "<kind> <text>"; "none" when it raised nothing.
template <typename Call>
QString storeFailureOf(Call call)
{
    // Only MemoryStore::Failure is turned into text. Any other exception leaves the helper and
    // fails the running test, so an unexpected kind of error cannot pass for "none".
    try {
        call();
    } catch (const MemoryStore::Failure& failure) {
        // Indexed by the integer value of the failure's kind, so the words must stand in the order
        // of that enum. A kind added to it needs a word here too, or the lookup runs past the
        // array.
        static const char* kinds[] = {"invalid", "duplicate", "missing"};
        return QString::fromLatin1(kinds[int(failure.kind())]) + QLatin1Char(' ') + failure.text();
    }
    return QStringLiteral("none");
}

void runStoreGit(const QString& folder, const QStringList& arguments)
{
    // The identity is given with -c on the command line, so a commit works on a machine where git
    // has no user configured. The options must come before the subcommand, which is why they are
    // put in front of the arguments.
    const HostGitResult result = storeHost().gitBlocking(
        QStringList {QStringLiteral("-c"), QStringLiteral("user.name=Test"), QStringLiteral("-c"),
            QStringLiteral("user.email=test@example.com")}
            + arguments,
        folder, {});
    // A failed ASSERT returns from this helper only. The calling test is marked as failed but goes
    // on with its next line.
    ASSERT_EQ(result.exitCode, 0) << result.stderr.toStdString();
}

// The smallest request the tests use for a decision. Slug, tags, sources, supersedes and rejected
// stay unset, so the id comes from the title unless a test sets a slug.
MemoryStore::RememberRequest decisionRequest(const QString& title)
{
    MemoryStore::RememberRequest request;
    request.kind = MemoryKind::decision;
    request.title = title;
    request.decision = QStringLiteral("We do it.");
    request.why = QStringLiteral("It works.");
    return request;
}

TEST(MemoryStore, AProjectWithoutMemoryFilesHasNoMemory)
{
    MemoryProject project;
    EXPECT_FALSE(MemoryStore::exists(project.path(), storeHost()));
    EXPECT_TRUE(MemoryStore::load(project.path(), storeHost()).empty());
    EXPECT_EQ(MemoryStore::read(QStringLiteral("a"), project.path(), storeHost()), std::nullopt);
    EXPECT_EQ(MemoryStore::projectSummary(project.path(), storeHost()), std::nullopt);

    // None of these three counts as memory: a file at the top that is not project.md, a file
    // without the .md ending, and a file one folder too deep, even though its text is a valid
    // entry.
    project.putMemory(QStringLiteral("README.md"), QStringLiteral("not memory"));
    project.putMemory(QStringLiteral("decisions/notes.txt"), QStringLiteral("not memory"));
    project.putMemory(QStringLiteral("facts/deeper/x.md"), memoryDecisionText(QStringLiteral("x")));
    EXPECT_FALSE(MemoryStore::exists(project.path(), storeHost()));
    EXPECT_TRUE(MemoryStore::load(project.path(), storeHost()).empty());

    // A leading dot does not hide a file from the store. This file directly in facts is enough to
    // make the memory exist.
    project.putMemory(QStringLiteral("facts/.hidden.md"), memoryDecisionText(QStringLiteral("hidden")));
    EXPECT_TRUE(MemoryStore::exists(project.path(), storeHost()));
}

TEST(MemoryStore, LoadsTheMemoryFilesOrderedByIDOnEveryHost)
{
    MemoryProject project;
    // The ids run against the file names: z.md holds "a-first" and a.md holds "z-last". Ordering
    // by path instead of id would therefore give a different list.
    project.putMemory(QStringLiteral("decisions/z.md"), memoryDecisionText(QStringLiteral("a-first")));
    project.putMemory(QStringLiteral("facts/.hidden.md"), memoryDecisionText(QStringLiteral("b-fact")));
    project.putMemory(QStringLiteral("project.md"), QStringLiteral("---\nid: project\nupdated: u\n---\n"));
    project.putMemory(QStringLiteral("decisions/a.md"), memoryDecisionText(QStringLiteral("z-last")));
    // These last three files have no front matter, so a load that picked one up would fail instead
    // of returning an extra entry.
    project.putMemory(QStringLiteral("decisions/deeper/x.md"), QStringLiteral("not read"));
    project.putMemory(QStringLiteral("decisions/notes.txt"), QStringLiteral("not read"));
    project.putMemory(QStringLiteral("README.md"), QStringLiteral("not read"));

    RelayHost relay;
    const std::vector<MemoryEntry> local = MemoryStore::load(project.path(), storeHost());
    EXPECT_EQ(storedIDs(local), (QStringList {"a-first", "b-fact", "project", "z-last"}));
    // The kind follows from the folder, not the text: the same helper text gives a decision under
    // decisions and a fact under facts.
    EXPECT_EQ(local[1].kind, MemoryKind::fact);
    EXPECT_EQ(local[1].relativePath, QStringLiteral("facts/.hidden.md"));
    // Compares whole entries, so both hosts must agree on every compared field and on the order,
    // not just on the ids.
    EXPECT_EQ(MemoryStore::load(project.path(), relay), local);
    // An entry is looked up by the id inside its file: "z-last" is found in a.md.
    EXPECT_EQ(MemoryStore::read(QStringLiteral("z-last"), project.path(), relay)->relativePath,
        QStringLiteral("decisions/a.md"));
}

TEST(MemoryStore, OneBadFileMakesTheWholeMemoryUnreadable)
{
    MemoryProject project;
    for (int i = 0; i < 5; ++i)
        project.putMemory(QStringLiteral("decisions/d%1.md").arg(i), memoryDecisionText(QStringLiteral("d%1").arg(i)));
    project.putMemory(QStringLiteral("facts/broken.md"), QStringLiteral("---\nid: broken\ntitle: t\n---\n"));

    RelayHost relay;
    for (BlockingProjectHost* host : std::initializer_list<BlockingProjectHost*> {&storeHost(), &relay}) {
        SCOPED_TRACE(host->id().toStdString());
        const QString refusal = QStringLiteral("invalid Missing status: facts/broken.md");
        EXPECT_EQ(storeFailureOf([&] { MemoryStore::load(project.path(), *host); }), refusal);
        // The file for d1 is valid, yet reading it fails as well: a lookup by id needs the whole
        // memory to load, because only then is it known that the id is unique.
        EXPECT_EQ(storeFailureOf([&] { MemoryStore::read(QStringLiteral("d1"), project.path(), *host); }), refusal);
        // Remembering loads the existing entries before it writes, so the refusal comes first and
        // no new file appears. Writing anyway would add an entry whose id was never checked
        // against the unreadable file.
        EXPECT_EQ(storeFailureOf([&] {
            MemoryStore::remember(decisionRequest(QStringLiteral("New one")), project.path(), *host);
        }),
            refusal);
        EXPECT_FALSE(QFile::exists(project.memory(QStringLiteral("decisions/new-one.md"))));
    }

    // The file now parses, but its id d3 is already held by decisions/d3.md. Ids must be unique
    // across the folders, not just within one.
    project.putMemory(QStringLiteral("facts/broken.md"), memoryDecisionText(QStringLiteral("d3")));
    EXPECT_EQ(storeFailureOf([&] { MemoryStore::load(project.path(), storeHost()); }),
        QStringLiteral("invalid Duplicate memory ids"));
    EXPECT_EQ(storeFailureOf([&] { MemoryStore::load(project.path(), relay); }),
        QStringLiteral("invalid Duplicate memory ids"));
}

TEST(MemoryStore, AFileThatIsNotUtf8IsKeptAsideAndTheRestLoads)
{
    // The byte 0xff occurs in no valid UTF-8 text. The text also lacks a status, so it would raise
    // a failure if it reached the parser; the encoding has to be checked before that.
    const QByteArray notUtf8 = "---\nid: x\ntitle: \xff\n---\n";
    RelayHost relay;
    for (BlockingProjectHost* host : std::initializer_list<BlockingProjectHost*> {&storeHost(), &relay}) {
        SCOPED_TRACE(host->id().toStdString());
        // Each host gets its own project, because the first load moves the broken files away and
        // would leave nothing for the second host to find.
        MemoryProject project;
        project.putMemory(QStringLiteral("decisions/a.md"), memoryDecisionText(QStringLiteral("a")));
        project.putMemory(QStringLiteral("facts/b.md"), memoryDecisionText(QStringLiteral("b")));
        project.put(QStringLiteral(".mirovanti/memory/facts/broken.md"), notUtf8);
        project.put(QStringLiteral(".mirovanti/memory/project.md"), notUtf8);

        EXPECT_EQ(storedIDs(MemoryStore::load(project.path(), *host)), (QStringList {"a", "b"}));
        for (const QString& relative : {QStringLiteral("facts/broken.md"), QStringLiteral("project.md")}) {
            EXPECT_FALSE(QFile::exists(project.memory(relative))) << relative.toStdString();
            const QFileInfo file(project.memory(relative));
            // The file stays in its folder under its old name plus ".unreadable-" and a further
            // part that the test leaves open. Exactly one match is expected, so one load must not
            // make several copies.
            const QStringList aside = QDir(file.path()).entryList({file.fileName() + ".unreadable-*"}, QDir::Files);
            ASSERT_EQ(aside.size(), 1) << relative.toStdString();
            QFile kept(file.path() + QLatin1Char('/') + aside[0]);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            // The bytes must be the original ones. Decoding and writing them back would replace
            // the bad byte and lose what the user could still recover.
            EXPECT_EQ(kept.readAll(), notUtf8);
        }
        EXPECT_EQ(project.memoryText(QStringLiteral("decisions/a.md")), memoryDecisionText(QStringLiteral("a")));
        // A second load gives the same entries: the files set aside are not picked up again as
        // memory.
        EXPECT_EQ(storedIDs(MemoryStore::load(project.path(), *host)), (QStringList {"a", "b"}));
    }
}

TEST(MemoryStore, TheLoadCacheReadsOnlyWhatChanged)
{
    MemoryProject project;
    project.putMemory(QStringLiteral("decisions/a.md"), memoryDecisionText(QStringLiteral("a"), QStringLiteral("Title A1")));
    project.putMemory(QStringLiteral("decisions/b.md"), memoryDecisionText(QStringLiteral("b"), QStringLiteral("Title B1")));
    // Each call loads afresh through the store, so a title shows whether its file was read again
    // or its entry came from the cache.
    const auto titles = [&] {
        QStringList seen;
        for (const MemoryEntry& entry : MemoryStore::load(project.path(), storeHost()))
            seen << entry.id + QLatin1Char('=') + entry.title;
        return seen;
    };
    EXPECT_EQ(titles(), (QStringList {"a=Title A1", "b=Title B1"}));

    // Contents changed behind the cache's back: nothing is read again.
    replaceUnnoticed(project.memory(QStringLiteral("decisions/a.md")),
        memoryDecisionText(QStringLiteral("a"), QStringLiteral("Title A2")).toUtf8());
    // The old and new titles have the same length, so the size of the file does not give the
    // change away either.
    replaceUnnoticed(project.memory(QStringLiteral("decisions/b.md")),
        memoryDecisionText(QStringLiteral("b"), QStringLiteral("Title B2")).toUtf8());
    EXPECT_EQ(titles(), (QStringList {"a=Title A1", "b=Title B1"}));

    // A new date on one file reads that file alone.
    const timespec later[2] = {{0, UTIME_OMIT}, {1'900'000'000, 5}};
    // Only the modification time is set; UTIME_OMIT leaves the access time alone. This is the one
    // visible difference, and it touches a.md only.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(project.memory(QStringLiteral("decisions/a.md"))).constData(),
                  later, 0),
        0);
    // Both files hold their second title by now, but only a.md shows it. The cache is checked file
    // by file, and b still comes from the first load.
    EXPECT_EQ(titles(), (QStringList {"a=Title A2", "b=Title B1"}));

    // So does a new file; a deleted one is gone; a renamed one is read under its new path.
    project.putMemory(QStringLiteral("facts/c.md"), memoryDecisionText(QStringLiteral("c"), QStringLiteral("Title C1")));
    // Title B1 must survive here too: a new file in the project does not make the cached entries
    // stale.
    EXPECT_EQ(titles(), (QStringList {"a=Title A2", "b=Title B1", "c=Title C1"}));
    ASSERT_TRUE(QFile::remove(project.memory(QStringLiteral("decisions/b.md"))));
    EXPECT_EQ(titles(), (QStringList {"a=Title A2", "c=Title C1"}));
    // Renaming changes neither the contents nor the modification time, so an entry cached by those
    // alone would come back with its old path decisions/a.md.
    ASSERT_TRUE(QFile::rename(project.memory(QStringLiteral("decisions/a.md")), project.memory(QStringLiteral("decisions/z.md"))));
    EXPECT_EQ(MemoryStore::read(QStringLiteral("a"), project.path(), storeHost())->relativePath,
        QStringLiteral("decisions/z.md"));

    // A failed load leaves the cache as it was.
    project.putMemory(QStringLiteral("facts/bad.md"), QStringLiteral("no front matter"));
    EXPECT_EQ(storeFailureOf([&] { MemoryStore::load(project.path(), storeHost()); }),
        QStringLiteral("invalid Missing frontmatter: facts/bad.md"));
    ASSERT_TRUE(QFile::remove(project.memory(QStringLiteral("facts/bad.md"))));
    // Changed unnoticed after the failed load. Had the failure emptied the cache, the next load
    // would read this file again and show Title C2.
    replaceUnnoticed(project.memory(QStringLiteral("facts/c.md")),
        memoryDecisionText(QStringLiteral("c"), QStringLiteral("Title C2")).toUtf8());
    EXPECT_EQ(titles(), (QStringList {"a=Title A2", "c=Title C1"}));
}

TEST(MemoryStore, OtherHostsAreReadAfreshEveryTime)
{
    MemoryProject project;
    project.putMemory(QStringLiteral("decisions/a.md"), memoryDecisionText(QStringLiteral("a"), QStringLiteral("Title A1")));
    project.putMemory(QStringLiteral("project.md"), QStringLiteral("---\nid: project\nupdated: u\n---\n"));
    RelayHost relay;
    MemoryStore::load(project.path(), relay);
    // One read for each of the two memory files. This is the base for the count at the end of the
    // test.
    EXPECT_EQ(relay.reads, 2);
    // The same kind of change that the cache misses on this machine must show through the relay,
    // since nothing of its earlier load is kept.
    replaceUnnoticed(project.memory(QStringLiteral("decisions/a.md")),
        memoryDecisionText(QStringLiteral("a"), QStringLiteral("Title A2")).toUtf8());
    EXPECT_EQ(MemoryStore::read(QStringLiteral("a"), project.path(), relay)->title, QStringLiteral("Title A2"));
    // Looking up one id reads both files again, so the count goes from 2 to 4.
    EXPECT_EQ(relay.reads, 4);
}

TEST(MemoryStore, TheCacheKeepsTheThirtyTwoMostRecentlyUsedFolders)
{
    // The projects stay alive together until the end, so each keeps a folder of its own and takes
    // its own place in the cache.
    std::vector<std::unique_ptr<MemoryProject>> projects;
    // One folder more than the 32 the cache holds, which is just enough to push out a single one.
    for (int i = 0; i < 33; ++i) {
        projects.push_back(std::make_unique<MemoryProject>());
        projects.back()->putMemory(QStringLiteral("decisions/a.md"), memoryDecisionText(QStringLiteral("a"), QStringLiteral("old")));
    }
    const auto title = [&](int i) { return MemoryStore::load(projects[size_t(i)]->path(), storeHost()).front().title; };
    for (int i = 0; i < 32; ++i)
        title(i);
    // From here on a title tells where it came from: "old" is a cached entry, "new" means that the
    // file was read again.
    for (int i : {0, 1, 2})
        replaceUnnoticed(projects[size_t(i)]->memory(QStringLiteral("decisions/a.md")),
            memoryDecisionText(QStringLiteral("a"), QStringLiteral("new")).toUtf8());
    EXPECT_EQ(title(0), QStringLiteral("old")); // used again: now the most recent
    title(32); // the 33rd folder pushes out the least recently used, the second
    // Must be checked before folder 1. After folder 32 is loaded, folder 2 is the least recently
    // used; loading folder 1 first would push it out and make it read "new".
    EXPECT_EQ(title(2), QStringLiteral("old"));
    // Folder 1 was pushed out, so it is read from disk. This load in turn pushes out folder 3,
    // since folder 2 was used just above.
    EXPECT_EQ(title(1), QStringLiteral("new"));
}

TEST(MemoryStore, WriteAcceptsOnlyTheThreePlaces)
{
    MemoryProject project;
    // The entry itself is valid and stays the same; only its path changes in the loop, so each
    // refusal is due to the path alone.
    MemoryEntry entry = MemoryStore::parse(memoryDecisionText(QStringLiteral("a")), QStringLiteral("decisions/a.md"));
    for (const char* path : {"notes/a.md", "decisions/.md", "decisions/x/a.md", "decisions/a.txt", "decisions//a.md",
             "decisions", "facts/", "../a.md", "/decisions/a.md", "project.md.bak", "./project.md"}) {
        SCOPED_TRACE(path);
        entry.relativePath = QString::fromUtf8(path);
        EXPECT_EQ(storeFailureOf([&] { MemoryStore::write(entry, project.path(), storeHost()); }),
            QStringLiteral("invalid ") + entry.relativePath);
    }
    // The path is checked before anything is created: after all the refusals not even the memory
    // folder exists.
    EXPECT_FALSE(QFileInfo::exists(MemoryStore::root(project.path())));

    // The folder is made, the day of the write stamped, an existing file replaced.
    project.putMemory(QStringLiteral("facts/..md"), QStringLiteral("old"));
    // An odd but allowed name: before ".md" stands a single dot, so the name is not empty. In
    // "decisions/.md" above nothing stands there, and that is refused.
    entry.relativePath = QStringLiteral("facts/..md");
    MemoryStore::write(entry, project.path(), storeHost());
    MemoryEntry expected = entry;
    // The date is the only difference between the entry given and the file written, so the rest
    // must match what serialize makes of it.
    expected.updated = MemoryStore::today();
    EXPECT_EQ(project.memoryText(QStringLiteral("facts/..md")), MemoryStore::serialize(expected));
}

TEST(MemoryStore, SlugsComeFromTheTitleOrTheTags)
{
    struct Case {
        QString title;
        QStringList tags;
        const char* slug;
    };
    // Tags count only when the title has non-ASCII letters; one is enough, so "Café" gives "one"
    // and not "caf". At most two tags are joined: A-B, C and D give "a-b-c". An empty title or one
    // of punctuation alone does not fall back to the tags but gives "memory", as does a title for
    // which neither source yields a letter.
    const Case cases[] = {
        {QStringLiteral("Use SQLite (not Core Data) for cache v2"), {"ignored"}, "use-sqlite-not-core-data-for-cache-v2"},
        {QStringLiteral("  --Trim__these--  "), {}, "trim-these"},
        {QStringLiteral("ავტორიზაცია"), {"Auth Flow", "JWT"}, "auth-flow-jwt"},
        {QStringLiteral("ავტორიზაცია"), {"A-B", "C", "D"}, "a-b-c"},
        {QStringLiteral("ავტორიზაცია"), {"ტეგი", "x"}, "x"},
        {QStringLiteral("ავტორიზაცია"), {}, "memory"},
        {QStringLiteral("Café"), {"one"}, "one"},
        {QString(), {"tags"}, "memory"},
        {QStringLiteral("!!!"), {}, "memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(MemoryStore::slug(c.title, c.tags), QString::fromUtf8(c.slug));
    }
}

TEST(MemoryStore, RememberWritesADecisionCitingItsSources)
{
    MemoryProject project;
    // The blob expected below is the start of the git object id for these three bytes, cut to 12
    // digits. It must come out right although the project has no git repository.
    project.put(QStringLiteral("src/a.c"), "abc");
    project.put(QStringLiteral("src/empty.c"), "");
    MemoryStore::RememberRequest request = decisionRequest(QStringLiteral("Use SQLite (not Core Data)"));
    request.tags = QStringList {QStringLiteral("storage"), QStringLiteral("Cache")};
    // The second path starts with "./" and is expected in the file just as given: sources are
    // checked but not rewritten.
    request.sources = QStringList {QStringLiteral("src/a.c"), QStringLiteral("./src/empty.c")};
    // A fact kind makes no sense on a decision. It is set here to show that it reaches the
    // returned entry but not the file.
    request.factKind = MemoryFactKind::deadEnd;
    const MemoryEntry entry = MemoryStore::remember(request, project.path(), storeHost());

    const QString today = MemoryStore::today();
    // Compares the whole file, so the order of the keys is fixed as well. Empty fields are written
    // out as [] or null, and a decision keeps the heading for rejected alternatives even when
    // there are none. No commit is among the sources, as the project has no repository.
    EXPECT_EQ(project.memoryText(QStringLiteral("decisions/use-sqlite-not-core-data.md")),
        QStringLiteral("---\n"
                       "id: use-sqlite-not-core-data\n"
                       "title: Use SQLite (not Core Data)\n"
                       "status: active\n"
                       "date: %1\n"
                       "updated: %1\n"
                       "tags: [storage, Cache]\n"
                       "sources:\n"
                       "  - path: src/a.c\n"
                       "    blob: f2ba8f84ab5c\n"
                       "  - path: ./src/empty.c\n"
                       "    blob: e69de29bb2d1\n"
                       "supersedes: []\n"
                       "superseded_by: null\n"
                       "review: null\n"
                       "---\n"
                       "## გადაწყვეტილება\nWe do it.\n\n## რატომ\nIt works.\n\n## უარყოფილი ალტერნატივები\n")
            .arg(today));
    // The entry comes back as given; its file keeps no fact kind for a decision.
    MemoryEntry stored = MemoryStore::read(entry.id, project.path(), storeHost()).value();
    // The kind read back from disk is missing. It is put in by hand below, so that the comparison
    // covers all the other fields.
    EXPECT_EQ(stored.factKind, std::nullopt);
    stored.factKind = MemoryFactKind::deadEnd;
    EXPECT_EQ(entry, stored);
}

TEST(MemoryStore, RememberWritesFactsWithTheSectionsTheyHave)
{
    MemoryProject project;
    struct Case {
        const char* slug;
        const char* why;
        std::optional<QString> rejected;
        const char* body;
    };
    // A fact starts with its text and gets a heading only for a part that has content, unlike a
    // decision, which keeps empty sections. The last case passes a rejected text that is present
    // but empty, and it must give the same body as none at all.
    const Case cases[] = {
        {"bare", "", std::nullopt, "The fact."},
        {"rejected-only", "", QStringLiteral("Tried X"), "The fact.\n\n## უარყოფილი ალტერნატივები\nTried X"},
        {"with-why", "Because.", std::nullopt, "The fact.\n\n## რატომ\nBecause."},
        {"with-both", "Because.", QStringLiteral("Tried X"),
            "The fact.\n\n## რატომ\nBecause.\n\n## უარყოფილი ალტერნატივები\nTried X"},
        {"empty-rejected", "", QString(), "The fact."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slug);
        MemoryStore::RememberRequest request;
        request.kind = MemoryKind::fact;
        request.title = QStringLiteral("A fact");
        request.decision = QStringLiteral("The fact.");
        request.why = QString::fromUtf8(c.why);
        request.rejected = c.rejected;
        // All cases share a title and a project, so without their own slugs the second would fail
        // as a duplicate.
        request.slug = QString::fromUtf8(c.slug);
        request.factKind = MemoryFactKind::deadEnd;
        const MemoryEntry entry = MemoryStore::remember(request, project.path(), storeHost());
        EXPECT_EQ(entry.relativePath, QStringLiteral("facts/") + QString::fromUtf8(c.slug) + QStringLiteral(".md"));
        EXPECT_EQ(entry.body, QString::fromUtf8(c.body));
        // Equal in full, fact kind included: a fact keeps it in its file, where a decision drops
        // it.
        EXPECT_EQ(MemoryStore::read(entry.id, project.path(), storeHost()), entry);
    }
    const QString file = project.memoryText(QStringLiteral("facts/bare.md"));
    EXPECT_TRUE(file.contains(QStringLiteral("\nkind: dead-end\n"))) << file.toStdString();
}

TEST(MemoryStore, RememberRefusesBadAndTakenIDs)
{
    MemoryProject project;
    // The file name and the id differ on purpose. A check for taken ids that looked only for
    // decisions/taken.md would find nothing and let the duplicates below through.
    project.putMemory(QStringLiteral("decisions/other-name.md"), memoryDecisionText(QStringLiteral("taken")));
    struct Case {
        QString title;
        std::optional<QString> slug;
        QStringList supersedes;
        const char* failure;
    };
    // A slug that is given is judged as it stands, not tidied: "My-Slug" is refused, not lowered.
    // An empty slug is refused too, while a missing one is derived from the title, so "Taken"
    // meets the id "taken".
    const Case cases[] = {
        {QStringLiteral("x"), QStringLiteral("My-Slug"), {}, "invalid My-Slug"},
        {QStringLiteral("x"), QStringLiteral("-lead"), {}, "invalid -lead"},
        {QStringLiteral("x"), QStringLiteral("a--b"), {}, "invalid a--b"},
        {QStringLiteral("x"), QStringLiteral("../escape"), {}, "invalid ../escape"},
        {QStringLiteral("x"), QString(), {}, "invalid "},
        {QStringLiteral("Taken"), std::nullopt, {}, "duplicate taken"},
        {QStringLiteral("x"), QStringLiteral("taken"), {}, "duplicate taken"},
        {QStringLiteral("Fresh"), std::nullopt, {QStringLiteral("taken"), QStringLiteral("unknown")}, "missing unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        MemoryStore::RememberRequest request = decisionRequest(c.title);
        request.slug = c.slug;
        request.supersedes = c.supersedes;
        EXPECT_EQ(storeFailureOf([&] { MemoryStore::remember(request, project.path(), storeHost()); }),
            QString::fromUtf8(c.failure));
    }
    // Hidden files are listed as well, so a temporary file left behind by a refused call would
    // show up.
    EXPECT_EQ(QDir(project.memory(QStringLiteral("decisions"))).entryList(QDir::Files | QDir::Hidden),
        QStringList {QStringLiteral("other-name.md")});
    // In the last case the first superseded id exists and the second does not. All ids must be
    // found before any entry is marked, or "taken" would be superseded by an entry that was never
    // written.
    EXPECT_EQ(MemoryStore::read(QStringLiteral("taken"), project.path(), storeHost())->status, MemoryStatus::active);

    // A non-ASCII title without tags takes the id "memory", once.
    MemoryStore::RememberRequest georgian = decisionRequest(QStringLiteral("გადაწყვეტილება"));
    EXPECT_EQ(MemoryStore::remember(georgian, project.path(), storeHost()).id, QStringLiteral("memory"));
    // As a fact it would go to another folder, so no file is in its way. It is refused all the
    // same, because the id is taken.
    georgian.kind = MemoryKind::fact;
    EXPECT_EQ(storeFailureOf([&] { MemoryStore::remember(georgian, project.path(), storeHost()); }),
        QStringLiteral("duplicate memory"));

    // The project entry has one place.
    MemoryStore::RememberRequest summary = decisionRequest(QStringLiteral("Shop"));
    summary.kind = MemoryKind::project;
    // For the project entry the slug is passed over, and so is the title: the id is "project"
    // whatever the request says.
    summary.slug = QStringLiteral("ignored");
    const MemoryEntry projectEntry = MemoryStore::remember(summary, project.path(), storeHost());
    EXPECT_EQ(projectEntry.id, QStringLiteral("project"));
    EXPECT_EQ(projectEntry.relativePath, QStringLiteral("project.md"));
    EXPECT_TRUE(project.memoryText(QStringLiteral("project.md")).startsWith(QStringLiteral("---\nid: project\nupdated: ")));
    EXPECT_EQ(storeFailureOf([&] { MemoryStore::remember(summary, project.path(), storeHost()); }),
        QStringLiteral("duplicate project"));
}

TEST(MemoryStore, RememberCitesOnlyReadableFilesInsideTheProject)
{
    MemoryProject project;
    QTemporaryDir outside;
    QFile secret(outside.filePath(QStringLiteral("secret")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("outside");
    secret.close();
    project.put(QStringLiteral("src/a.c"), "abc");
    ASSERT_TRUE(QFile::link(secret.fileName(), project.file(QStringLiteral("escape.c"))));
    ASSERT_TRUE(QFile::link(project.file(QStringLiteral("src/a.c")), project.file(QStringLiteral("inside.c"))));
    // Names the outside folder as a neighbour of the project folder, so the path climbs out with
    // ".." and comes down again to the file.
    const QString climb = QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/secret");

    // Covers paths that leave the project by "..", by an absolute path and through a symbolic
    // link, then a missing file and a folder. All get the same "missing" failure with the path as
    // given.
    for (const QString& source : {climb, QStringLiteral("src/../../x"), secret.fileName(), QStringLiteral("escape.c"),
             QStringLiteral("src/missing.c"), QStringLiteral("src")}) {
        SCOPED_TRACE(source.toStdString());
        MemoryStore::RememberRequest request = decisionRequest(QStringLiteral("Cites"));
        // The readable source comes first, so the failure has to name the second one, and a call
        // that checked only the first would pass wrongly.
        request.sources = QStringList {QStringLiteral("src/a.c"), source};
        EXPECT_EQ(storeFailureOf([&] { MemoryStore::remember(request, project.path(), storeHost()); }),
            QStringLiteral("missing ") + source);
        // The sources are resolved before the entry is written, so a refused one leaves no memory
        // behind.
        EXPECT_FALSE(MemoryStore::exists(project.path(), storeHost()));
    }
    MemoryStore::RememberRequest request = decisionRequest(QStringLiteral("Cites"));
    request.sources = QStringList {QStringLiteral("inside.c"), QStringLiteral("src/./a.c")};
    const MemoryEntry entry = MemoryStore::remember(request, project.path(), storeHost());
    // A link that stays inside the project is allowed. Its blob is that of the file it points to,
    // so both sources have the same one, and both paths are kept as spelled.
    EXPECT_EQ(entry.sources,
        (std::vector<MemorySource> {MemoryFileSource {QStringLiteral("inside.c"), QStringLiteral("f2ba8f84ab5c")},
            MemoryFileSource {QStringLiteral("src/./a.c"), QStringLiteral("f2ba8f84ab5c")}}));
}

TEST(MemoryStore, RememberCitesTheCurrentCommitLast)
{
    MemoryProject project;
    project.put(QStringLiteral("a.c"), "abc");
    runStoreGit(project.path(), {QStringLiteral("init"), QStringLiteral("-q")});
    // A work tree without a commit cites none.
    MemoryStore::RememberRequest first = decisionRequest(QStringLiteral("Before any commit"));
    first.sources = QStringList {QStringLiteral("a.c")};
    // The file is the only source: without a commit HEAD cannot be resolved, and remembering goes
    // on without it instead of failing.
    EXPECT_EQ(MemoryStore::remember(first, project.path(), storeHost()).sources.size(), 1u);

    runStoreGit(project.path(), {QStringLiteral("add"), QStringLiteral("a.c")});
    runStoreGit(project.path(), {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("one")});
    // Asks git in the test for the short id, so the expected value follows git's own choice of
    // length.
    const auto head = MemoryStore::git({QStringLiteral("rev-parse"), QStringLiteral("--short"), QStringLiteral("HEAD")},
        project.path(), storeHost());
    ASSERT_TRUE(head);
    MemoryStore::RememberRequest second = decisionRequest(QStringLiteral("After a commit"));
    second.sources = QStringList {QStringLiteral("a.c")};
    const MemoryEntry entry = MemoryStore::remember(second, project.path(), storeHost());
    // An ASSERT, because the next line reads the second source and would run past the end if the
    // commit were missing.
    ASSERT_EQ(entry.sources.size(), 2u);
    EXPECT_EQ(entry.sources[1], MemorySource(MemoryCommitSource {*head}));
    // An id of digits (with one "e" at most) is written quoted; either form reads back as written.
    EXPECT_EQ(MemoryStore::read(entry.id, project.path(), storeHost())->sources, entry.sources);
}

TEST(MemoryStore, RememberMarksTheEntriesItSupersedes)
{
    MemoryProject project;
    // Carries a comment, the key "owner" and a filled review besides the usual fields, to see that
    // marking an entry does not disturb the rest of it.
    const QString older = QStringLiteral("---\n# kept by hand\nid: old-way\ntitle: The old way\nowner: someone\n"
                                         "status: needs-review\ndate: 2024-01-01\nupdated: 2024-02-02\ntags: [x]\n"
                                         "review:\n  at: 2024-02-02\n  changed: [a.c]\n---\nOld body\n");
    project.putMemory(QStringLiteral("decisions/old-way.md"), older);
    // A decision can supersede a fact: the ids are looked up across both folders.
    project.putMemory(QStringLiteral("facts/other.md"), memoryDecisionText(QStringLiteral("other")));
    MemoryStore::RememberRequest request = decisionRequest(QStringLiteral("The new way"));
    request.supersedes = QStringList {QStringLiteral("old-way"), QStringLiteral("other")};
    const MemoryEntry entry = MemoryStore::remember(request, project.path(), storeHost());
    EXPECT_EQ(entry.supersedes, request.supersedes);

    MemoryEntry expected = MemoryStore::parse(older, QStringLiteral("decisions/old-way.md"));
    expected.status = MemoryStatus::superseded;
    expected.supersededBy = QStringLiteral("the-new-way");
    expected.updated = MemoryStore::today();
    // The expected text is the old file parsed and serialized with three fields changed.
    // Everything else must come out as a plain round trip would leave it.
    EXPECT_EQ(project.memoryText(QStringLiteral("decisions/old-way.md")), MemoryStore::serialize(expected));
    EXPECT_EQ(MemoryStore::read(QStringLiteral("other"), project.path(), storeHost())->supersededBy,
        QStringLiteral("the-new-way"));
}

TEST(MemoryStore, ANewEntryNeverReplacesOneMadeMeanwhile)
{
    MemoryProject project;
    RelayHost relay;
    const QString theirs = memoryDecisionText(QStringLiteral("contested"), QStringLiteral("Theirs"));
    // Puts another entry at the target just before the relay moves the new file there. By then the
    // check for taken ids has passed, so only the move itself can notice the conflict, and it must
    // refuse an existing target.
    relay.beforeMove = [&](const QString&, const QString& to) {
        QFile file(to);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(theirs.toUtf8());
    };
    MemoryStore::RememberRequest request = decisionRequest(QStringLiteral("Contested"));
    EXPECT_EQ(storeFailureOf([&] { MemoryStore::remember(request, project.path(), relay); }),
        QStringLiteral("duplicate contested"));
    EXPECT_EQ(project.memoryText(QStringLiteral("decisions/contested.md")), theirs);
    // The file that was to be moved is gone too, hidden or not; only the other writer's entry
    // remains.
    EXPECT_EQ(QDir(project.memory(QStringLiteral("decisions"))).entryList(QDir::Files | QDir::Hidden),
        QStringList {QStringLiteral("contested.md")});
}

// Shared by both sides of the race: each child tries this many slugs, and the parent expects as
// many outcomes and as many files.
constexpr int memoryRaceSlugs = 30;

// One side of the race below: told to go on its stdin, it remembers the same
// slugs as its twin and reports each outcome on a line of its own.
TEST(MemoryRememberRace, ChildProcess)
{
    // The variable is set only by the parent test. In an ordinary run it is empty, so this test
    // skips itself.
    const QString projectPath = qEnvironmentVariable("MIROVANTI_MEMORY_RACE_PROJECT");
    if (projectPath.isEmpty())
        GTEST_SKIP() << "runs only as a child of TwoProcessesRememberingOneSlugMakeOneEntry";
    const QString name = qEnvironmentVariable("MIROVANTI_MEMORY_RACE_NAME");
    std::printf("ready\n");
    // Standard output is a pipe here and therefore buffered. Without the flush the line would stay
    // in the child, and both processes would wait for each other.
    std::fflush(stdout);
    char go[8];
    // Blocks until the parent writes "go" and a newline, which fits the buffer. If the parent
    // closes the pipe instead, fgets returns null and the child fails.
    ASSERT_TRUE(std::fgets(go, sizeof go, stdin));
    for (int i = 0; i < memoryRaceSlugs; ++i) {
        // The title holds the name of the side while the slug is the same on both, so the
        // surviving file tells who wrote it.
        MemoryStore::RememberRequest request = decisionRequest(QStringLiteral("From ") + name);
        request.slug = QStringLiteral("race-%1").arg(i);
        QString outcome = QStringLiteral("ok");
        try {
            MemoryStore::remember(request, projectPath, LocalHost::shared());
        } catch (const MemoryStore::Failure& failure) {
            // Losing the race is an expected outcome with a word of its own. Any other failure is
            // reported by its message, which the parent does not accept.
            outcome = failure.kind() == MemoryStore::Failure::Kind::duplicate ? QStringLiteral("duplicate")
                                                                               : failure.message();
        } catch (const Error& error) {
            outcome = error.message();
        }
        std::printf("race: %s %s\n", qPrintable(*request.slug), qPrintable(outcome));
    }
}

TEST(MemoryRememberRace, TwoProcessesRememberingOneSlugMakeOneEntry)
{
    MemoryProject project;
    struct Side {
        QString name;
        std::unique_ptr<ChildProcess> process;
        int output = -1;
        QByteArray text;
    };
    Side sides[] = {{QStringLiteral("A"), {}, -1, {}}, {QStringLiteral("B"), {}, -1, {}}};
    // False means the end of the output or a read error, and the loops below stop on it.
    const auto readSome = [](Side& side) {
        char buffer[4096];
        const ssize_t count = ::read(side.output, buffer, sizeof buffer);
        if (count > 0)
            side.text.append(buffer, count);
        return count > 0;
    };
    for (Side& side : sides) {
        ChildProcess::Options options;
        // On Linux this link names the running program, so the child is this same test binary.
        options.executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        // Limits the child to the one test. Without the filter it would run the whole suite, this
        // test included, and start further children.
        options.arguments = {QStringLiteral("--gtest_filter=MemoryRememberRace.ChildProcess")};
        options.environment = ChildProcess::currentEnvironment();
        options.environment.insert(QStringLiteral("MIROVANTI_MEMORY_RACE_PROJECT"), project.path());
        options.environment.insert(QStringLiteral("MIROVANTI_MEMORY_RACE_NAME"), side.name);
        options.stdinMode = ChildProcess::Stdio::pipe();
        options.stdoutMode = ChildProcess::Stdio::pipe();
        options.stderrMode = ChildProcess::Stdio::inherit();
        side.process = ChildProcess::start(options);
        // The descriptor now belongs to this test, which reads from it directly and has to close
        // it.
        side.output = side.process->takeStdout();
    }
    // Both are started and waiting before either is told to go.
    for (Side& side : sides)
        while (!side.text.contains("ready\n"))
            ASSERT_TRUE(readSome(side)) << side.text.toStdString();
    for (Side& side : sides)
        side.process->write("go\n");
    for (Side& side : sides) {
        // Reads to the end before waiting for the exit, since a child blocked on a full pipe would
        // never finish.
        while (readSome(side)) {
        }
        ::close(side.output);
        ASSERT_TRUE(side.process->waitForFinished());
        // Exit code 0 also says that the assertions inside the child passed.
        EXPECT_EQ(side.process->exitStatus(), (ChildProcess::ExitStatus {false, 0})) << side.text.toStdString();
    }

    QMap<QString, QStringList> outcomes; // slug → "A ok", "B duplicate"
    // The output also holds the lines of the test framework and "ready"; the prefix picks out the
    // outcomes.
    for (const Side& side : sides)
        for (const QByteArray& line : side.text.split('\n'))
            if (line.startsWith("race: ")) {
                const QList<QByteArray> parts = line.mid(6).split(' ');
                // The first 6 characters are the prefix and the 7th is the space after the slug.
                // For "race: race-3 ok" the slug has 6 characters, so the outcome starts at 13.
                // Taking the whole rest keeps a message of several words together.
                outcomes[QString::fromUtf8(parts[0])] << side.name + QLatin1Char(' ') + QString::fromUtf8(line.mid(7 + parts[0].size()));
            }
    ASSERT_EQ(outcomes.size(), memoryRaceSlugs);
    for (auto slug = outcomes.constBegin(); slug != outcomes.constEnd(); ++slug) {
        SCOPED_TRACE(slug.key().toStdString());
        QStringList seen = slug.value();
        seen.sort();
        // Exactly one side may win each slug. Two "ok" would mean that one entry was overwritten,
        // two "duplicate" that nobody wrote it.
        ASSERT_TRUE(seen == (QStringList {"A duplicate", "B ok"}) || seen == (QStringList {"A ok", "B duplicate"}))
            << seen.join(QStringLiteral(", ")).toStdString();
        // After sorting, the line of side A comes first, so its ending alone decides the winner.
        const QString winner = seen[0].endsWith(QLatin1String(" ok")) ? QStringLiteral("A") : QStringLiteral("B");
        // The file must hold the winner's title: the side told "duplicate" has not touched it.
        EXPECT_EQ(MemoryStore::read(slug.key(), project.path(), storeHost())->title, QStringLiteral("From ") + winner);
    }
    // Counts hidden files too, so temporary files left by either process would raise the number.
    EXPECT_EQ(QDir(project.memory(QStringLiteral("decisions"))).entryList(QDir::Files | QDir::Hidden).size(),
        memoryRaceSlugs);
}

TEST(MemoryStore, TheProjectSummaryIsTheSectionUnderItsHeading)
{
    struct Case {
        const char* name;
        QString file;
        std::optional<QString> summary;
    };
    const QString front = QStringLiteral("---\nid: project\nupdated: u\n---\n");
    // The text is trimmed at both ends but not inside. A heading of one or two # ends the section,
    // one of three stays in it. A heading with nothing below gives an empty text, no heading gives
    // no value. Longer texts are cut, here from 2000 letters to 800. A file without front matter
    // still gives its summary.
    const Case cases[] = {
        {"between two headings", front + QStringLiteral("# Shop\n\n## შეჯამება\n\n  Tea shop.\nSecond line.\n\n## Next\nno\n"),
            QStringLiteral("Tea shop.\nSecond line.")},
        {"heading with blanks, ended by a title", front + QStringLiteral("  ## შეჯამება\t\nText\n# Title\nno"),
            QStringLiteral("Text")},
        {"a deeper heading does not end it", front + QStringLiteral("## შეჯამება\nA\n### Detail\nB"),
            QStringLiteral("A\n### Detail\nB")},
        {"heading last", front + QStringLiteral("## შეჯამება"), QString()},
        {"no heading", front + QStringLiteral("# Shop\nText"), std::nullopt},
        {"no front matter", QStringLiteral("# Shop\n## შეჯამება\nRaw\n"), QStringLiteral("Raw")},
        {"long", front + QStringLiteral("## შეჯამება\n") + QString(2000, QChar(0x10D0)), QString(800, QChar(0x10D0))},
        {"the heading in the front matter is not the body", QStringLiteral("---\nid: project\nupdated: u\n---\n"),
            std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryProject project;
        project.putMemory(QStringLiteral("project.md"), c.file);
        // An empty text and no value are different results here: the first means that the heading
        // exists.
        EXPECT_EQ(MemoryStore::projectSummary(project.path(), storeHost()), c.summary);
    }
}

TEST(MemoryStore, GitGivesTrimmedOutputOrNothing)
{
    MemoryProject project;
    const auto git = [&](const QStringList& arguments) { return MemoryStore::git(arguments, project.path(), storeHost()); };
    EXPECT_EQ(git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}), std::nullopt); // not a work tree
    runStoreGit(project.path(), {QStringLiteral("init"), QStringLiteral("-q")});
    EXPECT_EQ(git({QStringLiteral("rev-parse"), QStringLiteral("--is-inside-work-tree")}), QStringLiteral("true"));
    // For an unknown key git exits with an error and prints nothing, which becomes no value.
    EXPECT_EQ(git({QStringLiteral("config"), QStringLiteral("--get"), QStringLiteral("no.such")}), std::nullopt);
    runStoreGit(project.path(), {QStringLiteral("config"), QStringLiteral("blank.value"), QStringLiteral(" \t ")});
    // Here git succeeds, but nothing is left after trimming. Blank output counts as none, so a
    // caller that gets a value need not test it for being empty.
    EXPECT_EQ(git({QStringLiteral("config"), QStringLiteral("--get"), QStringLiteral("blank.value")}), std::nullopt);
    // A folder that does not exist gives no value either, and no exception reaches the caller.
    EXPECT_EQ(MemoryStore::git({QStringLiteral("status")}, project.file(QStringLiteral("no-such-folder")), storeHost()),
        std::nullopt);
}

} // namespace
