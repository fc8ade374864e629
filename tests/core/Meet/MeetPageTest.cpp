// Page snapshots read as controls, names and refs matched, failed bridge
// replies told apart, the page named in one line and secret fields found.
#include "core/Meet/MeetPage.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Builds a control together with the snapshot line it would have come from, such as: e1 textbox ""
// [password]. The marks go after the closing quote, so they are part of the line but never of the
// name.
PageControl named(const QString& ref, const QString& role, const QString& name, const QString& marks = {})
{
    return {ref, role, name, ref + QLatin1Char(' ') + role + QStringLiteral(" \"") + name + QLatin1Char('"') + marks};
}

// Reduces the match to its ref, or "none", so that a table can compare plain strings. With no
// preferred roles given, the role plays no part in the choice.
QString found(const QString& said, const std::vector<PageControl>& controls, const QSet<QString>& preferred = {})
{
    const std::optional<PageControl> control = MeetPage::control(said, controls, preferred);
    return control ? control->ref : QStringLiteral("none");
}

// The roles a click prefers. "text" is not among them, which is what the sign-in cases below
// depend on.
const QSet<QString> clicking {QStringLiteral("link"), QStringLiteral("button"), QStringLiteral("tab"),
    QStringLiteral("menuitem"), QStringLiteral("checkbox"), QStringLiteral("radio"), QStringLiteral("option"),
    QStringLiteral("switch")};

} // namespace

TEST(MeetPage, SnapshotLinesBecomeControls)
{
    // A control needs a lower-case "e" with digits, a role, exactly one space and a quoted name;
    // extra spaces are accepted before the ref and after it, but not before the name. The name
    // ends at the next quote, so "Say "hi" now" yields "Say ". Without a closing quote it takes
    // the rest of the line, marks included. The whole line is kept unchanged as the last field.
    const struct {
        QString line;
        std::optional<PageControl> control;
    } cases[] = {
        {QStringLiteral("e7 link \"Pricing\" → https://example.com/pricing"),
            PageControl {QStringLiteral("e7"), QStringLiteral("link"), QStringLiteral("Pricing"),
                QStringLiteral("e7 link \"Pricing\" → https://example.com/pricing")}},
        {QStringLiteral("e12 textbox \"Password\" [password]"),
            PageControl {QStringLiteral("e12"), QStringLiteral("textbox"), QStringLiteral("Password"),
                QStringLiteral("e12 textbox \"Password\" [password]")}},
        {QStringLiteral("  e3   button \"Go\""),
            PageControl {QStringLiteral("e3"), QStringLiteral("button"), QStringLiteral("Go"),
                QStringLiteral("  e3   button \"Go\"")}},
        {QStringLiteral("e4 button \"Say \"hi\" now\""),
            PageControl {QStringLiteral("e4"), QStringLiteral("button"), QStringLiteral("Say "),
                QStringLiteral("e4 button \"Say \"hi\" now\"")}},
        {QStringLiteral("e5 textbox \"Unclosed [disabled]"),
            PageControl {QStringLiteral("e5"), QStringLiteral("textbox"), QStringLiteral("Unclosed [disabled]"),
                QStringLiteral("e5 textbox \"Unclosed [disabled]")}},
        {QStringLiteral("e6 button \"\""),
            PageControl {QStringLiteral("e6"), QStringLiteral("button"), QString(), QStringLiteral("e6 button \"\"")}},
        {QStringLiteral("h1 \"Welcome\""), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("e link \"Lone\""), std::nullopt},
        {QStringLiteral("E7 link \"Upper\""), std::nullopt},
        {QStringLiteral("e7x link \"Letters\""), std::nullopt},
        {QStringLiteral("e7 link"), std::nullopt},
        {QStringLiteral("e7 link "), std::nullopt},
        {QStringLiteral("e7 link Pricing \"x\""), std::nullopt},
        {QStringLiteral("e7 link  \"Two spaces\""), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::vector<PageControl> controls = MeetPage::controls(c.line);
        if (c.control) {
            // This has to be an ASSERT: reading controls[0] from an empty list would be undefined.
            ASSERT_EQ(controls.size(), 1u) << c.line.toStdString();
            EXPECT_EQ(controls[0], *c.control) << c.line.toStdString();
        } else {
            EXPECT_TRUE(controls.empty()) << c.line.toStdString();
        }
    }
    // Lines may end in a line feed, a carriage return or both, and blank lines between them do no
    // harm. The heading "h2" is not a control, so three remain, in page order.
    const auto tree = MeetPage::controls(QStringLiteral("h2 \"Plans\"\ne1 link \"A\"\r\n\ne2 button \"B\"\re3 tab \"C\""));
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].ref + tree[1].ref + tree[2].ref, QStringLiteral("e1e2e3"));
}

TEST(MeetPage, NamesAndRefsFindTheirControl)
{
    // Preferred roles are not ranked among themselves: whichever of link and button comes first on
    // the page wins. A control of another role is passed over only while a preferred one matches,
    // so e1 with the role "text" loses to the button but wins when no roles are given.
    const std::vector<PageControl> signIn {named(QStringLiteral("e1"), QStringLiteral("link"), QStringLiteral("Sign in")),
        named(QStringLiteral("e2"), QStringLiteral("button"), QStringLiteral("Sign in"))};
    const std::vector<PageControl> buttonFirst {named(QStringLiteral("e1"), QStringLiteral("button"), QStringLiteral("Sign in")),
        named(QStringLiteral("e2"), QStringLiteral("link"), QStringLiteral("Sign in"))};
    const std::vector<PageControl> textFirst {named(QStringLiteral("e1"), QStringLiteral("text"), QStringLiteral("Sign in")),
        named(QStringLiteral("e2"), QStringLiteral("button"), QStringLiteral("Sign in"))};
    EXPECT_EQ(found(QStringLiteral("sign in"), signIn, clicking), QStringLiteral("e1"));
    EXPECT_EQ(found(QStringLiteral("sign in"), buttonFirst, clicking), QStringLiteral("e1"));
    EXPECT_EQ(found(QStringLiteral("sign in"), textFirst, clicking), QStringLiteral("e2"));
    EXPECT_EQ(found(QStringLiteral("sign in"), textFirst), QStringLiteral("e1"));

    // The page sets traps: e3 is named like another control's ref, e12 has no name at all, and e4
    // comes before e5 while its name begins with the name of e5.
    const std::vector<PageControl> page {named(QStringLiteral("e3"), QStringLiteral("button"), QStringLiteral("e12")),
        named(QStringLiteral("e12"), QStringLiteral("textbox"), QString()),
        named(QStringLiteral("e4"), QStringLiteral("button"), QStringLiteral("Continue with e-mail")),
        named(QStringLiteral("e5"), QStringLiteral("button"), QStringLiteral("Continue")),
        named(QStringLiteral("e6"), QStringLiteral("link"), QStringLiteral("Go")),
        named(QStringLiteral("e7"), QStringLiteral("link"), QStringLiteral("Docs"))};
    // A ref goes before a name, so "E12" finds the text box and not the button named "e12". Quotes
    // and outer spaces are stripped, even a quote without its partner. An exact name beats a
    // partial one, and among partial ones the first on the page wins. A name may also occur inside
    // a longer sentence, as "Docs" does, but the two-letter "Go" is not picked up that way. Blank
    // input finds nothing, not even the nameless e12.
    const struct {
        QString said;
        QString ref;
    } cases[] = {
        {QStringLiteral("E12"), QStringLiteral("e12")},
        {QStringLiteral(" \u201CDocs\u201D "), QStringLiteral("e7")},
        {QStringLiteral("'docs'"), QStringLiteral("e7")},
        {QStringLiteral("\"continue with"), QStringLiteral("e4")},
        {QStringLiteral("Continue"), QStringLiteral("e5")},
        {QStringLiteral("contin"), QStringLiteral("e4")},
        {QStringLiteral("open the Docs link"), QStringLiteral("e7")},
        {QStringLiteral("let us go somewhere"), QStringLiteral("none")},
        {QStringLiteral("   "), QStringLiteral("none")},
        {QStringLiteral("\"\""), QStringLiteral("none")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(found(c.said, page), c.ref) << c.said.toStdString();
}

TEST(MeetPage, ActingCarriesTheSnapshotsVersion)
{
    const PageControl button = named(QStringLiteral("e3"), QStringLiteral("button"), QStringLiteral("Go"));
    // The version is copied from the snapshot just when it is a number. As a string, or when
    // absent, it is left out and the request carries the ref alone.
    EXPECT_EQ(MeetPage::acting(button, Json {{"version", 7}}), (Json {{"ref", "e3"}, {"version", 7}}));
    EXPECT_EQ(MeetPage::acting(button, Json {{"version", "7"}}), (Json {{"ref", "e3"}}));
    EXPECT_EQ(MeetPage::acting(button, Json::object()), (Json {{"ref", "e3"}}));
}

TEST(MeetPage, FailedRepliesAreToldApart)
{
    // A failure is either a string under "error" or a result whose wording marks it as one, and
    // the full text is handed back. Case matters: "Stale: no" passes as a success, while both
    // "Error:" and "error:" are recognised. An "error" that is not a string is ignored and the
    // result is still looked at. A reply that is not an object reports no failure.
    const struct {
        Json reply;
        std::optional<QString> failure;
    } cases[] = {
        {Json {{"error", "no tab"}}, QStringLiteral("no tab")},
        {Json {{"result", "stale: the page changed"}}, QStringLiteral("stale: the page changed")},
        {Json {{"result", "blocked by policy"}}, QStringLiteral("blocked by policy")},
        {Json {{"result", "unknown ref e9"}}, QStringLiteral("unknown ref e9")},
        {Json {{"result", "ref e9 is gone"}}, QStringLiteral("ref e9 is gone")},
        {Json {{"result", "Error: boom"}}, QStringLiteral("Error: boom")},
        {Json {{"result", "error: boom"}}, QStringLiteral("error: boom")},
        {Json {{"result", "clicked e3"}}, std::nullopt},
        {Json {{"result", "Stale: no"}}, std::nullopt},
        {Json {{"error", 5}}, std::nullopt},
        {Json {{"error", 5}, {"result", "blocked"}}, QStringLiteral("blocked")},
        {Json::array(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetPage::browserError(c.reply), c.failure) << c.reply.dump();
}

TEST(MeetPage, ThePageLineNamesTitleAndHost)
{
    // White space in the title, line breaks included, shrinks to single spaces, and of the address
    // just the host is shown, without path or query. "about:blank" has no host, so it reads the
    // same as a reply with neither field. Values that are not strings count as absent.
    const struct {
        Json reply;
        QString line;
    } cases[] = {
        {Json {{"title", "Line one\n\n  Line two "}, {"url", "https://example.com/a?b"}},
            QStringLiteral("Line one Line two (example.com)")},
        {Json {{"title", "Only"}}, QStringLiteral("Only")},
        {Json {{"url", "https://site.test/"}}, QStringLiteral("site.test")},
        {Json {{"url", "about:blank"}}, QStringLiteral("a blank page")},
        {Json {{"title", 5}, {"url", 5}}, QStringLiteral("a blank page")},
        {Json::object(), QStringLiteral("a blank page")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetPage::pageLine(c.reply), c.line) << c.reply.dump();
}

TEST(MeetPage, PasswordAndCodeFieldsAreSecret)
{
    // Ordinary fields must stay usable, including ones that ask for personal details such as an
    // e-mail address or a phone number.
    for (const char* name : {"Email or phone", "Search", "Name"})
        EXPECT_FALSE(MeetPage::isSecretField(named(QStringLiteral("e1"), QStringLiteral("textbox"), QString::fromUtf8(name))))
            << name;
    // Names are matched in part, without regard to case and in more than one language. "Footprint"
    // is in the list because it contains the letters "otp": the check would rather hold back a
    // harmless field than miss a secret one.
    for (const char* name : {"One-time code", "Enter OTP", "Card number", "CVC", "Passwort", "Footprint",
             "Verification code", "Your 2FA code", "პაროლი"})
        EXPECT_TRUE(MeetPage::isSecretField(named(QStringLiteral("e1"), QStringLiteral("textbox"), QString::fromUtf8(name))))
            << name;
    // The mark in the snapshot line is enough by itself, since a password field may have no name
    // to go by.
    EXPECT_TRUE(MeetPage::isSecretField(named(QStringLiteral("e1"), QStringLiteral("textbox"), QString(), QStringLiteral(" [password]"))));
}
