// Reading memory files: the fields briefings show and the failures that make
// a memory unreadable.
#include "Memory/MemoryStore.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(MemoryStore, ParsesWhatTheWriterWritesAndWhatPeopleWrite)
{
    struct Case {
        const char* path;
        const char* text;
        MemoryEntry expected;
    };
    const Case cases[] = {
        {"decisions/use-sqlite.md",
            "---\nid: use-sqlite\ntitle: \"Auth: tokens\\/keys\"\nstatus: active\ndate: 2025-03-04\nupdated: "
            "2025-03-05\n"
            "tags: [storage]\nsources:\n  - path: src/a.c\n    blob: 3f2a9c01be47\n  - commit: a1b2c3d\n"
            "superseded_by: null\nreview: null\n---\n## Body\n",
            {"use-sqlite", MemoryKind::decision, "Auth: tokens/keys", MemoryStatus::active, "2025-03-04", "2025-03-05",
                "## Body\n", "decisions/use-sqlite.md"}},
        {"facts/x.md",
            " --- \r\n# a comment\nid: 'it''s'\ntitle: plain\nkind: dead-end\nstatus: needs-review\ndate: d\nupdated: "
            "u\r\n"
            "review:\n  at: 2025-04-01\n---",
            {"it's", MemoryKind::fact, "plain", MemoryStatus::needsReview, "d", "u", "", "facts/x.md"}},
        {"project.md", "---\nid: project\nupdated: 2025-01-02\nstatus: nonsense\n---\n\n# My App \nText",
            {"project", MemoryKind::project, "My App", MemoryStatus::active, "2025-01-02", "2025-01-02",
                "\n# My App \nText", "project.md"}},
        {"elsewhere/y.md", "---\nkind: decision\nid: y\ntitle: t\nstatus: superseded\ndate: d\nupdated: u\n---\n",
            {"y", MemoryKind::decision, "t", MemoryStatus::superseded, "d", "u", "", "elsewhere/y.md"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        MemoryEntry expected = c.expected;
        EXPECT_EQ(MemoryStore::parse(QString::fromUtf8(c.text), QString::fromUtf8(c.path)), expected);
    }
}

TEST(MemoryStore, RejectsFilesThatMakeNoEntry)
{
    const char* valid = "id: a\ntitle: t\nstatus: active\ndate: d\nupdated: u\n";
    struct Case {
        const char* path;
        QString text;
        const char* message;
    };
    const Case cases[] = {
        {"decisions/a.md", QString(), "Missing frontmatter: decisions/a.md"},
        {"decisions/a.md", QStringLiteral("---\nid: a\n"), "Missing frontmatter: decisions/a.md"},
        {"decisions/a.md", QStringLiteral("---\n---\n"), "Missing status: decisions/a.md"},
        {"project.md", QStringLiteral("---\n---\n"), "Missing updated: project.md"},
        {"decisions/a.md", QStringLiteral("---\nno colon\n---\n"), "no colon"},
        {"decisions/a.md", QStringLiteral("---\n  nested: x\n---\n"), "nested: x"},
        {"decisions/a.md", QStringLiteral("---\n%1status: maybe\n---\n").arg(QString::fromUtf8(valid)),
            "status: decisions/a.md"},
        {"facts/a.md", QStringLiteral("---\n%1kind: decision\n---\n").arg(QString::fromUtf8(valid)),
            "kind decision in facts/a.md"},
        {"facts/a.md", QStringLiteral("---\n%1kind: idea\n---\n").arg(QString::fromUtf8(valid)),
            "kind idea: facts/a.md"},
        {"notes/a.md", QStringLiteral("---\n%1---\n").arg(QString::fromUtf8(valid)), "Unknown memory path: notes/a.md"},
        {"decisions/a.md", QStringLiteral("---\nstatus: 'open\n---\n"), "'open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (" " + c.text.toStdString()));
        try {
            MemoryStore::parse(c.text, QString::fromUtf8(c.path));
            ADD_FAILURE() << "parsed";
        } catch (const MemoryStoreError& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(MemoryStore, LoadsOnlyMemoryFilesOrderedByID)
{
    QTemporaryDir dir;
    const auto write = [&](const QString& relative, const QString& text) {
        const QString path = MemoryStore::root(dir.path()) + QLatin1Char('/') + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    };
    EXPECT_TRUE(MemoryStore::load(dir.path()).empty());
    EXPECT_EQ(MemoryStore::projectSummary(dir.path()), std::nullopt);

    const QString decision = QStringLiteral("---\nid: %1\ntitle: t\nstatus: active\ndate: d\nupdated: u\n---\n");
    write(QStringLiteral("decisions/z.md"), decision.arg(QStringLiteral("a-first")));
    write(QStringLiteral("facts/.hidden.md"), decision.arg(QStringLiteral("b-fact")));
    write(QStringLiteral("project.md"), QStringLiteral("---\nid: project\nupdated: u\n---\n"));
    write(QStringLiteral("decisions/deeper/x.md"), QStringLiteral("not read"));
    write(QStringLiteral("decisions/notes.txt"), QStringLiteral("not read"));
    write(QStringLiteral("README.md"), QStringLiteral("not read"));
    QStringList ids;
    for (const MemoryEntry& entry : MemoryStore::load(dir.path()))
        ids << entry.id;
    EXPECT_EQ(ids, (QStringList {"a-first", "b-fact", "project"}));

    write(QStringLiteral("facts/twin.md"), decision.arg(QStringLiteral("a-first")));
    EXPECT_THROW(
        {
            try {
                MemoryStore::load(dir.path());
            } catch (const MemoryStoreError& error) {
                EXPECT_EQ(error.message(), QStringLiteral("Duplicate memory ids"));
                throw;
            }
        },
        MemoryStoreError);
}

} // namespace
