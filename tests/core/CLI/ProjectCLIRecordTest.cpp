// A project's tool records, their isolation, and the JSON of tool statuses
// and of the host daemon's tool bodies.

#include "core/CLI/HostdCLIMessages.h"
#include "core/CLI/ProjectCLIEnvironment.h"
#include "core/CLI/ProjectCLIRecord.h"
#include "core/CLI/ProjectCLIStatus.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Checks the JSON of tool records, tool statuses and the host's message bodies in both directions,
// along with the malformed input that decoding refuses. The helpers decoded and failure run the
// same decoder on a literal: decoded lets an error escape and so fail the test, while failure
// turns it into text to compare. A status is an object whose one known key names its case, and a
// status map holds such objects by tool id.
template <typename T>
T decoded(const char* json)
{
    const Json value = parseJson(QByteArray(json));
    return JsonDecoder(value).decode<T>();
}

// The decoding error's description, or "" when it decodes.
template <typename T>
QString failure(const char* json)
{
    // Parsed outside the try, so an exception from parseJson is not mistaken for a refusal by the
    // decoder.
    const Json value = parseJson(QByteArray(json));
    try {
        JsonDecoder(value).decode<T>();
        return {};
    } catch (const DecodeError& error) {
        return error.description();
    }
}

} // namespace

TEST(ProjectCLIStatus, RoundTripsEachCase)
{
    const char* forms[] = {
        R"({"signedIn":{"account":"a"}})",
        R"({"signedIn":{"account":"a","detail":"org x"}})",
        R"({"unsupported":{"reason":"Unknown CLI"}})",
        R"({"notInstalled":{}})",
        R"({"signedOut":{}})",
        R"({"unknown":{}})",
    };
    // Each form must come back unchanged, so a missing detail may not return as a null and an
    // empty case keeps its {}.
    for (const char* form : forms) {
        const Json json = parseJson(QByteArray(form));
        EXPECT_EQ(JsonDecoder(json).decode<ProjectCLIStatus>().toJson(), json) << form;
    }
    // A round trip would also pass if reading and writing were wrong in the same way, so one value
    // is compared with a status built by hand.
    EXPECT_EQ(decoded<ProjectCLIStatus>(R"({"signedIn":{"account":"a"}})"),
              (ProjectCLIStatus {ProjectCLIStatus::SignedIn {"a", std::nullopt}}));
    // Qt treats a null QString as equal to an empty one, but an optional holding it still differs
    // from an empty optional.
    EXPECT_NE((ProjectCLIStatus {ProjectCLIStatus::SignedIn {"a", std::nullopt}}),
              (ProjectCLIStatus {ProjectCLIStatus::SignedIn {"a", QString()}}))
        << "a detail that is none equals only none";
    // Keys that name no case are ignored beside one that does, and so are extra fields inside it.
    // A default status is the unknown case.
    EXPECT_EQ(decoded<ProjectCLIStatus>(R"({"unknown":{"x":1},"other":2})"), ProjectCLIStatus {});
}

TEST(ProjectCLIStatus, RefusesMalformedObjects)
{
    // Only known keys count: there are two here, and none in either {} or {"other":{}}, so all
    // three give the same message.
    EXPECT_EQ(failure<ProjectCLIStatus>(R"({"signedIn":{"account":"a"},"signedOut":{}})"),
              "Invalid number of keys found, expected one.");
    EXPECT_EQ(failure<ProjectCLIStatus>(R"({})"), "Invalid number of keys found, expected one.");
    EXPECT_EQ(failure<ProjectCLIStatus>(R"({"other":{}})"), "Invalid number of keys found, expected one.");
    // The value of a case must be an object, signedIn needs its account, and a bare string is no
    // short form of a case.
    EXPECT_FALSE(failure<ProjectCLIStatus>(R"({"unknown":"x"})").isEmpty());
    EXPECT_FALSE(failure<ProjectCLIStatus>(R"({"signedIn":{}})").isEmpty());
    EXPECT_FALSE(failure<ProjectCLIStatus>(R"("unknown")").isEmpty());
    EXPECT_TRUE(decoded<ProjectCLIStatusMap>("{}").statuses.isEmpty());
    const ProjectCLIStatusMap map = decoded<ProjectCLIStatusMap>(R"({"gh":{"signedOut":{}},"op":{"unknown":{}}})");
    EXPECT_EQ(map.statuses.value("gh"), ProjectCLIStatus {ProjectCLIStatus::SignedOut {}});
    EXPECT_EQ(map.statuses.size(), 2);
    // One bad entry refuses the whole map; the good gh entry is not kept.
    EXPECT_FALSE(failure<ProjectCLIStatusMap>(R"({"gh":{"signedOut":{}},"op":{}})").isEmpty());
}

TEST(ProjectCLIRecord, JSONAndIsolation)
{
    // A record without the agents key lets agents use the tool. Writing it back spells the default
    // out, so the output has a key that the input lacked.
    const ProjectCLIRecord stored = decoded<ProjectCLIRecord>(R"({"id":"gh"})");
    EXPECT_TRUE(stored.agents);
    EXPECT_EQ(stored.toJson(), parseJson(R"({"id":"gh","agents":true})")) << "no custom key for a catalog tool";

    const ProjectCLIRecord custom
        = decoded<ProjectCLIRecord>(R"({"id":"custom-1","agents":false,"custom":{"name":"Tool","command":"tool",)"
                                    R"("signInCommand":"tool login","configEnvVar":"TOOL_HOME"}})");
    EXPECT_EQ(custom.toJson()["custom"].size(), 4u);
    // Stops the test here if the list is empty, since the next line indexes it.
    ASSERT_EQ(custom.isolation().variables.size(), 1u);
    EXPECT_EQ(std::get<CLIVariable::Directory>(custom.isolation().variables[0].value).name, "TOOL_HOME");
    // The configEnvVar key is required even though its value may be an empty string.
    EXPECT_FALSE(failure<ProjectCLIRecord>(R"({"id":"x","custom":{"name":"a","command":"b","signInCommand":"c"}})")
                     .isEmpty());

    // A catalog tool's isolation is looked up by id and is not part of the record's JSON.
    EXPECT_EQ(ProjectCLIRecord {"gh"}.isolation(), CLICatalog::entry("gh")->isolation);
    // An id the catalog does not know is no error: it gives an isolation with no variables and a
    // reason.
    const CLIIsolation unknown = ProjectCLIRecord {"mystery"}.isolation();
    EXPECT_TRUE(unknown.variables.empty());
    EXPECT_FALSE(unknown.note);
    EXPECT_EQ(unknown.unsupportedReason, "Unknown CLI");
}

TEST(HostdCLIMessages, BodiesAsTheHostReadsThem)
{
    HostdCLIRecords records {{ProjectCLIRecord {"gh"}}, std::nullopt};
    // An absent status is left out altogether, not written as null.
    EXPECT_FALSE(records.toJson().contains("status"));
    const HostdCLIRecords read = decoded<HostdCLIRecords>(R"({"records":[{"id":"op"}]})");
    EXPECT_FALSE(read.status);
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_TRUE(read.records[0].agents);
    records.status = ProjectCLIStatusMap {{{"gh", ProjectCLIStatus {ProjectCLIStatus::SignedOut {}}}}};
    EXPECT_EQ(records.toJson()["status"], parseJson(R"({"gh":{"signedOut":{}}})"));
    EXPECT_EQ(HostdCLIToken {"t"}.toJson(), parseJson(R"({"token":"t"})"));
    EXPECT_EQ(decoded<HostdCLIEnvironmentFile>(R"({"path":"/h/env"})").path, "/h/env");
    EXPECT_FALSE(failure<HostdCLIEnvironmentFile>(R"({})").isEmpty());

    struct Case {
        QString token;
        std::optional<QString> sent;
    };
    // Only the ends are trimmed. A line break or a NUL inside refuses the whole token instead of
    // cutting it short, and neither a blank token nor the signed-out placeholder is sent.
    const Case cases[] = {
        {"  abc \n", QStringLiteral("abc")},
        {" \t\n", std::nullopt},
        {ProjectCLIEnvironment::signedOutToken, std::nullopt},
        {"a\nb", std::nullopt},
        {"a\rb", std::nullopt},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostdCLIToken::sendable(c.token), c.sent) << c.token.toStdString();
}
