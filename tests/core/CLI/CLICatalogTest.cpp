// The built-in catalog of command-line tools: its rows, lookup and search.

#include "core/CLI/CLICatalog.h"
#include "core/CLI/CLICatalogEntries.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Pins the built-in tool catalog to literal values: its order, lookup, search, sign-in data, notes
// and unsupported reasons. A deliberate change to a row checked here therefore needs the same
// change in these tests. Search results arrive as pointers, which ids turns into a list of ids in
// result order, so that a failed comparison prints names; named fetches one row for checks on
// single fields.
QStringList ids(const std::vector<const CLICatalogEntry*>& entries)
{
    QStringList out;
    for (const CLICatalogEntry* entry : entries)
        out << entry->id;
    return out;
}

// The id must be in the catalog: the result is a reference and has no way to say that nothing was
// found.
const CLICatalogEntry& named(const char* id)
{
    const CLICatalogEntry* entry = CLICatalog::entry(QString::fromLatin1(id));
    EXPECT_NE(entry, nullptr) << id;
    return *entry;
}

} // namespace

TEST(CLICatalog, HoldsTheTwentyEightToolsInTheirOrder)
{
    const auto& entries = CLICatalog::entries();
    QStringList order;
    for (const CLICatalogEntry& entry : entries)
        order << entry.id;
    // The order is part of the contract, because search returns its hits in this order too.
    EXPECT_EQ(order,
              QStringList({"gh", "vercel", "supabase", "wrangler", "flyctl", "aws", "stripe", "firebase", "glab", "netlify",
                           "railway", "render", "heroku", "gcloud", "az", "doctl", "neonctl", "turso", "sentry-cli", "eas",
                           "npm", "pnpm", "pulumi", "op", "hf", "docker", "kubectl", "pscale"}));
    // The three groups add up to the whole list, 8 + 17 + 3 = 28, so a row added to a group
    // changes a count here as well.
    EXPECT_EQ(CLICatalogEntries::existing().size(), 8u);
    EXPECT_EQ(CLICatalogEntries::added().size(), 17u);
    EXPECT_EQ(CLICatalogEntries::unsupported().size(), 3u);
    for (const CLICatalogEntry& entry : entries) {
        SCOPED_TRACE(entry.id.toStdString());
        // The id doubles as the name of the executable in every row, sentry-cli included.
        EXPECT_EQ(entry.command, entry.id);
        EXPECT_TRUE(entry.installCommand && !entry.installCommand->isEmpty());
        EXPECT_FALSE(entry.keywords.isEmpty());
        EXPECT_FALSE(entry.note() && entry.isolation.unsupportedReason) << "a note or a reason, never both";
        // An invalid QRegularExpression throws nothing and simply never matches, so a broken
        // pattern would otherwise show up only as an account that is not found.
        if (entry.accountPattern)
            EXPECT_TRUE(QRegularExpression(*entry.accountPattern).isValid());
    }
}

// Lookup respects letter case and search does not: "GH" finds no entry, while the query "HUB"
// finds GitHub.
TEST(CLICatalog, LooksUpByExactIDAndSearchesInCatalogOrder)
{
    EXPECT_EQ(CLICatalog::entry(QStringLiteral("GH")), nullptr);
    EXPECT_EQ(CLICatalog::entry(QStringLiteral("gh"))->name, "GitHub");
    EXPECT_EQ(CLICatalog::entry(QStringLiteral("nope")), nullptr);

    struct Case {
        const char* query;
        QStringList found;
    };
    // White space is trimmed at the ends of a query but kept inside it: "  pull request\n" finds
    // gh, and the same words with two spaces between them find nothing. Hits are not ranked, so
    // "kubernetes" gives doctl, the 16th row, before kubectl, the 27th.
    const Case cases[] = {
        {"HUB", {"gh"}},
        {"kubernetes", {"doctl", "kubectl"}},
        {"registry", {"npm", "pnpm", "docker"}},
        {"  pull request\n", {"gh"}},
        {"pull  request", {}},
        {"salesforce", {"heroku"}},
        {"Hugging", {"hf"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(CLICatalog::search(QString::fromLatin1(c.query))), c.found) << c.query;
    // A query that is blank after trimming filters nothing, so the unsupported tools are among the
    // 28 rows too.
    EXPECT_EQ(CLICatalog::search(QStringLiteral("  \n")).size(), 28u);
    EXPECT_EQ(CLICatalog::search(QString()).size(), 28u);
}

TEST(CLICatalog, RowsCarryTheirProbesIconsAndSignIns)
{
    // With no status command there is no output to read, so the row has no account pattern either.
    const CLICatalogEntry& stripe = named("stripe");
    EXPECT_FALSE(stripe.statusCommand);
    EXPECT_FALSE(stripe.accountPattern);
    for (const char* id : {"aws", "heroku", "az"})
        EXPECT_TRUE(named(id).icon.isEmpty()) << id;
    EXPECT_EQ(named("gh").icon, "github");

    // The row keeps <cliDir> as literal text, since the real folder differs from project to
    // project.
    EXPECT_EQ(named("vercel").signInCommand(), QStringList({"vercel", "login", "--global-config", "<cliDir>"}));
    // gh signs in with a pasted token, so there is no command to run.
    EXPECT_TRUE(named("gh").signInCommand().isEmpty());
    EXPECT_EQ(*named("glab").statusCommand, QStringList({"glab", "api", "user", "--hostname", "gitlab.com"}));
    EXPECT_EQ(named("npm").signInCommand(),
              QStringList({"npm", "login", "--auth-type=web", "--registry=https://registry.npmjs.org/"}));
    // Both values switch the metadata lookup off although they are opposites: one variable is
    // named for disabling it, the other for checking it.
    EXPECT_EQ(named("aws").fixedVariables.value("AWS_EC2_METADATA_DISABLED"), "true");
    EXPECT_EQ(named("gcloud").fixedVariables.value("CLOUDSDK_CORE_CHECK_GCE_METADATA"), "false");

    // Every paste-token tool has exactly one pasted token; vercel alone reads its token from a file.
    for (const CLICatalogEntry& entry : CLICatalog::entries()) {
        SCOPED_TRACE(entry.id.toStdString());
        int pasted = 0;
        int fromFile = 0;
        // get_if gives null for a variable that is no token, such as a folder, and skips it. The
        // conditional then yields one of the two counters itself, and ++ raises that one; a
        // capture that is not Pasted counts as read from a file.
        for (const CLIVariable& variable : entry.isolation.variables)
            if (const auto* token = std::get_if<CLIVariable::Token>(&variable.value))
                (std::holds_alternative<CLITokenCapture::Pasted>(token->capture.value) ? pasted : fromFile)++;
        if (entry.signIn.kind == CLISignIn::Kind::pasteToken)
            EXPECT_EQ(pasted, 1);
        else
            EXPECT_EQ(pasted, 0);
        EXPECT_EQ(fromFile, entry.id == QLatin1String("vercel") ? 1 : 0);
    }
    // The position matters: std::get throws if the second variable of gh's row is not a token.
    const auto& ghToken = std::get<CLIVariable::Token>(named("gh").isolation.variables[1].value);
    const auto& ghPasted = std::get<CLITokenCapture::Pasted>(ghToken.capture.value);
    EXPECT_EQ(ghPasted.help, "Create a personal access token (repo, read:org) and paste it here.");
    EXPECT_EQ(ghPasted.url.path(), "/settings/tokens");
}

TEST(CLICatalog, NotesAndUnsupportedReasons)
{
    EXPECT_EQ(named("vercel").note(),
              "Until you sign in here, vercel is signed out in this project; your global login is never used.");
    EXPECT_EQ(named("stripe").note(),
              "Until you sign in here, stripe is signed out in this project; your global login is never used.");
    EXPECT_EQ(named("firebase").note(), CLICatalog::xdgNote);
    // This note has two parts, the tool's own version requirement and then the shared XDG note,
    // hence a check at each end.
    EXPECT_TRUE(named("pnpm").note()->startsWith("Requires pnpm 12.16 or later"));
    EXPECT_TRUE(named("pnpm").note()->endsWith(CLICatalog::xdgNote));
    EXPECT_FALSE(named("flyctl").note());
    EXPECT_EQ(named("pnpm").isolation.xdgSubfolders(), QStringList({"pnpm"}));
    EXPECT_EQ(named("gh").isolation.tokenVariables(), QStringList({"GH_TOKEN"}));

    const std::pair<const char*, const char*> reasons[] = {
        {"docker", "Registry logins go to the system credential helper; DOCKER_CONFIG alone does not isolate them."},
        {"kubectl", "Needs an imported kubeconfig, and its credential plugins can use your global cloud logins."},
        {"pscale", "The CLI reads the shared credential store while starting, even with service tokens."},
    };
    for (const auto& [id, reason] : reasons) {
        SCOPED_TRACE(id);
        const CLICatalogEntry& entry = named(id);
        EXPECT_FALSE(entry.isSupported());
        EXPECT_EQ(entry.isolation.unsupportedReason, reason);
        // The kind of an unsupported row still says command although its command is empty, so the
        // kind alone does not tell whether a tool can be signed in; isSupported does.
        EXPECT_EQ(entry.signIn.kind, CLISignIn::Kind::command);
        EXPECT_TRUE(entry.signInCommand().isEmpty());
        EXPECT_FALSE(entry.statusCommand || entry.signOutCommand);
        EXPECT_TRUE(entry.isolation.variables.empty() && entry.strippedVariables.isEmpty()
                    && entry.fixedVariables.isEmpty());
        EXPECT_TRUE(entry.installCommand);
    }
    int supported = 0;
    // Each true adds 1, so the sum is the 28 rows less the 3 unsupported ones.
    for (const CLICatalogEntry& entry : CLICatalog::entries())
        supported += entry.isSupported();
    EXPECT_EQ(supported, 25);
}
