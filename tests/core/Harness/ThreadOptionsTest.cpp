/*
 * Pins the text forms and fallbacks of the options a thread is started with. A ThreadRole is read
 * from and written to a provider/model/effort string, a requested permission is mapped to the
 * choice that an engine offers, and thread kinds and other enums are read from text. Reading is
 * forgiving for roles and for threadKindTolerant, but strict for enumFromString and JsonDecoder.
 */
#include "core/Foundation/Json.h"
#include "core/Harness/ThreadOptions.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(ThreadRole, ParsesStoredText)
{
    struct Case {
        const char* text;
        HarnessProvider provider;
        const char* model;
        const char* effort;
    };
    // The first part counts as a provider only if it matches exactly and a slash follows.
    // Otherwise the whole text is the model and the provider is Claude, so "Claude/opus" and
    // "gpt/x/y" stay in one piece. Empty text means Claude with opus, but "gemini/" keeps its
    // empty model. Parts after the effort are dropped.
    const Case cases[] = {
        {"", HarnessProvider::claude, "opus", ""},
        {"sonnet", HarnessProvider::claude, "sonnet", ""},
        {"Claude/opus", HarnessProvider::claude, "Claude/opus", ""},
        {"gpt/x/y", HarnessProvider::claude, "gpt/x/y", ""},
        {"gemini/", HarnessProvider::gemini, "", ""},
        {"/", HarnessProvider::claude, "/", ""},
        {"claude/opus/high/extra", HarnessProvider::claude, "opus", "high"},
        {"codex/gpt-5/", HarnessProvider::codex, "gpt-5", ""},
        {"codex/gpt-5/medium", HarnessProvider::codex, "gpt-5", "medium"},
    };
    for (const Case& c : cases) {
        const ThreadRole role = ThreadRole::fromStored(QString::fromUtf8(c.text));
        // The outer parentheses keep the macro from splitting the braces at their commas.
        EXPECT_EQ(role, (ThreadRole {c.provider, QString::fromUtf8(c.model), QString::fromUtf8(c.effort)})) << c.text;
    }
}

TEST(ThreadRole, StoredFormRoundTrips)
{
    const ThreadRole roles[] = {
        {HarnessProvider::codex, QStringLiteral("gpt-5"), QString()},
        {HarnessProvider::claude, QStringLiteral("opus"), QString()},
        {HarnessProvider::gemini, QStringLiteral("pro"), QStringLiteral("high")},
    };
    // With no effort, Codex still writes the last slash, while Claude leaves it out. Both forms
    // read back to the same role.
    EXPECT_EQ(roles[0].stored(), QStringLiteral("codex/gpt-5/"));
    EXPECT_EQ(roles[1].stored(), QStringLiteral("claude/opus"));
    EXPECT_EQ(roles[2].stored(), QStringLiteral("gemini/pro/high"));
    for (const ThreadRole& role : roles)
        EXPECT_EQ(ThreadRole::fromStored(role.stored()), role);
}

TEST(ThreadRole, StoredTextRoundTrips)
{
    struct Case {
        const char* text;
        HarnessProvider provider;
        const char* model;
        const char* effort;
        // What is written back may differ from what was read: "sonnet" gains its provider,
        // "codex/gpt-5" its last slash, and "claude/opus/max/extra" loses its fourth part.
        const char* stored;
    };
    const Case cases[] = {
        {"codex/gpt-5/high", HarnessProvider::codex, "gpt-5", "high", "codex/gpt-5/high"},
        {"codex/gpt-5", HarnessProvider::codex, "gpt-5", "", "codex/gpt-5/"},
        {"gemini/flash", HarnessProvider::gemini, "flash", "", "gemini/flash"},
        {"claude/opus/max/extra", HarnessProvider::claude, "opus", "max", "claude/opus/max"},
        {"sonnet", HarnessProvider::claude, "sonnet", "", "claude/sonnet"},
        {"other/model", HarnessProvider::claude, "other/model", "", "claude/other/model"},
        {"", HarnessProvider::claude, "opus", "", "claude/opus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ThreadRole role = ThreadRole::fromStored(QString::fromUtf8(c.text));
        EXPECT_EQ(role.provider, c.provider);
        EXPECT_EQ(role.model, QString::fromUtf8(c.model));
        EXPECT_EQ(role.effort, QString::fromUtf8(c.effort));
        EXPECT_EQ(role.stored(), QString::fromUtf8(c.stored));
    }
}

TEST(ThreadRole, ClaudeModelIsExactAndClaudeOnly)
{
    EXPECT_EQ((ThreadRole {HarnessProvider::claude, QStringLiteral("haiku"), {}}.claudeModel()), HarnessModel::haiku);
    // The match is case-sensitive, and below, a model name that Claude knows gives nothing under
    // another provider.
    EXPECT_FALSE((ThreadRole {HarnessProvider::claude, QStringLiteral("Opus"), {}}.claudeModel()));
    EXPECT_FALSE((ThreadRole {HarnessProvider::codex, QStringLiteral("opus"), {}}.claudeModel()));
    // A default role yields no model flag. The effort flag does not depend on the model, as the
    // next check shows with an empty one.
    EXPECT_FALSE(ThreadRole {}.modelFlag());
    EXPECT_EQ((ThreadRole {HarnessProvider::codex, {}, QStringLiteral("low")}.effortFlag()), QStringLiteral("low"));
}

TEST(HarnessPermission, EveryEngineOffersFullAccessOnly)
{
    for (HarnessProvider provider : allCases<HarnessProvider>()) {
        ASSERT_EQ(permissionChoices(provider).size(), 1u);
        EXPECT_EQ(storedPermissions(provider), std::vector {HarnessPermission::bypassPermissions});
        const PermissionChoice choice = permissionChoices(provider).front();
        EXPECT_EQ(choice.label, QStringLiteral("Full Access"));
        EXPECT_EQ(choice.id(), QStringLiteral("bypassPermissions"));
        EXPECT_EQ(choice.symbol(), QStringLiteral("bolt"));
        // Whatever mode is asked for, the engine's one choice is returned. A note appears exactly
        // when the mode asked for differs from the one that runs.
        for (HarnessPermission mode : allCases<HarnessPermission>()) {
            EXPECT_EQ(choiceOn(mode, provider), choice);
            EXPECT_EQ(translationNote(mode, provider).has_value(), mode != HarnessPermission::bypassPermissions);
        }
    }
    // The sandbox value belongs to the Codex choice; the same mode on Claude has none.
    EXPECT_EQ(choiceOn(HarnessPermission::plan, HarnessProvider::codex).codexSandbox(), QStringLiteral("danger-full-access"));
    EXPECT_FALSE(choiceOn(HarnessPermission::plan, HarnessProvider::claude).codexSandbox());
    // A note names the mode asked for, the engine, the mode that runs instead and the command-line
    // flag used for it, which differs between the three engines.
    EXPECT_EQ(translationNote(HarnessPermission::plan, HarnessProvider::claude),
              QStringLiteral("Plan Only runs on Claude as Full Access (--permission-mode bypassPermissions)."));
    EXPECT_EQ(translationNote(HarnessPermission::sandboxed, HarnessProvider::codex),
              QStringLiteral("Sandboxed Full Access runs on Codex as Full Access (--sandbox danger-full-access)."));
    EXPECT_EQ(translationNote(HarnessPermission::acceptEdits, HarnessProvider::gemini),
              QStringLiteral("Workspace Write runs on Gemini as Full Access (--dangerously-skip-permissions)."));
}

TEST(ThreadKind, TolerantConstructorLowercasesButDoesNotTrim)
{
    // Case is ignored, but a leading space makes the text unknown. Unknown or missing text becomes
    // build, so reading a kind this way does not fail.
    EXPECT_EQ(threadKindTolerant(QStringLiteral("Design")), ThreadKind::design);
    EXPECT_EQ(threadKindTolerant(std::nullopt), ThreadKind::build);
    EXPECT_EQ(threadKindTolerant(QStringLiteral(" research")), ThreadKind::build);
    EXPECT_EQ(threadKindTolerant(QStringLiteral("LONG")), ThreadKind::long_);
    // The plain enum lookup is strict: a capital letter is enough to find nothing.
    EXPECT_FALSE(enumFromString<ThreadKind>(u"Research"));
    EXPECT_EQ(claudeFallback(ThreadKind::orchestrate), HarnessModel::fable);
    // Adding a kind means changing this count.
    EXPECT_EQ(allCases<ThreadKind>().size(), 6u);
}

TEST(HarnessOptions, EncodeAsRawTextAndRefuseUnknownText)
{
    // The enumerator ends in an underscore because default is a C++ keyword; the text written has
    // none.
    EXPECT_EQ(Json(HarnessPermission::default_), Json("default"));
    EXPECT_EQ(JsonDecoder(Json("gemini")).decode<HarnessProvider>(), HarnessProvider::gemini);
    // Decoding throws on unknown text instead of choosing a fallback, and "Opus" is unknown
    // because of its capital letter.
    EXPECT_THROW(JsonDecoder(Json("Opus")).decode<HarnessModel>(), DecodeError);
}

} // namespace
