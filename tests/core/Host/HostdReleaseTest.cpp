/*
 * Checks the decisions around updating the host daemon: which version counts as newer, which build
 * of a release is taken, how its manifest decodes, whether a server can run it, which shell
 * command installs it and how the log shows success. Inputs are literals, so the rules are tested
 * apart from downloading or installing. The helpers give one build that qualifies, and the tests
 * change a property of a copy, so a refusal points at that property.
 */
#include "core/Host/HostdRelease.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// A SHA-256 digest is 32 bytes, hence 64 hex digits.
const QString releaseDigest = QString(64, QLatin1Char('a'));

// The baseline that qualifies. The manifest and command tests spell these same values out, so a
// change here must be made there too.
HostdRelease::Artifact installable()
{
    return {QStringLiteral("x86_64"), QUrl(QStringLiteral("https://updates.mirovanti.app/hostd/1.10.0/hostd")),
            releaseDigest, 1000, QStringLiteral("2.39")};
}

HostdRelease releaseOf(std::vector<HostdRelease::Artifact> files)
{
    return {QStringLiteral("1.10.0"), std::move(files)};
}

} // namespace

// Numbers are compared, not text: 1.10.0 beats 1.9.9 because 10 > 9, though "1" sorts before "9".
// A malformed version on either side gives false, so false also covers "cannot tell". The 20-digit
// number does not fit 64 bits and counts as malformed.
TEST(HostdRelease, VersionsAreThreePlainNumbersComparedInOrder)
{
    const struct {
        const char* candidate;
        const char* current;
        bool newer;
    } cases[] = {
        {"1.10.0", "1.9.9", true},   {"2.0.0", "1.99.99", true},  {"1.9.10", "1.9.9", true},
        {"1.9.9", "1.10.0", false},  {"1.10.0", "1.10.0", false}, {"2.0.0-rc1", "1.0.0", false},
        {"v1.2.3", "1.0.0", false},  {"1.5", "1.0.0", false},     {"1.10.0", "1.5", false},
        {"1.2.3.4", "1.0.0", false}, {"1..3", "1.0.0", false},    {"1.2. 3", "1.0.0", false},
        {"99999999999999999999.0.0", "1.0.0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostdRelease::newer(QString::fromLatin1(c.candidate), QString::fromLatin1(c.current)), c.newer)
            << c.candidate << " against " << c.current;
}

TEST(HostdRelease, OnlyAnInstallableBuildFromTheUpdateServerQualifies)
{
    EXPECT_EQ(releaseOf({installable()}).artifact(), installable());
    HostdRelease::Artifact upper = installable();
    // Upper-case digits qualify and come back unchanged; lowering them is left to the update
    // command.
    upper.sha256 = QString(64, QLatin1Char('F'));
    EXPECT_EQ(releaseOf({upper}).artifact(), upper);

    // One spoiled property per row. The digest cases differ: 63 digits is too short, while 63 plus
    // "g" has the right length but is not hex.
    const std::vector<std::function<void(HostdRelease::Artifact&)>> spoil = {
        [](auto& a) { a.glibc = QStringLiteral("2.40"); },
        [](auto& a) { a.arch = QStringLiteral("aarch64"); },
        [](auto& a) { a.url = QUrl(QStringLiteral("http://updates.mirovanti.app/hostd")); },
        [](auto& a) { a.url = QUrl(QStringLiteral("https://elsewhere.example/hostd")); },
        [](auto& a) { a.sha256 = QString(63, QLatin1Char('a')); },
        [](auto& a) { a.sha256 = QString(63, QLatin1Char('a')) + QLatin1Char('g'); },
        [](auto& a) { a.size = 0; },
    };
    for (std::size_t i = 0; i < spoil.size(); ++i) {
        // A fresh copy per row keeps the damage from adding up.
        HostdRelease::Artifact artifact = installable();
        spoil[i](artifact);
        EXPECT_FALSE(releaseOf({artifact}).artifact()) << "case " << i;
        // The first build that qualifies, in the publisher's order.
        EXPECT_EQ(releaseOf({artifact, installable()}).artifact(), installable()) << "case " << i;
    }
}

TEST(HostdRelease, TheManifestIsTakenWholeOrNotAtAll)
{
    // Unknown keys ("extra", "note") are ignored. The first raw string ends just after the quote
    // that opens the digest, and the last one starts with the quote that closes it.
    const HostdRelease read = JsonDecoder(parseJson(R"({"version": "1.10.0", "extra": 1, "files": [
        {"arch": "x86_64", "url": "https://updates.mirovanti.app/hostd/1.10.0/hostd", "sha256": ")"
                                                   + releaseDigest.toUtf8()
                                                   + R"(", "size": 1000, "glibc": "2.39", "note": "x"}]})"))
                                  .decode<HostdRelease>();
    EXPECT_EQ(read, releaseOf({installable()}));
    EXPECT_EQ(HostdRelease::manifestURL(), QUrl(QStringLiteral("https://updates.mirovanti.app/hostd.json")));

    // One unusable file entry fails the whole decode; it is not dropped from the list.
    for (const char* bad : {R"({"files": []})", R"({"version": 1, "files": []})", R"({"version": "1.0.0"})",
                            R"({"version": "1.0.0", "files": [{"arch": "x86_64"}]})",
                            R"({"version": "1.0.0", "files": [{"arch": "x86_64", "url": "not a url", "sha256": "a",
                                "size": 1, "glibc": "2.39"}]})",
                            R"({"version": "1.0.0", "files": [{"arch": "x86_64", "url": "https://h/x", "sha256": "a",
                                "size": "1", "glibc": "2.39"}]})",
                            R"([])"})
        EXPECT_THROW(JsonDecoder(parseJson(bad)).decode<HostdRelease>(), DecodeError) << bad;
}

// The minor version is a number, so 2.4 is older than 2.39 (4 < 39). The platform is judged first:
// FreeBSD without a glibc line gets the platform message. With the glibc line absent on Linux, the
// message quotes the last word there is, x86_64.
TEST(HostdRelease, TheServerMustBeLinuxOnX86WithGlibc239OrNewer)
{
    const struct {
        const char* output;
        std::optional<QString> problem;
    } cases[] = {
        {"Linux x86_64\nglibc 2.39\n", std::nullopt},
        {"Linux x86_64\nglibc 2.40\n", std::nullopt},
        {"Linux x86_64\nglibc 2.39.1\n", std::nullopt},
        {"Linux x86_64\nglibc 2.4\n", QStringLiteral("Updates require glibc 2.39 or newer (host: 2.4).")},
        {"Linux x86_64\nglibc 2.36\n\n", QStringLiteral("Updates require glibc 2.39 or newer (host: 2.36).")},
        {"Linux x86_64\n", QStringLiteral("Updates require glibc 2.39 or newer (host: x86_64).")},
        {"Linux aarch64\nglibc 2.39\n", QStringLiteral("Updates require Linux x86_64.")},
        {"FreeBSD amd64\n", QStringLiteral("Updates require Linux x86_64.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostdHostProblem(QByteArray(c.output)), c.problem) << c.output;
}

// The marker must fill a line once surrounding blanks are trimmed; U+2028 and CRLF end lines too.
TEST(HostdRelease, TheResultLineStandsAloneAndNamesTheVersion)
{
    const struct {
        const char* log;
        bool succeeded;
    } cases[] = {
        {"Installed\nMIROVANTI_HOSTD_RESULT ok 1.2.3\n", true},
        {" \tMIROVANTI_HOSTD_RESULT ok 1.2.3 ", true},
        {"a\r\nMIROVANTI_HOSTD_RESULT ok 1.2.3\r\n", true},
        {"a\u2028MIROVANTI_HOSTD_RESULT ok 1.2.3", true},
        {"MIROVANTI_HOSTD_RESULT ok 1.2.3 extra", false},
        {"MIROVANTI_HOSTD_RESULT ok 1.2.4", false},
        {"done: MIROVANTI_HOSTD_RESULT ok 1.2.3", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostdUpdateSucceeded(QString::fromUtf8(c.log), QStringLiteral("1.2.3")), c.succeeded) << c.log;
}

TEST(HostdRelease, TheUpdateCommandQuotesTheScriptAndEveryArgument)
{
    // Each single quote in the script becomes '\'' inside the quoted text, and the script's own %1
    // must survive. Bash takes "--" as $0, so the URL, digest, version and glibc arrive as $1 to
    // $4. The digest goes in as "B" and comes out as "b".
    HostdRelease::Artifact artifact = installable();
    artifact.sha256 = QString(64, QLatin1Char('B'));
    EXPECT_EQ(hostdUpdateCommand(QStringLiteral("echo 'it''s' %1"), artifact, QStringLiteral("1.10.0")),
              QStringLiteral("bash -c 'echo '\\''it'\\'''\\''s'\\'' %1' -- 'https://updates.mirovanti.app/hostd/1.10.0/hostd' '")
                  + QString(64, QLatin1Char('b')) + QStringLiteral("' '1.10.0' '2.39'"));
}
