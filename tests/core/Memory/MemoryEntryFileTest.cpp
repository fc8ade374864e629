// Memory files as text: what the writer writes byte for byte, what the reader
// accepts beyond it, every refusal with its text, and blob ids as git makes them.
#include "core/Foundation/Json.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryStore.h"
#include "core/Memory/MemoryVerify.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// A decision with both source types, two file sources and one commit, plus a replaced entry and a
// body that ends in a line feed. The byte-for-byte test spells out these values again, so a change
// here needs the same change there. Other tests alter one or two fields of a copy.
MemoryEntry exampleDecision()
{
    MemoryEntry entry;
    entry.id = QStringLiteral("use-sqlite-cache");
    entry.kind = MemoryKind::decision;
    entry.title = QStringLiteral("Use SQLite for the local cache");
    entry.status = MemoryStatus::active;
    // Equal dates here; the dead-end example has two different ones, so a mix-up of the two keys
    // would show there.
    entry.date = entry.updated = QStringLiteral("2025-03-04");
    entry.tags = QStringList {QStringLiteral("storage"), QStringLiteral("cache")};
    entry.sources = {MemoryFileSource {QStringLiteral("src/cache/store.c"), QStringLiteral("3f2a9c01be47")},
        MemoryFileSource {QStringLiteral("src/cache/schema.sql"), QStringLiteral("0b9e4d7a21c5")},
        MemoryCommitSource {QStringLiteral("a1b2c3d")}};
    entry.supersedes = QStringList {QStringLiteral("use-json-cache")};
    entry.body = QStringLiteral("## გადაწყვეტილება\nSQLite.\n");
    entry.relativePath = QStringLiteral("decisions/use-sqlite-cache.md");
    return entry;
}

// The counterpart to the decision: a fact with a review and no body. The empty body matters,
// because the written file then ends at the closing fence with no line feed after it.
MemoryEntry exampleDeadEnd()
{
    MemoryEntry entry;
    entry.id = QStringLiteral("no-sync-reads-on-main");
    entry.kind = MemoryKind::fact;
    entry.title = QStringLiteral("Blocking reads on the main thread freeze the window");
    entry.status = MemoryStatus::needsReview;
    entry.date = QStringLiteral("2025-02-11");
    entry.updated = QStringLiteral("2025-04-01");
    entry.tags = QStringList {QStringLiteral("ui"), QStringLiteral("io")};
    entry.sources = {MemoryFileSource {QStringLiteral("src/app/window.c"), QStringLiteral("5c0de7f19a34")}};
    // One changed path and no missing ones, so the written review shows both a filled list and an
    // empty one.
    entry.review = MemoryReview {QStringLiteral("2025-04-01"), {QStringLiteral("src/app/window.c")}, {}};
    entry.factKind = MemoryFactKind::deadEnd;
    entry.relativePath = QStringLiteral("facts/no-sync-reads-on-main.md");
    return entry;
}

// The value written after "<key>: " in a file's text.
QString writtenValue(const QString& file, const QString& key)
{
    // Takes the first line that starts with the key, without trimming, so indented keys under
    // sources or review do not match. The extra 2 skips the colon and the space: for "title" the
    // value begins at index 7.
    for (const QString& line : file.split(QLatin1Char('\n')))
        if (line.startsWith(key + QStringLiteral(": ")))
            return line.mid(key.size() + 2);
    return QStringLiteral("<no %1 line>").arg(key);
}

// Gives the text of the store's own failure, ready to compare with a table row. Other exception
// types pass through, which is why the bad JSON strings are checked apart from the table with
// EXPECT_THROW.
QString refusalOf(const QString& text, const QString& path)
{
    try {
        MemoryStore::parse(text, path);
    } catch (const MemoryStore::Failure& failure) {
        // Checked here once, so each table row also proves that its refusal is of the invalid
        // kind.
        EXPECT_EQ(failure.kind(), MemoryStore::Failure::Kind::invalid);
        return failure.text();
    }
    // Reached only when parsing succeeds. No row expects this text, so an input accepted by
    // mistake fails its comparison.
    return QStringLiteral("<parsed>");
}

// The smallest set of keys that lets a decision parse. It ends in a line feed so that a test can
// append one more header line directly. The one-letter dates are accepted, since the reader keeps
// dates as plain text.
const char* const decisionKeys = "id: a\ntitle: t\nstatus: active\ndate: d\nupdated: u\n";

TEST(MemoryEntryFile, BothExamplesAreWrittenByteForByteAndReadBack)
{
    const MemoryEntry decision = exampleDecision();
    // The literal fixes the order of keys, the two-space list indent and the spelling of absent
    // values as null. There is no kind line, because the decisions folder already tells the kind.
    EXPECT_EQ(MemoryStore::serialize(decision),
        QStringLiteral("---\n"
                       "id: use-sqlite-cache\n"
                       "title: Use SQLite for the local cache\n"
                       "status: active\n"
                       "date: 2025-03-04\n"
                       "updated: 2025-03-04\n"
                       "tags: [storage, cache]\n"
                       "sources:\n"
                       "  - path: src/cache/store.c\n"
                       "    blob: 3f2a9c01be47\n"
                       "  - path: src/cache/schema.sql\n"
                       "    blob: 0b9e4d7a21c5\n"
                       "  - commit: a1b2c3d\n"
                       "supersedes: [use-json-cache]\n"
                       "superseded_by: null\n"
                       "review: null\n"
                       "---\n"
                       "## გადაწყვეტილება\nSQLite.\n"));
    // The file text does not hold its own path, so the path is handed to the reader. It decides
    // the kind and returns in relativePath, without which the two entries would not be equal.
    EXPECT_EQ(MemoryStore::parse(MemoryStore::serialize(decision), decision.relativePath), decision);

    const MemoryEntry fact = exampleDeadEnd();
    // A dead end is written under the kind key, not as a separate fact_kind. Empty lists are
    // written as [] and not left out, and with no body the text stops right after the closing
    // dashes.
    EXPECT_EQ(MemoryStore::serialize(fact),
        QStringLiteral("---\n"
                       "id: no-sync-reads-on-main\n"
                       "title: Blocking reads on the main thread freeze the window\n"
                       "kind: dead-end\n"
                       "status: needs-review\n"
                       "date: 2025-02-11\n"
                       "updated: 2025-04-01\n"
                       "tags: [ui, io]\n"
                       "sources:\n"
                       "  - path: src/app/window.c\n"
                       "    blob: 5c0de7f19a34\n"
                       "supersedes: []\n"
                       "superseded_by: null\n"
                       "review:\n"
                       "  at: 2025-04-01\n"
                       "  changed: [src/app/window.c]\n"
                       "  missing: []\n"
                       "---"));
    // Reading must turn "kind: dead-end" back into the fact kind, and the missing line feed after
    // the fence must give an empty body.
    EXPECT_EQ(MemoryStore::parse(MemoryStore::serialize(fact), fact.relativePath), fact);
}

TEST(MemoryEntryFile, ValuesAreQuotedExactlyWhenAPlainValueWouldReadOtherwise)
{
    // One value with its two written forms, because a list item has more characters that force
    // quotes than a value alone on its line.
    struct Case {
        QString value;
        QString asScalar;
        QString asListItem;
    };
    // For values that stay plain in both places.
    const auto same = [](const QString& text) { return Case {text, text, text}; };
    // For values that get the same double-quoted form in both places.
    const auto quoted = [](const QString& text, const QString& literal) { return Case {text, literal, literal}; };
    // Reserved words count only as the whole value and in any case: "Yes" and "NULL" are quoted,
    // "Yesterday" is not. A colon or hash matters only where it would end a key or start a
    // comment, so "a#b and a:b" stays plain while "Auth: tokens" and "a #b" do not. Once quoted, a
    // slash becomes \/ as well, though "src/app/main.c" needs no quotes and keeps its slash. The
    // last four rows differ by place: an apostrophe, comma, bracket or inner quote is harmless on
    // its own line but not inside a list.
    const Case cases[] = {
        same(QStringLiteral("2025-03-04")),
        same(QStringLiteral("src/app/main.c")),
        same(QStringLiteral("use-sqlite")),
        same(QStringLiteral("3f2a9c01be47")),
        same(QStringLiteral("a#b and a:b")),
        same(QStringLiteral("ქართული სათაური")),
        same(QStringLiteral("Yesterday")),
        quoted(QString(), QStringLiteral("\"\"")),
        quoted(QStringLiteral(" lead"), QStringLiteral("\" lead\"")),
        quoted(QStringLiteral("trail\t"), QStringLiteral("\"trail\\t\"")),
        quoted(QStringLiteral("nbsp\u00a0"), QStringLiteral("\"nbsp\u00a0\"")),
        quoted(QStringLiteral("line\u2028"), QStringLiteral("\"line\u2028\"")),
        quoted(QStringLiteral("-x"), QStringLiteral("\"-x\"")),
        quoted(QStringLiteral("?q"), QStringLiteral("\"?q\"")),
        quoted(QStringLiteral("@me"), QStringLiteral("\"@me\"")),
        quoted(QStringLiteral("`code`"), QStringLiteral("\"`code`\"")),
        quoted(QStringLiteral("'quoted'"), QStringLiteral("\"'quoted'\"")),
        quoted(QStringLiteral("\"q\""), QStringLiteral("\"\\\"q\\\"\"")),
        quoted(QStringLiteral("[x"), QStringLiteral("\"[x\"")),
        quoted(QStringLiteral("line\nfeed"), QStringLiteral("\"line\\nfeed\"")),
        quoted(QStringLiteral("bell\u0007 del\u007f"), QStringLiteral("\"bell\\u0007 del\u007f\"")),
        quoted(QStringLiteral("Auth: tokens"), QStringLiteral("\"Auth: tokens\"")),
        quoted(QStringLiteral("Auth: a/b\\c"), QStringLiteral("\"Auth: a\\/b\\\\c\"")),
        quoted(QStringLiteral("a #b"), QStringLiteral("\"a #b\"")),
        quoted(QStringLiteral("ends:"), QStringLiteral("\"ends:\"")),
        quoted(QStringLiteral("Yes"), QStringLiteral("\"Yes\"")),
        quoted(QStringLiteral("NULL"), QStringLiteral("\"NULL\"")),
        quoted(QStringLiteral("~"), QStringLiteral("\"~\"")),
        quoted(QStringLiteral("off"), QStringLiteral("\"off\"")),
        quoted(QStringLiteral("42"), QStringLiteral("\"42\"")),
        quoted(QStringLiteral("123456789012"), QStringLiteral("\"123456789012\"")),
        quoted(QStringLiteral("12e45"), QStringLiteral("\"12e45\"")),
        quoted(QStringLiteral("0x1F"), QStringLiteral("\"0x1F\"")),
        quoted(QStringLiteral("+.5"), QStringLiteral("\"+.5\"")),
        quoted(QStringLiteral("Infinity"), QStringLiteral("\"Infinity\"")),
        quoted(QStringLiteral("nan"), QStringLiteral("\"nan\"")),
        {QStringLiteral("it's"), QStringLiteral("it's"), QStringLiteral("\"it's\"")},
        {QStringLiteral("a,b"), QStringLiteral("a,b"), QStringLiteral("\"a,b\"")},
        {QStringLiteral("x]"), QStringLiteral("x]"), QStringLiteral("\"x]\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("say \"hi\""), QStringLiteral("\"say \\\"hi\\\"\"")},
    };
    for (const Case& c : cases) {
        // The value labels each failure, since all rows share the same three checks.
        SCOPED_TRACE(c.value.toStdString());
        MemoryEntry entry = exampleDecision();
        entry.title = c.value;
        // The second tag proves that the item before it ends at the right comma. With "a,b" as the
        // first tag, a missing quote would read back as three tags.
        entry.tags = QStringList {c.value, QStringLiteral("b")};
        const QString file = MemoryStore::serialize(entry);
        EXPECT_EQ(writtenValue(file, QStringLiteral("title")), c.asScalar);
        EXPECT_EQ(writtenValue(file, QStringLiteral("tags")), QLatin1Char('[') + c.asListItem + QStringLiteral(", b]"));
        // The whole entry is compared, so quoting must be undone exactly and must not disturb the
        // keys around it.
        EXPECT_EQ(MemoryStore::parse(file, entry.relativePath), entry);
    }
}

TEST(MemoryEntryFile, FlowListsAreCutAtCommasOutsideQuotes)
{
    // A full header line and the tags it should give; the line becomes the last one before the
    // closing fence.
    struct Case {
        const char* line;
        QStringList tags;
    };
    // An empty item between commas is kept, but nothing after the last comma adds an item: "[a, ,
    // b]" gives three tags, "[a,]" gives one, and "[,]" gives a single empty tag. A doubled
    // apostrophe inside single quotes reads as one. Double quotes follow JSON escapes, so an
    // escaped quote does not end the item and its comma stays inside.
    const Case cases[] = {
        {"tags: []", {}},
        {"tags: [ a ,\tb ]", {"a", "b"}},
        {"tags: [a, , b]", {"a", "", "b"}},
        {"tags: [a,]", {"a"}},
        {"tags: [a, ]", {"a"}},
        {"tags: [,]", {""}},
        {"tags: ['it''s', \"x, y\"]", {"it's", "x, y"}},
        {"tags: [\"a\\\"b, c\", 'd, e']", {"a\"b, c", "d, e"}},
        {"tags: [\"\\/\"]", {"/"}},
        {"title: no tags key", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The last row repeats the title key instead of giving tags, so it shows that an absent
        // tags key reads as an empty list.
        const QString text = QStringLiteral("---\nid: a\ntitle: t\nstatus: active\ndate: d\nupdated: u\n%1\n---\n")
                                 .arg(QString::fromUtf8(c.line));
        EXPECT_EQ(MemoryStore::parse(text, QStringLiteral("decisions/a.md")).tags, c.tags);
    }
}

TEST(MemoryEntryFile, EveryRefusalSaysWhatIsWrong)
{
    const QString keys = QString::fromUtf8(decisionKeys);
    // The refusal is compared as a whole, not searched for a part, so any change of wording in the
    // reader fails here.
    struct Case {
        const char* path;
        QString text;
        const char* refusal;
    };
    // The rows also fix which fault is told first. An empty decision header reports status, and a
    // bad status is reported before the missing title. An empty project header reports updated,
    // then id once updated is there, and a wrong kind comes before both. For a malformed line the
    // refusal is that line without its indent. A path without its blob is noticed both when
    // another key follows and when the header ends. A bare "tags:" gives an empty refusal text,
    // because the text is the rejected value itself.
    const Case cases[] = {
        {"decisions/a.md", QString(), "Missing frontmatter: decisions/a.md"},
        {"decisions/a.md", QStringLiteral("title: t\n---\n---\n"), "Missing frontmatter: decisions/a.md"},
        {"decisions/a.md", QStringLiteral("---\n") + keys, "Missing frontmatter: decisions/a.md"},
        {"decisions/a.md", QStringLiteral("---\nno colon here\n---\n"), "no colon here"},
        {"decisions/a.md", QStringLiteral("---\n  nested: first\n---\n"), "nested: first"},
        {"decisions/a.md", QStringLiteral("---\ntitle: t\n  sub: x\n---\n"), "sub: x"},
        {"decisions/a.md", QStringLiteral("---\nsources:\n  - url: x\n---\n"), "- url: x"},
        {"decisions/a.md", QStringLiteral("---\nsources:\n  - path: a\n  - path: b\n---\n"), "- path: b"},
        {"decisions/a.md", QStringLiteral("---\nsources:\n  - path: a\n  - commit: c\n---\n"), "- commit: c"},
        {"decisions/a.md", QStringLiteral("---\nsources:\n    blob: 123\n---\n"), "blob: 123"},
        {"decisions/a.md", QStringLiteral("---\nsources:\n  - path: a\ntags: []\n---\n"), "Source without blob"},
        {"decisions/a.md", QStringLiteral("---\nsources:\n  - path: a\n---\n"), "Source without blob"},
        {"decisions/a.md", QStringLiteral("---\n---\n"), "Missing status: decisions/a.md"},
        {"decisions/a.md", QStringLiteral("---\nstatus: active\nid: a\n---\n"), "Missing title: decisions/a.md"},
        {"project.md", QStringLiteral("---\n---\n"), "Missing updated: project.md"},
        {"project.md", QStringLiteral("---\nupdated: u\n---\n"), "Missing id: project.md"},
        {"facts/a.md", QStringLiteral("---\n%1kind: idea\n---\n").arg(keys), "kind idea: facts/a.md"},
        {"notes/a.md", QStringLiteral("---\n%1---\n").arg(keys), "Unknown memory path: notes/a.md"},
        {"facts/a.md", QStringLiteral("---\n%1kind: decision\n---\n").arg(keys), "kind decision in facts/a.md"},
        {"project.md", QStringLiteral("---\nkind: fact\n---\n"), "kind fact in project.md"},
        {"decisions/a.md", QStringLiteral("---\nid: a\nstatus: done\n---\n"), "status: decisions/a.md"},
        {"facts/a.md", QStringLiteral("---\n%1fact_kind: sideways\n---\n").arg(keys), "kind sideways: facts/a.md"},
        {"decisions/a.md", QStringLiteral("---\n%1review:\n---\n").arg(keys), "review.at"},
        {"decisions/a.md", QStringLiteral("---\n%1review:\n  changed: [x]\n---\n").arg(keys), "review.at"},
        {"decisions/a.md", QStringLiteral("---\nstatus: 'open\n---\n"), "'open"},
        {"decisions/a.md", QStringLiteral("---\nstatus: '\n---\n"), "'"},
        {"decisions/a.md", QStringLiteral("---\n%1tags:\n---\n").arg(keys), ""},
        {"decisions/a.md", QStringLiteral("---\n%1tags: a, b\n---\n").arg(keys), "a, b"},
        {"decisions/a.md", QStringLiteral("---\n%1tags: [\"a, b]\n---\n").arg(keys), "[\"a, b]"},
        {"decisions/a.md", QStringLiteral("---\n%1tags: ['a'b, c]\n---\n").arg(keys), "'a'b"},
        {"decisions/a.md", QStringLiteral("---\n%1tags:\n  - a\n---\n").arg(keys), "- a"},
    };
    for (const Case& c : cases) {
        // Many rows share a path, so the header text is added to tell them apart.
        SCOPED_TRACE(c.path + (" " + c.text.toStdString()));
        EXPECT_EQ(refusalOf(c.text, QString::fromUtf8(c.path)), QString::fromUtf8(c.refusal));
    }
    // A double-quoted value that is not one JSON string fails as the JSON reader says.
    EXPECT_THROW(MemoryStore::parse(QStringLiteral("---\n%1title: \"open\n---\n").arg(keys), QStringLiteral("decisions/a.md")),
        DecodeError);
    // The string closes properly here, but the text after it makes the value as a whole invalid
    // JSON.
    EXPECT_THROW(MemoryStore::parse(QStringLiteral("---\n%1title: \"a\" b\n---\n").arg(keys), QStringLiteral("decisions/a.md")),
        DecodeError);
}

TEST(MemoryEntryFile, ReadsWhatPeopleWriteBeyondTheWritersForm)
{
    // One file gathers the liberties a reader must allow: spaces around the fence, Windows line
    // ends, comment and blank lines, keys in free order, unknown keys, list items without indent
    // and tabs before blob. A repeated key takes its last value.
    const MemoryEntry read = MemoryStore::parse(QStringLiteral(" --- \r\n"
                                                               "# written by hand\r\n"
                                                               "\r\n"
                                                               "updated: 2025-05-02\r\n"
                                                               "status: 'active'\r\n"
                                                               "id: \"by-hand\"\r\n"
                                                               "title: first\r\n"
                                                               "title: Second wins\r\n"
                                                               "kind: fact\r\n"
                                                               "fact_kind: dead-end\r\n"
                                                               "owner: someone\r\n"
                                                               "date: whenever\r\n"
                                                               "sources:\r\n"
                                                               "- path: src/a.c\r\n"
                                                               "\t\tblob: \"0123456789\"\r\n"
                                                               "- commit: 'abc'\r\n"
                                                               "superseded_by: ~\r\n"
                                                               "review: null\r\n"
                                                               "---\r\n"
                                                               "Body line\r\n"),
        QStringLiteral("facts/other-name.md"));
    MemoryEntry expected;
    // The id comes from the header, although the file is named other-name.md. The reader does not
    // require the two to match.
    expected.id = QStringLiteral("by-hand");
    expected.kind = MemoryKind::fact;
    expected.title = QStringLiteral("Second wins");
    expected.status = MemoryStatus::active;
    // Any text is kept as a date; the reader does not check its form.
    expected.date = QStringLiteral("whenever");
    expected.updated = QStringLiteral("2025-05-02");
    expected.sources = {MemoryFileSource {QStringLiteral("src/a.c"), QStringLiteral("0123456789")},
        MemoryCommitSource {QStringLiteral("abc")}};
    // Here the fact kind comes from its own fact_kind key beside "kind: fact", a second form next
    // to the writer's "kind: dead-end".
    expected.factKind = MemoryFactKind::deadEnd;
    // Carriage returns are dropped from header lines only. The body keeps its own, so saving does
    // not rewrite the line ends of a person's text.
    expected.body = QStringLiteral("Body line\r\n");
    expected.relativePath = QStringLiteral("facts/other-name.md");
    EXPECT_EQ(read, expected);

    // The written value and what it reads as, where an absent value and an empty string are
    // different results.
    struct Optional {
        const char* written;
        std::optional<QString> read;
    };
    // Only a bare null or ~ means no successor. In quotes, "null" is an ordinary id, and "" is a
    // present but empty string.
    for (const Optional& c : {Optional {"null", std::nullopt}, Optional {"~", std::nullopt},
             Optional {"\"null\"", QStringLiteral("null")}, Optional {"\"\"", QString()},
             Optional {"newer", QStringLiteral("newer")}}) {
        SCOPED_TRACE(c.written);
        const QString text = QStringLiteral("---\n%1superseded_by: %2\n---\n")
                                 .arg(QString::fromUtf8(decisionKeys), QString::fromUtf8(c.written));
        EXPECT_EQ(MemoryStore::parse(text, QStringLiteral("decisions/a.md")).supersededBy, c.read);
    }
    // Any inline review text is no review; the status stands as written.
    const QString inlineReview = QStringLiteral("---\n%1review: later\n---\n").arg(QString::fromUtf8(decisionKeys));
    // The header above says active, so an unreadable review neither fails the file nor changes its
    // status.
    EXPECT_EQ(MemoryStore::parse(inlineReview, QStringLiteral("decisions/a.md")).review, std::nullopt);
    // A decision names its own kind; a fact kind on it is dropped.
    const QString ownKind = QStringLiteral("---\n%1kind: decision\nfact_kind: dead-end\n---\n").arg(QString::fromUtf8(decisionKeys));
    EXPECT_EQ(MemoryStore::parse(ownKind, QStringLiteral("decisions/a.md")).factKind, std::nullopt);
    // Outside the three places a kind key decides.
    EXPECT_EQ(MemoryStore::parse(ownKind, QStringLiteral("notes/a.md")).kind, MemoryKind::decision);
}

TEST(MemoryEntryFile, EntriesReadBackAsTheFileFormKeepsThem)
{
    // A fact without a fact kind does not come back unchanged: it reads as a convention.
    MemoryEntry fact = exampleDeadEnd();
    fact.factKind.reset();
    // A leading line feed and a missing final one must both survive, so the body is neither
    // trimmed nor completed.
    fact.body = QStringLiteral("\nno final line feed");
    MemoryEntry factRead = MemoryStore::parse(MemoryStore::serialize(fact), fact.relativePath);
    EXPECT_EQ(factRead.factKind, MemoryFactKind::convention);
    // Clearing the one field known to differ lets the rest be compared as whole entries.
    factRead.factKind.reset();
    EXPECT_EQ(factRead, fact);

    MemoryEntry numeric = exampleDecision();
    // Hex ids can consist of digits alone, or of digits around one "e", and would then look like
    // numbers. Such ids must be quoted in the file, or another YAML reader could turn 0123456e7890
    // into a number and lose its digits.
    numeric.sources = {MemoryFileSource {QStringLiteral("src/a.c"), QStringLiteral("123456789012")},
        MemoryFileSource {QStringLiteral("src/b.c"), QStringLiteral("0123456e7890")},
        MemoryCommitSource {QStringLiteral("1234567")}};
    const QString numericFile = MemoryStore::serialize(numeric);
    // The lines are matched as one block, which also fixes their order and indent.
    EXPECT_TRUE(numericFile.contains(QStringLiteral("    blob: \"123456789012\"\n"
                                                    "  - path: src/b.c\n    blob: \"0123456e7890\"\n"
                                                    "  - commit: \"1234567\"\n")))
        << numericFile.toStdString();
    EXPECT_EQ(MemoryStore::parse(numericFile, numeric.relativePath), numeric);

    MemoryEntry decision = exampleDecision();
    // A fact kind has no place on a decision. The writer drops it without an error, so it is
    // cleared below before the entry is compared.
    decision.factKind = MemoryFactKind::deadEnd;
    // An empty but present successor is written as "", which keeps it apart from null when the
    // file is read again.
    decision.supersededBy = QString();
    const QString decisionFile = MemoryStore::serialize(decision);
    EXPECT_FALSE(decisionFile.contains(QStringLiteral("kind:")));
    EXPECT_EQ(writtenValue(decisionFile, QStringLiteral("superseded_by")), QStringLiteral("\"\""));
    decision.factKind.reset();
    EXPECT_EQ(MemoryStore::parse(decisionFile, decision.relativePath), decision);

    // A project file stores only the id, the updated date and the body. The other fields are set
    // to odd values here to show that none of them reaches the file.
    MemoryEntry project;
    project.id = QStringLiteral("project");
    project.kind = MemoryKind::project;
    project.title = QStringLiteral("ignored");
    project.status = MemoryStatus::superseded;
    project.date = QStringLiteral("2020-01-01");
    project.updated = QStringLiteral("2025-06-01");
    project.tags = QStringList {QStringLiteral("dropped")};
    // The title is taken from the first line with a hash followed by a space. "#not a title" has
    // no space and is passed over, "#  Shop  " gives "Shop" without its outer spaces, and "#
    // Later" comes too late.
    project.body = QStringLiteral("Intro\n#not a title\n#  Shop  \n# Later\n");
    project.relativePath = QStringLiteral("project.md");
    const QString projectFile = MemoryStore::serialize(project);
    EXPECT_EQ(projectFile, QStringLiteral("---\nid: project\nupdated: 2025-06-01\n---\n") + project.body);
    const MemoryEntry projectRead = MemoryStore::parse(projectFile, QStringLiteral("project.md"));
    // The lost fields are filled in on reading: the title from the heading, the status as active
    // although superseded was set, and the date from updated, so 2020-01-01 is gone.
    EXPECT_EQ(projectRead.title, QStringLiteral("Shop"));
    EXPECT_EQ(projectRead.status, MemoryStatus::active);
    EXPECT_EQ(projectRead.date, QStringLiteral("2025-06-01"));
    EXPECT_TRUE(projectRead.tags.isEmpty());
    EXPECT_EQ(projectRead.body, project.body);

    project.body.clear();
    // As with a fact, an empty body leaves no line feed after the fence. With no heading to read,
    // the title falls back to "Project".
    EXPECT_EQ(MemoryStore::serialize(project), QStringLiteral("---\nid: project\nupdated: 2025-06-01\n---"));
    EXPECT_EQ(MemoryStore::parse(MemoryStore::serialize(project), QStringLiteral("project.md")).title,
        QStringLiteral("Project"));
}

TEST(MemoryEntryFile, ReviewJsonNeedsAllThreeKeys)
{
    const MemoryReview review {QStringLiteral("2025-04-01"), {QStringLiteral("a.c")}, {}};
    // Empty lists are written out, because the decoder needs the key even when there is nothing in
    // it.
    EXPECT_EQ(dumpJson(review.toJson()), QByteArray(R"({"at":"2025-04-01","changed":["a.c"],"missing":[]})"));
    EXPECT_EQ(JsonDecoder(review.toJson()).decode<MemoryReview>(), review);
    // The key "missing" is left out here, and decoding throws instead of taking an empty list.
    EXPECT_THROW(JsonDecoder(Json::parse(R"({"at":"x","changed":[]})")).decode<MemoryReview>(), DecodeError);
}

// Git's id for a file is the SHA-1 of the word blob, the size in bytes, a zero byte and the
// content. The store keeps the first 12 hex digits, which is why the examples above have blobs of
// that length.
TEST(MemoryBlobID, IsTheStartOfGitsBlobID)
{
    QTemporaryDir dir;
    // The file object is destroyed on return, which flushes and closes the file, so the bytes are
    // on disk before they are hashed.
    const auto make = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // Fixed ids check the hash without running git. The empty file still has an id, since the size
    // prefix is hashed even with no content.
    EXPECT_EQ(MemoryVerify::blobSHA(make(QStringLiteral("empty"), {})), QStringLiteral("e69de29bb2d1"));
    EXPECT_EQ(MemoryVerify::blobSHA(make(QStringLiteral("abc"), "abc")), QStringLiteral("f2ba8f84ab5c"));
    // A directory and a missing path give no value, so a caller can tell them from an empty file.
    EXPECT_EQ(MemoryVerify::blobSHA(dir.path()), std::nullopt);
    EXPECT_EQ(MemoryVerify::blobSHA(dir.filePath(QStringLiteral("missing"))), std::nullopt);

    // The 300,000 bytes test a larger file. As 7 is odd, the pattern runs through all 256 byte
    // values before it repeats.
    QByteArray large;
    for (int i = 0; i < 300'000; ++i)
        large += char(i * 7 % 256);
    // The explicit length 4 is needed: without it the array would end at the leading zero byte and
    // the file would be empty.
    for (const QString& path : {make(QStringLiteral("binary"), QByteArray("\0\x01\xff\n", 4)),
             make(QStringLiteral("text.md"), "line one\r\nline two\n"), make(QStringLiteral("large"), large)}) {
        SCOPED_TRACE(path.toStdString());
        // Without a write option, hash-object only prints the id and stores nothing, so the
        // temporary folder need not be a repository.
        const HostGitResult git
            = LocalHost::shared().gitBlocking({QStringLiteral("hash-object"), path}, dir.path(), {});
        // Stops the test here, because after a failed run there is no id to compare with.
        ASSERT_EQ(git.exitCode, 0) << git.stderr.toStdString();
        // Git prints the full id and a line feed; the first 12 characters are the part that the
        // store keeps.
        EXPECT_EQ(MemoryVerify::blobSHA(path), QString::fromLatin1(git.stdout.left(12)));
    }
}

} // namespace
