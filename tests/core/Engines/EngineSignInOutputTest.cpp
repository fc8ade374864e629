/*
 * Follows a command-line sign-in from the command to run through its terminal output to the notes
 * shown in a conversation. The raw output carries escape sequences, so plain strips them for text
 * matching while hyperlinks keeps the targets they hide. authorizeURL weighs printed and linked
 * addresses by score and picks one, and deviceCode, wantsCode and failure look for the other
 * things a user must see or answer. Most results depend on the engine, because each tool signs in
 * its own way. The last test sorts HarnessItem notes by the role they play in a sign-in.
 */
#include "core/Engines/EngineSignInOutput.h"
#include "core/Harness/HarnessItem.h"

#include <gtest/gtest.h>

using namespace mirovanti;
namespace SignIn = mirovanti::EngineSignInOutput;

namespace {

// Builds an OSC 8 terminal link: the target, a BEL, the visible text, then the same sequence with
// an empty target to close the link. Passing both values to one arg call replaces them together,
// so a percent sequence inside the target is not taken for a placeholder.
QString osc8(const char* target, const char* text)
{
    return QStringLiteral("\x1B]8;;%1\x07%2\x1B]8;;\x07").arg(QString::fromUtf8(target), QString::fromUtf8(text));
}

TEST(EngineSignInOutput, SignInCommands)
{
    const struct {
        HarnessProvider engine;
        // No profile means the tool's default home and no variable in front, while an empty name
        // is a profile that gets refused.
        std::optional<QString> profile;
        // The quotes go around the name alone, since a shell does not expand a quoted tilde. A
        // quote inside the name closes the string, adds an escaped quote and opens it again:
        // o'brien becomes 'o'\''brien'. Letters and digits of other scripts need no quotes,
        // including one outside the basic plane, which QString stores as two units and a check of
        // single units would misjudge.
        std::optional<QString> command;
    } cases[] = {
        {HarnessProvider::claude, std::nullopt, QStringLiteral("claude login")},
        {HarnessProvider::codex, QStringLiteral("work"), QStringLiteral("CODEX_HOME=~/.codex-profiles/work codex login")},
        {HarnessProvider::codex, QStringLiteral("o'brien"),
         QStringLiteral("CODEX_HOME=~/.codex-profiles/'o'\\''brien' codex login")},
        {HarnessProvider::gemini, QStringLiteral("my work"), QStringLiteral("HOME=~/.gemini-profiles/'my work' agy")},
        {HarnessProvider::gemini, std::nullopt, QStringLiteral("agy")},
        {HarnessProvider::claude, QStringLiteral("Équipe-2_v.1"),
         QStringLiteral("CLAUDE_CONFIG_DIR=~/.claude-profiles/Équipe-2_v.1 claude login")},
        {HarnessProvider::claude, QStringLiteral("работа𝟙"), QStringLiteral("CLAUDE_CONFIG_DIR=~/.claude-profiles/работа𝟙 claude login")},
        {HarnessProvider::claude, QStringLiteral("$(rm -rf ~)"),
         QStringLiteral("CLAUDE_CONFIG_DIR=~/.claude-profiles/'$(rm -rf ~)' claude login")},
        // A name that would leave the profiles folder is refused.
        {HarnessProvider::gemini, QString(), std::nullopt},
        {HarnessProvider::codex, QStringLiteral("."), std::nullopt},
        {HarnessProvider::codex, QStringLiteral(".."), std::nullopt},
        {HarnessProvider::claude, QStringLiteral("../x"), std::nullopt},
        {HarnessProvider::claude, QStringLiteral("a/b"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignIn::command(c.engine, c.profile), c.command) << c.profile.value_or("(none)").toStdString();
    EXPECT_EQ(SignIn::binary(HarnessProvider::gemini), "agy");
    // These arguments are not the displayed command split into words: the text says claude login,
    // but the list is auth login --claudeai.
    EXPECT_EQ(SignIn::arguments(HarnessProvider::claude), (QStringList {"auth", "login", "--claudeai"}));
    EXPECT_EQ(SignIn::arguments(HarnessProvider::codex), (QStringList {"login", "--device-auth"}));
    // agy takes no arguments here, which matches its displayed command being the bare name.
    EXPECT_TRUE(SignIn::arguments(HarnessProvider::gemini).isEmpty());
    EXPECT_EQ(SignIn::cliName(HarnessProvider::codex), "Codex");
}

TEST(EngineSignInOutput, PlainTextAndLinks)
{
    // Mixes the sequences a terminal program emits: colours, a link, both kinds of carriage
    // return, line erasing, a character set switch and single control characters.
    const QString raw = QStringLiteral("\x1B[1;32mOpen\x1B[0m ") + osc8("https://claude.ai/oauth/authorize?x=1", "this link")
                        + QStringLiteral("\r\nnext\rline\x1B[2K\x1B(B\x1BM\x07\x01tab\there\x7F");
    // CR LF and a lone CR each become one newline. The five sequences after "line" leave three
    // spaces behind, so the words on both sides do not run together; tab and DEL pass through.
    EXPECT_EQ(SignIn::plain(raw), QStringLiteral("Open this link\nnext\nline   tab\there\x7F"));
    EXPECT_EQ(SignIn::hyperlinks(raw), QStringList {"https://claude.ai/oauth/authorize?x=1"});
    // The link may also carry parameters such as id=1 and end in ESC backslash instead of BEL;
    // neither may leak into the target.
    EXPECT_EQ(SignIn::hyperlinks(QStringLiteral("\x1B]8;id=1;https://a.example/x\x1B\\text\x1B]8;;\x1B\\")),
              QStringList {"https://a.example/x"});
}

TEST(EngineSignInOutput, AddressScores)
{
    const struct {
        HarnessProvider engine;
        const char* url;
        // A known host with a sign-in path scores 4, a known host alone 3, a sign-in path
        // elsewhere 2 and another address 1. Subdomains count as known, but notclaude.ai does not,
        // so a host must match at a dot. Loopback callbacks and pages for docs, privacy or terms
        // score 0 even where the host or path would otherwise earn points.
        int score;
    } cases[] = {
        {HarnessProvider::claude, "https://console.claude.ai/oauth/x", 4},
        {HarnessProvider::claude, "https://claude.ai/", 3},
        {HarnessProvider::claude, "https://example.com/login", 2},
        {HarnessProvider::claude, "https://example.com/", 1},
        {HarnessProvider::claude, "https://notclaude.ai/oauth", 2},
        {HarnessProvider::claude, "http://localhost:54545/callback", 0},
        {HarnessProvider::codex, "http://127.0.0.1:1455/auth/callback", 0},
        {HarnessProvider::codex, "https://auth.openai.com/codex/device", 4},
        {HarnessProvider::codex, "https://openai.com/docs/codex", 0},
        {HarnessProvider::codex, "https://openai.com/policies/privacy", 0},
        {HarnessProvider::gemini, "https://accounts.google.com/o/oauth2/auth?client_id=1", 4},
        {HarnessProvider::gemini, "https://www.google.com/intl/terms", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignIn::score(c.engine, QUrl(QString::fromLatin1(c.url))), c.score) << c.url;
}

TEST(EngineSignInOutput, TheAddressToOpen)
{
    // Turns a missing choice into an empty string so that every expectation below compares plain
    // text.
    const auto chosen = [](HarnessProvider engine, const QString& raw) {
        const auto url = SignIn::authorizeURL(engine, raw);
        return url ? url->toString() : QString();
    };
    const QString address = QStringLiteral("https://auth.openai.com/codex/device");
    // An address that is the last thing printed may still be arriving.
    EXPECT_EQ(chosen(HarnessProvider::codex, QStringLiteral("Open ") + address), QString());
    // The newline proves that the address has arrived in full; without it, as above, a shortened
    // address could be opened.
    EXPECT_EQ(chosen(HarnessProvider::codex, QStringLiteral("Open ") + address + QLatin1Char('\n')), address);
    // The bracket, closing parenthesis and full stop around an address belong to the sentence and
    // are trimmed.
    EXPECT_EQ(chosen(HarnessProvider::codex, QStringLiteral("See (") + address + QStringLiteral(").\n")), address);
    // Callbacks on this machine are never chosen, even alone.
    EXPECT_EQ(chosen(HarnessProvider::codex, QStringLiteral("Listening on http://localhost:1455/auth/callback\n")), QString());
    // An OSC 8 link wins a tie against a printed address; a better score wins over both.
    EXPECT_EQ(chosen(HarnessProvider::claude,
                     QStringLiteral("https://example.com/login\n") + osc8("https://example.org/login", "here") + "\n"),
              QStringLiteral("https://example.org/login"));
    // The link scores 2 for its login path, the printed address 4 for host and path together, so
    // being a link does not help here.
    EXPECT_EQ(chosen(HarnessProvider::claude, osc8("https://example.org/login", "x")
                                                  + QStringLiteral(" https://claude.ai/oauth/authorize\n")),
              QStringLiteral("https://claude.ai/oauth/authorize"));
    // Links of other schemes stay text.
    EXPECT_EQ(chosen(HarnessProvider::claude, osc8("javascript:alert(1)//login", "x") + osc8("file:///etc/passwd", "y")
                                                  + "\n"),
              QString());
    // The right host and path are not enough: the scheme is checked too, and an https address with
    // an empty host is refused.
    EXPECT_FALSE(SignIn::openable(HarnessProvider::codex, QStringLiteral("ftp://auth.openai.com/login")));
    EXPECT_FALSE(SignIn::openable(HarnessProvider::codex, QStringLiteral("https:///nohost")));
    // On success the parsed QUrl itself is returned, not merely a yes.
    EXPECT_EQ(SignIn::openable(HarnessProvider::codex, address), QUrl(address));
}

TEST(EngineSignInOutput, DeviceCodes)
{
    const auto code = [](HarnessProvider engine, const char* raw) { return SignIn::deviceCode(engine, QString::fromUtf8(raw)); };
    // The colour sequence ends in a letter directly before the code, so it has to be stripped
    // before matching or the m would stick to ABCD.
    EXPECT_EQ(code(HarnessProvider::codex, "Enter this one-time code\n  \x1B[94mABCD-12345\x1B[0m\n"), "ABCD-12345");
    // Two groups of digits joined by a dash have the outline of a code, but without a letter they
    // are not taken for one.
    EXPECT_EQ(code(HarnessProvider::codex, "date 2024-0515 code"), std::nullopt);
    // A code inside an address is part of the link and is not offered for typing.
    EXPECT_EQ(code(HarnessProvider::codex, "https://auth.openai.com/device?code=WXYZ-98765 \n"), std::nullopt);
    // The later of the two candidates is returned, here with six characters after the dash instead
    // of five.
    EXPECT_EQ(code(HarnessProvider::codex, "old AB12-CDEF then new QR7Z-K2M4P9\n"), "QR7Z-K2M4P9");
    // A code must stand alone. Cutting CDEF-12345 out of ABCDEF-12345, or dropping the end of a
    // longer run, would show the user a code that fails.
    EXPECT_EQ(code(HarnessProvider::codex, "glued ABCDEF-12345 and ABCD-1234567 and ABCD-1234-5678"), std::nullopt);
    // The same text that yields a code for codex yields none for the other two engines.
    EXPECT_EQ(code(HarnessProvider::claude, "ABCD-12345\n"), std::nullopt);
    EXPECT_EQ(code(HarnessProvider::gemini, "ABCD-12345\n"), std::nullopt);
}

TEST(EngineSignInOutput, CodePromptsAndFailures)
{
    // The sequence in the middle splits the phrase, so styling is removed first. No newline is
    // needed, as a prompt waits at the end of its line.
    EXPECT_TRUE(SignIn::wantsCode(HarnessProvider::claude, QStringLiteral("\x1B[1mPaste code here\x1B[0m if prompted >")));
    EXPECT_TRUE(SignIn::wantsCode(HarnessProvider::gemini, QStringLiteral("Enter the code from the page")));
    // codex shows a code to enter elsewhere and is not asked for a pasted one, whatever its output
    // says.
    EXPECT_FALSE(SignIn::wantsCode(HarnessProvider::codex, QStringLiteral("Paste code here, authorization code")));
    EXPECT_FALSE(SignIn::wantsCode(HarnessProvider::claude, QStringLiteral("Opening browser")));

    // Just the failing line comes back, without the output that follows it.
    EXPECT_EQ(SignIn::failure(QStringLiteral("Error: token exchange failed\nWaiting...\n")),
              QStringLiteral("Error: token exchange failed"));
    EXPECT_EQ(SignIn::failure(QStringLiteral("  \tLogin failed: denied\n\nok\n")), QStringLiteral("Login failed: denied"));
    // Lower-case "error:" alone does not mark a failure.
    EXPECT_EQ(SignIn::failure(QStringLiteral("error: something\n")), std::nullopt);
    // Here the words "code expired" decide, whatever their case, and the line keeps its original
    // spelling.
    EXPECT_EQ(SignIn::failure(QStringLiteral("error: the device Code Expired\n")), QStringLiteral("error: the device Code Expired"));
    // The line is 7 + 300 = 307 characters long and is cut to 240.
    EXPECT_EQ(SignIn::failure(QStringLiteral("Error: ") + QString(300, QLatin1Char('x')))->size(), 240);
    EXPECT_EQ(SignIn::failure(QStringLiteral("all good\n")), std::nullopt);
}

TEST(EngineSignInOutput, RedactionAndPastes)
{
    // The three-letter secret is left alone although it is listed, since blanking such short
    // strings would damage ordinary text; the longer one is replaced wherever it occurs.
    EXPECT_EQ(SignIn::redact(QStringLiteral("abc secret-1 abc secret-1"), {"abc", "secret-1"}),
              QStringLiteral("abc [redacted] abc [redacted]"));
    // Matching respects case, so a different spelling is not redacted.
    EXPECT_EQ(SignIn::redact(QStringLiteral("Abcd"), {"abcd"}), QStringLiteral("Abcd"));
    // Surrounding space is trimmed and a carriage return added, which is what the Enter key sends
    // to a terminal.
    EXPECT_EQ(SignIn::pasteBytes(QStringLiteral(" AB-12 \n"), false), QByteArray("AB-12\r"));
    // With bracketed paste on, the text sits between the start and end markers. The carriage
    // return must follow the end marker, or the program would take it as pasted text instead of
    // Enter.
    EXPECT_EQ(SignIn::pasteBytes(QStringLiteral("AB-12"), true), QByteArray("\x1B[200~AB-12\x1B[201~\r"));
    EXPECT_EQ(SignIn::pasteBytes(QStringLiteral("é"), false), QByteArray("\xC3\xA9\r"));
}

TEST(EngineSignInOutput, SignInNotes)
{
    // The defaults describe an error note, so a case can change one property and show that this
    // property matters.
    const auto note = [](const QString& text, bool isError = true, HarnessItem::Kind kind = HarnessItem::Kind::note) {
        HarnessItem item(QStringLiteral("n"), kind, text);
        item.setIsError(isError);
        return item;
    };
    const QString prompt = QStringLiteral("Please visit the following URL to sign in");
    const struct {
        HarnessItem item;
        // The same words get a card as an error note but no role when the error flag is off or the
        // kind is assistant. A bare visit-this-address prompt is hidden; once it includes the
        // address, it becomes a card.
        SignIn::NoteRole role;
    } cases[] = {
        {note(QStringLiteral("Not signed in \u2014 sign in to the CLI, then send again: x")), SignIn::NoteRole::card},
        {note(QStringLiteral("Not signed in \u2014 x"), false), SignIn::NoteRole::none},
        {note(QStringLiteral("Not signed in \u2014 x"), true, HarnessItem::Kind::assistant), SignIn::NoteRole::none},
        {note(prompt + QStringLiteral(": https://accounts.google.com/o/oauth2/auth")), SignIn::NoteRole::card},
        {note(QStringLiteral("You are not logged into Antigravity.")), SignIn::NoteRole::card},
        {note(prompt), SignIn::NoteRole::hidden},
        {note(QStringLiteral("Waiting for authentication...")), SignIn::NoteRole::hidden},
        {note(QStringLiteral("Rate limited")), SignIn::NoteRole::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignIn::noteRole(c.item), c.role) << c.item.text().toStdString();
    // Three answers must stay distinct: nullopt for a note without a role, an empty string for a
    // hidden one, and replacement wording for a card.
    EXPECT_EQ(SignIn::phoneText(note(QStringLiteral("Rate limited")), HarnessProvider::codex), std::nullopt);
    EXPECT_EQ(SignIn::phoneText(note(prompt), HarnessProvider::gemini), QString());
    EXPECT_EQ(SignIn::phoneText(note(QStringLiteral("Not signed in \u2014 x")), HarnessProvider::codex),
              QStringLiteral("Codex is not signed in on this server. On this computer, open the project's Settings \u2192 "
                             "Engines and choose \u201CSign in on \u2026\u201D, then send your message again."));
    // The host is recognised in any case, but the second text, which lacks both the scheme and the
    // /o/oauth2 path, does not count as a prompt.
    EXPECT_TRUE(SignIn::isAgySignInPrompt(QStringLiteral("Go to HTTPS://ACCOUNTS.GOOGLE.COM/o/oauth2/v2/auth")));
    EXPECT_FALSE(SignIn::isAgySignInPrompt(QStringLiteral("accounts.google.com/signin")));
}

} // namespace
