/*
 * Checks which role a kind of thread gets from the stored settings. Without a project, a stored
 * value wins over the built-in role. With one, the project's own map is asked first; a project
 * that has no map follows a stored seed, so later app-wide changes pass it by. A last check
 * separates a role that differs from the built-in one from a stored copy of it.
 */
#include "Models/AppSettings.h"

#include "Foundation/Defaults.h"
#include "Foundation/Json.h"

#include <QVariantMap>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(ThreadRoleSettings, BuiltInRolesUntilThePersonChooses)
{
    Defaults defaults(QStringLiteral("test.roles"));
    EXPECT_EQ(AppSettings::threadRoleRaw(ThreadKind::build, defaults), QStringLiteral("codex/gpt-6-astra/"));
    EXPECT_EQ(AppSettings::threadRoleRaw(ThreadKind::research, defaults), QStringLiteral("claude/sonnet"));
    EXPECT_EQ(AppSettings::threadRoleRaw(ThreadKind::long_, defaults), QStringLiteral("claude/fable"));
    defaults.setValue(QStringLiteral("threadRoleExecute"), QStringLiteral("gemini/flash"));
    EXPECT_EQ(AppSettings::threadRoleRaw(ThreadKind::execute, defaults), QStringLiteral("gemini/flash"));
}

TEST(ThreadRoleSettings, ProjectWithoutRolesFollowsTheSeedNotLaterChanges)
{
    Defaults defaults(QStringLiteral("test.roles"));
    const QUuid project = QUuid::createUuid();
    EXPECT_EQ(AppSettings::threadRoleRaw(ThreadKind::build, project, defaults), QStringLiteral("codex/gpt-6-astra/"));
    // The project lookup above leaves a seed with six entries behind. It has to run before the
    // setting changes, because the seed is what keeps this project on the old build role while the
    // lookup without a project moves to claude/opus.
    EXPECT_EQ(defaults.value(QStringLiteral("projectThreadRoles.legacySeed")).toMap().size(), 6);
    defaults.setValue(QStringLiteral("threadModelBuild"), QStringLiteral("claude/opus"));
    EXPECT_EQ(AppSettings::threadRoleRaw(ThreadKind::build, project, defaults), QStringLiteral("codex/gpt-6-astra/"));
    EXPECT_EQ(AppSettings::threadRoleRaw(ThreadKind::build, std::nullopt, defaults), QStringLiteral("claude/opus"));

    defaults.setValue(QStringLiteral("projectThreadRoles.") + uuidText(project),
                      QVariantMap {{QStringLiteral("build"), QStringLiteral("gemini/pro")}});
    EXPECT_EQ(AppSettings::threadRoleRaw(ThreadKind::build, project, defaults), QStringLiteral("gemini/pro"));
    // A kind the map lacks takes the app-wide role.
    EXPECT_EQ(AppSettings::threadRoleRaw(ThreadKind::research, project, defaults), QStringLiteral("claude/sonnet"));
}

TEST(ThreadRoleSettings, ExplicitMeansAnythingButTheBuiltInRoleWithoutEffort)
{
    Defaults defaults(QStringLiteral("test.roles"));
    // The parts are provider, model and effort. An empty effort after the last slash still equals
    // the built-in role; a given effort, another model or another provider each make the role
    // explicit, so a stored value alone is not enough.
    const std::pair<const char*, bool> cases[] = {
        {"codex/gpt-6-astra/", false},
        {"codex/gpt-6-astra/high", true},
        {"codex/gpt-7/", true},
        {"claude/gpt-6-astra", true},
    };
    for (const auto& [stored, explicitRole] : cases) {
        defaults.setValue(QStringLiteral("threadModelDesign"), QString::fromLatin1(stored));
        EXPECT_EQ(AppSettings::hasExplicitThreadRole(ThreadKind::design, std::nullopt, defaults), explicitRole) << stored;
    }
}

} // namespace
