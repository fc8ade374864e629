/*
 * Checks that homes listed for the codex engine carry the profile they belong to, and that a
 * session path under one of them leads back to that profile's name. The accounts go into the
 * standard defaults and the shared store first, then installProfileHomes() runs, and the list that
 * current() returns is handed on to resolve().
 */
#include "app/Sessions/EngineProfileHomes.h"

#include "core/Foundation/Defaults.h"
#include "app/Models/EngineProfiles.h"
#include "tests/support/StoreAccounts.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;

TEST(EngineProfileHomes, EveryProfileIsAHomeOfItsEngine)
{
    Defaults::standard().setValue(QStringLiteral("codexProfiles"), QByteArray(R"({"profiles": [
        {"id": "C0DE0000-0000-4000-A000-000000000001", "name": "Default", "configDirectory": "/ignored"},
        {"id": "11111111-2222-4333-8444-555555555555", "name": "Work", "configDirectory": " ~/work-codex\t"},
        {"id": "22222222-2222-4333-8444-555555555555", "name": "Blank", "configDirectory": "  "}]})"));
    // The shared store may have been read by an earlier test of the process: it gets the same accounts.
    EngineProfileStore& codex = CodexProfiles::shared();
    const QUuid work = QUuid::fromString(u"11111111-2222-4333-8444-555555555555");
    const QUuid blank = QUuid::fromString(u"22222222-2222-4333-8444-555555555555");
    test::StoreAccounts::keepOnly(codex, {codex.defaultProfileID(), work, blank});
    // The padded folder has to come back as homePath()/work-codex, with the blanks trimmed and the
    // tilde expanded.
    test::StoreAccounts::put(codex, work, QStringLiteral("Work"), QStringLiteral(" ~/work-codex\t"));
    test::StoreAccounts::put(codex, blank, QStringLiteral("Blank"), QStringLiteral("  "));
    EngineSessionHomes::installProfileHomes();
    const auto homes = EngineSessionHomes::current(HarnessProvider::codex);
    // Each home becomes "path|name|id", with "-" for a missing part, so one comparison covers
    // order, path and owner.
    QStringList listed;
    for (const EngineSessionHome& home : homes)
        listed << home.path + "|" + home.profileName.value_or("-") + "|" + (home.profileID ? "id" : "-");
    // The shared home is claimed by the later profile that names no folder.
    EXPECT_EQ(listed, (QStringList {QDir::homePath() + "/.codex|Blank|id", QDir::homePath() + "/work-codex|Work|id"}));
    const auto resolved = EngineSessionHomes::resolve(std::nullopt, HarnessProvider::codex,
                                                      QDir::homePath() + "/work-codex/sessions/r.jsonl", homes);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->name, "Work");
    EXPECT_TRUE(resolved->isRegistered);
}
