/*
 * Checks the rules behind the host editor without any widget: how an id is made from a name, which
 * records may be saved, how a typed port is read and how a host is summed up in one line. Most
 * checks are tables of input and expected result. Port reading and validation belong together,
 * since text that is no port becomes 0, which validation then refuses.
 */
#include "app/Views/Settings/HostsSettingsModel.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// A record that passes validation. The ports keep the defaults of HostRecord, which the summary
// test shows to be 22 and 8788.
HostRecord validHost()
{
    HostRecord record;
    record.id = QStringLiteral("box");
    record.displayName = QStringLiteral("Box");
    record.address = QStringLiteral("box");
    record.user = QStringLiteral("ubuntu");
    return record;
}

} // namespace

// Letters are lowercased, and a run of anything but ASCII letters and digits becomes one dash,
// with none left at the ends: "My  Box!!" gives "my-box". If nothing remains the id is "host". A
// taken id gets the first free number from 2 up, so with "host" and "host-2" taken, "!!!" gives
// "host-3".
TEST(HostsSettingsModelTest, MakeIDFollowsTheNameAndNumbersTakenIDs)
{
    struct Case {
        QString name;
        QStringList existing;
        QString id;
    };
    const std::vector<Case> cases {
        {QStringLiteral("OVH Rise-S"), {}, QStringLiteral("ovh-rise-s")},
        {QStringLiteral("OVH Rise-S"), {QStringLiteral("ovh-rise-s")}, QStringLiteral("ovh-rise-s-2")},
        {QStringLiteral("OVH Rise-S"), {QStringLiteral("ovh-rise-s"), QStringLiteral("ovh-rise-s-2")},
         QStringLiteral("ovh-rise-s-3")},
        {QStringLiteral("My  Box!!"), {}, QStringLiteral("my-box")},
        {QStringLiteral("Büro 2"), {}, QStringLiteral("b-ro-2")},
        // The same name with the umlaut as a letter and a combining mark.
        {QStringLiteral("Bu\u0308ro 2"), {}, QStringLiteral("b-ro-2")},
        {QStringLiteral("a_b.c"), {}, QStringLiteral("a-b-c")},
        {QStringLiteral("日本"), {}, QStringLiteral("host")},
        {QStringLiteral("--"), {}, QStringLiteral("host")},
        {QStringLiteral("!!!"), {QStringLiteral("host"), QStringLiteral("host-2")}, QStringLiteral("host-3")},
        {QStringLiteral("Box\r\nTwo"), {}, QStringLiteral("box-two")},
        // Ids compare exactly: another case is another id.
        {QStringLiteral("box"), {QStringLiteral("Box")}, QStringLiteral("box")},
    };
    for (const Case& each : cases)
        EXPECT_EQ(HostsSettingsModel::makeID(each.name, each.existing), each.id) << each.name.toStdString();
}

TEST(HostsSettingsModelTest, ValidateNamesTheFirstProblem)
{
    struct Case {
        // Each change is applied to a fresh valid record and breaks one rule, so the message can
        // come from that rule alone. No message means the record may be saved.
        std::function<void(HostRecord&)> change;
        std::optional<QString> message;
    };
    const QString portProblem = QStringLiteral("SSH port must be between 1 and 65535.");
    const std::vector<Case> cases {
        {[](HostRecord&) {}, std::nullopt},
        {[](HostRecord& r) { r.displayName = QStringLiteral("   "); }, QStringLiteral("Enter a name.")},
        {[](HostRecord& r) { r.address = QStringLiteral(" \t"); }, QStringLiteral("Enter an address.")},
        {[](HostRecord& r) { r.user.clear(); }, QStringLiteral("Enter a user.")},
        {[](HostRecord& r) { r.address = QStringLiteral("-oProxyCommand=x"); },
         QStringLiteral("Address must not start with \"-\" or contain spaces.")},
        {[](HostRecord& r) { r.address = QStringLiteral("box\x01"); },
         QStringLiteral("Address must not start with \"-\" or contain spaces.")},
        {[](HostRecord& r) { r.user = QStringLiteral("-lroot"); },
         QStringLiteral("User must not start with \"-\" or contain spaces.")},
        {[](HostRecord& r) { r.sshPort = 0; }, portProblem},
        {[](HostRecord& r) { r.sshPort = 65536; }, portProblem},
        {[](HostRecord& r) { r.sshPort = 65535; }, std::nullopt},
        {[](HostRecord& r) { r.hostdPort = 0; }, QStringLiteral("hostd port must be between 1 and 65535.")},
    };
    for (const Case& each : cases) {
        HostRecord record = validHost();
        each.change(record);
        EXPECT_EQ(HostsSettingsModel::validate(record), each.message) << record.address.toStdString();
    }
}

TEST(HostsSettingsModelTest, PortsAreDecimalDigitsAfterAnOptionalSign)
{
    // Unreadable text gives 0, while "-22" keeps its sign; both lie outside 1 to 65535. The value
    // 4294967318 is 2^32 + 22 and must give 0, not wrap round to a believable 22. "0x16" is
    // refused because only decimal digits count.
    const std::vector<std::pair<QString, int>> cases {
        {QStringLiteral("22"), 22},         {QStringLiteral(" 2222 "), 2222}, {QStringLiteral("+2222"), 2222},
        {QStringLiteral("-22"), -22},       {QStringLiteral("abc"), 0},       {QStringLiteral("22a"), 0},
        {QString(), 0},                     {QStringLiteral("+"), 0},         {QStringLiteral("0x16"), 0},
        {QStringLiteral("99999999999999999999"), 0},                           {QStringLiteral("4294967318"), 0},
    };
    for (const auto& [text, port] : cases)
        EXPECT_EQ(HostsSettingsModel::parsePort(text), port) << text.toStdString();
}

TEST(HostsSettingsModelTest, SummaryIsUserAddressPortsWithoutOtherSpaces)
{
    HostRecord record = validHost();
    // The arrow and the hostd part have spaces around them, but the user, address and SSH port run
    // together as in an ssh target.
    EXPECT_EQ(HostsSettingsModel::summary(record), QStringLiteral("ubuntu@box:22 → hostd :8788"));
}
