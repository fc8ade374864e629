// The browser agent's gate as tables: which commands act, what each mode
// does with them, the word that tells the person why, and what they are asked.

#include "app/Web/BrowserActionGate.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::BrowserBridge;
using Mode = BrowserAgentActivity::Mode;
using Kind = GateDecision::Kind;

TEST(BrowserActionGate, DecisionsByModeAndCommand)
{
    // The page already open. Navigating to exactly this address passes even in read-only mode.
    const QString shown = QStringLiteral("https://shop.test/");
    // Ends in the command's name; chopped(5) takes off "click" so that the other rows can append
    // their own.
    const QString readOnlyClick = QStringLiteral(
        "blocked: read-only mode — the person must switch to Ask first or Unrestricted before the agent can click");
    struct Case {
        const char* command;
        std::optional<QString> url;
        Mode mode;
        GateDecision decision;
    };
    // An empty decision means the command may go ahead. A navigate without an address is refused
    // like an action, while a new tab with no address or an empty one opens unasked; with an
    // address it needs the person's consent.
    const Case cases[] = {
        {"click", std::nullopt, Mode::readOnly, {Kind::refuse, readOnlyClick}},
        {"click", std::nullopt, Mode::askFirst, {Kind::ask, {}}},
        {"click", std::nullopt, Mode::unrestricted, {}},
        {"navigate", shown, Mode::readOnly, {}},
        {"navigate", std::nullopt, Mode::readOnly, {Kind::refuse, readOnlyClick.chopped(5) + "navigate"}},
        {"navigate", QStringLiteral("https://other.test/"), Mode::askFirst, {Kind::ask, {}}},
        {"newtab", QString(), Mode::askFirst, {}},
        {"newtab", std::nullopt, Mode::askFirst, {}},
        {"newtab", QStringLiteral("a.test"), Mode::askFirst, {Kind::ask, {}}},
        {"download", std::nullopt, Mode::askFirst, {Kind::ask, {}}},
        {"type", std::nullopt, Mode::askFirst, {Kind::ask, {}}},
        {"eval", std::nullopt, Mode::readOnly, {Kind::refuse, readOnlyClick.chopped(5) + "eval"}},
        {"closetab", std::nullopt, Mode::askFirst, {Kind::ask, {}}},
    };
    for (const Case& row : cases)
        EXPECT_EQ(gateDecision(row.command, row.url, shown, row.mode), row.decision) << row.command;
    // Tried in read-only mode, the one that refuses actions, so passing here means that these
    // commands do not count as actions.
    for (const char* reading : {"back", "forward", "reload", "hover", "highlight", "selecttab", "snapshot",
                                "screenshot", "text", "html", "url", "tabs"})
        EXPECT_EQ(gateDecision(reading, std::nullopt, shown, Mode::readOnly), GateDecision {}) << reading;
}

TEST(BrowserActionGate, TheMatchedRuleIsTheFirstWordOfTheTargetElseTheHost)
{
    struct Case {
        const char* target;
        const char* host;
        std::optional<QString> rule;
    };
    // Case is ignored, so "ORDER" gives "order", and a rule may span two words, as "sign out"
    // does. The host counts when the target has no match: my.bank.test gives "bank". The dot in
    // "amazon." keeps amazonia.test from matching.
    const Case cases[] = {
        {"button Buy now", "shop.test", QStringLiteral("buy")},
        {"button Place ORDER and pay", "", QStringLiteral("order")},
        {"link Sign out", "", QStringLiteral("sign out")},
        {"textbox Email", "my.bank.test", QStringLiteral("bank")},
        {"textbox Email", "www.amazon.de", QStringLiteral("amazon.")},
        {"textbox Email", "amazonia.test", std::nullopt},
        {"", "", std::nullopt},
    };
    // On a match the result is the rule's own lower-case spelling, not the text found; no match
    // gives nullopt.
    for (const Case& row : cases)
        EXPECT_EQ(matchedRule(row.target, row.host), row.rule) << row.target << " " << row.host;
}

TEST(BrowserActionGate, SummariesSayWhatThePersonApproves)
{
    // The first word is the element's role and is dropped with the spaces around it; a word
    // standing alone is kept, so that the person is still shown something.
    EXPECT_EQ(elementName("textbox Email"), QStringLiteral("Email"));
    EXPECT_EQ(elementName("  button   Buy now"), QStringLiteral("Buy now"));
    EXPECT_EQ(elementName("button"), QStringLiteral("button"));
    EXPECT_EQ(elementName(""), QString());
    struct Case {
        const char* command;
        const char* element;
        const char* value;
        const char* summary;
    };
    // "type" is worded like "fill". The last three arguments serve different commands: a script
    // names the host, navigate names the place with its path, and closing a tab gives its number.
    const Case cases[] = {
        {"fill", "Email", "x", "Fill “Email” with “x”"},
        {"type", "Email", "x", "Fill “Email” with “x”"},
        {"select", "Country", "v", "Select “v” in “Country”"},
        {"eval", "", "", "Run script on shop.test"},
        {"submit", "Buy now", "", "Submit “Buy now”"},
        {"click", "Save", "", "Click “Save”"},
        {"navigate", "", "", "Open shop.test/cart"},
        {"closetab", "", "", "Close tab 2"},
    };
    // The expected texts hold curly quotes, so they have to be read as UTF-8 to compare equal.
    for (const Case& row : cases)
        EXPECT_EQ(approvalSummary(row.command, row.element, row.value, "shop.test/cart", "shop.test", 2),
                  QString::fromUtf8(row.summary))
            << row.command;
    // Scheme and query are left out, so the person reads a short address: host and path.
    EXPECT_EQ(place(QStringLiteral("https://shop.test/cart?x=1")), QStringLiteral("shop.test/cart"));
    EXPECT_EQ(hostOf(QStringLiteral("https://shop.test/cart")), QStringLiteral("shop.test"));
}
