// The language the person writes in, told from their own messages: what the
// system injected, paths and file names do not count.

#include "core/Harness/HarnessItem.h"
#include "core/Session/ReplyLanguage.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using ReplyLanguage::LanguageFingerprint;

namespace {

// Checks how the reply language is chosen from a transcript, and how a fingerprint tells whether
// that choice still holds. The detection tests turn sample text into rows and ask for a language,
// or look one layer down at the words kept after filtering and at the file name check. The
// fingerprint test takes a snapshot of a transcript, then changes the transcript and asks the
// snapshot to advance. Nothing is shared between tests except the two small helpers.
HarnessItem languageRow(const QString& id, HarnessItem::Kind kind, const QString& text)
{
    return HarnessItem(id, kind, text);
}

// Wraps the text in a transcript of one user row. The kind matters, because detection passes over
// assistant rows and the sample would then tell nothing.
std::optional<QString> languageOf(const QString& text)
{
    return ReplyLanguage::detected({languageRow("u", HarnessItem::Kind::user, text)});
}

} // namespace

TEST(ReplyLanguageDetection, ShortMessagesInSeveralLanguages)
{
    // The language, never the confidence: recognisers differ there.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Please fix the failing build on main today", "English"},
        {"Bitte repariere den fehlerhaften Build heute", "German"},
        {"Peux-tu corriger le test qui échoue aujourd'hui", "French"},
        {"¿Puedes revisar los cambios de hoy y decirme qué opinas?", "Spanish"},
        {"Sistema il test che fallisce oggi per favore", "Italian"},
        {"Napraw proszę dzisiaj test który nie przechodzi", "Polish"},
        {"Исправь, пожалуйста, падающий тест сегодня", "Russian"},
        {"Lütfen bugün başarısız olan testi düzelt", "Turkish"},
        {"ビルドを直してください、お願いします今日", "Japanese"},
        {"Διόρθωσε το τεστ που αποτυγχάνει σήμερα παρακαλώ", "Greek"},
        {"გთხოვ გაასწორე ტესტი", "Georgian"},
    };
    for (const auto& [text, language] : cases)
        EXPECT_EQ(languageOf(text), language) << text.toStdString();
}

TEST(ReplyLanguageDetection, TooLittleTextTellsNothing)
{
    EXPECT_EQ(languageOf("ok"), std::nullopt);
    // 3 + 3 + 5 = 11 letters, one short of the minimum. Spaces do not count, or the 13 characters
    // would be enough.
    EXPECT_EQ(languageOf("fix the build"), std::nullopt) << "fewer than 12 letters";
    EXPECT_EQ(languageOf(""), std::nullopt);
}

TEST(ReplyLanguageDetection, GeorgianIsToldByItsScript)
{
    // Four Georgian letters in English text, or one among few letters.
    EXPECT_EQ(languageOf("Please check the ტესტ results in the report today"), "Georgian");
    // Five letters in all, so the script check has to answer before the 12-letter minimum applies.
    EXPECT_EQ(languageOf("ok ააა"), "Georgian");
    // One Georgian letter among many Latin ones goes to the recogniser.
    EXPECT_EQ(languageOf("Please check the results of the nightly run ა today"), "English");
}

TEST(ReplyLanguageDetection, TheNewestMessageThatTellsDecides)
{
    // Detection works back from the newest row. "ok" is too short, u2 opens with a reminder tag
    // and a1 is a reply, so u1 decides. Counting either English sentence would give English
    // instead.
    const std::vector<HarnessItem> rows = {
        languageRow("u1", HarnessItem::Kind::user, "Bitte repariere den fehlerhaften Build heute"),
        languageRow("a1", HarnessItem::Kind::assistant, "Please fix the failing build on main today"),
        languageRow("u2", HarnessItem::Kind::user, "<system-reminder>Please fix the failing build on main today"),
        languageRow("u3", HarnessItem::Kind::user, "ok"),
    };
    EXPECT_EQ(ReplyLanguage::detected(rows), "German") << "replies, reminders and short words are skipped";
    // A message from another thread arrives as a user row, so its opening tag has to rule it out,
    // not its kind.
    const std::vector<HarnessItem> threadMessage = {
        languageRow("u1", HarnessItem::Kind::user, "Peux-tu corriger le test qui échoue aujourd'hui"),
        languageRow("u2", HarnessItem::Kind::user,
                    "<thread-message from=\"worker\">Please fix the failing build on main today</thread-message>"),
    };
    EXPECT_EQ(ReplyLanguage::detected(threadMessage), "French");
}

// "Bitte" and "prüfen" have 5 + 6 = 11 letters, just under the minimum, so letting even one path,
// option or file name through would produce a language here.
TEST(ReplyLanguageDetection, PathsOptionsAndFileNamesAreLeftOut)
{
    // Only "Bitte", "prüfen" and "morgen" remain: too few letters to tell.
    EXPECT_EQ(languageOf("Bitte src/app/main.cpp --verbose notes.md prüfen"), std::nullopt);
    // The attachment list the message ends with is not the person's words.
    const HarnessItem attached = languageRow(
        "u", HarnessItem::Kind::user,
        "Bitte repariere den fehlerhaften Build heute\n\nAttached:\n- /tmp/the report of today.png (image)");
    EXPECT_EQ(ReplyLanguage::spokenWords(attached), "Bitte repariere den fehlerhaften Build heute");
    EXPECT_EQ(ReplyLanguage::spokenWords(languageRow("u", HarnessItem::Kind::user, "Attached:\n- /a.png")), "")
        << "a message of attachments alone says nothing";
    // No list entry follows the heading, so it is taken as part of what the person wrote.
    EXPECT_EQ(ReplyLanguage::spokenWords(languageRow("u", HarnessItem::Kind::user, "Fix it\nAttached:")),
              "Fix it\nAttached:")
        << "a last line that merely reads so stays";

    // Trailing punctuation such as a comma or bracket does not hide a file name. A dot alone is
    // not enough: the refused words have nothing after it, nothing before it, a digit after it or
    // a six-letter ending.
    const std::vector<std::pair<QString, bool>> words = {
        {"report.pdf", true}, {"main.cc,", true},  {"call.py)", true}, {"end.", false},
        {"v1.2", false},      {".hidden", false},  {"draft.sixsix", false}, {"plain", false},
    };
    for (const auto& [word, looks] : words)
        EXPECT_EQ(ReplyLanguage::looksLikeFileName(word), looks) << word.toStdString();
}

TEST(ReplyLanguageFingerprint, RepliesKeepItAndANewMessageAsksAgain)
{
    std::vector<HarnessItem> rows = {languageRow("u1", HarnessItem::Kind::user, "hello"),
                                     languageRow("a1", HarnessItem::Kind::assistant, "hi")};
    const LanguageFingerprint print = LanguageFingerprint::of(rows);
    EXPECT_EQ(print.lastUserIndex, 0);
    EXPECT_EQ(print.lastUserID, "u1");
    EXPECT_EQ(print.lastUserLength, 5);
    // Counts rows of every kind, not just user messages.
    EXPECT_EQ(print.scannedCount, 2);

    rows.push_back(languageRow("t1", HarnessItem::Kind::tool, ""));
    // The added tool row leaves the last user message alone, so advancing succeeds and returns a
    // fingerprint that covers 3 rows instead of 2.
    const auto kept = print.advanced(rows);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->scannedCount, 3);

    std::vector<HarnessItem> newMessage = rows;
    newMessage.push_back(languageRow("u2", HarnessItem::Kind::user, "again"));
    EXPECT_FALSE(print.advanced(newMessage));
    std::vector<HarnessItem> edited = rows;
    // Same index and same id, but 11 characters instead of 5: the length is what gives the edit
    // away.
    edited[0] = languageRow("u1", HarnessItem::Kind::user, "hello there");
    EXPECT_FALSE(print.advanced(edited));
    // The last user message is still there unchanged, yet one row is fewer than the 2 already
    // scanned, so the fingerprint cannot be carried forward.
    EXPECT_FALSE(print.advanced({rows[0]})) << "a shorter transcript";

    // Without a user row the index is -1 and the id empty. Such a fingerprint can still advance as
    // long as the new rows, here a note, are not user messages.
    const LanguageFingerprint empty = LanguageFingerprint::of({languageRow("a", HarnessItem::Kind::assistant, "x")});
    EXPECT_EQ(empty.lastUserIndex, -1);
    EXPECT_EQ(empty.lastUserID, "");
    EXPECT_TRUE(empty.advanced({languageRow("a", HarnessItem::Kind::assistant, "x"),
                                languageRow("b", HarnessItem::Kind::note, "y")}));
}
