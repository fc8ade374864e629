// Browsing profiles in the user defaults: the seeded default profile, adding,
// renaming, recolouring and removing, and stored lists that are partly or
// wholly unreadable.

#include "app/Models/BrowserProfiles.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>
#include <QStringList>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Identifiers are stored as upper-case text and compared as strings in the JSON, so the case
// matters here.
const QString browserDefaultID = QStringLiteral("D3FA0175-0000-4000-A000-000000000001");

// Reads the stored value directly, so a test can check what was saved without relying on
// BrowserProfiles to load it correctly.
Json storedProfiles(Defaults& defaults)
{
    return Json::parse(defaults.value(QStringLiteral("browserProfiles")).toByteArray().toStdString());
}

// A Qt message handler is a plain function pointer, so the lambda installed below cannot capture a
// local list. The static list gives it somewhere to write; it outlives a single test and has to be
// cleared before use.
QStringList& capturedWarnings()
{
    static QStringList lines;
    return lines;
}

struct BrowserProfilesTest : ::testing::Test {
    Defaults defaults {QStringLiteral("test.browserProfiles")};
    void SetUp() override { test::clearDefaults(defaults); }
};

TEST_F(BrowserProfilesTest, FirstStartSeedsThePersonalProfile)
{
    // Construction alone writes the seed; no setter has to be called first.
    BrowserProfiles profiles(defaults);
    EXPECT_EQ(storedProfiles(defaults), Json::parse(R"({"profiles": [{"id": "D3FA0175-0000-4000-A000-000000000001",
        "name": "Personal", "tint": "blue"}], "current": "D3FA0175-0000-4000-A000-000000000001"})"));
    EXPECT_EQ(BrowserProfiles::defaultProfileIdentifier.toString(QUuid::WithoutBraces).toUpper(), browserDefaultID);
    EXPECT_EQ(profiles.current().name, QStringLiteral("Personal"));
    // Neither a missing identifier nor an unknown one is an error: both lookups give the default
    // profile.
    EXPECT_EQ(profiles.profile(std::nullopt).id, BrowserProfiles::defaultProfileIdentifier);
    EXPECT_EQ(profiles.profile(QUuid::createUuid()).id, BrowserProfiles::defaultProfileIdentifier);
}

TEST_F(BrowserProfilesTest, ProfilesAreAddedRenamedRecolouredAndRemoved)
{
    BrowserProfiles profiles(defaults);
    QSignalSpy removed(&profiles, &BrowserProfiles::profileRemoved);
    const auto client = profiles.addProfile(QStringLiteral("  Client \n"));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->name, QStringLiteral("Client"));
    // Tints are handed out in order, and the seeded profile already has blue, so the first added
    // one gets purple.
    EXPECT_EQ(client->tint, TintColor::purple);
    // A name that is empty after trimming adds no profile, so the count below stays at two.
    EXPECT_FALSE(profiles.addProfile(QStringLiteral(" \t\n")));
    EXPECT_EQ(profiles.profiles().size(), 2u);
    // Nine profiles use every tint once; the tenth starts over.
    for (int i = 0; i < 7; ++i)
        profiles.addProfile(QStringLiteral("P%1").arg(i));
    EXPECT_EQ(profiles.profiles().back().tint, TintColor::gray);
    EXPECT_EQ(profiles.addProfile(QStringLiteral("Tenth"))->tint, TintColor::blue);

    profiles.rename(client->id, QStringLiteral(" Customer "));
    // A blank name is ignored, so the earlier rename to "Customer" stands. The tint set for an
    // unknown identifier likewise changes nothing.
    profiles.rename(client->id, QStringLiteral("   "));
    profiles.setTint(TintColor::teal, client->id);
    profiles.setTint(TintColor::red, QUuid::createUuid());
    EXPECT_EQ(profiles.profile(client->id), (BrowserProfile {client->id, QStringLiteral("Customer"), TintColor::teal}));

    // The default profile stays; the current one falls back to it.
    profiles.remove(BrowserProfiles::defaultProfileIdentifier);
    EXPECT_EQ(profiles.profiles().size(), 10u);
    // Refusing to remove the default profile must also send no signal, since listeners would take
    // the profile as gone.
    EXPECT_TRUE(removed.isEmpty());
    profiles.setCurrentProfileID(client->id);
    // The choice is saved at once, before the removal below makes the current profile fall back.
    EXPECT_EQ(storedProfiles(defaults)["current"], uuidText(client->id).toStdString());
    profiles.remove(client->id);
    EXPECT_EQ(profiles.profiles().size(), 9u);
    EXPECT_EQ(profiles.currentProfileID(), BrowserProfiles::defaultProfileIdentifier);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.front().front().toUuid(), client->id);

    // Everything reached the defaults: a second store reads the same list.
    BrowserProfiles again(defaults);
    EXPECT_EQ(again.profiles(), profiles.profiles());
    EXPECT_EQ(again.currentProfileID(), BrowserProfiles::defaultProfileIdentifier);
}

TEST_F(BrowserProfilesTest, StoredListsLoadWhatCanBeRead)
{
    // No current: the default, written back at once.
    defaults.setValue(QStringLiteral("browserProfiles"),
                      QByteArray(R"({"profiles": [{"id": "11111111-2222-4333-8444-555555555555", "name": "Work",
                                 "tint": "green"}]})"));
    {
        BrowserProfiles profiles(defaults);
        // The default profile becomes current without being added to the list, so the list still
        // holds only "Work".
        EXPECT_EQ(profiles.profiles().size(), 1u);
        EXPECT_EQ(profiles.currentProfileID(), BrowserProfiles::defaultProfileIdentifier);
        EXPECT_EQ(storedProfiles(defaults)["current"], browserDefaultID.toStdString());
        // Without the default profile in the list, lookups give the first.
        EXPECT_EQ(profiles.profile(std::nullopt).name, QStringLiteral("Work"));
        EXPECT_EQ(profiles.current().name, QStringLiteral("Work"));
    }
    // An empty list is seeded.
    defaults.setValue(QStringLiteral("browserProfiles"), QByteArray(R"({"profiles": []})"));
    EXPECT_EQ(BrowserProfiles(defaults).profiles().front().name, QStringLiteral("Personal"));
}

TEST_F(BrowserProfilesTest, OneBadProfileIsKeptAsItIsAndNamed)
{
    // This entry is valid JSON with a well-formed identifier; only its tint is unknown. It sits
    // between two good entries, so loading has to carry on past it.
    const QByteArray broken = R"({"id": "22222222-2222-4333-8444-555555555555", "name": "Broken", "tint": "mauve"})";
    defaults.setValue(QStringLiteral("browserProfiles"),
                      QByteArray(R"({"profiles": [
        {"id": "11111111-2222-4333-8444-555555555555", "name": "Work", "tint": "green"},)")
                          + broken + R"(,
        {"id": "33333333-2222-4333-8444-555555555555", "name": "Home", "tint": "pink"}],
        "current": "33333333-2222-4333-8444-555555555555"})");
    capturedWarnings().clear();
    // The handler applies to the whole process, so it is in place only while the profiles load,
    // and the previous one is put back straight after.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { capturedWarnings() << text; });
    BrowserProfiles profiles(defaults);
    qInstallMessageHandler(previous);
    ASSERT_EQ(profiles.profiles().size(), 2u);
    EXPECT_EQ(profiles.profiles()[0].name, QStringLiteral("Work"));
    EXPECT_EQ(profiles.profiles()[1].name, QStringLiteral("Home"));
    EXPECT_EQ(profiles.current().name, QStringLiteral("Home"));
    EXPECT_TRUE(capturedWarnings().join('\n').contains(QStringLiteral("Broken")))
        << capturedWarnings().join('\n').toStdString();
    // The notice names both the profile and the field that could not be read.
    EXPECT_TRUE(profiles.keptNotice.contains(QStringLiteral("Broken (damaged): tint"))) << profiles.keptNotice.toStdString();
    EXPECT_TRUE(profiles.isKept(QUuid(QStringLiteral("22222222-2222-4333-8444-555555555555"))));
    // Kept in the list itself through the saves, not in a copy aside.
    EXPECT_TRUE(defaults.keys().filter(QStringLiteral("browserProfiles.unreadable-")).isEmpty());
    // Adding a profile forces a save, which is when a damaged entry could be lost.
    profiles.addProfile(QStringLiteral("Travel"));
    const Json stored = parseJson(defaults.value(QStringLiteral("browserProfiles")).toByteArray())["profiles"];
    // Work, Home and Travel come first and the kept entry moves from second place to the end, at
    // index 3. It is compared as parsed JSON, so spacing does not matter.
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[3], Json::parse(broken.toStdString()));
}

TEST_F(BrowserProfilesTest, AnUndecodableValueIsKeptAsideAndTheDefaultSeeded)
{
    // Here "profiles" is text instead of an array, so there are no single entries to rescue and
    // the value is set aside as a whole.
    defaults.setValue(QStringLiteral("browserProfiles"), QByteArray(R"({"profiles": "several"})"));
    BrowserProfiles profiles(defaults);
    ASSERT_EQ(profiles.profiles().size(), 1u);
    EXPECT_EQ(profiles.profiles().front().id, BrowserProfiles::defaultProfileIdentifier);
    const QStringList keys = defaults.keys().filter(QStringLiteral("browserProfiles.unreadable-"));
    ASSERT_EQ(keys.size(), 1);
    // The copy must hold the original bytes, while the usual key now holds only the new seed.
    EXPECT_EQ(defaults.value(keys.front()).toByteArray(), QByteArray(R"({"profiles": "several"})"));
    EXPECT_EQ(storedProfiles(defaults)["profiles"].size(), 1u);
}

} // namespace
