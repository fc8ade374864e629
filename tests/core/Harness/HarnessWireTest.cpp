/*
 * Checks the JSON in which harness rows, pages of rows, waiting turns and user questions travel,
 * and the deltas that carry growing text. Rows are written short by item or whole by fullItem and
 * read back by itemFromWire, while page picks a slice of rows already in JSON form. Several tests
 * pass the value through dumpJson and parseJson, so that the serialised text is checked and not
 * just the value in memory. HarnessItemDeltas keeps state between flushes, so the steps of its
 * test depend on their order.
 */
#include "core/Harness/HarnessWire.h"
#include "tests/support/TestEnvironment.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using Kind = HarnessItem::Kind;

namespace {

// Fixes the id, name and status, so that a test varies just the input and the result.
HarnessItem toolRow(Json input, QString result = {})
{
    return HarnessItem({.id = QStringLiteral("t1"), .kind = Kind::tool, .name = QStringLiteral("Bash"), .input = std::move(input),
                        .status = HarnessItem::Status::ok, .result = std::move(result)});
}

// The id of an item is its index, i0 up to i(count - 1), so an expected page can be given as index
// bounds through range.
Json numberedItems(int count)
{
    Json items = Json::array();
    for (int i = 0; i < count; ++i)
        items.push_back({{"id", "i" + std::to_string(i)}, {"kind", "user"}, {"text", ""}});
    return items;
}

std::vector<std::string> ids(const Json& page)
{
    std::vector<std::string> out;
    for (const Json& item : page["items"])
        out.push_back(item["id"]);
    return out;
}

// The upper bound is excluded: range(20, 60) gives i20 to i59, which is 40 ids.
std::vector<std::string> range(int from, int to)
{
    std::vector<std::string> out;
    for (int i = from; i < to; ++i)
        out.push_back("i" + std::to_string(i));
    return out;
}

// Compares the input, summary, error flag and parent beside operator==, so a round trip that loses
// one of them fails whatever operator== itself covers.
bool sameRow(const HarnessItem& a, const HarnessItem& b)
{
    return a == b && a.input() == b.input() && a.summary() == b.summary() && a.isError() == b.isError() && a.parentID() == b.parentID();
}

TEST(HarnessWire, ItemKeysAndCuts)
{
    const QString longText(2500, QLatin1Char('x'));
    const HarnessItem row = toolRow({{"command", longText.toStdString()}}, longText);
    const Json wire = HarnessWire::item(row);
    // The input travels as a string of JSON text, cut here to 2000 characters.
    EXPECT_EQ(wire["input"].get<std::string>().size(), 2000u);
    EXPECT_EQ(wire["inputTruncated"], true);
    EXPECT_EQ(wire["result"].get<std::string>().size(), 2000u);
    // The short form flags a cut input but has no key for a cut result; fullItem writes both
    // flags.
    EXPECT_FALSE(wire.contains("truncated"));
    EXPECT_EQ(wire["status"], "ok");
    const Json full = HarnessWire::fullItem(row);
    // The whole form carries the same text as argumentsJSON, so the input is a string here too and
    // not a nested object.
    EXPECT_EQ(full["input"], row.argumentsJSON().toStdString());
    EXPECT_EQ(full["result"].get<std::string>().size(), 2500u);
    EXPECT_EQ(full["inputTruncated"], false);
    EXPECT_EQ(full["truncated"], false);

    const HarnessItem user(QStringLiteral("u1"), Kind::user, QStringLiteral("hello"));
    // Comparing the entire object also proves that the short form leaves out empty fields, while
    // fullItem writes input, result and both flags even for a user row.
    EXPECT_EQ(HarnessWire::item(user), Json::parse(R"({"id":"u1","kind":"user","text":"hello"})"));
    EXPECT_EQ(HarnessWire::fullItem(user),
              Json::parse(R"({"id":"u1","kind":"user","text":"hello","input":"","result":"","inputTruncated":false,"truncated":false})"));
    // No summary was given to the row, so this one is derived from the path in its input.
    EXPECT_EQ(HarnessWire::item(toolRow({{"path", "/src"}}))["summary"], "/src");
    HarnessItem note(QStringLiteral("n"), Kind::note, QStringLiteral("failed"));
    note.setIsError(true);
    note.setParentID(QStringLiteral("t0"));
    // The isError and parent keys show up here because the row has them set; the user row above
    // carries neither.
    EXPECT_EQ(HarnessWire::item(note), Json::parse(R"({"id":"n","kind":"note","text":"failed","isError":true,"parent":"t0"})"));
    // Characters, not code units: 2000 flags are 8000 code units.
    QString flags;
    for (int i = 0; i < 2100; ++i)
        flags += QStringLiteral("🇬🇪");
    EXPECT_EQ(QString::fromStdString(HarnessWire::item(toolRow({}, flags))["result"].get<std::string>()).size(), 8000);
}

TEST(HarnessWire, RowsRoundTrip)
{
    const HarnessItem rows[] = {
        HarnessItem(QStringLiteral("u1"), Kind::user, QStringLiteral("fix the build")),
        HarnessItem(QStringLiteral("c1"), Kind::context, QStringLiteral("<thread-message from=\"a\">x</thread-message>")),
        HarnessItem(QStringLiteral("a1"), Kind::assistant, QStringLiteral("Done — გამარჯობა")),
        HarnessItem(QStringLiteral("th"), Kind::thinking, QStringLiteral("hmm")),
        HarnessItem({.id = QStringLiteral("t1"), .kind = Kind::tool, .name = QStringLiteral("Edit"),
                     .input = {{"file_path", "/a"}, {"n", 2}}, .summary = QStringLiteral("a"),
                     .status = HarnessItem::Status::error, .result = QStringLiteral("denied"), .isError = true,
                     .parentID = QStringLiteral("task-1")}),
        HarnessItem({.id = QStringLiteral("n1"), .kind = Kind::note, .text = QStringLiteral("note"), .isError = true}),
    };
    for (const HarnessItem& row : rows) {
        // Going through dumped text also tests the escaping of quotes and markup and the Georgian
        // letters.
        const auto back = HarnessWire::itemFromWire(parseJson(dumpJson(HarnessWire::fullItem(row))));
        ASSERT_TRUE(back) << row.id().toStdString();
        EXPECT_TRUE(sameRow(*back, row)) << row.id().toStdString();
    }
    // A page without anchors passes the items through whole and reads back the same.
    Json items = Json::array();
    for (const HarnessItem& row : rows)
        items.push_back(HarnessWire::fullItem(row));
    const Json page = parseJson(dumpJson(HarnessWire::page(items, std::nullopt, std::nullopt, std::nullopt)));
    ASSERT_EQ(page["items"].size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_TRUE(sameRow(*HarnessWire::itemFromWire(page["items"][i]), rows[i]));
}

TEST(HarnessWire, ReadingRows)
{
    // A row is refused when its id is empty, when its kind is unknown, or when the value is not an
    // object.
    EXPECT_FALSE(HarnessWire::itemFromWire({{"id", ""}, {"kind", "note"}}));
    EXPECT_FALSE(HarnessWire::itemFromWire({{"id", "x"}, {"kind", "banner"}}));
    EXPECT_FALSE(HarnessWire::itemFromWire(Json::array()));
    const auto note = HarnessWire::itemFromWire({{"id", "x"}, {"kind", "note"}});
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), QString());
    // A missing status reads as pending, and so does an unknown one such as "done" below.
    EXPECT_EQ(note->status(), HarnessItem::Status::pending);
    const auto tool = HarnessWire::itemFromWire(
        {{"id", "t"}, {"kind", "tool"}, {"status", "done"}, {"input", "{\"a\":1"}, {"isError", "yes"}, {"summary", "s"}});
    EXPECT_EQ(tool->status(), HarnessItem::Status::pending);
    EXPECT_EQ(tool->input(), Json::object()); // a cut input no longer parses
    // The text "yes" is not a JSON boolean, so the flag stays false instead of failing the row.
    EXPECT_FALSE(tool->isError());
    EXPECT_EQ(tool->argumentSummary(), QStringLiteral("s"));
    // Input that parses is turned back from its string into an object.
    EXPECT_EQ(HarnessWire::itemFromWire({{"id", "t"}, {"kind", "tool"}, {"input", "{\"a\":1}"}})->input(), Json({{"a", 1}}));
}

TEST(HarnessWire, Pages)
{
    const Json items = numberedItems(100);
    // Anchors are item ids and are themselves left out. Without a limit a page holds 40 items:
    // before i60 gives i20 to i59. With an after anchor the count runs forward from it, so limit 3
    // between i10 and i50 gives i11 to i13.
    const auto page = [&](std::optional<QString> limit, std::optional<QString> before, std::optional<QString> after) {
        return HarnessWire::page(items, limit, before, after);
    };
    const auto id = [](int i) { return QStringLiteral("i%1").arg(i); };
    struct Case {
        const char* name;
        Json result;
        std::vector<std::string> ids;
        // Tells whether items exist ahead of the page, not behind it: the page after i95 reaches
        // the end of the list and still has true, while the one before i10 starts at i0 and has
        // false. An empty page has false.
        bool hasMore;
    };
    // Limits below one are raised to 1, so "0" and "-5" both give the last item. Text that is no
    // number, has a leading space or overflows falls back to 40, while "+7" counts as 7. An empty
    // limit still counts as given and pages by 40; only when all three arguments are absent are
    // the items passed through whole.
    const Case cases[] = {
        {"before item 60", page(std::nullopt, id(60), std::nullopt), range(20, 60), true},
        {"before item 10", page(std::nullopt, id(10), std::nullopt), range(0, 10), false},
        {"before the first", page(std::nullopt, id(0), std::nullopt), {}, false},
        {"limit zero", page(QStringLiteral("0"), std::nullopt, std::nullopt), range(99, 100), true},
        {"limit minus five", page(QStringLiteral("-5"), std::nullopt, std::nullopt), range(99, 100), true},
        {"limit one", page(QStringLiteral("1"), std::nullopt, std::nullopt), range(99, 100), true},
        {"limit letters", page(QStringLiteral("ten"), std::nullopt, std::nullopt), range(60, 100), true},
        {"limit with a space", page(QStringLiteral(" 7"), std::nullopt, std::nullopt), range(60, 100), true},
        {"limit empty", page(QString(), std::nullopt, std::nullopt), range(60, 100), true},
        {"limit overflow", page(QStringLiteral("99999999999999999999"), std::nullopt, std::nullopt), range(60, 100), true},
        {"limit plus seven", page(QStringLiteral("+7"), std::nullopt, std::nullopt), range(93, 100), true},
        {"after item 95", page(QStringLiteral("10"), std::nullopt, id(95)), range(96, 100), true},
        {"after the last", page(QStringLiteral("10"), std::nullopt, id(99)), {}, false},
        {"unknown before", page(std::nullopt, QStringLiteral("nope"), std::nullopt), {}, false},
        {"unknown after", page(std::nullopt, std::nullopt, QStringLiteral("nope")), {}, false},
        {"before ahead of after", page(std::nullopt, id(5), id(10)), {}, false},
        {"between anchors", page(QStringLiteral("3"), id(50), id(10)), range(11, 14), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(c.result), c.ids) << c.name;
        EXPECT_EQ(c.result["hasMore"], c.hasMore) << c.name;
        EXPECT_EQ(c.result["total"], 100) << c.name;
    }
    // An anchor that carries a rev is itself part of the page after it: i99 comes back here, while
    // the same anchor without a rev gives an empty page in the table above.
    Json withRev = items;
    withRev[99]["rev"] = 5;
    EXPECT_EQ(ids(HarnessWire::page(withRev, QStringLiteral("10"), std::nullopt, id(99))), range(99, 100));
    // An empty list with an unknown anchor still gives a page with all three keys, so a reader
    // need not treat it apart.
    EXPECT_EQ(HarnessWire::page(Json::array(), std::nullopt, std::nullopt, QStringLiteral("x")),
              Json::parse(R"({"items":[],"hasMore":false,"total":0})"));
}

TEST(HarnessWire, PageShortensToolStrings)
{
    Json items = Json::array();
    // Both strings are over the page limit of 1500, the result by a single character. The extra
    // key "mine" shows that page keeps keys it does not know.
    items.push_back({{"id", "a"}, {"kind", "tool"}, {"result", std::string(1501, 'r')}, {"input", std::string(1600, 'i')}, {"mine", 1}});
    // Exactly 1500 characters are not cut, and the row gains no flags, so it must come out equal
    // to what went in.
    items.push_back({{"id", "b"}, {"kind", "tool"}, {"result", std::string(1500, 'r')}});
    // Shortening applies to tool rows; this user row keeps its 5000 characters, even under the
    // result key.
    items.push_back({{"id", "c"}, {"kind", "user"}, {"text", std::string(5000, 't')}, {"result", std::string(5000, 'r')}});
    // Without a limit or an anchor nothing is cut, and the hasMore and total keys are left out.
    const Json whole = HarnessWire::page(items, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(whole, Json({{"items", items}}));
    const Json page = HarnessWire::page(items, QStringLiteral("10"), std::nullopt, std::nullopt)["items"];
    EXPECT_EQ(page[0]["result"].get<std::string>().size(), 1500u);
    EXPECT_EQ(page[0]["input"].get<std::string>().size(), 1500u);
    EXPECT_EQ(page[0]["truncated"], true);
    EXPECT_EQ(page[0]["inputTruncated"], true);
    EXPECT_EQ(page[0]["mine"], 1);
    EXPECT_EQ(page[1], items[1]);
    EXPECT_EQ(page[2], items[2]);
}

TEST(HarnessWire, QueuedAndUncertainTurns)
{
    // Declared before the queue, so the directory outlives the queue that keeps its file there,
    // and is removed when the test ends.
    QTemporaryDir dir;
    EngineTurnQueue queue(dir.filePath(QStringLiteral("turns.json")));
    const EngineTurn mine = queue.enqueue(QStringLiteral("first"), {QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt"))}, false,
                                          std::nullopt, std::nullopt, false);
    queue.enqueue(QStringLiteral("peer"), {}, true, std::nullopt, QUuid::createUuid(), false);
    const EngineTurn sent = queue.enqueue(QStringLiteral("sent"), {}, false, std::nullopt, std::nullopt, false);
    const EngineTurn second = queue.enqueue(QStringLiteral("second"), {}, false, std::nullopt, std::nullopt, false);
    // The changes below are made on a copy, in the order of enqueueing: 0 is the first turn, 1 the
    // peer's, 2 the sent one and 3 the second.
    std::vector<EngineTurn> turns = queue.turns();
    turns[2].state = EngineTurn::State::sent;
    turns[3].queuedAt.reset();
    const Json queued = parseJson(dumpJson(HarnessWire::queued(turns)));
    // The peer's turn and the sent one are left out, which leaves the turns at 0 and 3.
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(parseUuid(QString::fromStdString(queued[0]["id"])), mine.id);
    EXPECT_EQ(queued[0]["id"], uuidText(mine.id).toStdString());
    EXPECT_EQ(queued[0]["text"], "first");
    // An attachment is given by its file name alone, without the directory and with the space
    // unescaped.
    EXPECT_EQ(queued[0]["attachments"], Json::array({"a b.txt"}));
    // The time travels as seconds in a double. It is rounded, not truncated, because a fraction
    // such as .123 may come back slightly below its value and lose a millisecond.
    EXPECT_EQ(qint64(std::llround(queued[0]["at"].get<double>() * 1000)), mine.queuedAt->toMSecsSinceEpoch());
    EXPECT_EQ(queued[1]["id"], uuidText(second.id).toStdString());
    // A turn without a time keeps the key and sends null.
    EXPECT_TRUE(queued[1]["at"].is_null());

    // Unlike the queued list, this one includes a peer's turn and marks it with fromPeer. The
    // turns at 0 and 3 are still queued and so stay out.
    turns[1].state = EngineTurn::State::uncertain;
    turns[2].state = EngineTurn::State::uncertain;
    const Json uncertain = HarnessWire::uncertain(turns);
    ASSERT_EQ(uncertain.size(), 2u);
    EXPECT_EQ(uncertain[0]["fromPeer"], true);
    EXPECT_EQ(uncertain[1]["fromPeer"], false);
    EXPECT_EQ(uncertain[1]["id"], uuidText(sent.id).toStdString());
}

TEST(HarnessWire, QuestionsRoundTrip)
{
    const std::vector<UserQuestionRequest> requests = {
        {QStringLiteral("r1"),
         {{QStringLiteral("Which?"), QStringLiteral("Plan"), {{QStringLiteral("A"), QStringLiteral("first")}, {QStringLiteral("B"), QString()}}, true}},
         Json::object(), false, UserQuestionRequest::Source::protocol},
        UserQuestionRequest::fromTextQuestion(QStringLiteral("Go on?"), QStringLiteral("Go on?"), QStringLiteral("r2")),
        *UserQuestionRequest::fromAskQuestion({{"question", "Name?"}}, QStringLiteral("r3")),
    };
    const Json wire = parseJson(dumpJson(HarnessWire::questions(requests)));
    ASSERT_EQ(wire.size(), 3u);
    // The protocol source is not written for this request; the comparison below shows that the
    // reader arrives at it without the key.
    EXPECT_FALSE(wire[0].contains("source"));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        UserQuestionRequest expected = requests[i];
        // The input does not come back from the wire: the reader leaves an empty object there, so
        // the expected request gets the same before the comparison.
        expected.input = Json::object();
        EXPECT_EQ(HarnessWire::questionFromWire(wire[i]), expected) << i;
    }
}

TEST(HarnessWire, ReadingQuestions)
{
    // Three options, of which one has a label. The other two are dropped without refusing the
    // question, and the missing description reads as an empty string.
    const Json good = {{"id", "r"}, {"questions", {{{"question", "a"}, {"options", {{{"label", "x"}}, {{"description", "no label"}}, Json::object()}}}}}};
    const auto read = HarnessWire::questionFromWire(good);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->questions[0].options.size(), 1u);
    EXPECT_EQ(read->questions[0].options[0].description, QString());
    // One question with empty text refuses the whole request, although the first question is good.
    // An empty list of questions is refused too.
    Json secondEmpty = good;
    secondEmpty["questions"].push_back({{"question", ""}});
    EXPECT_FALSE(HarnessWire::questionFromWire(secondEmpty));
    EXPECT_FALSE(HarnessWire::questionFromWire({{"id", "r"}, {"questions", Json::array()}}));
    // Without a source key the wording of the header decides, here for inferred.
    Json inferred = good;
    inferred["questions"][0]["header"] = "Question · read from the reply";
    EXPECT_EQ(HarnessWire::questionFromWire(inferred)->source, UserQuestionRequest::Source::inferred);
    // A source key that is present wins over the header.
    Json explicitSource = inferred;
    explicitSource["source"] = "protocol";
    EXPECT_EQ(HarnessWire::questionFromWire(explicitSource)->source, UserQuestionRequest::Source::protocol);
    Json asTurn = good;
    asTurn["questions"][0]["header"] = "answer sends a new message";
    // The text "no" is not a boolean and is ignored, so the header decides and gives true. A real
    // false, set below, overrides the header.
    asTurn["answersAsTurn"] = "no";
    EXPECT_TRUE(HarnessWire::questionFromWire(asTurn)->answersAsTurn);
    asTurn["answersAsTurn"] = false;
    EXPECT_FALSE(HarnessWire::questionFromWire(asTurn)->answersAsTurn);
}

// An audience that applies the deltas as the wire describes them.
struct Audience {
    std::map<std::string, std::string> texts;
    // Keeps the held text up to the offset and appends the new text: offset 5 on "hello" with "
    // world" gives "hello world", and offset 0 replaces everything. An unknown id starts from an
    // empty string. An offset past the end keeps all the held text, since substr clamps its count.
    void apply(const Json& deltas)
    {
        for (const Json& delta : deltas) {
            std::string& held = texts[delta["id"]];
            held = held.substr(0, delta["offset"].get<std::size_t>()) + delta["text"].get<std::string>();
        }
    }
};

TEST(HarnessItemDeltas, SendOnlyNewTails)
{
    const QUuid conversation = QUuid::createUuid();
    std::vector<HarnessItem> rows = {
        HarnessItem(QStringLiteral("A"), Kind::assistant, QStringLiteral("first")),
        HarnessItem({.id = QStringLiteral("T"), .kind = Kind::tool}),
        HarnessItem({.id = QStringLiteral("B"), .kind = Kind::assistant, .text = QStringLiteral("hello"), .parentID = QStringLiteral("T")}),
    };
    HarnessItemDeltas memory;
    Audience audience;
    // The first flush sends just the last text row in full, without the earlier row A.
    const Json first = parseJson(dumpJson(memory.flush(rows, conversation)));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["id"], "B");
    EXPECT_EQ(first[0]["offset"], 0);
    EXPECT_EQ(first[0]["text"], "hello");
    EXPECT_EQ(first[0]["parent"], "T");
    EXPECT_EQ(first[0]["kind"], "assistant");
    EXPECT_EQ(first[0]["conversation"], uuidText(conversation).toStdString());
    EXPECT_TRUE(first[0]["rev"].is_number_unsigned());
    audience.apply(first);
    // A is remembered although it was not sent, so it does not turn up as new in a later flush.
    // The tool row has no entry.
    EXPECT_EQ(memory.previous().size(), 2);

    rows[2].appendText(u" world");
    const Json grow = memory.flush(rows, conversation);
    ASSERT_EQ(grow.size(), 1u);
    // The audience already holds the 5 characters of "hello", so only the tail is sent.
    EXPECT_EQ(grow[0]["offset"], 5);
    EXPECT_EQ(grow[0]["text"], " world");
    audience.apply(grow);

    rows[2].appendText(u" ✓");
    const Json unicode = memory.flush(rows, conversation);
    EXPECT_EQ(unicode[0]["offset"], 11);
    audience.apply(unicode);

    // The new text does not continue the old one, so it is sent whole from offset 0.
    rows[2].setText(QStringLiteral("rewritten"));
    rows.push_back(HarnessItem(QStringLiteral("C"), Kind::thinking, QStringLiteral("think")));
    const Json replaced = memory.flush(rows, conversation);
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_EQ(replaced[0]["offset"], 0);
    EXPECT_EQ(replaced[1]["id"], "C");
    // Deltas from the same flush share one rev.
    EXPECT_EQ(replaced[0]["rev"], replaced[1]["rev"]);
    audience.apply(replaced);
    EXPECT_EQ(audience.texts["B"], "rewritten");
    EXPECT_EQ(audience.texts["C"], "think");

    EXPECT_TRUE(memory.flush(rows, conversation).empty());
    EXPECT_EQ(memory.previous().size(), 3);
    // With only the tool row left, the entries of the vanished rows are dropped. The memory is
    // then empty, which makes the next flush behave like the first one.
    EXPECT_TRUE(memory.flush({rows[1]}, conversation).empty());
    EXPECT_TRUE(memory.previous().isEmpty());
    EXPECT_EQ(memory.flush(rows, conversation).size(), 1u); // a first flush again
}

} // namespace
