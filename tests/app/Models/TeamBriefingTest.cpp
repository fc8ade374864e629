// The team briefing file: its template, its limits and a server's copy.
#include "tests/support/FakeRemoteHost.h"
#include "app/Models/TeamBriefing.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up below as a
// text mismatch rather than a crash.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(TeamBriefing, TemplateText)
{
    // The date is passed in, so the expected text is fixed: 9 March 2025 is written year first and
    // zero-padded, as 2025-03-09.
    EXPECT_EQ(TeamBriefing::templateText(QStringLiteral("shop"), QDate(2025, 3, 9)),
              QStringLiteral("---\nname: shop\nupdated: 2025-03-09\n---\n\n<!-- Who owns what, review and commit "
                             "conventions, whose branches are whose, and what is never done without asking. -->\n"));
}

TEST(TeamBriefing, CreateWritesTheTemplateOnceAndItLoadsAsNoBriefing)
{
    QTemporaryDir parent;
    const QString project = parent.filePath(QStringLiteral("shop"));
    QDir().mkpath(project);
    EXPECT_FALSE(TeamBriefing::exists(project));
    // The trailing slash must neither empty the folder name nor double the separator: the name is
    // still "shop" and the returned path has a single slash before .mirovanti.
    const QString file = TeamBriefing::create(project + QLatin1Char('/'));
    EXPECT_EQ(file, project + QStringLiteral("/.mirovanti/team.md"));
    EXPECT_EQ(readAll(file), TeamBriefing::templateText(QStringLiteral("shop"), QDate::currentDate()))
        << "named after the folder, dated today";
    EXPECT_TRUE(TeamBriefing::exists(project));
    EXPECT_EQ(TeamBriefing::load(project), std::nullopt) << "an untouched template is no briefing";

    // WriteOnly truncates, so the template is replaced as a whole, and the close flushes the new
    // text before create and load look at the path again.
    QFile edit(file);
    ASSERT_TRUE(edit.open(QIODevice::WriteOnly));
    edit.write("---\nname: Core\n---\nAsk before deploying.\n");
    edit.close();
    EXPECT_EQ(TeamBriefing::create(project), file);
    EXPECT_EQ(readAll(file), QStringLiteral("---\nname: Core\n---\nAsk before deploying.\n")) << "edits are kept";
    const auto loaded = TeamBriefing::load(project);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name, QStringLiteral("Core"));
    EXPECT_EQ(loaded->updated, std::nullopt);
    // The newline that ends the file is not part of the body.
    EXPECT_EQ(loaded->body, QStringLiteral("Ask before deploying."));
}

TEST(TeamBriefing, BodyIsCutAtTwoThousandCharacters)
{
    const TeamBriefing::Loaded exact = TeamBriefing::parse(QString(2000, QLatin1Char('x')));
    EXPECT_EQ(exact.body.size(), 2000);
    EXPECT_FALSE(exact.truncated);
    // The limit counts the body alone: the front matter takes nothing from the 2000, and just the
    // last x is dropped.
    const TeamBriefing::Loaded longer = TeamBriefing::parse(QStringLiteral("---\nname: a\n---\n") + QString(2001, QLatin1Char('x')));
    EXPECT_EQ(longer.body, QString(2000, QLatin1Char('x')));
    EXPECT_TRUE(longer.truncated);
    // Characters as a person counts them: a flag is one.
    QString flags;
    // Each flag is two code points outside the basic plane, so four UTF-16 units in a QString.
    // 2001 flags make 8004 units and the cut leaves 8000; a limit counted in units would leave 500
    // flags.
    for (int i = 0; i < 2001; ++i)
        flags += QStringLiteral("🇫🇷");
    const TeamBriefing::Loaded cut = TeamBriefing::parse(flags);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.body.size(), 2000 * 4);
}

TEST(TeamBriefing, FrontMatterValues)
{
    // Quotes around a value are dropped, the first of two equal keys wins, and a line with no key
    // is skipped without ending the front matter.
    const TeamBriefing::Loaded loaded = TeamBriefing::parse(
        QStringLiteral("---\nname: \"Core team\"\nname: Other\nupdated:\n: orphan\n---\nBody"));
    EXPECT_EQ(loaded.name, QStringLiteral("Core team"));
    EXPECT_EQ(loaded.updated, std::nullopt) << "an empty value is none";
    EXPECT_EQ(loaded.body, QStringLiteral("Body"));
}

TEST(TeamBriefing, AServersBriefingGoesThroughItsHost)
{
    QTemporaryDir server;
    QTemporaryDir here;
    // The path exists on this disk too, so a write that bypassed the host would succeed here and
    // be caught below.
    const QString project = here.path(); // the same path on the server
    auto host = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), server.path());
    QDir().mkpath(host->local(project));

    QFuture<bool> before = TeamBriefing::exists(project, host);
    // QFuture::result blocks until the value is there, so each future is waited for, with a
    // failure if it never finishes, before its result is read.
    ASSERT_TRUE(test::waitUntil([&] { return before.isFinished(); }));
    EXPECT_FALSE(before.result());
    QFuture<QString> created = TeamBriefing::create(project, host);
    ASSERT_TRUE(test::waitUntil([&] { return created.isFinished(); }));
    EXPECT_EQ(created.result(), project + QStringLiteral("/.mirovanti/team.md"));
    EXPECT_TRUE(QFile::exists(host->local(created.result())));
    EXPECT_FALSE(QFile::exists(created.result())) << "nothing written on this disk";

    QFile edit(host->local(created.result()));
    ASSERT_TRUE(edit.open(QIODevice::WriteOnly));
    edit.write("Server rules.");
    edit.close();
    QFuture<std::optional<TeamBriefing::Loaded>> loaded = TeamBriefing::load(project, host);
    ASSERT_TRUE(test::waitUntil([&] { return loaded.isFinished(); }));
    ASSERT_TRUE(loaded.result());
    EXPECT_EQ(loaded.result()->body, QStringLiteral("Server rules."));
}

} // namespace
