#include "core/Brisenta/BrisentaDesign.h"

#include "core/Brisenta/BrisentaPrompts.h"
#include "tests/core/Brisenta/CanvasFolderFixture.h"

#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class BrisentaDesignTest : public CanvasFolderFixture {
protected:
    QString guidePath() const { return design() + QStringLiteral("/CLAUDE.md"); }
    QString block() const { return BrisentaDesign::managedBlock(design()); }
    static qint64 guideStamp(const QString& path)
    {
        struct stat info { };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return -1;
        return qint64(info.st_ino) * 1000000007 + info.st_mtim.tv_nsec + info.st_mtim.tv_sec * 1000000000;
    }
};

const QString currentBegin = QStringLiteral("<!-- mirovanti:begin \u2014 regenerated, do not edit -->");
const QString currentEnd = QStringLiteral("<!-- mirovanti:end -->");
const QString formerBegin = QStringLiteral("<!-- qelmar:begin \u2014 regenerated, do not edit -->");
const QString formerEnd = QStringLiteral("<!-- qelmar:end -->");

} // namespace

TEST_F(BrisentaDesignTest, RelativePathsNameTheDesignFolder)
{
    EXPECT_EQ(BrisentaDesign::rel(QString()), QStringLiteral(".mirovanti/design"));
    EXPECT_EQ(BrisentaDesign::rel(QStringLiteral("_design/pages.json")),
        QStringLiteral(".mirovanti/design/_design/pages.json"));
}

TEST_F(BrisentaDesignTest, TheBlockCarriesTheHeaderAndThePromptsOfTheFolder)
{
    const QString text = block();
    EXPECT_TRUE(
        text.startsWith(currentBegin + QStringLiteral("\n\n# Design session\n\nThis file is the working style")));
    EXPECT_TRUE(text.endsWith(BrisentaPrompts::mobbinResearch() + QStringLiteral("\n\n") + currentEnd));
    EXPECT_TRUE(text.contains(BrisentaPrompts::artifactSystemPrompt(design()) + BrisentaPrompts::craft()));
    EXPECT_FALSE(text.contains(QStringLiteral("{DIR}")));
}

TEST_F(BrisentaDesignTest, MergeKeepsThePersonsTextAroundTheBlock)
{
    const QString b = QStringLiteral("BLOCK");
    const struct {
        std::optional<QString> existing;
        QString merged;
    } cases[] = {
        { std::nullopt, b + QLatin1Char('\n') },
        { QString(), b + QLatin1Char('\n') },
        { QStringLiteral("mine\n") + currentBegin + QStringLiteral("\n\nold\n\n") + currentEnd
                + QStringLiteral("\n\nalso mine\n"),
            QStringLiteral("mine\n") + b + QStringLiteral("\n\nalso mine\n") },
        { formerBegin + QStringLiteral("\nold\n") + formerEnd + QStringLiteral("\nafter"),
            b + QStringLiteral("\nafter") },
        { QStringLiteral("top\n") + currentBegin + QStringLiteral("\nno end"),
            b + QStringLiteral("\n\ntop\n") + currentBegin + QStringLiteral("\nno end") },
        { currentEnd + QStringLiteral("\nmiddle\n") + currentBegin,
            b + QStringLiteral("\n\n") + currentEnd + QStringLiteral("\nmiddle\n") + currentBegin },
        { QStringLiteral("just notes"), b + QStringLiteral("\n\njust notes") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrisentaDesign::merge(b, c.existing), c.merged) << c.existing.value_or("(none)").toStdString();
}

TEST_F(BrisentaDesignTest, SeedGuideWritesTheBlockOnceAndLeavesACurrentGuideUntouched)
{
    QDir().mkpath(design());
    BrisentaDesign::seedGuide(root(), host);
    EXPECT_EQ(QString::fromUtf8(bytesOf(guidePath())), block() + QLatin1Char('\n'));

    const qint64 before = guideStamp(guidePath());
    BrisentaDesign::seedGuide(root(), host);
    EXPECT_EQ(guideStamp(guidePath()), before) << "a current block is not written again";

    put(guidePath(), (QStringLiteral("my notes\n") + formerBegin + QStringLiteral("\nold\n") + formerEnd).toUtf8());
    BrisentaDesign::seedGuide(root(), host);
    EXPECT_EQ(QString::fromUtf8(bytesOf(guidePath())), QStringLiteral("my notes\n") + block());
}

TEST_F(BrisentaDesignTest, AGuideThatIsNotUtf8IsLeftByteForByte)
{
    const QByteArray notText("my \xff notes\n", 11);
    put(guidePath(), notText);
    BrisentaDesign::seedGuide(root(), host);
    BrisentaDesign::seedGuide(root(), host);
    EXPECT_EQ(bytesOf(guidePath()), notText);
    EXPECT_EQ(namesIn(design()), QStringList({ "CLAUDE.md" }));
}

TEST_F(BrisentaDesignTest, PrepareSeedsOnlyAnExistingDesignFolder)
{
    BrisentaDesign::prepare(root(), host);
    EXPECT_FALSE(QFileInfo::exists(design()));
    QDir().mkpath(design());
    BrisentaDesign::prepare(root(), host);
    EXPECT_TRUE(QFileInfo::exists(guidePath()));
}

TEST_F(BrisentaDesignTest, MigrateMovesOnlyTheLegacyDesignFolder)
{
    QDir().mkpath(root() + QStringLiteral("/.mirovanti"));
    put(root() + QStringLiteral("/.qelmar/design/Home.tsx"), "home");
    put(root() + QStringLiteral("/.qelmar/tasks.json"), "{}");
    BrisentaDesign::migrate(root(), host);
    EXPECT_EQ(bytesOf(design() + QStringLiteral("/Home.tsx")), QByteArray("home"));
    EXPECT_EQ(namesIn(root() + QStringLiteral("/.qelmar")), QStringList({ "tasks.json" }));
}

TEST_F(BrisentaDesignTest, MigrateRemovesTheLegacyFolderItEmptied)
{
    QDir().mkpath(root() + QStringLiteral("/.mirovanti"));
    put(root() + QStringLiteral("/.qelmar/design/Home.tsx"), "home");
    BrisentaDesign::migrate(root(), host);
    EXPECT_EQ(namesIn(root()), QStringList({ ".mirovanti" }));
    EXPECT_EQ(bytesOf(design() + QStringLiteral("/Home.tsx")), QByteArray("home"));
}

TEST_F(BrisentaDesignTest, MigrateNeverReplacesAnExistingDesignFolder)
{
    put(root() + QStringLiteral("/.qelmar/design/Home.tsx"), "legacy");
    put(design() + QStringLiteral("/Home.tsx"), "current");
    BrisentaDesign::migrate(root(), host);
    EXPECT_EQ(bytesOf(design() + QStringLiteral("/Home.tsx")), QByteArray("current"));
    EXPECT_EQ(bytesOf(root() + QStringLiteral("/.qelmar/design/Home.tsx")), QByteArray("legacy"));
}
