/*
 * Pins down how PhoneInput judges folders, uploads, attachment lists, booleans and permissions. A
 * refusal is a thrown Problem with a status and a message, which problemOf turns into an optional
 * pair so that tables can compare acceptance and refusal alike. The folder tests run on a
 * temporary tree built by the fixture, where links and a look-alike name probe the border of the
 * home. The other tests need no disk and feed JSON values straight in.
 */
#include "core/Phone/PhoneInput.h"
#include "core/Harness/ThreadOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using PhoneInput::Problem;

namespace {

// The Problem a call throws, or none.
template <typename Call> std::optional<std::pair<int, QString>> problemOf(Call call)
{
    try {
        // The result of the call is dropped, and only a Problem is caught. Another exception type
        // passes through and fails the running test in GoogleTest.
        call();
    } catch (const Problem& problem) {
        return std::pair { problem.status(), problem.message() };
    }
    return std::nullopt;
}

class PhoneFolders : public ::testing::Test {
protected:
    // GoogleTest builds a fresh fixture for each test, so both tests start from this same tree. A
    // failed ASSERT here also keeps the test body from running on a half-built tree.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        home = root.filePath("home");
        outside = root.filePath("outside");
        // "homely" is a sibling whose path begins with the text of the home path, so a bare string
        // prefix test would wrongly take it as inside. "Item 10", "item 2" and "Beta" differ in
        // case and number to tell sort orders apart.
        for (const QString& folder : { home + "/Item 10", home + "/item 2", home + "/Beta", home + "/.hidden",
                 home + "/projects/real", outside, root.filePath("homely") })
            ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(home + "/notes.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The three links cover a folder inside the home, a folder outside it and a plain file.
        // They are told apart by their targets, since the links themselves lie in the home.
        ASSERT_TRUE(QFile::link(home + "/projects/real", home + "/linked"));
        ASSERT_TRUE(QFile::link(outside, home + "/away"));
        ASSERT_TRUE(QFile::link(home + "/notes.txt", home + "/notes link"));
    }

    // Removes the whole tree when the fixture is destroyed; home and outside are just paths within
    // it.
    QTemporaryDir root;
    QString home;
    QString outside;
};

TEST_F(PhoneFolders, FoldersMustBeInsideTheHome)
{
    const QString inside = QStringLiteral("Choose a folder inside your home directory");
    const QString notFolder = QStringLiteral("That path is not a folder");
    struct Case {
        QString path;
        std::optional<std::pair<int, QString>> problem;
    };
    // Containment is judged on the resolved path: "Beta/.." is the home itself and passes, while
    // "away" lies in the home but leads out and gets 403. A missing path gets 400 inside the home
    // but 403 outside it, so the refusal for an outside path does not tell whether it exists.
    const Case cases[] = {
        { home, std::nullopt },
        { home + "/", std::nullopt },
        { home + "/Beta/..", std::nullopt },
        { home + "/../outside", std::pair { 403, inside } },
        { home + "/away", std::pair { 403, inside } },
        { root.filePath("homely"), std::pair { 403, inside } },
        { home + "/notes.txt", std::pair { 400, notFolder } },
        { home + "/missing", std::pair { 400, notFolder } },
        { root.filePath("missing"), std::pair { 403, inside } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(problemOf([&] { PhoneInput::directory(c.path, home); }), c.problem) << c.path.toStdString();
    // The answer is the link's target, not the path asked for. Comparing with canonicalPath also
    // keeps the test right where the temporary folder is itself reached through a link.
    EXPECT_EQ(PhoneInput::directory(home + "/linked", home), QDir(home + "/projects/real").canonicalPath());
}

TEST_F(PhoneFolders, LocationsListVisibleFoldersInTheFileManagersOrder)
{
    // The project is passed by its link path, yet the entry with the resolved path must still be
    // marked as a project below.
    const Json listed = PhoneInput::locations(home, home, { home + "/linked" });
    const QString canonicalHome = QDir(home).canonicalPath();
    EXPECT_EQ(listed["path"], canonicalHome.toStdString());
    // At the home the parent is null, so a client is not led above it; one level down, the parent
    // is the home again.
    EXPECT_TRUE(listed["parent"].is_null());
    std::vector<std::string> names;
    for (const Json& entry : listed["entries"])
        names.push_back(entry["name"].get<std::string>());
    // Case is ignored and digits compare as numbers: 2 comes before 10, where plain byte order
    // would give "Beta", "Item 10", "item 2". The hidden folder, the file, the link to the file
    // and the link leading outside are left out.
    EXPECT_EQ(names, (std::vector<std::string> { "Beta", "item 2", "Item 10", "linked", "projects" }));
    const Json& linked = listed["entries"][3];
    EXPECT_EQ(linked["path"], (canonicalHome + "/projects/real").toStdString());
    EXPECT_EQ(linked["isProject"], true);
    EXPECT_EQ(listed["entries"][0]["isProject"], false);

    const Json inner = PhoneInput::locations(home + "/projects", home, {});
    EXPECT_EQ(inner["parent"], canonicalHome.toStdString());
    EXPECT_EQ(problemOf([&] { PhoneInput::locations(outside, home, {}); })->first, 403);
}

TEST(PhoneInput, Uploads)
{
    // A discarded value stands for an absent key, which differs from a key holding null or an
    // empty string. Cases can thus leave out a single member.
    const auto body = [](const Json& name, const Json& mime, const Json& data) {
        Json value = Json::object();
        if (!name.is_discarded())
            value["name"] = name;
        if (!mime.is_discarded())
            value["mime"] = mime;
        if (!data.is_discarded())
            value["data"] = data;
        return value;
    };
    const Json none = Json(Json::value_t::discarded);
    const std::pair<int, QString> required { 400, QStringLiteral("name, mime and base64 data are required") };
    const std::pair<int, QString> tooLarge { 413, QStringLiteral("Attachments must be 10 MB or smaller") };
    const std::pair<int, QString> invalid { 400, QStringLiteral("Invalid base64 data") };
    // Exactly 10 MiB of bytes, and one Base64 quad more.
    const std::string limit = QByteArray(PhoneInput::uploadLimit, 'a').toBase64().toStdString();
    // Base64 turns every 3 bytes, or a rest of them, into 4 characters: 10485760 bytes make
    // 3495254 groups, and 3495254 * 4 = 13981016.
    ASSERT_EQ(limit.size(), 13981016u);
    struct Case {
        const char* name;
        Json body;
        std::optional<std::pair<int, QString>> problem;
    };
    // An empty name or mime is refused like a missing one, but empty data is a valid empty
    // attachment. The NUL name needs its length of 3, or the string would end after "a". Base64 is
    // read strictly: "YWJj\nZGVm" would be fine without the line break. One quad above the limit
    // must give 413, not the 400 for bad data.
    const Case cases[] = {
        { "empty body", Json::object(), required },
        { "no name", body(none, "text/plain", "YQ=="), required },
        { "empty name", body("", "text/plain", "YQ=="), required },
        { "a name with a slash", body("a/b", "text/plain", "YQ=="), required },
        { "dot", body(".", "text/plain", "YQ=="), required },
        { "dot dot", body("..", "text/plain", "YQ=="), required },
        { "a name with a NUL", body(std::string("a\0b", 3), "text/plain", "YQ=="), required },
        { "empty mime", body("a.txt", "", "YQ=="), required },
        { "data not a text", body("a.txt", "text/plain", 5), required },
        { "a line break", body("a.txt", "text/plain", "YWJj\nZGVm"), invalid },
        { "not Base64", body("a.txt", "text/plain", "!!!!"), invalid },
        { "the largest", body("big", "application/octet-stream", limit), std::nullopt },
        { "one quad more", body("big", "application/octet-stream", limit + "AAAA"), tooLarge },
        { "empty data", body("a.txt", "text/plain", ""), std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(problemOf([&] { PhoneInput::upload(c.body); }), c.problem) << c.name;
    const PhoneInput::Upload upload = PhoneInput::upload(body("a.txt", "text/plain", "YWJj"));
    EXPECT_EQ(upload.name, "a.txt");
    EXPECT_EQ(upload.mime, "text/plain");
    EXPECT_EQ(upload.data, "abc");
    // The limit counts decoded bytes, not the longer Base64 text.
    EXPECT_EQ(PhoneInput::upload(body("big", "x", limit)).data.size(), PhoneInput::uploadLimit);
}

TEST(PhoneInput, AttachmentListsAndBooleans)
{
    const std::pair<int, QString> notIDs { 400, QStringLiteral("attachments must be an array of upload IDs") };
    // An explicit null is refused, whereas a missing key, checked next, means no attachments.
    for (const char* text : { R"({"attachments":"x"})", R"({"attachments":null})", R"({"attachments":[1]})" })
        EXPECT_EQ(problemOf([&] { PhoneInput::attachmentIDs(Json::parse(text)); }), notIDs) << text;
    EXPECT_TRUE(PhoneInput::attachmentIDs(Json::object()).isEmpty());
    EXPECT_TRUE(PhoneInput::attachmentIDs(Json::parse(R"({"attachments":[]})")).isEmpty());
    // Order and duplicates survive: the list is neither sorted nor made unique.
    EXPECT_EQ(
        PhoneInput::attachmentIDs(Json::parse(R"({"attachments":["b","a","b"]})")), (QStringList { "b", "a", "b" }));

    EXPECT_TRUE(PhoneInput::boolean(true, "agyOnly"));
    // Nothing is coerced: 1, the text "true" and null are refused, and the message carries the
    // name passed in.
    for (const char* text : { "1", "\"true\"", "null" })
        EXPECT_EQ(problemOf([&] { PhoneInput::boolean(Json::parse(text), "agyOnly"); }),
            (std::pair { 400, QStringLiteral("agyOnly must be a boolean") }))
            << text;
}

TEST(PhoneInput, PermissionsOfferFullAccessAlone)
{
    // Compared as parsed JSON, so the spacing and key order of this literal do not matter.
    const Json expected = Json::parse(R"({"permission":{"id":"bypassPermissions","label":"Full Access"},
        "permissions":[{"id":"bypassPermissions","label":"Full Access","detail":"Runs everything, including shell commands."}],
        "planMode":false,"canPlan":false})");
    // All 15 pairs of the listed providers and permissions give the same answer; even a current
    // permission of plan leaves planMode false.
    for (const HarnessProvider provider : { HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini })
        for (const HarnessPermission current : { HarnessPermission::plan, HarnessPermission::default_,
                 HarnessPermission::acceptEdits, HarnessPermission::sandboxed, HarnessPermission::bypassPermissions })
            EXPECT_EQ(PhoneInput::permissions(provider, current), expected) << toString(provider).toStdString();
}

} // namespace
