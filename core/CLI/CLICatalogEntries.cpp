/*
 * Holds the built-in tool catalog as data: three static lists of rows, which all() joins into the
 * one list the lookups read. The small helpers above the lists build the variables and isolation
 * of a row, so that a row states only names, files and texts. Each list is built on the first call
 * of its function and is constant from then on. The rows copy string constants of namespace scope,
 * so the lists should be asked for only after static initialisation is over, or those strings may
 * still be empty.
 */
#include "core/CLI/CLICatalogEntries.h"

namespace mirovanti::CLICatalogEntries {

namespace {

// Where the npm and pnpm rows sign in and ask who is signed in.
const QString npmRegistryArgument = QStringLiteral("--registry=https://registry.npmjs.org/");
// The public GitLab service the glab probe asks.
const QString gitLabHost = QStringLiteral("gitlab.com");

// Names a variable that is to hold the tool's own folder, such as GH_CONFIG_DIR. Only the
// variable's name is recorded, because the folder differs from project to project and cannot be
// part of a constant row.
CLIVariable directory(const char* name)
{
    // The outer braces fill the variant in CLIVariable and the named struct picks its alternative.
    // Directory and File both begin with a name, so the explicit type is what keeps them apart.
    // Latin-1 is enough as long as variable names stay ASCII.
    return {CLIVariable::Directory {QString::fromLatin1(name)}};
}

// For tools that want the path of a file instead of a folder. The path is relative to the tool's
// folder, so several variables can share it: the aws row points AWS_CONFIG_FILE at "config" and
// AWS_SHARED_CREDENTIALS_FILE at "credentials" side by side.
CLIVariable file(const char* name, const char* relativePath)
{
    // Both members are strings, so swapping the two arguments would still compile and would
    // produce a variable named after the file. The variable's name comes first.
    return {CLIVariable::File {QString::fromLatin1(name), QString::fromLatin1(relativePath)}};
}

// Takes no variable name, because this kind always stands for XDG_CONFIG_HOME. The argument is the
// subfolder the tool itself uses below it, "configstore" for firebase and "pnpm" for pnpm. The
// variable reaches every XDG-aware program in the session, so both rows that use this helper also
// carry CLICatalog::xdgNote; a new one needs that note too.
CLIVariable xdgConfigHome(const char* subfolder)
{
    // CLIIsolation::xdgSubfolders reads the subfolder back from here.
    return {CLIVariable::XdgConfigHome {QString::fromLatin1(subfolder)}};
}

// For a token the developer makes in the browser and pastes. A row whose sign-in is pasteToken
// needs one of these among its variables, since it holds the name under which the pasted text
// reaches the tool, along with the help text and the page where the token is made.
CLIVariable pastedToken(const char* name, const char* help, const char* url)
{
    // Two variants are nested here: the outer holds the Token, and the token's capture holds
    // Pasted. The help is prose and is read as UTF-8, so it may contain any character. The name
    // and the URL are read as Latin-1 and must stay ASCII, because a UTF-8 character of two bytes
    // would turn into two wrong ones.
    return {CLIVariable::Token {QString::fromLatin1(name),
                                {CLITokenCapture::Pasted {QString::fromUtf8(help), QUrl(QString::fromLatin1(url))}}}};
}

// For a token the tool's own sign-in leaves in a text file of its folder. The pattern needs a
// capture group, and group 1 is the token itself, without the text around it. The vercel row's
// pattern, applied to {"token": "abc"}, gives abc; an empty value does not match, because the
// group asks for at least one character.
CLIVariable fileToken(const char* name, const char* relativePath, const char* pattern)
{
    // The pattern is stored as plain text and is not compiled here, so a mistake in it shows
    // neither at build time nor when the list is built, only once the pattern is used.
    return {CLIVariable::Token {QString::fromLatin1(name),
                                {CLITokenCapture::File {QString::fromLatin1(relativePath), QString::fromLatin1(pattern)}}}};
}

// The usual isolation of a supported tool. Without a note, as in the flyctl row, the note is
// absent; an empty text would instead give a note that is present but blank. The note is a C
// string, so rows whose note includes the QString xdgNote fill the struct with braces themselves.
CLIIsolation isolation(std::vector<CLIVariable> variables, const char* note = nullptr)
{
    // The values are positional: variables, note, unsupportedReason. The last two have the same
    // type, so reordering these members in CLIIsolation would still compile and would turn every
    // note into a reason, making isSupported() false for the tool. The same holds for the two
    // helpers below and for the rows that use bare braces.
    return {std::move(variables), note ? std::optional(QString::fromUtf8(note)) : std::nullopt, std::nullopt};
}

// The note of a tool that stays signed out until it signs in here.
CLIIsolation signedOutUntilSignIn(std::vector<CLIVariable> variables, const QString& command)
{
    // The command is set into the middle of the sentence, so a row passes it as the developer
    // types it: "vercel" gives "Until you sign in here, vercel is signed out in this project; …".
    // The rows that use this helper isolate the tool by a token variable alone, with no folder or
    // file variable beside it.
    return {std::move(variables),
            QStringLiteral("Until you sign in here, ") + command
                + QStringLiteral(" is signed out in this project; your global login is never used."),
            std::nullopt};
}

// Marks a tool that is listed but cannot be isolated. The list of variables stays empty, which
// agrees with the rule that such a tool adds nothing to any environment.
CLIIsolation unsupportedBecause(const char* reason)
{
    // The reason goes into the third place and the note stays absent. isSupported() tests only
    // whether a reason is present, so even an empty text here would mark the tool as unsupported.
    return {{}, std::nullopt, QString::fromUtf8(reason)};
}

} // namespace

// The first group of the joined catalog. Its rows use designated initialisers, which C++ accepts
// only in the order the struct declares its members, so a new field must be written at its
// declared place. Fields left out take their defaults: stripe has no statusCommand and so no probe
// to run, aws has no icon and gets a logo drawn from its name, and supabase has a probe but no
// accountPattern to read an account from its output.
const std::vector<CLICatalogEntry>& existing()
{
    // In the gh row GH_TOKEN is both stripped and set: the developer's own value must be removed
    // before the project's is put in, or the project's would be lost. The pattern ^\s*(\S+)\s*$
    // accepts output of a single word, so a message such as "not logged in" yields no account.
    // Patterns that contain )" need the raw-string delimiter "re", or the literal would end early.
    // For aws, AWS_EC2_METADATA_DISABLED stops the tool from falling back to the credentials of
    // the cloud machine it runs on.
    static const std::vector<CLICatalogEntry> entries {
        {
            .id = "gh",
            .name = "GitHub",
            .command = "gh",
            .signIn = CLISignIn::pasteToken(),
            .statusCommand = QStringList {"gh", "api", "user", "--jq", ".login"},
            .accountPattern = R"(^\s*(\S+)\s*$)",
            .installCommand = QStringList {"brew", "install", "gh"},
            .icon = "github",
            .strippedVariables = {"GH_TOKEN", "GITHUB_TOKEN", "GH_ENTERPRISE_TOKEN", "GITHUB_ENTERPRISE_TOKEN", "GH_HOST"},
            .keywords = {"github", "git", "pull request", "repo"},
            .isolation = isolation({directory("GH_CONFIG_DIR"),
                                    pastedToken("GH_TOKEN", "Create a personal access token (repo, read:org) and paste it here.",
                                                "https://github.com/settings/tokens")},
                                   "Browser sign-in would also write to the shared system keyring, so Mirovanti keeps a "
                                   "pasted token. GH_CONFIG_DIR keeps this project's gh separate from your global login."),
        },
        {
            .id = "vercel",
            .name = "Vercel",
            .command = "vercel",
            .signIn = CLISignIn::command({"vercel", "login", "--global-config", "<cliDir>"}),
            .statusCommand = QStringList {"vercel", "whoami"},
            .accountPattern = R"(^\s*(\S+)\s*$)",
            .installCommand = QStringList {"npm", "install", "-g", "vercel"},
            .icon = "vercel",
            .strippedVariables = {"VERCEL_ARTIFACTS_TOKEN"},
            .keywords = {"deploy", "hosting", "next.js"},
            .isolation = signedOutUntilSignIn({fileToken("VERCEL_TOKEN", "auth.json", R"re("token"\s*:\s*"([^"]+)")re")},
                                              "vercel"),
        },
        {
            .id = "supabase",
            .name = "Supabase",
            .command = "supabase",
            .signIn = CLISignIn::pasteToken(),
            .statusCommand = QStringList {"supabase", "projects", "list", "--output", "json"},
            .installCommand = QStringList {"brew", "install", "supabase/tap/supabase"},
            .icon = "supabase",
            .keywords = {"postgres", "database", "backend"},
            .isolation = signedOutUntilSignIn({pastedToken("SUPABASE_ACCESS_TOKEN",
                                                           "Create a personal access token and paste it here.",
                                                           "https://supabase.com/dashboard/account/tokens")},
                                              "supabase"),
        },
        {
            .id = "wrangler",
            .name = "Cloudflare",
            .command = "wrangler",
            .signIn = CLISignIn::pasteToken(),
            .statusCommand = QStringList {"wrangler", "whoami"},
            .accountPattern = R"(associated with the email (\S+))",
            .installCommand = QStringList {"npm", "install", "-g", "wrangler"},
            .icon = "cloudflare",
            .strippedVariables = {"CLOUDFLARE_API_KEY", "CLOUDFLARE_EMAIL", "CF_API_KEY", "CF_EMAIL", "CF_API_TOKEN"},
            .keywords = {"workers", "pages", "wrangler", "edge"},
            .isolation = signedOutUntilSignIn({pastedToken("CLOUDFLARE_API_TOKEN", "Create an API token and paste it here.",
                                                           "https://dash.cloudflare.com/profile/api-tokens")},
                                              "wrangler"),
        },
        {
            .id = "flyctl",
            .name = "Fly",
            .command = "flyctl",
            .signIn = CLISignIn::command({"flyctl", "auth", "login"}),
            .statusCommand = QStringList {"flyctl", "auth", "whoami", "--json"},
            .accountPattern = R"re("email"\s*:\s*"([^"]+)")re",
            .signOutCommand = QStringList {"flyctl", "auth", "logout"},
            .installCommand = QStringList {"brew", "install", "flyctl"},
            .icon = "flydotio",
            .strippedVariables = {"FLY_API_TOKEN"},
            .keywords = {"fly", "deploy", "hosting"},
            .isolation = isolation({directory("FLY_CONFIG_DIR")}),
        },
        {
            .id = "aws",
            .name = "AWS",
            .command = "aws",
            .signIn = CLISignIn::command({"aws", "configure"}),
            .statusCommand = QStringList {"aws", "sts", "get-caller-identity", "--output", "json", "--no-cli-pager"},
            .accountPattern = R"re("Arn"\s*:\s*"([^"]+)")re",
            .installCommand = QStringList {"brew", "install", "awscli"},
            .strippedVariables = {"AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_SECURITY_TOKEN",
                                  "AWS_PROFILE", "AWS_DEFAULT_PROFILE", "AWS_WEB_IDENTITY_TOKEN_FILE", "AWS_ROLE_ARN",
                                  "AWS_ROLE_SESSION_NAME", "AWS_CONTAINER_CREDENTIALS_RELATIVE_URI",
                                  "AWS_CONTAINER_CREDENTIALS_FULL_URI", "AWS_CONTAINER_AUTHORIZATION_TOKEN",
                                  "AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE"},
            .fixedVariables = {{"AWS_EC2_METADATA_DISABLED", "true"}},
            .keywords = {"amazon", "s3", "ec2", "lambda", "cloud"},
            .isolation = isolation({file("AWS_CONFIG_FILE", "config"), file("AWS_SHARED_CREDENTIALS_FILE", "credentials")},
                                   "Access keys only. SSO sign-in shares ~/.aws/sso/cache with your global profiles and "
                                   "is not isolated here. Access keys are stored as a file in this project's config folder."),
        },
        {
            .id = "stripe",
            .name = "Stripe",
            .command = "stripe",
            .signIn = CLISignIn::pasteToken(),
            .installCommand = QStringList {"brew", "install", "stripe/stripe-cli/stripe"},
            .icon = "stripe",
            .keywords = {"payments", "billing", "webhooks"},
            .isolation = signedOutUntilSignIn({pastedToken("STRIPE_API_KEY",
                                                           "Paste a secret or restricted API key for this project.",
                                                           "https://dashboard.stripe.com/apikeys")},
                                              "stripe"),
        },
        {
            .id = "firebase",
            .name = "Firebase",
            .command = "firebase",
            .signIn = CLISignIn::command({"firebase", "login", "--no-localhost"}),
            .statusCommand = QStringList {"firebase", "login:list"},
            .accountPattern = R"(Logged in as (\S+))",
            .signOutCommand = QStringList {"firebase", "logout"},
            .installCommand = QStringList {"npm", "install", "-g", "firebase-tools"},
            .icon = "firebase",
            .strippedVariables = {"FIREBASE_TOKEN", "GOOGLE_APPLICATION_CREDENTIALS", "GOOGLE_OAUTH_ACCESS_TOKEN"},
            .keywords = {"google", "hosting", "firestore"},
            .isolation = {{xdgConfigHome("configstore")}, CLICatalog::xdgNote, std::nullopt},
        },
    };
    // Callers get a reference to the one static list, so a call after the first costs nothing and
    // copies no row.
    return entries;
}

// The second group of the joined catalog; each of its rows has a status probe and a list of
// variables to strip. Where a token is pasted, its variable also stands in the strip list, so a
// global login cannot show through when the project has no token yet. The glab probe names its
// host outright, and GITLAB_HOST and GL_HOST are stripped, so the answer concerns the same service
// the pasted token is for. npm and pnpm likewise name one registry in both sign-in and probe;
// changing just one of the two would ask the wrong registry who is signed in.
const std::vector<CLICatalogEntry>& added()
{
    static const std::vector<CLICatalogEntry> entries {
        {
            .id = "glab",
            .name = "GitLab",
            .command = "glab",
            .signIn = CLISignIn::pasteToken(),
            .statusCommand = QStringList {"glab", "api", "user", "--hostname", gitLabHost},
            .accountPattern = R"re("username"\s*:\s*"([^"]+)")re",
            .installCommand = QStringList {"brew", "install", "glab"},
            .icon = "gitlab",
            .strippedVariables = {"GITLAB_TOKEN", "GITLAB_ACCESS_TOKEN", "OAUTH_TOKEN", "GITLAB_HOST", "GL_HOST"},
            .keywords = {"gitlab", "merge request", "git"},
            .isolation = isolation({directory("GLAB_CONFIG_DIR"),
                                    pastedToken("GITLAB_TOKEN", "Create a GitLab personal access token and paste it here.",
                                                "https://gitlab.com/-/user_settings/personal_access_tokens")},
                                   "GitLab only; self-hosted instances need a separate host configuration."),
        },
        {
            .id = "netlify",
            .name = "Netlify",
            .command = "netlify",
            .signIn = CLISignIn::pasteToken(),
            .statusCommand = QStringList {"netlify", "api", "getCurrentUser"},
            .accountPattern = R"re("email"\s*:\s*"([^"]+)")re",
            .installCommand = QStringList {"npm", "install", "-g", "netlify-cli"},
            .icon = "netlify",
            .strippedVariables = {"NETLIFY_AUTH_TOKEN"},
            .keywords = {"deploy", "hosting", "jamstack"},
            .isolation = isolation({pastedToken("NETLIFY_AUTH_TOKEN",
                                                "Create a personal access token in Applications settings and paste it here.",
                                                "https://app.netlify.com/user/applications")},
                                   "Uses a personal access token; SSO teams may require explicit token access."),
        },
        {
            .id = "railway",
            .name = "Railway",
            .command = "railway",
            .signIn = CLISignIn::pasteToken(),
            .statusCommand = QStringList {"railway", "whoami", "--json"},
            .accountPattern = R"re("email"\s*:\s*"([^"]+)")re",
            .installCommand = QStringList {"brew", "install", "railway"},
            .icon = "railway",
            .strippedVariables = {"RAILWAY_API_TOKEN", "RAILWAY_TOKEN"},
            .keywords = {"deploy", "hosting"},
            .isolation = isolation({pastedToken("RAILWAY_API_TOKEN",
                                                "Create an account token, not a project token, and paste it here.",
                                                "https://railway.com/account/tokens")},
                                   "Use an account token; project tokens do not support the same account commands."),
        },
        {
            .id = "render",
            .name = "Render",
            .command = "render",
            .signIn = CLISignIn::pasteToken(),
            .statusCommand = QStringList {"render", "workspaces", "--output", "json", "--confirm"},
            .installCommand = QStringList {"brew", "install", "render"},
            .icon = "render",
            .strippedVariables = {"RENDER_API_KEY"},
            .keywords = {"deploy", "hosting"},
            .isolation = isolation({pastedToken("RENDER_API_KEY", "Create an API key in Account settings and paste it here.",
                                                "https://dashboard.render.com/u/settings")},
                                   "Authenticates the account; choose the intended workspace before resource commands."),
        },
        {
            .id = "heroku",
            .name = "Heroku",
            .command = "heroku",
            .signIn = CLISignIn::pasteToken(),
            .statusCommand = QStringList {"heroku", "auth:whoami"},
            .accountPattern = R"((?m)^([^\s@]+@[^\s@]+)$)",
            .installCommand = QStringList {"brew", "install", "heroku/brew/heroku"},
            .strippedVariables = {"HEROKU_API_KEY"},
            .keywords = {"deploy", "hosting", "salesforce"},
            .isolation = isolation({pastedToken("HEROKU_API_KEY", "Copy your API key from Account settings and paste it here.",
                                                "https://dashboard.heroku.com/account")},
                                   "API access only; Git SSH credentials are separate."),
        },
        {
            .id = "gcloud",
            .name = "Google Cloud",
            .command = "gcloud",
            .signIn = CLISignIn::command({"gcloud", "auth", "login", "--no-launch-browser"}),
            .statusCommand = QStringList {"gcloud", "projects", "list", "--limit=1", "--format=json"},
            .installCommand = QStringList {"brew", "install", "--cask", "gcloud-cli"},
            .icon = "googlecloud",
            .strippedVariables = {"CLOUDSDK_AUTH_ACCESS_TOKEN", "CLOUDSDK_AUTH_ACCESS_TOKEN_FILE",
                                  "CLOUDSDK_AUTH_CREDENTIAL_FILE_OVERRIDE", "CLOUDSDK_CORE_ACCOUNT",
                                  "CLOUDSDK_ACTIVE_CONFIG_NAME", "GOOGLE_APPLICATION_CREDENTIALS"},
            .fixedVariables = {{"CLOUDSDK_CORE_CHECK_GCE_METADATA", "false"}},
            .keywords = {"gcp", "google", "gcloud", "cloud"},
            .isolation = isolation({directory("CLOUDSDK_CONFIG")},
                                   "CLI credentials only; Application Default Credentials are separate. Not supported on "
                                   "hosts with ambient Google Cloud metadata credentials."),
        },
        {
            .id = "az",
            .name = "Azure",
            .command = "az",
            .signIn = CLISignIn::command({"az", "login", "--use-device-code"}),
            .statusCommand = QStringList {"az", "account", "get-access-token", "--query", "tenant", "--output", "tsv"},
            .signOutCommand = QStringList {"az", "logout"},
            .installCommand = QStringList {"brew", "install", "azure-cli"},
            .strippedVariables = {"AZURE_CLIENT_ID", "AZURE_CLIENT_SECRET", "AZURE_TENANT_ID", "AZURE_FEDERATED_TOKEN_FILE",
                                  "AZURE_CORE_ENCRYPT_TOKEN_CACHE", "AZURE_CORE_ALLOW_BROKER"},
            .keywords = {"microsoft", "azure", "cloud"},
            .isolation = isolation({directory("AZURE_CONFIG_DIR")},
                                   "Uses a private file cache; the OS broker and encrypted shared cache must remain disabled."),
        },
        {
            .id = "doctl",
            .name = "DigitalOcean",
            .command = "doctl",
            .signIn = CLISignIn::pasteToken(),
            .statusCommand = QStringList {"doctl", "account", "get", "--format", "Email", "--no-header"},
            .accountPattern = R"((?m)^([^\s@]+@[^\s@]+)$)",
            .installCommand = QStringList {"brew", "install", "doctl"},
            .icon = "digitalocean",
            .strippedVariables = {"DIGITALOCEAN_ACCESS_TOKEN", "DIGITALOCEAN_CONTEXT"},
            .keywords = {"droplet", "cloud", "kubernetes"},
            .isolation = isolation({file("DIGITALOCEAN_CONFIG", "config.yaml"),
                                    pastedToken("DIGITALOCEAN_ACCESS_TOKEN", "Create a personal access token and paste it here.",
                                                "https://cloud.digitalocean.com/account/api/tokens")},
                                   "Uses the project's default authentication context."),
        },
        {
            .id = "neonctl",
            .name = "Neon",
            .command = "neonctl",
            .signIn = CLISignIn::pasteToken(),
            .statusCommand = QStringList {"neonctl", "me", "--output", "json"},
            .installCommand = QStringList {"npm", "install", "-g", "neonctl"},
            .icon = "neon",
            .strippedVariables = {"NEON_API_KEY"},
            .keywords = {"postgres", "database", "serverless"},
            .isolation = isolation({pastedToken("NEON_API_KEY",
                                                "Create an API key in Neon Console account settings and paste it here.",
                                                "https://console.neon.tech/")},
                                   "Uses an API key; explicit profile flags override this selection."),
        },
        {
            .id = "turso",
            .name = "Turso",
            .command = "turso",
            .signIn = CLISignIn::pasteToken(),
            .statusCommand = QStringList {"turso", "auth", "whoami"},
            .accountPattern = R"((?m)^(\S+)$)",
            .installCommand = QStringList {"brew", "install", "tursodatabase/tap/turso"},
            .icon = "turso",
            .strippedVariables = {"TURSO_API_TOKEN"},
            .keywords = {"sqlite", "libsql", "database"},
            .isolation = isolation({directory("TURSO_CONFIG_FOLDER"),
                                    pastedToken("TURSO_API_TOKEN", "Sign in in the browser, then paste the platform token shown.",
                                                "https://api.turso.tech?redirect=false")},
                                   "Use a platform token, not a database token."),
        },
        {
            .id = "sentry-cli",
            .name = "Sentry",
            .command = "sentry-cli",
            .signIn = CLISignIn::pasteToken(),
            .statusCommand = QStringList {"sentry-cli", "info", "--no-defaults"},
            .accountPattern = R"((?m)^\s*User:\s*(\S+)\s*$)",
            .installCommand = QStringList {"npm", "install", "-g", "@sentry/cli"},
            .icon = "sentry",
            .strippedVariables = {"SENTRY_AUTH_TOKEN", "SENTRY_API_KEY"},
            .keywords = {"errors", "monitoring", "sourcemaps"},
            .isolation = isolation({pastedToken("SENTRY_AUTH_TOKEN", "Create a user auth token and paste it here.",
                                                "https://sentry.io/settings/account/api/auth-tokens/")},
                                   "For sentry-cli; the newer sentry CLI has different authentication precedence."),
        },
        {
            .id = "eas",
            .name = "Expo EAS",
            .command = "eas",
            .signIn = CLISignIn::pasteToken(),
            .statusCommand = QStringList {"eas", "whoami"},
            .installCommand = QStringList {"npm", "install", "-g", "eas-cli"},
            .icon = "expo",
            .strippedVariables = {"EXPO_TOKEN"},
            .keywords = {"expo", "react native", "mobile", "build"},
            .isolation = isolation({pastedToken("EXPO_TOKEN", "Create an access token and paste it here.",
                                                "https://expo.dev/settings/access-tokens")},
                                   "Expo authentication only; Apple and Google submission credentials are separate."),
        },
        {
            .id = "npm",
            .name = "npm",
            .command = "npm",
            .signIn = CLISignIn::command({"npm", "login", "--auth-type=web", npmRegistryArgument}),
            .statusCommand = QStringList {"npm", "whoami", npmRegistryArgument},
            .accountPattern = R"((?m)^(\S+)$)",
            .installCommand = QStringList {"brew", "install", "node"},
            .icon = "npm",
            .strippedVariables = {"NPM_TOKEN", "NODE_AUTH_TOKEN", "NPM_CONFIG_USERCONFIG", "NPM_CONFIG_GLOBALCONFIG",
                                  "npm_config_userconfig", "npm_config_globalconfig", "NPM_CONFIG_//*", "npm_config_//*"},
            .keywords = {"node", "registry", "publish", "package"},
            .isolation = isolation({file("NPM_CONFIG_USERCONFIG", "npmrc"), file("NPM_CONFIG_GLOBALCONFIG", "global-npmrc")},
                                   "Authenticates the npm registry; other registries need their own scoped credentials. "
                                   "Global npm settings are replaced by this project's."),
        },
        {
            .id = "pnpm",
            .name = "pnpm",
            .command = "pnpm",
            .signIn = CLISignIn::command({"pnpm", "login", npmRegistryArgument}),
            .statusCommand = QStringList {"pnpm", "whoami", npmRegistryArgument},
            .accountPattern = R"((?m)^(\S+)$)",
            .installCommand = QStringList {"npm", "install", "-g", "pnpm"},
            .icon = "pnpm",
            .strippedVariables = {"NPM_TOKEN", "NODE_AUTH_TOKEN", "PNPM_CONFIG_NPMRC_AUTH_FILE", "npm_config_//*",
                                  "NPM_CONFIG_//*"},
            .keywords = {"node", "registry", "publish", "package"},
            .isolation = {{xdgConfigHome("pnpm"), file("PNPM_CONFIG_NPMRC_AUTH_FILE", "npmrc")},
                          QStringLiteral("Requires pnpm 12.16 or later; older releases use different auth storage. ")
                              + CLICatalog::xdgNote,
                          std::nullopt},
        },
        {
            .id = "pulumi",
            .name = "Pulumi",
            .command = "pulumi",
            .signIn = CLISignIn::command({"pulumi", "login"}),
            .statusCommand = QStringList {"pulumi", "whoami"},
            .accountPattern = R"((?m)^(\S+)$)",
            .installCommand = QStringList {"brew", "install", "pulumi"},
            .icon = "pulumi",
            .strippedVariables = {"PULUMI_ACCESS_TOKEN", "PULUMI_CREDENTIAL_STORE", "PULUMI_BACKEND_URL"},
            .keywords = {"infrastructure", "iac", "cloud"},
            .isolation = isolation({directory("PULUMI_HOME")},
                                   "Pulumi Cloud login only; cloud-provider credentials remain separate."),
        },
        {
            .id = "op",
            .name = "1Password",
            .command = "op",
            .signIn = CLISignIn::pasteToken(),
            .statusCommand = QStringList {"op", "user", "get", "--me", "--format", "json"},
            .accountPattern = R"re("name"\s*:\s*"([^"]+)")re",
            .installCommand = QStringList {"brew", "install", "--cask", "1password-cli"},
            .icon = "1password",
            .strippedVariables = {"OP_SERVICE_ACCOUNT_TOKEN", "OP_CONNECT_HOST", "OP_CONNECT_TOKEN", "OP_SESSION_*"},
            .keywords = {"secrets", "passwords", "vault"},
            .isolation = isolation({directory("OP_CONFIG_DIR"),
                                    pastedToken("OP_SERVICE_ACCOUNT_TOKEN",
                                                "Create a service account with access to the vaults this project needs, "
                                                "then paste its token.",
                                                "https://developer.1password.com/docs/service-accounts/get-started/")},
                                   "Service accounts only; personal desktop sessions are not used."),
        },
        {
            .id = "hf",
            .name = "Hugging Face",
            .command = "hf",
            .signIn = CLISignIn::pasteToken(),
            .statusCommand = QStringList {"hf", "auth", "whoami"},
            .accountPattern = R"((?m)^([A-Za-z0-9][A-Za-z0-9_-]*)\s*$)",
            .installCommand = QStringList {"brew", "install", "hf"},
            .icon = "huggingface",
            .strippedVariables = {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN"},
            .keywords = {"huggingface", "models", "datasets", "ai"},
            .isolation = isolation({file("HF_TOKEN_PATH", "token"), file("HF_STORED_TOKENS_PATH", "stored_tokens"),
                                    pastedToken("HF_TOKEN", "Create an access token and paste it here.",
                                                "https://huggingface.co/settings/tokens")},
                                   "Hub API authentication only; Git credential helpers are separate. The model cache "
                                   "stays shared."),
        },
    };
    // all() takes a begin and an end from separate calls of this function, which works only
    // because both calls return this same object.
    return entries;
}

// Tools the catalog shows without offering to isolate them. They stay in the list so that a search
// for "docker" finds an entry with a reason instead of nothing. Their sign-in is written as a
// command with no arguments, because a sign-in left out would default to pasteToken; this way
// signInCommand() is empty and no token is asked for.
const std::vector<CLICatalogEntry>& unsupported()
{
    // These rows keep an install command but have no probe, no sign-out and no variables to strip
    // or fix. To move a tool into one of the other lists, replacing the reason is not enough: it
    // also needs a real sign-in, the variables that separate its login, and the strip list for the
    // developer's own credentials.
    static const std::vector<CLICatalogEntry> entries {
        {
            .id = "docker",
            .name = "Docker",
            .command = "docker",
            .signIn = CLISignIn::command({}),
            .installCommand = QStringList {"brew", "install", "docker"},
            .icon = "docker",
            .keywords = {"containers", "registry"},
            .isolation = unsupportedBecause(
                "Registry logins go to the system credential helper; DOCKER_CONFIG alone does not isolate them."),
        },
        {
            .id = "kubectl",
            .name = "Kubernetes",
            .command = "kubectl",
            .signIn = CLISignIn::command({}),
            .installCommand = QStringList {"brew", "install", "kubernetes-cli"},
            .icon = "kubernetes",
            .keywords = {"k8s", "kubernetes", "cluster"},
            .isolation = unsupportedBecause(
                "Needs an imported kubeconfig, and its credential plugins can use your global cloud logins."),
        },
        {
            .id = "pscale",
            .name = "PlanetScale",
            .command = "pscale",
            .signIn = CLISignIn::command({}),
            .installCommand = QStringList {"brew", "install", "planetscale/tap/pscale"},
            .icon = "planetscale",
            .keywords = {"mysql", "postgres", "database"},
            .isolation = unsupportedBecause("The CLI reads the shared credential store while starting, even with service tokens."),
        },
    };
    // Rows from here also reach callers of CLICatalog::entries and entry, so code that builds an
    // environment or starts a sign-in has to ask isSupported() first.
    return entries;
}

// Joins the three groups into the list behind every catalog lookup. The order here is the order
// search returns. Ids are not checked for duplicates: a second row with an id already in use would
// still appear in a search, but CLICatalog::entry could never reach it.
const std::vector<CLICatalogEntry>& all()
{
    // The lambda runs once, on the first call. C++ makes other threads wait while a local static
    // is being initialised, so the list is complete before anyone reads it, and being const it
    // needs no lock afterwards.
    static const std::vector<CLICatalogEntry> entries = [] {
        // A copy, so the joined rows are separate objects from those in existing(). A pointer from
        // CLICatalog::entry therefore never equals the address of a row in one of the three lists;
        // compare ids, not addresses.
        std::vector<CLICatalogEntry> joined = existing();
        // Growing the vector may move its rows, which does no harm while nothing points into it
        // yet. Once the static is set, it must not grow, or the entry pointers already handed out
        // would dangle.
        joined.insert(joined.end(), added().begin(), added().end());
        // Appended last, so tools that cannot be isolated come after all supported ones in the
        // catalog and in search results.
        joined.insert(joined.end(), unsupported().begin(), unsupported().end());
        return joined;
    }();
    return entries;
}

} // namespace mirovanti::CLICatalogEntries
