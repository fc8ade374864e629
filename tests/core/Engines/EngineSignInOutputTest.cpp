#include "Engines/EngineSignInOutput.h"
#include "Harness/HarnessItem.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using Role = EngineSignInOutput::NoteRole;

namespace {

HarnessItem signInNote(const QString& text, bool isError = true)
{
    HarnessItem note(QStringLiteral("n"), HarnessItem::Kind::note, text);
    note.setIsError(isError);
    return note;
}

} // namespace

TEST(EngineSignInOutput, NoteRoles)
{
    struct Case {
        const char* name;
        HarnessItem row;
        Role role;
    };
    for (const Case& c : std::vector<Case> {
             {"not signed in", signInNote(QStringLiteral("Not signed in \u2014 sign in to the CLI, then send again: 401")),
              Role::card},
             {"the same text as a plain note", signInNote(QStringLiteral("Not signed in \u2014 x"), false), Role::none},
             {"agy prompt with an address",
              signInNote(QStringLiteral("Visit the following URL: https://accounts.google.com/o/oauth2/auth?x=1")),
              Role::card},
             {"agy not logged in", signInNote(QStringLiteral("You are Not logged into Antigravity")), Role::card},
             {"agy prompt without an address", signInNote(QStringLiteral("Waiting for authentication...")),
              Role::hidden},
             {"any other error", signInNote(QStringLiteral("Command failed")), Role::none},
             {"not a note", HarnessItem(QStringLiteral("a"), HarnessItem::Kind::assistant, "Not signed in \u2014 "),
              Role::none},
         })
        EXPECT_EQ(EngineSignInOutput::noteRole(c.row), c.role) << c.name;
}
