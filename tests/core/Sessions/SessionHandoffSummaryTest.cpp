/*
 * Exercises the two summaries that carry a conversation onward: text for a switch of account and
 * compaction for a fresh session. Rows are built by hand where the exact wording and block order
 * are compared, and at random from a fixed seed where only general rules can be checked. Those
 * rules are that the result stays within a limit counted in UTF-8 bytes, that no character is
 * split, and that the closing instruction survives whenever there is room for it.
 */
#include "core/Harness/HarnessText.h"
#include "core/Sessions/SessionHandoffSummary.h"
#include "tests/support/TestEnvironment.h"

#include <QTextBoundaryFinder>
#include <gtest/gtest.h>
#include <random>

using namespace mirovanti;

namespace {

// The last paragraph of both summaries, written out here so that a change of its wording fails the
// tests.
const QString closing = "Do not repeat tool actions already performed. Check the current state of files before "
                        "making changes.";

// The counter is shared by the tests of this file, so no two rows get the same id. The expected
// texts do not depend on the ids.
HarnessItem handoffRow(HarnessItem::Kind kind, const QString& text)
{
    static int next = 0;
    return HarnessItem(QString::number(++next), kind, text);
}

// A finished tool call. The status appears in the summary beside the name, as in "Edit [ok]:
// edited".
HarnessItem handoffTool(const QString& name, Json input, const QString& result)
{
    HarnessItem row = handoffRow(HarnessItem::Kind::tool, {});
    row.setName(name);
    row.setInput(std::move(input));
    row.setResult(result);
    row.setStatus(HarnessItem::Status::ok);
    return row;
}

} // namespace

TEST(SessionHandoffSummary, TheAccountSwitchTextHasItsBlocksInOrder)
{
    // The tool input holds one path at the top and one nested below it. Both must be found, and
    // they are listed in sorted order, /p/a.c before /p/b.c, not in the order of the input.
    const std::vector<HarnessItem> rows = {
        handoffRow(HarnessItem::Kind::user, "Make the build green"),
        handoffRow(HarnessItem::Kind::assistant, "Looking"),
        handoffTool("Edit", {{"file_path", "/p/b.c"}, {"nested", {{"path", "/p/a.c"}}}}, "edited"),
        handoffRow(HarnessItem::Kind::user, "Now the tests"),
        handoffRow(HarnessItem::Kind::assistant, "Done"),
    };
    // The missing target account is shown as Default, and the limit is far above the length of
    // this text, so nothing is shortened.
    const QString text = SessionHandoffSummary::text(rows, "Green build", HarnessProvider::claude, "Work",
                                                     std::nullopt, 24000);
    EXPECT_TRUE(text.startsWith("This claude conversation continues on another account (Work → Default) using a "
                                "summary.\nTitle: Green build\n\nFirst request:\nMake the build green\n\n"
                                "Files mentioned by tools:\n/p/a.c\n/p/b.c\n\nTool results:\nEdit [ok]: edited\n\n"
                                "Recent exchanges (verbatim unless truncated):\nUser:\nMake the build green"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("Assistant:\nDone\n\n" + closing));
}

TEST(SessionHandoffSummary, TheTextKeepsItsByteLimitAndWholeCharacters)
{
    std::vector<HarnessItem> rows;
    for (int i = 0; i < 40; ++i) {
        // Georgian letters take three bytes in UTF-8 and the emoji takes four, so a cut at an
        // arbitrary byte would usually land inside a character.
        rows.push_back(handoffRow(HarnessItem::Kind::user, QString("ნაბიჯი %1 ").arg(i).repeated(300)));
        rows.push_back(handoffRow(HarnessItem::Kind::assistant, QString("answer %1 😀 ").arg(i).repeated(400)));
    }
    for (const qsizetype limit : {24000, 5000, 200}) {
        const QString text = SessionHandoffSummary::text(rows, std::nullopt, HarnessProvider::codex, std::nullopt,
                                                         "New", limit);
        // The limit is compared with the UTF-8 size, since QString::size() counts UTF-16 units and
        // would give a smaller number here.
        EXPECT_LE(text::utf8Size(text), limit);
        // Decoding a byte sequence that was cut in the middle would leave this character behind.
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
        EXPECT_TRUE(text.endsWith(closing));
    }
    // A limit of 0 gives an empty text. At 50 not even the closing fits, so only its beginning is
    // left, after the blank line that separates it; it is ASCII, so 50 characters are 50 bytes.
    EXPECT_EQ(SessionHandoffSummary::text(rows, {}, HarnessProvider::claude, {}, {}, 0), "");
    EXPECT_EQ(SessionHandoffSummary::text(rows, {}, HarnessProvider::claude, {}, {}, 50),
              ("\n\n" + closing).left(50));
}

TEST(SessionHandoffSummary, OnlyTheNewestRowsThatFitAreQuotedWhole)
{
    std::vector<HarnessItem> rows = {handoffRow(HarnessItem::Kind::user, "first")};
    // With the first request this makes nine rows, so the newest six are replies 2 to 7.
    for (int i = 0; i < 8; ++i)
        rows.push_back(handoffRow(HarnessItem::Kind::assistant, QString("reply %1").arg(i)));
    const QString text = SessionHandoffSummary::text(rows, "t", HarnessProvider::gemini, {}, {}, 24000);
    // Six rows at most: the first request and the two oldest replies stay out.
    EXPECT_FALSE(text.contains("reply 1"));
    // The word may still stand in the block of the first request, so the check looks for the form
    // used among the recent exchanges.
    EXPECT_FALSE(text.contains("User:\nfirst"));
    for (int i = 2; i < 8; ++i)
        EXPECT_TRUE(text.contains(QString("Assistant:\nreply %1").arg(i)));
    EXPECT_TRUE(text.contains("Title: t"));
}

TEST(SessionHandoffSummary, TheFreshSessionTextCarriesDecisionsOpenTasksFilesAndRules)
{
    // The plan mixes the accepted line starts (#, -, 1) and *) with lines that must stay out: bold
    // text is no list item, and the two-letter item "ab" is not listed either. "Next" and "still
    // needs docs" go to the open tasks, the other items to the decisions.
    const std::vector<HarnessItem> rows = {
        handoffRow(HarnessItem::Kind::user, "Port the parser. Never touch the lexer! Always run the tests."),
        handoffRow(HarnessItem::Kind::assistant,
                   "Plan:\n# Use a table\n- Keep the old API\n1) Next: the error path\n**bold** is no item\n"
                   "- ab\n* still needs docs"),
        handoffTool("Edit", {{"file_path", "/p/z.c"}, {"more", Json::array({{{"path", "/p/a\nb.c"}}})}}, "ok"),
        handoffRow(HarnessItem::Kind::user, "never touch the lexer. Don’t rename files?"),
        handoffRow(HarnessItem::Kind::assistant, "- keep the old api"),
    };
    // The last two rows repeat a rule and a decision in other letter case. Each must be listed
    // once, in the spelling that came first.
    const QString text = SessionHandoffSummary::compaction(rows, std::nullopt, HarnessProvider::gemini, 24000);
    // The line break within the path /p/a\nb.c becomes a space, so each file keeps to a line of
    // its own. Rules lose their final punctuation, while the recent turns quote the rows
    // unchanged.
    EXPECT_EQ(text,
              "This Gemini (agy) conversation continues in a fresh session with a summary of the earlier "
              "conversation.\nTitle: Untitled session\n\n"
              "First request:\nPort the parser. Never touch the lexer! Always run the tests.\n\n"
              "Decisions:\n- Use a table\n- Keep the old API\n\n"
              "Open tasks:\n- Next: the error path\n- still needs docs\n\n"
              "Files touched:\n/p/a b.c\n/p/z.c\n\n"
              "Constraints:\n- Never touch the lexer\n- Always run the tests\n- Don’t rename files\n\n"
              "Recent turns (verbatim unless truncated):\nUser:\nPort the parser. Never touch the lexer! Always run "
              "the tests.\n\nAssistant:\nPlan:\n# Use a table\n- Keep the old API\n1) Next: the error path\n"
              "**bold** is no item\n- ab\n* still needs docs\n\nUser:\nnever touch the lexer. Don’t rename files?"
              "\n\nAssistant:\n- keep the old api\n\n"
              + closing)
        << text.toStdString();
}

TEST(SessionHandoffSummary, TheFreshSessionTextKeepsItsLimit)
{
    std::vector<HarnessItem> rows;
    for (int i = 0; i < 30; ++i) {
        rows.push_back(handoffRow(HarnessItem::Kind::user, QString("Never do %1 😀. ").arg(i).repeated(200)));
        // Every row yields rules or list items as well, so the blocks before the recent turns also
        // have to be shortened.
        rows.push_back(handoffRow(HarnessItem::Kind::assistant, QString("- todo %1 ნ\n").arg(i).repeated(300)));
    }
    // The closing alone takes 101 bytes, so a limit of 120 leaves at most 19 for everything else.
    for (const qsizetype limit : {24000, 3000, 120}) {
        const QString text = SessionHandoffSummary::compaction(rows, "t", HarnessProvider::claude, limit);
        EXPECT_LE(text::utf8Size(text), limit);
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
        EXPECT_TRUE(text.endsWith(closing));
    }
    EXPECT_TRUE(SessionHandoffSummary::compaction(rows, "t", HarnessProvider::claude, 24000)
                    .startsWith("This Claude Code conversation continues in a fresh session"));
    EXPECT_EQ(SessionHandoffSummary::compaction({}, {}, HarnessProvider::codex, 0), "");
    // Without rows the first request gets a placeholder and the recent turns follow directly: the
    // blocks for decisions, tasks, files and constraints are left out when empty.
    EXPECT_TRUE(SessionHandoffSummary::compaction({}, {}, HarnessProvider::codex, 24000)
                    .contains("First request:\nNo user request recorded.\n\nRecent turns"));
}

namespace {

// Characters of more than one code point (combining marks, emoji sequences,
// flags, Hangul jamo) and CJK, from which a cut that splits one shows.
const QStringList handoffGraphemes = {
    QString::fromUtf8("\u03B5\u0301"),       QString::fromUtf8("\u03B1\u0308\u0301"),
    QString::fromUtf8("👍🏽"),                 QString::fromUtf8("👨\u200D👩\u200D👧"),
    QString::fromUtf8("🇯🇵"),                 QString::fromUtf8("漢"),
    QString::fromUtf8("字"),                 QString::fromUtf8("\u1112\u1161\u11AB"),
    QString::fromUtf8("😀"),
};

// Random text of ASCII words and those characters, with the bullet, heading,
// numbered and rule lines the summaries pick out.
QString handoffText(std::mt19937& random, int words)
{
    static const QStringList ascii = {"fix", "the", "build", "never", "must", "next", "todo", "path", "ok"};
    // The empty start is listed twice, so a line stays plain in two of eight cases.
    static const QStringList starts = {"", "", "- ", "# ", "1) ", "* ", "Never ", "Always "};
    QString text = starts.at(random() % starts.size());
    for (int i = 0; i < words; ++i) {
        const QString& word = random() % 2 ? ascii.at(random() % ascii.size())
                                           : handoffGraphemes.at(random() % handoffGraphemes.size());
        text += word;
        // About one word in nine ends its sentence and its line, and the next line draws a new
        // start. This gives the summaries many short items to pick from.
        if (random() % 9 == 0)
            text += ". \n" + starts.at(random() % starts.size());
        else
            text += ' ';
    }
    return text;
}

std::vector<HarnessItem> handoffTranscript(std::mt19937& random, int rows, int words)
{
    std::vector<HarnessItem> items;
    for (int i = 0; i < rows; ++i) {
        // Two of the four outcomes fall to the default, so about half of the rows are replies.
        switch (random() % 4) {
        case 0:
            items.push_back(handoffRow(HarnessItem::Kind::user, handoffText(random, words)));
            break;
        case 1:
            // The path is random text too, so the list of files is also tested with characters
            // that must not be split.
            items.push_back(handoffTool(
                "Edit", {{"file_path", ("/p/" + handoffText(random, 3)).toStdString()}},
                handoffText(random, words / 2)));
            break;
        default:
            items.push_back(handoffRow(HarnessItem::Kind::assistant, handoffText(random, words)));
        }
    }
    return items;
}

// The characters of `text` that are neither ASCII nor whole ones of the set.
QStringList splitGraphemes(const QString& text)
{
    QStringList broken;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    // The finder begins at position 0, so the first boundary is the end of the first character. It
    // returns -1 once the text is used up.
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        const QString grapheme = text.mid(from, next - from);
        from = next;
        const bool ascii = grapheme.size() == 1 && grapheme[0].unicode() < 0x80;
        // The arrow is let through because the summary itself puts it between the two account
        // names.
        if (!ascii && !handoffGraphemes.contains(grapheme) && grapheme != QString::fromUtf8("→"))
            broken << grapheme;
    }
    return broken;
}

} // namespace

// Cuts three random transcripts at many limits and looks for broken characters. The probe at the
// start holds three: an emoji family without its last member, a letter without its accent and a
// Hangul syllable without its final consonant.
TEST(SessionHandoffSummary, NoLimitIsExceededAndNoCharacterSplit)
{
    // The check itself tells a split character.
    ASSERT_EQ(splitGraphemes(QString::fromUtf8("ok 👨\u200D👩 \u03B5 \u1112\u1161")).size(), 3);
    // A fixed seed lets a failure be repeated. All the texts draw from this one generator, so
    // adding or moving a call changes every text after it.
    std::mt19937 random(20261218);
    struct Transcript {
        const char* what;
        std::vector<HarnessItem> rows;
    };
    std::vector<Transcript> transcripts;
    transcripts.push_back({"many mid-sized rows", handoffTranscript(random, 80, 60)});
    std::vector<HarnessItem> giant = handoffTranscript(random, 5, 20);
    // This last row of 5000 words exceeds even the largest limit, so the newest row itself has to
    // be cut.
    giant.push_back(handoffRow(HarnessItem::Kind::assistant, handoffText(random, 5000)));
    transcripts.push_back({"a newest row larger than any budget", std::move(giant)});
    transcripts.push_back({"a few short rows", handoffTranscript(random, 3, 4)});
    const QString title = handoffText(random, 40);

    std::vector<qsizetype> limits;
    // Up to 300 each limit is tried, which covers those too small for the closing and those where
    // the first blocks begin to fit.
    for (qsizetype limit = 0; limit <= 300; ++limit)
        limits.push_back(limit);
    // Above that every 61st limit is taken, which ends at 23969, so 24000 is added separately.
    // That makes 691 limits, and with three transcripts and two summaries 4146 texts.
    for (qsizetype limit = 301; limit < 24000; limit += 61)
        limits.push_back(limit);
    limits.push_back(24000);
    for (const Transcript& transcript : transcripts)
        for (const qsizetype limit : limits) {
            // The title and one account name contain such characters too, so a cut in the heading
            // is tested as well as one in the rows.
            const QString texts[] = {
                SessionHandoffSummary::compaction(transcript.rows, title, HarnessProvider::gemini, limit),
                SessionHandoffSummary::text(transcript.rows, title, HarnessProvider::claude, "Work 😀", "Home",
                                            limit),
            };
            for (const QString& text : texts) {
                // A failed ASSERT ends the test at once, so one mistake is not reported again for
                // hundreds of limits.
                ASSERT_LE(text::utf8Size(text), limit) << transcript.what;
                const QStringList broken = splitGraphemes(text);
                ASSERT_TRUE(broken.isEmpty())
                    << transcript.what << ", limit " << limit << ": " << broken.join(", ").toStdString();
            }
        }
}

TEST(SessionHandoffSummary, RulesSplitAtEveryUnicodeBreakAndSpace)
{
    // A line separator after a full stop, a next-line control and a no-break space.
    const std::vector<HarnessItem> rows = {handoffRow(
        HarnessItem::Kind::user, QString::fromUtf8("Never  use\u00A0tabs.\u2028Always\u0085run it.\tOnly\u3000once!"))};
    const QString text = SessionHandoffSummary::compaction(rows, "t", HarnessProvider::codex, 24000);
    // The double space and the no-break space become single spaces. The next-line control ends the
    // second rule after "Always", and "run it" has no rule word and is dropped. The tab after the
    // full stop starts a new sentence, whose wide space also becomes a plain one.
    EXPECT_TRUE(text.contains("Constraints:\n- Never use tabs\n- Always\n- Only once\n\n")) << text.toStdString();
}
