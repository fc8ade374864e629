#include "app/Sessions/EngineProfileHomes.h"

#include "core/Foundation/Defaults.h"
#include "app/Models/EngineProfiles.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;

TEST(EngineProfileHomes, EveryProfileIsAHomeOfItsEngine)
{
    Defaults::standard().setValue(QStringLiteral("codexProfiles"), QByteArray(R"({"profiles": [
        {"id": "C0DE0000-0000-4000-A000-000000000001", "name": "Default", "configDirectory": "/ignored"},
        {"id": "11111111-2222-4333-8444-555555555555", "name": "Work", "configDirectory": " ~/work-codex\t"},
        {"id": "22222222-2222-4333-8444-555555555555", "name": "Blank", "configDirectory": "  "}]})"));
    EngineSessionHomes::installProfileHomes();
    const auto homes = EngineSessionHomes::current(HarnessProvider::codex);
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
