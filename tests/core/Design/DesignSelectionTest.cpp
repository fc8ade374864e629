// A Work project's chosen design, and the older app-level map of choices.
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignSelection.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/Json.h"
#include "core/Models/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Kind = DesignSelection::State::Kind;

void putSelectionFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray selectionBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QString selectionFailure(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& error) {
        return error.message();
    }
    return {};
}

class WorkSelection : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString base = QDir(folder.path()).canonicalPath();
    QString work = base + QStringLiteral("/app");
    QString file = DesignSelection::fileURL(work);
    QString legacyFile = base + QStringLiteral("/support/design/selection.json");
    QUuid project = QUuid::createUuid();

    void SetUp() override { QDir().mkpath(work); }
    std::optional<QString> chosenRoot(bool allowLegacy)
    {
        return DesignSelection::root(project, work, allowLegacy, legacyFile).result();
    }
};

TEST_F(WorkSelection, TheThreeStates)
{
    EXPECT_EQ(DesignSelection::state(work).kind, Kind::none);
    EXPECT_EQ(DesignSelection::choice(work), std::nullopt);
    DesignSelection::record(std::nullopt, work);
    EXPECT_EQ(selectionBytes(file), QByteArray("{\"cleared\":true}"));
    EXPECT_EQ(DesignSelection::state(work).kind, Kind::cleared);
    DesignSelection::forget(work);
    EXPECT_EQ(DesignSelection::state(work).kind, Kind::none);
    EXPECT_NO_THROW(DesignSelection::forget(work));

    const DesignSelection::Choice chosen {QUuid::createUuid(), std::nullopt};
    DesignSelection::record(chosen, work);
    EXPECT_EQ(parseJson(selectionBytes(file)).size(), 1u);
    EXPECT_EQ(DesignSelection::state(work), (DesignSelection::State {Kind::chosen, chosen}));

    putSelectionFile(file, R"({"cleared":false})");
    EXPECT_THROW(DesignSelection::state(work), DecodeError);
    putSelectionFile(file, QStringLiteral(R"({"cleared":true,"designID":"%1"})").arg(uuidText(chosen.designID)).toUtf8());
    EXPECT_EQ(DesignSelection::state(work).kind, Kind::cleared);
}

TEST_F(WorkSelection, AnUndecodableFileIsSetAsideWhenReplaced)
{
    putSelectionFile(file, "{ not json");
    DesignSelection::record(std::nullopt, work);
    EXPECT_EQ(DesignSelection::state(work).kind, Kind::cleared);
    const QStringList aside = QDir(QFileInfo(file).path()).entryList({QStringLiteral("selection.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(selectionBytes(QFileInfo(file).path() + '/' + aside.front()), QByteArray("{ not json"));
}

TEST_F(WorkSelection, AFileReachedThroughALinkOutOfTheWorkFolderIsRefused)
{
    QDir().mkpath(base + QStringLiteral("/elsewhere"));
    QDir().mkpath(work + QStringLiteral("/.mirovanti"));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/elsewhere"), work + QStringLiteral("/.mirovanti/design")));
    EXPECT_THROW(DesignSelection::state(work), DesignFiles::Failure);
    EXPECT_THROW(DesignSelection::record(std::nullopt, work), DesignFiles::Failure);
    EXPECT_TRUE(QDir(base + QStringLiteral("/elsewhere")).isEmpty());
}

TEST_F(WorkSelection, LegacyFoldersOutsideThisProjectAndTheAppLevelStoreAreUnsafe)
{
    const QString otherCatalog = base + QStringLiteral("/other/.mirovanti/design/x");
    const QString appLevel = AppPaths::support(QStringLiteral("design/projects/") + uuidText(QUuid::createUuid()), true);
    const QString own = work + QStringLiteral("/.mirovanti/design/x");
    for (const QString& folder : {otherCatalog, appLevel, own})
        QDir().mkpath(folder);
    for (const QString& refused : {otherCatalog, QStringLiteral("/home/u/.ssh")})
        EXPECT_EQ(selectionFailure([&] { DesignSelection::record(DesignSelection::Choice {QUuid::createUuid(), refused}, work); }),
                  QStringLiteral("Unsafe design path: ") + refused);
    EXPECT_EQ(DesignSelection::state(work).kind, Kind::none);

    DesignSelection::record(DesignSelection::Choice {QUuid::createUuid(), appLevel}, work);
    EXPECT_EQ(chosenRoot(true), QDir(appLevel).canonicalPath());
    EXPECT_EQ(selectionFailure([&] { chosenRoot(false); }), QStringLiteral("Unsafe design path: ") + appLevel);
    DesignSelection::record(DesignSelection::Choice {QUuid::createUuid(), own}, work);
    EXPECT_EQ(chosenRoot(true), own);

    // An agent's hand-written choice is checked when it is used.
    putSelectionFile(file, QStringLiteral(R"({"designID":"%1","legacyRoot":"\/home\/u\/.ssh"})")
                               .arg(uuidText(QUuid::createUuid()))
                               .toUtf8());
    EXPECT_EQ(selectionFailure([&] { chosenRoot(true); }), QStringLiteral("Unsafe design path: /home/u/.ssh"));
}

TEST_F(WorkSelection, ACatalogChoiceResolvesToItsFolder)
{
    const QUuid id = QUuid::createUuid();
    const QDateTime when = QDateTime::fromString(QStringLiteral("2025-01-02T03:04:05Z"), Qt::ISODate);
    putSelectionFile(work + QStringLiteral("/.mirovanti/design/hero/design.json"),
                     DesignMetadata {id, QStringLiteral("hero"), DesignDevice::desktop, when, when}.encoded());
    DesignSelection::record(DesignSelection::Choice {id, std::nullopt}, work);
    EXPECT_EQ(chosenRoot(false), work + QStringLiteral("/.mirovanti/design/hero"));
    DesignSelection::record(DesignSelection::Choice {QUuid::createUuid(), std::nullopt}, work);
    EXPECT_THROW(chosenRoot(false), WorkDesignCatalog::Failure);
    DesignSelection::record(std::nullopt, work);
    EXPECT_EQ(chosenRoot(true), std::nullopt);
}

TEST_F(WorkSelection, TheLegacyMapIsUsedOnlyWhenAllowed)
{
    const QString appLevel = AppPaths::support(QStringLiteral("design/projects/") + uuidText(QUuid::createUuid()), true);
    QDir().mkpath(appLevel);
    DesignSelection::record(std::optional(appLevel), project, legacyFile);
    EXPECT_EQ(chosenRoot(false), std::nullopt);
    EXPECT_EQ(chosenRoot(true), QDir(appLevel).canonicalPath());
    const QString stray = base + QStringLiteral("/stray");
    QDir().mkpath(stray);
    DesignSelection::record(std::optional(stray), project, legacyFile);
    EXPECT_EQ(selectionFailure([&] { chosenRoot(true); }), QStringLiteral("Unsafe design path: ") + stray);
}

TEST_F(WorkSelection, TheLegacyMapIsWrittenPrettyAndSorted)
{
    const QUuid first = QUuid::fromString(u"00000000-0000-4000-8000-000000000001");
    const QUuid second = QUuid::fromString(u"F0000000-0000-4000-8000-000000000002");
    DesignSelection::record(std::optional(QStringLiteral("/x/./d/")), second, legacyFile);
    DesignSelection::record(std::optional(QStringLiteral("/y")), first, legacyFile);
    const QByteArray text = selectionBytes(legacyFile);
    EXPECT_TRUE(text.contains('\n')) << text.toStdString();
    EXPECT_LT(text.indexOf("00000000-"), text.indexOf("F0000000-"));
    EXPECT_EQ(DesignSelection::all(legacyFile),
              (QMap<QString, QString> {{uuidText(first), "/y"}, {uuidText(second), "/x/d"}}));

    DesignSelection::replace(QStringLiteral("/x/d/"), QStringLiteral("/z"), legacyFile);
    EXPECT_EQ(DesignSelection::all(legacyFile).value(uuidText(second)), QStringLiteral("/z"));
    DesignSelection::replace(QStringLiteral("/./z"), std::nullopt, legacyFile);
    EXPECT_EQ(DesignSelection::all(legacyFile), (QMap<QString, QString> {{uuidText(first), "/y"}}));
}

TEST_F(WorkSelection, AnInvalidLegacyMapIsSetAsideBeforeANewOne)
{
    putSelectionFile(legacyFile, "{ broken");
    EXPECT_TRUE(DesignSelection::all(legacyFile).isEmpty());
    DesignSelection::record(std::optional(QStringLiteral("/d")), project, legacyFile);
    EXPECT_EQ(DesignSelection::all(legacyFile), (QMap<QString, QString> {{uuidText(project), "/d"}}));
    const QStringList aside = QDir(QFileInfo(legacyFile).path()).entryList({QStringLiteral("selection.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(selectionBytes(QFileInfo(legacyFile).path() + '/' + aside.front()), QByteArray("{ broken"));
}

TEST_F(WorkSelection, ALegacyFolderReplacedByAFileIsNone)
{
    const QString design = base + QStringLiteral("/d");
    QDir().mkpath(design);
    DesignSelection::record(std::optional(design + QStringLiteral("/")), project, legacyFile);
    EXPECT_EQ(DesignSelection::root(project, legacyFile), design);
    QDir(design).removeRecursively();
    putSelectionFile(design, "a file");
    EXPECT_EQ(DesignSelection::root(project, legacyFile), std::nullopt);
    EXPECT_EQ(DesignSelection::root(QUuid::createUuid(), legacyFile), std::nullopt);
}

} // namespace
