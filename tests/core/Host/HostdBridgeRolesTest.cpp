// Bridge frames between a host daemon and this computer, and a project's
// thread roster with its role catalog.

#include "core/Host/HostdBridgeWire.h"
#include "core/Host/HostdProjectRoles.h"
#include "core/Host/HostdWire.h"
#include "core/Host/SessionRuntime.h"
#include "core/Phone/PhoneInput.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(HostdBridgeWire, TimeoutsAndTexts)
{
    // The longer limit belongs to the exact path "design/pick". A trailing slash or a capital
    // letter makes it another path, which gets the ordinary 180.
    EXPECT_EQ(HostdBridgeWire::timeout("design/pick"), 650);
    EXPECT_EQ(HostdBridgeWire::timeout("design/pick/"), 180);
    EXPECT_EQ(HostdBridgeWire::timeout("Design/pick"), 180);
    // macTimeout stays 10 below timeout for the same kind of path: 650 becomes 640, and 180
    // becomes 170. Change the two together to keep that gap.
    EXPECT_EQ(HostdBridgeWire::macTimeout("design/pick"), 640);
    EXPECT_EQ(HostdBridgeWire::macTimeout(""), 170);
    EXPECT_EQ(HostdBridgeWire::timeoutMessage(), "this computer did not answer in time");
    EXPECT_EQ(HostdBridgeWire::macNotConnectedMessage(), "this computer is not connected");
    // The length is counted in UTF-8 bytes, where a character outside ASCII takes more than one.
    EXPECT_EQ(HostdBridgeWire::pageNotAnsweringMessage().toUtf8().size(), 70);
}

TEST(HostdBridgeWire, FramesAreWrittenAndReadLeniently)
{
    // Empty fields are still written, the body as {} and the texts as "", so a frame has the same
    // five keys whatever the request holds.
    EXPECT_EQ(HostdBridgeWire::requestFrame("1", "p", "", "", {}),
              QByteArray(R"({"body":{},"id":"1","path":"p","stage":"","tab":""})"));
    EXPECT_EQ(HostdBridgeWire::replyFrame("1", 504, {{"error", "late"}}), QByteArray(R"({"body":{"error":"late"},"id":"1","status":504})"));
    // JSON has no form for NaN, so writing the frame throws instead of sending something the
    // reader could not parse.
    EXPECT_THROW(HostdBridgeWire::replyFrame("1", 200, {{"x", std::nan("")}}), HostdWire::EncodeError);

    // Fields of the wrong type fall back instead of spoiling the frame: the array body becomes {},
    // the number in stage becomes "", and the missing tab becomes "" too. The id and path get no
    // such fallback, as the loop below shows.
    const auto request = HostdBridgeWire::parseRequest(R"({"id":"1","path":"design/pick","body":[],"stage":3})");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body, Json::object());
    EXPECT_EQ(request->stage, "");
    EXPECT_EQ(request->tab, "");
    for (const char* bad : {R"({"id":1,"path":"p"})", R"({"id":"1"})", "[]", "not json"})
        EXPECT_FALSE(HostdBridgeWire::parseRequest(QByteArray(bad))) << bad;

    // A missing or non-numeric status counts as 200, a fraction is cut off (201.9 gives 201), and
    // a number far out of range such as 1e12 becomes 500. Without an id there is no reply at all,
    // because nothing would tie it to a request.
    const struct {
        const char* frame;
        std::optional<int> status;
    } replies[] = {
        {R"({"id":"1","status":404.0})", 404},
        {R"({"id":"1"})", 200},
        {R"({"id":"1","status":"404"})", 200},
        {R"({"id":"1","status":1e12})", 500},
        {R"({"id":"1","status":201.9})", 201},
        {R"({"status":200})", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const auto& c : replies) {
        const auto reply = HostdBridgeWire::parseReply(QByteArray(c.frame));
        EXPECT_EQ(reply ? std::optional(reply->status) : std::nullopt, c.status) << c.frame;
    }
}

namespace {

// The rows are picked for the checks below. claude/opus appears twice, first enabled with efforts
// and later disabled without any, so a lookup must settle on the enabled one. gemini/pro would
// accept an empty effort but is disabled, while codex/gpt is enabled and accepts one.
HostdBrainCatalog catalog()
{
    return HostdWire::decode<HostdBrainCatalog>(R"({
        "roles": [
            {"engine": "claude", "model": "opus", "effort": "high", "label": "Opus", "enabled": true, "efforts": ["high", "low"]},
            {"engine": "gemini", "model": "pro", "effort": "", "label": "Pro", "enabled": false, "efforts": [""]},
            {"engine": "codex", "model": "gpt", "effort": "", "label": "GPT", "enabled": true, "efforts": ["", "high"]},
            {"engine": "claude", "model": "opus", "effort": "", "label": "Later", "enabled": false, "efforts": []}],
        "kinds": [{"kind": "build", "label": "Build", "detail": "Builds."}],
        "agyRoles": {"build": "gemini/pro"}})");
}

// Gives the status and message as one text, or an empty text when the change is accepted. Another
// kind of exception passes through and fails the calling test.
QString refusal(const Json& change)
{
    try {
        catalog().parse(change);
    } catch (const PhoneInput::Problem& problem) {
        return QStringLiteral("%1 %2").arg(problem.status()).arg(problem.message());
    }
    return {};
}

} // namespace

TEST(HostdBrainCatalog, ChecksARoleChange)
{
    // A left-out effort counts as "". That is refused for claude/opus, which lists high and low,
    // but accepted for codex/gpt, which lists "" itself. An effort that is not a string gets its
    // own message, separate from one the model does not offer.
    const struct {
        const char* change;
        QString refusal;
    } cases[] = {
        {R"({"engine":"GEMINI","model":"pro"})", "400 Unknown or disabled model"},
        {R"({"engine":"gemini","model":"pro","effort":""})", "400 Unknown or disabled model"},
        {R"({"engine":"claude"})", "400 Unknown or disabled model"},
        {R"({"engine":"claude","model":"opus","effort":3})", "400 effort must be a string"},
        {R"({"engine":"claude","model":"opus"})", "400 Unknown effort for this model"},
        {R"({"engine":"claude","model":"opus","effort":"mid"})", "400 Unknown effort for this model"},
        {R"({"engine":"claude","model":"opus","effort":"low"})", ""},
        {R"({"engine":"codex","model":"gpt"})", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(Json::parse(c.change)), c.refusal) << c.change;
    EXPECT_EQ(catalog().parse(Json::parse(R"({"engine":"codex","model":"gpt"})")),
              (ThreadRole {HarnessProvider::codex, "gpt", ""}));
    EXPECT_EQ(HostdWire::encode(catalog().roleJSON({HarnessProvider::claude, "opus", "high"})),
              QByteArray(R"({"effort":"high","engine":"claude","label":"Opus","model":"opus"})"));
    // A model the catalog does not list is still described, with its own name as the label.
    EXPECT_EQ(catalog().roleJSON({HarnessProvider::claude, "haiku", ""})["label"], "haiku");
    EXPECT_TRUE(HostdWire::decode<HostdBrainCatalog>(HostdWire::encode(catalog().toJson())) == catalog());
}

TEST(HostdProjectRoles, ReadsLenientlyAndMergesByStamps)
{
    // Roles given as an array and a profile map with a bad value read as empty, yet a wrong type
    // in agyOnly is refused below.
    const auto roster = HostdWire::decode<HostdProjectRoles>(
        R"({"roles":[],"profiles":{"claude":"  work  ","codex":"   ","gemini":1},"agyOnly":false})");
    EXPECT_TRUE(roster.roles.isEmpty());
    EXPECT_TRUE(roster.profiles.isEmpty()) << "a map holding a number reads as empty";
    EXPECT_THROW(HostdWire::decode<HostdProjectRoles>(R"({"agyOnly":"yes"})"), DecodeError);
    EXPECT_EQ(HostdWire::encode(HostdProjectRoles {}.toJson()), QByteArray(R"({"profiles":{},"roles":{}})"));

    HostdProjectRoles named;
    named.profiles = {{"claude", "  work  "}, {"codex", "   "}};
    // Of these entries only "codex/gpt/high" can be read. "opus" has no engine part, "nobody" is
    // no known engine, and the leading slash in "/claude/opus" leaves the engine empty.
    named.roles = {{"build", "codex/gpt/high"}, {"research", "opus"}, {"long", "nobody/x"}, {"execute", "/claude/opus"}};
    // Names are trimmed when asked for, and one made of blanks counts as no profile.
    EXPECT_EQ(named.profile(HarnessProvider::claude), "work");
    EXPECT_EQ(named.profile(HarnessProvider::codex), std::nullopt);
    EXPECT_EQ(named.role(ThreadKind::build), (ThreadRole {HarnessProvider::codex, "gpt", "high"}));
    EXPECT_EQ(named.role(ThreadKind::research), std::nullopt);
    EXPECT_EQ(named.role(ThreadKind::long_), std::nullopt);
    EXPECT_EQ(named.role(ThreadKind::orchestrate), std::nullopt);
    EXPECT_EQ(ThreadRole::parse("claude/opus"), (ThreadRole {HarnessProvider::claude, "opus", ""}));
    EXPECT_EQ(ThreadRole::parse("opus"), std::nullopt);

    HostdProjectRoles receiver;
    receiver.roles = {{"build", "claude/opus/high"}, {"long", "claude/opus/low"}};
    // research has a stamp but no role, which is how a removal is recorded. Its 12 beats the other
    // side's 11, so the role must not come back in the merge.
    receiver.updatedAt = QMap<QString, double> {{"build", 10}, {"long", 0}, {"research", 12}};
    receiver.profiles = {{"claude", "mine"}};
    receiver.agyOnly = true;
    receiver.agyOnlyUpdatedAt = 5;
    HostdProjectRoles other;
    other.roles = {{"build", "codex/gpt/high"}, {"long", "codex/gpt/"}, {"research", "codex/gpt/"}, {"design", "codex/d/"}};
    other.updatedAt = QMap<QString, double> {{"build", 10}, {"long", 3}, {"research", 11}};
    other.profiles = {{"claude", "theirs"}};
    other.agyOnly = false;
    other.agyOnlyUpdatedAt = 5;
    const HostdProjectRoles merged = receiver.merging(other);
    EXPECT_EQ(merged.roles.value("build"), "claude/opus/high") << "a tie goes to the receiver";
    EXPECT_EQ(merged.roles.value("long"), "codex/gpt/") << "a receiver stamp of 0 never wins";
    EXPECT_FALSE(merged.roles.contains("research")) << "a later removal wins";
    EXPECT_EQ(merged.roles.value("design"), "codex/d/") << "the other's own keys stay";
    EXPECT_EQ(merged.updatedAt->value("research"), 12);
    // Profiles have no stamps here, so the other side's map is taken whole and "mine" gives way to
    // "theirs".
    EXPECT_EQ(merged.profiles, other.profiles);
    // Both sides stamped agyOnly with 5, and as with build the tie keeps the receiver's value,
    // true.
    EXPECT_EQ(merged.agyOnly, true);

    HostdProjectRoles unstamped = receiver;
    unstamped.updatedAt.reset();
    unstamped.agyOnlyUpdatedAt.reset();
    EXPECT_EQ(unstamped.merging(other), other) << "a receiver without stamps changes nothing";
}

TEST(SessionRuntimeRecords, UploadedAttachmentNeedsBothKeys)
{
    const UploadedAttachment upload {"u1", "/home/dev/.local/share/mirovanti/hostd/uploads/u1/a.png"};
    // The wire form escapes slashes as \/ and sorts the keys, so path comes before upload.
    EXPECT_EQ(HostdWire::encode(upload.toJson()),
              QByteArray(R"({"path":"\/home\/dev\/.local\/share\/mirovanti\/hostd\/uploads\/u1\/a.png","upload":"u1"})"));
    EXPECT_EQ(HostdWire::decode<UploadedAttachment>(HostdWire::encode(upload.toJson())), upload);
    EXPECT_THROW(HostdWire::decode<UploadedAttachment>(R"({"upload":"u1"})"), DecodeError);
    EXPECT_THROW(HostdWire::decode<UploadedAttachment>(R"({"upload":"u1","path":3})"), DecodeError);
}
