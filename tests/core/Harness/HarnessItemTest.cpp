/*
 * Checks the row type of a conversation and the values derived from it: one-line tool arguments,
 * messages from other threads, text without harness tags and a short folded form. It also fixes
 * which changes count for equality and which only for display, and how kinds and statuses are
 * stored. The last tests cover attachments, both their JSON form and how a list at the end of a
 * message is split off and matched with the images passed along.
 */
#include "core/Harness/HarnessItem.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The status is not set, so such a row keeps the default, which a later test relies on being
// pending.
HarnessItem tool(Json input, QString summary = {})
{
    return HarnessItem({.id = QStringLiteral("t"), .kind = HarnessItem::Kind::tool, .input = std::move(input), .summary = std::move(summary)});
}

HarnessItem row(QString text, HarnessItem::Kind kind = HarnessItem::Kind::user)
{
    return HarnessItem(QStringLiteral("r"), kind, std::move(text));
}

TEST(HarnessItem, ArgumentSummary)
{
    // The summary is looked at before the input. If it is JSON with a known argument key, that
    // value is shown; otherwise the summary stays as it is. An empty summary falls back to the
    // input.
    struct Case {
        const char* name;
        Json input;
        const char* summary;
        const char* expected;
    };
    const Case cases[] = {
        {"command first, line feed as space", {{"description", "list"}, {"command", "ls\n-la"}}, "", "ls -la"},
        {"empty string passed over", {{"file_path", ""}, {"path", "/src"}}, "", "/src"},
        {"only a number gives compact JSON", {{"limit", 5}}, "", "{\"limit\":5}"},
        {"nothing at all", Json::object(), "", ""},
        {"complete JSON summary", Json::object(), "{\"query\": \"needle\"}", "needle"},
        {"cut JSON summary read leniently", Json::object(), "  {\"pattern\":\"a\\\"b\\ncd", "a\"b cd"},
        {"unicode escape drops the marker", Json::object(), "{\"query\":\"x\\u0041", "x0041"},
        {"plain summary unchanged", Json::object(), "  grep for it ", "  grep for it "},
        {"JSON object without argument keys unchanged", Json::object(), "{\"other\":1}", "{\"other\":1}"},
        {"summary wins over input", {{"command", "make"}}, "building", "building"},
    };
    // In the cut summary the string never ends, so it is read as far as it goes: the escaped quote
    // becomes a quote and the escaped line feed a space, giving a"b cd. A unicode escape is not
    // decoded; it only loses its backslash.
    for (const Case& c : cases)
        EXPECT_EQ(tool(c.input, QString::fromUtf8(c.summary)).argumentSummary(), QString::fromUtf8(c.expected)) << c.name;
}

TEST(HarnessItem, ArgumentsJSONIsCompactSortedAndKeepsSlashes)
{
    // Keys come out in sorted order and the slash is not escaped, so equal input gives equal text.
    EXPECT_EQ(tool({{"b", 1}, {"a", "x/y"}}).argumentsJSON(), QStringLiteral("{\"a\":\"x/y\",\"b\":1}"));
    // NaN has no JSON form, so the whole result is empty instead of holding a replacement value.
    EXPECT_EQ(tool({{"a", std::nan("")}}).argumentsJSON(), QString());
    EXPECT_EQ(tool({{"a", "\xff"}}).argumentsJSON(), QString()); // not UTF-8
    EXPECT_EQ(tool({{"city", "Tbilisi — თბილისი"}}).argumentsJSON(), QStringLiteral("{\"city\":\"Tbilisi — თბილისი\"}"));
}

TEST(HarnessItem, ThreadMessage)
{
    const auto planner = row(QStringLiteral("<thread-message from=\"planner\" thread=\"X\">\n  Please review\n</thread-message>"));
    EXPECT_EQ(planner.threadMessage(), (HarnessItem::ThreadMessage {QStringLiteral("planner"), QStringLiteral("Please review"), QStringLiteral("X")}));
    // Without a from attribute a general name is used, and a missing end tag still lets the rest
    // count as the message.
    EXPECT_EQ(row(QStringLiteral("<thread-message>hi")).threadMessage(),
              (HarnessItem::ThreadMessage {QStringLiteral("another thread"), QStringLiteral("hi")}));
    // A language block ahead of the message does not hide it.
    const auto withLanguage = row(QStringLiteral("<reply-language>x</reply-language>\n<thread-message from=\"a\">b</thread-message>"));
    EXPECT_EQ(withLanguage.threadMessage()->from, QStringLiteral("a"));
    // The opening tag itself is never finished, so this is not taken as a message.
    EXPECT_FALSE(row(QStringLiteral("<thread-message from")).threadMessage());
    EXPECT_FALSE(row(QStringLiteral("hello")).threadMessage());
}

TEST(HarnessItem, StrippingSpokenAndFoldedText)
{
    EXPECT_EQ(HarnessItem::strippingHarnessContext(QStringLiteral("fix it<browser-context url=\"x\">page</browser-context>")),
              QStringLiteral("fix it"));
    // A tag without its end tag is left in place, so text that merely mentions one is not lost.
    EXPECT_EQ(HarnessItem::strippingHarnessContext(QStringLiteral("a<reply-language>b")), QStringLiteral("a<reply-language>b"));
    EXPECT_EQ(HarnessItem::strippingHarnessContext(QStringLiteral("<thread-updates>1</thread-updates>x<thread-updates>2</thread-updates>")),
              QStringLiteral("x"));
    // The opened-by tag has no end tag here and is still dropped, along with the blank lines
    // before it.
    EXPECT_EQ(row(QStringLiteral("Done.\n\n<opened-by thread=\"x\">")).spokenText(), QStringLiteral("Done."));

    struct Case {
        QString text;
        QString folded;
    };
    // A complete summary block replaces the whole text. Without one, tags are removed, whitespace
    // is collapsed and the result stops at 401 characters. Summary tags in the wrong order are
    // removed like other tags, which leaves xy.
    const Case cases[] = {
        {QStringLiteral("<summary>  short form  </summary> and more"), QStringLiteral("short form")},
        {QStringLiteral("one   two\n\nthree"), QStringLiteral("one two three")},
        {QStringLiteral("a <b>bold</b> word"), QStringLiteral("a bold word")},
        {QStringLiteral("</summary>x<summary>y"), QStringLiteral("xy")},
        {QString(1000, QLatin1Char('a')), QString(401, QLatin1Char('a'))},
        {QStringLiteral("  lead"), QStringLiteral("lead")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(row(c.text).foldedText(), c.folded) << qPrintable(c.text.left(40));
    // Characters are user-perceived: a flag of two code points counts once.
    QString flags;
    for (int i = 0; i < 500; ++i)
        flags += QStringLiteral("🇬🇪");
    // Each flag takes two code points of two UTF-16 units each, so 401 flags have a size of 1604.
    EXPECT_EQ(row(flags).foldedText().size(), 401 * 4);
}

TEST(HarnessItem, EqualityAndDisplayCache)
{
    const HarnessItem base = tool({{"command", "ls"}});
    HarnessItem other = base;
    EXPECT_TRUE(other.hasSameDisplay(base));
    other.setSummary(QStringLiteral("x"));
    other.setInput({{"command", "pwd"}});
    other.setIsError(true);
    other.setParentID(QStringLiteral("p"));
    // Equality ignores the summary, input, error flag and parent, so a caller that must notice
    // these changes has to use hasSameDisplay.
    EXPECT_EQ(other, base);
    EXPECT_FALSE(other.hasSameDisplay(base));
    HarnessItem same = base;
    // Calling the setter is enough to make the display count as changed, even though the value is
    // the same.
    same.setStatus(HarnessItem::Status::pending); // the value it held
    EXPECT_FALSE(same.hasSameDisplay(base));
    same.setResult(QStringLiteral("out"));
    EXPECT_NE(same, base);
    // A derived text is recomputed for the changed row only.
    HarnessItem growing = row(QStringLiteral("  "), HarnessItem::Kind::assistant);
    const HarnessItem before = growing;
    // The copy is asked first, so an answer remembered and shared by both rows would show up as
    // stale below.
    EXPECT_FALSE(before.hasVisibleText());
    growing.appendText(u"word");
    EXPECT_TRUE(growing.hasVisibleText());
    EXPECT_FALSE(before.hasVisibleText());
}

TEST(HarnessItem, StoredKindAndStatus)
{
    // A kind is stored as an object whose single key is its name, with an empty object as the
    // value.
    EXPECT_EQ(HarnessItem::storedJson(HarnessItem::Kind::tool), Json::parse(R"({"tool":{}})"));
    EXPECT_EQ(HarnessItem::storedKind(JsonDecoder(Json::parse(R"({"note":{}})"))), HarnessItem::Kind::note);
    // The unknown key is not counted, so one known key is still found.
    EXPECT_EQ(HarnessItem::storedKind(JsonDecoder(Json::parse(R"({"note":{},"later":{}})"))), HarnessItem::Kind::note);
    EXPECT_EQ(HarnessItem::storedStatus(JsonDecoder(Json::parse(R"({"ok":{}})"))), HarnessItem::Status::ok);
    // No known key and two known keys both leave the kind undecided and must give the same error.
    for (const char* bad : {R"({})", R"({"note":{},"tool":{}})"}) {
        try {
            HarnessItem::storedKind(JsonDecoder(Json::parse(bad)));
            // Reached only if nothing was thrown; without it the loop would pass silently.
            ADD_FAILURE() << bad;
        } catch (const DecodeError& e) {
            EXPECT_EQ(e.kind(), DecodeError::Kind::TypeMismatch);
            EXPECT_EQ(e.description(), QStringLiteral("Invalid number of keys found, expected one."));
        }
    }
}

TEST(HarnessMessageAttachment, JsonForm)
{
    const HarnessMessageAttachment file {QStringLiteral("a b.txt"), QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")), false};
    EXPECT_EQ(file.toJson(), Json::parse(R"({"name":"a b.txt","url":"file:///tmp/a%20b.txt","isImage":false})"));
    EXPECT_EQ(JsonDecoder(file.toJson()).decode<HarnessMessageAttachment>(), file);
    const HarnessMessageAttachment bare {QStringLiteral("x"), std::nullopt, true};
    EXPECT_FALSE(bare.toJson().contains("url"));
    EXPECT_EQ(JsonDecoder(bare.toJson()).decode<HarnessMessageAttachment>(), bare);
    // Only url may be missing; name and isImage are both required.
    EXPECT_THROW(JsonDecoder(Json::parse(R"({"name":"x"})")).decode<HarnessMessageAttachment>(), DecodeError);
    EXPECT_THROW(JsonDecoder(Json::parse(R"({"isImage":true})")).decode<HarnessMessageAttachment>(), DecodeError);
}

TEST(HarnessMessageContent, SplitsTheAttachmentList)
{
    const QUrl imageLocation = QUrl::fromLocalFile(QStringLiteral("/copies/shot.png"));
    // The image's location differs from the path in the text, so the checks can tell which of the
    // two was used.
    const std::vector<HarnessMessageAttachment> oneImage {{QStringLiteral("shot.png"), imageLocation, true}};
    const QString text = QStringLiteral("Look\n\nAttached:\n- /work/notes.txt\n- /Desktop/shot.png (image)");
    const auto content = HarnessMessageContent::split(text, oneImage);
    EXPECT_EQ(content.text, QStringLiteral("Look"));
    ASSERT_EQ(content.attachments.size(), 2u);
    // A plain file takes its name and its URL from the path in the list.
    EXPECT_EQ(content.attachments[0],
              (HarnessMessageAttachment {QStringLiteral("notes.txt"), QUrl::fromLocalFile(QStringLiteral("/work/notes.txt")), false}));
    // The line marked as an image uses the location that was passed in, /copies/shot.png, and not
    // /Desktop/shot.png.
    EXPECT_EQ(content.attachments[1], (HarnessMessageAttachment {QStringLiteral("shot.png"), imageLocation, true}));

    // A trailing line feed or a path that is not absolute means the list is not recognised, and
    // text and images come back untouched.
    for (const QString& broken : {text + QLatin1Char('\n'), QStringLiteral("Look\n\nAttached:\n- notes.txt")})
        EXPECT_EQ(HarnessMessageContent::split(broken, oneImage), (HarnessMessageContent {broken, oneImage}));

    const std::vector<HarnessMessageAttachment> twoImages {oneImage[0], {QStringLiteral("b.png"), std::nullopt, true}};
    // The single image line takes its name from the text and its location from the first image,
    // although that one is called shot.png. The second image has no line and is added at the end.
    const auto extra = HarnessMessageContent::split(QStringLiteral("Attached:\n- a.png (image)"), twoImages);
    EXPECT_EQ(extra.text, QString());
    ASSERT_EQ(extra.attachments.size(), 2u);
    EXPECT_EQ(extra.attachments[0], (HarnessMessageAttachment {QStringLiteral("a.png"), imageLocation, true}));
    EXPECT_EQ(extra.attachments[1], twoImages[1]);
    EXPECT_EQ(HarnessMessageContent::split(QStringLiteral("plain"), {}), (HarnessMessageContent {QStringLiteral("plain"), {}}));
}

} // namespace
