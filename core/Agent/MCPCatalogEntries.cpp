/*
 * Holds the table of built-in servers and the small builders that fill it. hosted() makes an entry
 * for an HTTP endpoint and local() one for a command run on this machine; withPlaceholder() and
 * withKeywords() take a finished entry and return it changed. The support constants handed to the
 * builders decide, per engine, what support(), authentication() and server() later answer.
 * entries() builds the table on its first call and hands out the same one from then on.
 */
#include "core/Agent/MCPCatalog.h"

namespace mirovanti::MCPCatalog {

namespace {

using Kind = MCPCatalogSupport::Kind;

// These constants are constructed at program start, so the table must not be built from another
// file's static initialiser, where they may not exist yet.
const MCPCatalogSupport yes {Kind::supported, {}};
// Makes authentication() replace the entry's OAuth with an "Authorization" header, so the engine's
// user is asked for a token. It fits only vendors whose endpoint also accepts one.
const MCPCatalogSupport token {Kind::tokenOnly, {}};
// The reason is shown to people: server() throws it as the text of its refusal.
const MCPCatalogSupport noOAuth {Kind::unsupported, QStringLiteral("Claude/Codex only \u2014 no agy OAuth sign-in")};
const MCPCatalogSupport archived {Kind::unsupported, QStringLiteral("Archived reference server; no longer maintained")};
// Passed for Claude and Codex where the vendor wants a client registered beforehand. Those entries
// pair it with noOAuth for the third engine, so they are listed but server() refuses them
// everywhere.
const MCPCatalogSupport ownClient {Kind::unsupported, QStringLiteral("Requires your own OAuth client configuration")};

// A null address gives no link at all rather than an empty URL, so callers can test whether there
// is a page to open.
std::optional<QUrl> link(const char* address)
{
    return address ? std::optional(QUrl(QString::fromLatin1(address))) : std::nullopt;
}

// The name stays empty because OAuth uses neither a header nor a variable of ours. `setup` is the
// page where a token is made; it matters for entries marked `token`, since authentication()
// carries it over to the header sign-in.
MCPCatalogAuth oauth(const char* help, const char* setup = nullptr)
{
    return {MCPCatalogAuth::Kind::oauth, {}, QString::fromUtf8(help), link(setup)};
}

// Relies on the default kind of MCPCatalogAuth being none; changing that default would change
// every entry that needs no sign-in.
MCPCatalogAuth none()
{
    return {};
}

QList<QUrl> links(std::initializer_list<const char*> addresses)
{
    QList<QUrl> out;
    for (const char* address : addresses)
        out << QUrl(QString::fromLatin1(address));
    return out;
}

// A vendor's hosted endpoint; `gemini` is how agy takes it.
MCPCatalogEntry hosted(const char* id, const char* name, const char* url, MCPCatalogAuth auth, MCPCatalogSupport gemini,
                       QList<QUrl> docs, const char* icon = nullptr, MCPCatalogSupport claudeAndCodex = yes)
{
    MCPCatalogEntry entry;
    entry.id = QString::fromLatin1(id);
    entry.name = QString::fromUtf8(name);
    entry.transport = ClaudeMCPServers::Transport::http;
    entry.url = QString::fromLatin1(url);
    // Copies the help text before the next line moves `auth` away; in the other order the keywords
    // would be read from a moved-from object.
    entry.keywords = {auth.help};
    entry.auth = std::move(auth);
    // All three engines are named, so support() finds an answer for each of them. Claude and Codex
    // share one, and an engine added to HarnessProvider counts as not supported until it is listed
    // here.
    entry.engines = {{HarnessProvider::claude, claudeAndCodex},
                     {HarnessProvider::codex, claudeAndCodex},
                     {HarnessProvider::gemini, gemini}};
    entry.docs = std::move(docs);
    // Without an icon name the id serves as one: "github" needs none, while "cloudflare-docs"
    // passes "cloudflare" to share the family's icon.
    entry.icon = icon ? QString::fromLatin1(icon) : entry.id;
    return entry;
}

// A server this machine fetches and runs, pinned to one version.
MCPCatalogEntry local(const char* id, const char* name, const char* command, QStringList args, MCPCatalogAuth auth,
                      MCPCatalogSupport support, QList<QUrl> docs, const char* icon)
{
    MCPCatalogEntry entry;
    entry.id = QString::fromLatin1(id);
    entry.name = QString::fromUtf8(name);
    entry.transport = ClaudeMCPServers::Transport::stdio;
    entry.command = QString::fromLatin1(command);
    // Arguments may hold placeholder ids such as "<POSTGRES_DATABASE_URL>"; server() fills them
    // in. The pinned package has to be the first argument without a leading "-", because package()
    // returns that one.
    entry.args = std::move(args);
    entry.keywords = {auth.help};
    entry.auth = std::move(auth);
    // One answer serves every engine, since a local command does not depend on an engine's OAuth
    // sign-in.
    entry.engines = {{HarnessProvider::claude, support}, {HarnessProvider::codex, support},
                     {HarnessProvider::gemini, support}};
    entry.docs = std::move(docs);
    entry.icon = QString::fromLatin1(icon);
    return entry;
}

MCPCatalogEntry withPlaceholder(MCPCatalogEntry entry, MCPCatalogPlaceholder placeholder)
{
    // Takes the help text before the placeholder is moved, and replaces the keywords set by
    // local() instead of adding to them. With two placeholders only the later help would remain.
    entry.keywords = {placeholder.help};
    // The id must match the text in the arguments or environment exactly, angle brackets included,
    // because server() swaps it by plain text replacement.
    entry.placeholders.push_back(std::move(placeholder));
    return entry;
}

// Meant for entries whose sign-in brings no help text; on others it would discard the help that
// hosted() or local() stored as keywords.
MCPCatalogEntry withKeywords(MCPCatalogEntry entry, const char* keywords)
{
    entry.keywords = {QString::fromUtf8(keywords)};
    return entry;
}

const char* const cloudflareTokens = "https://dash.cloudflare.com/profile/api-tokens";
const char* const googlePreview
    = "Requires Developer Preview membership, Cloud project, product and MCP APIs enabled, OAuth client ID/secret. "
      "Request access_type=offline for refresh tokens. Not one-click.";

// The order of the pushes is the order of the table. Each id must be unique, because entry()
// returns the first match, and it also becomes the server's name, so renaming one changes what
// lookups find.
std::vector<MCPCatalogEntry> buildEntries()
{
    std::vector<MCPCatalogEntry> out;
    // Already signs in by header for every engine, so `yes` is enough and `token` is not needed.
    // The name must be exactly "Authorization" for server() to put "Bearer " before a bare token.
    out.push_back(hosted("github", "GitHub", "https://api.githubcopilot.com/mcp/",
        {MCPCatalogAuth::Kind::header, QStringLiteral("Authorization"),
         QStringLiteral("Bearer <PAT>. Create a fine-grained PAT in GitHub Settings > Developer settings. Generic "
                        "engine OAuth registration is not assumed."),
         link("https://github.com/settings/personal-access-tokens/new")},
        yes, links({"https://github.com/github/github-mcp-server", "https://docs.github.com/en/copilot/how-tos/provide-context/use-mcp/use-the-github-mcp-server"})));
    // The usual shape of a vendor with both sign-ins: Claude and Codex show "Remote · OAuth", the
    // third engine shows "Remote · API key" and must be given a token. The URL is the same for
    // both.
    out.push_back(hosted("linear", "Linear", "https://mcp.linear.app/mcp",
        oauth("Alternative: Authorization: Bearer <API_KEY>; create in Linear Settings > Security & access. Optional "
              "read-only endpoint: /mcp/readonly.",
              "https://linear.app/settings/account/security"),
        token, links({"https://linear.app/docs/mcp"})));
    // No token page is given, because no engine is ever asked for a token here: two use OAuth and
    // noOAuth refuses the third.
    out.push_back(hosted("sentry", "Sentry", "https://mcp.sentry.dev/mcp",
        oauth("Optional URL scope: /mcp/<organizationSlug>/<projectSlug>. Hosted setup documents OAuth only."),
        noOAuth, links({"https://docs.sentry.io/product/sentry-mcp/"})));
    out.push_back(hosted("supabase", "Supabase", "https://mcp.supabase.com/mcp",
        oauth("Alternative: Authorization: Bearer <PAT>, created in account access tokens. Optional project_ref=<id> "
              "and read_only=true query parameters.",
              "https://supabase.com/dashboard/account/tokens"),
        token, links({"https://supabase.com/docs/guides/getting-started/mcp"})));
    out.push_back(hosted("stripe", "Stripe", "https://mcp.stripe.com",
        oauth("Alternative: Authorization: Bearer <AGENT_API_KEY>. Create an agent API key using the Stripe key guide; "
              "do not substitute an arbitrary Stripe key.",
              "https://docs.stripe.com/keys#agent-keys"),
        token, links({"https://docs.stripe.com/mcp"})));
    out.push_back(hosted("vercel", "Vercel", "https://mcp.vercel.com",
        oauth("No static Vercel API-token alternative established in the setup guide."), noOAuth,
        links({"https://vercel.com/docs/mcp/vercel-mcp"})));
    out.push_back(hosted("cloudflare", "Cloudflare API", "https://mcp.cloudflare.com/mcp",
        oauth("Alternative: Authorization: Bearer <CLOUDFLARE_API_TOKEN>. Create a scoped user/account token in the "
              "dashboard.",
              cloudflareTokens),
        token, links({"https://developers.cloudflare.com/agents/model-context-protocol/mcp-servers-for-cloudflare/"}),
        "cloudflare"));
    // With none() and `yes`, server() ignores whatever token it is given and just copies the URL;
    // the caption reads "Remote · No sign-in".
    out.push_back(hosted("cloudflare-docs", "Cloudflare Documentation", "https://docs.mcp.cloudflare.com/mcp", none(),
        yes, links({"https://github.com/cloudflare/mcp-server-cloudflare/tree/main/apps/docs-vectorize"}), "cloudflare"));
    out.push_back(hosted("cloudflare-browser", "Cloudflare Browser Run", "https://browser.mcp.cloudflare.com/mcp",
        oauth("Alternative: Authorization: Bearer <API_TOKEN> with Browser Run permissions. For multiple accounts, "
              "pass account_id to tools or a cf-account-id header.",
              cloudflareTokens),
        token,
        links({"https://github.com/cloudflare/mcp-server-cloudflare/tree/main/apps/browser-rendering",
               "https://developers.cloudflare.com/browser-rendering/"}),
        "cloudflare"));
    out.push_back(hosted("cloudflare-containers", "Cloudflare Containers", "https://containers.mcp.cloudflare.com/mcp",
        oauth("No product-specific static-token setup confirmed."), noOAuth,
        links({"https://github.com/cloudflare/mcp-server-cloudflare/tree/main/apps/sandbox-container"}), "cloudflare"));
    out.push_back(hosted("cloudflare-dex", "Cloudflare DEX", "https://dex.mcp.cloudflare.com/mcp",
        oauth("Requires Zero Trust DEX access. No product-specific static-token setup confirmed."), noOAuth,
        links({"https://github.com/cloudflare/mcp-server-cloudflare/tree/main/apps/dex-analysis"}), "cloudflare"));
    // The optional account header lives only in the help text; server() adds no header besides the
    // sign-in one.
    out.push_back(hosted("cloudflare-casb", "Cloudflare One CASB", "https://casb.mcp.cloudflare.com/mcp",
        oauth("Alternative: Authorization: Bearer <API_TOKEN> with CASB permissions. Optional cf-account-id header "
              "for account selection.",
              cloudflareTokens),
        token, links({"https://github.com/cloudflare/mcp-server-cloudflare/tree/main/apps/cloudflare-one-casb"}),
        "cloudflare"));
    out.push_back(hosted("cloudflare-blog", "Cloudflare Blog", "https://blog.mcp.cloudflare.com/mcp", none(), yes,
        links({"https://github.com/cloudflare/mcp-server-cloudflare"}), "cloudflare"));
    out.push_back(hosted("notion", "Notion", "https://mcp.notion.com/mcp",
        oauth("Use OAuth for the hosted service. A Notion integration API token is not a documented replacement."),
        noOAuth, links({"https://developers.notion.com/docs/mcp"})));
    out.push_back(hosted("figma", "Figma", "https://mcp.figma.com/mcp",
        oauth("Only approved MCP clients. Claude Code and Codex are listed. No personal-access-token replacement "
              "established."),
        noOAuth,
        links({"https://help.figma.com/hc/en-us/articles/32132100833559",
               "https://developers.figma.com/docs/figma-mcp-server/"})));
    out.push_back(hosted("slack", "Slack", "https://mcp.slack.com/mcp",
        oauth("Registered Slack client required; no DCR. Official Claude/Codex integrations document OAuth. Generic "
              "clients require an approved internal/Marketplace app and client credentials. Do not substitute "
              "arbitrary bot tokens."),
        noOAuth, links({"https://docs.slack.dev/ai/mcp-server", "https://api.slack.com/authentication/oauth-v2"})));
    // Marked archived for every engine, so server() refuses it before looking at the placeholder.
    // The caption still names the pinned package, as "-y" is skipped as a flag and the database
    // URL comes after the package.
    out.push_back(withPlaceholder(
        local("postgres", "PostgreSQL Reference (Archived)", "npx",
              {QStringLiteral("-y"), QStringLiteral("@modelcontextprotocol/server-postgres@0.6.2"),
               QStringLiteral("<POSTGRES_DATABASE_URL>")},
              none(), archived, links({"https://github.com/modelcontextprotocol/servers-archived/tree/main/src/postgres"}),
              "postgresql"),
        {QStringLiteral("<POSTGRES_DATABASE_URL>"), QStringLiteral("Postgres database url"),
         QStringLiteral("No separate MCP authentication. Required database URL contains database credentials. "
                        "Archived reference, not a maintained PostgreSQL vendor server.")}));
    // none() carries no help text, so the requirements are attached as keywords instead.
    out.push_back(withKeywords(
        local("playwright", "Playwright", "npx", {QStringLiteral("-y"), QStringLiteral("@playwright/mcp@0.0.86")},
              none(), yes, links({"https://github.com/microsoft/playwright-mcp"}), "playwright"),
        "Requires Node.js 18+ and a browser runtime. No vendor-hosted endpoint; local HTTP is available with --port."));
    out.push_back(hosted("context7", "Context7", "https://mcp.context7.com/mcp",
        oauth("Alternative: Authorization: Bearer <API_KEY>, created in Context7 dashboard. Current client docs also "
              "accept Context7-API-Key.",
              "https://context7.com/dashboard"),
        token, links({"https://github.com/upstash/context7", "https://context7.com/docs"})));
    // Both token forms in the help work through server(): a pasted "Basic ..." value is sent as it
    // is, while a bare service-account key gets "Bearer " in front.
    out.push_back(hosted("atlassian", "Atlassian (Jira / Confluence)", "https://mcp.atlassian.com/v2/mcp",
        oauth("Alternative if admin enables API tokens: Authorization: Basic <base64(email:api_token)>. Admin-created "
              "service-account API keys use Authorization: Bearer <API_KEY>. Token-based tool availability may be "
              "limited.",
              "https://id.atlassian.com/manage-profile/security/api-tokens"),
        token,
        links({"https://support.atlassian.com/atlassian-rovo-mcp-server/docs/getting-started-with-the-atlassian-remote-mcp-server/",
               "https://github.com/atlassian/atlassian-mcp-server"})));
    // The "?login" query belongs to the OAuth sign-in. For the token-only engine tokenEndpoint()
    // strips it, and it recognises this entry by its id, so the id must change in both places.
    out.push_back(hosted("huggingface", "Hugging Face", "https://huggingface.co/mcp?login",
        oauth("Alternative: https://huggingface.co/mcp with Authorization: Bearer <HF_TOKEN>; create a user access "
              "token in Settings > Access Tokens.",
              "https://huggingface.co/settings/tokens"),
        token, links({"https://huggingface.co/docs/hub/en/hf-mcp-server"})));
    out.push_back(hosted("neon", "Neon", "https://mcp.neon.tech/mcp",
        oauth("Alternative: Authorization: Bearer <NEON_API_KEY>, created in Neon Console > Settings > API keys.",
              "https://neon.com/docs/manage/api-keys"),
        token, links({"https://neon.com/docs/ai/neon-mcp-server", "https://github.com/neondatabase/mcp-server-neon"})));
    // The help has to spell out which part of the token to paste, because server() checks only for
    // blank text and line breaks.
    out.push_back(hosted("planetscale", "PlanetScale", "https://mcp.pscale.dev/mcp/planetscale",
        oauth("Alternative: Authorization: Bearer <SERVICE_TOKEN>, the secret of a PlanetScale service token created "
              "in the organization settings; send neither the token ID nor the id:secret pair.",
              "https://planetscale.com/docs/api/reference/service-tokens"),
        token,
        links({"https://planetscale.com/docs/connect/mcp", "https://planetscale.com/blog/planetscale-mcp-server"})));
    // The URL is the OAuth endpoint; tokenEndpoint() switches to "/v2/mcp" for the engine that
    // takes only a token, again by matching the id.
    out.push_back(hosted("firecrawl", "Firecrawl", "https://mcp.firecrawl.dev/v2/mcp-oauth",
        oauth("Alternative: https://mcp.firecrawl.dev/v2/mcp with Authorization: Bearer <FIRECRAWL_API_KEY>, created "
              "in the dashboard; that endpoint also permits limited keyless tools.",
              "https://www.firecrawl.dev/app/api-keys"),
        token, links({"https://docs.firecrawl.dev/mcp-server", "https://github.com/firecrawl/firecrawl-mcp-server"})));
    out.push_back(withKeywords(
        hosted("exa", "Exa", "https://mcp.exa.ai/mcp", none(), yes,
               links({"https://docs.exa.ai/reference/exa-mcp", "https://github.com/exa-labs/exa-mcp-server"})),
        "Optional OAuth at https://mcp.exa.ai/mcp?login. Optional x-api-key header for plan limits, with an API key "
        "created in the Exa dashboard."));
    // "stdio" also lacks a leading "-", but package() stops at the first such argument, so the
    // package has to stay ahead of it.
    out.push_back(local("brave-search", "Brave Search", "npx",
        {QStringLiteral("-y"), QStringLiteral("@brave/brave-search-mcp-server@2.1.4"), QStringLiteral("--transport"),
         QStringLiteral("stdio")},
        {MCPCatalogAuth::Kind::env, QStringLiteral("BRAVE_API_KEY"),
         QStringLiteral("Create a Brave Search API key in the developer dashboard."),
         link("https://api-dashboard.search.brave.com/app/keys")},
        yes, links({"https://github.com/brave/brave-search-mcp-server"}), "brave"));
    // local() takes no environment, so it is set on the entry just pushed; nothing may be pushed
    // in between. The key has to equal the sign-in's variable name, because server() then
    // overwrites this sample text with the token. Under another key the sample would be passed on
    // next to it.
    out.back().env = {{QStringLiteral("BRAVE_API_KEY"), QStringLiteral("<BRAVE_API_KEY>")}};
    // uvx needs no confirming flag, so the package is the only argument and package() returns it
    // at once.
    out.push_back(local("fetch", "Fetch Reference", "uvx", {QStringLiteral("mcp-server-fetch@2026.10.24")}, none(), yes,
        links({"https://github.com/modelcontextprotocol/servers/tree/main/src/fetch"}), "modelcontextprotocol"));
    // "ABSOLUTE" in the id makes server() insist on a leading "/": "/home/me/docs" is filled in as
    // the last argument, "docs" is refused.
    out.push_back(withPlaceholder(
        local("filesystem", "Filesystem Reference", "npx",
              {QStringLiteral("-y"), QStringLiteral("@modelcontextprotocol/server-filesystem@2026.8.31"),
               QStringLiteral("<ABSOLUTE_ALLOWED_DIRECTORY>")},
              none(), yes, links({"https://github.com/modelcontextprotocol/servers/tree/main/src/filesystem"}),
              "modelcontextprotocol"),
        {QStringLiteral("<ABSOLUTE_ALLOWED_DIRECTORY>"), QStringLiteral("Absolute allowed directory"),
         QStringLiteral("Required: at least one allowed directory. Optional --read-only.")}));
    // The placeholder is absent from the arguments; it stands in the environment set right below.
    // The server is added as "memory-reference", not under its id.
    out.push_back(withPlaceholder(
        local("memory", "Memory Reference", "npx",
              {QStringLiteral("-y"), QStringLiteral("@modelcontextprotocol/server-memory@2026.8.31")}, none(), yes,
              links({"https://github.com/modelcontextprotocol/servers/tree/main/src/memory"}), "modelcontextprotocol"),
        {QStringLiteral("<ABSOLUTE_PROJECT_MEMORY_JSONL>"), QStringLiteral("Absolute project memory jsonl"),
         QStringLiteral("Choose a writable absolute memory path. Its parent directory must exist.")}));
    // server() fills environment values like arguments, so entering "/data/memory.jsonl" yields
    // MEMORY_FILE_PATH=/data/memory.jsonl.
    out.back().env = {{QStringLiteral("MEMORY_FILE_PATH"), QStringLiteral("<ABSOLUTE_PROJECT_MEMORY_JSONL>")}};
    // The icon name differs from the id here, so it must be given. With ownClient and noOAuth no
    // engine can add the entry; it still appears with its help text.
    out.push_back(hosted("google-drive", "Google Drive", "https://drivemcp.googleapis.com/mcp/v1", oauth(googlePreview),
        noOAuth, links({"https://developers.google.com/workspace/drive/api/guides/mcp"}), "googledrive", ownClient));
    out.push_back(hosted("google-calendar", "Google Calendar", "https://calendarmcp.googleapis.com/mcp/v1",
        oauth(googlePreview), noOAuth, links({"https://developers.google.com/workspace/calendar/api/guides/mcp"}),
        "googlecalendar", ownClient));
    // The null icon is there only to reach the last parameter, and it makes the icon fall back to
    // the id.
    out.push_back(hosted("asana", "Asana", "https://mcp.asana.com/v2/mcp",
        oauth("Pre-register an MCP app in Asana developer console; client ID/secret and matching redirect URI "
              "required. No DCR. Not one-click in the current adapter.",
              "https://app.asana.com/0/my-apps"),
        noOAuth,
        links({"https://developers.asana.com/docs/using-asanas-mcp-server",
               "https://developers.asana.com/docs/integrating-with-asanas-mcp-server"}),
        nullptr, ownClient));
    // The token-only engine uses this same US endpoint; the EU address appears in the help alone
    // and is not chosen by any code here.
    out.push_back(hosted("postman", "Postman", "https://mcp.postman.com/minimal",
        oauth("US OAuth is recommended. Alternative: Authorization: Bearer <POSTMAN_API_KEY>, created in your account's "
              "API keys. The EU endpoint https://mcp.eu.postman.com/minimal takes an API key only.",
              "https://learning.postman.com/docs/developer/postman-api/authentication/"),
        token, links({"https://learning.postman.com/docs/developer/postman-mcp-server/"})));
    out.push_back(hosted("intercom", "Intercom", "https://mcp.intercom.com/mcp",
        oauth("US-hosted workspaces only per guide. Alternative: Authorization: Bearer <ACCESS_TOKEN>; "
              "create/configure an app in Intercom Developer Hub.",
              "https://developers.intercom.com/docs/build-an-integration/learn-more/authentication"),
        token, links({"https://developers.intercom.com/docs/guides/mcp"})));
    // Without a token page, like the other OAuth-only vendors, since noOAuth turns the third
    // engine away before any token is asked for.
    out.push_back(hosted("webflow", "Webflow", "https://mcp.webflow.com/mcp",
        oauth("Authorize sites. A Webflow account with at least one accessible site is required."), noOAuth,
        links({"https://developers.webflow.com/mcp/reference/overview"})));
    out.push_back(hosted("microsoft-learn", "Microsoft Learn", "https://learn.microsoft.com/api/mcp", none(), yes,
        links({"https://learn.microsoft.com/en-us/training/support/mcp"})));
    out.push_back(hosted("openai-docs", "OpenAI Developer Docs", "https://developers.openai.com/mcp", none(), yes,
        links({"https://developers.openai.com/resources/docs-mcp"})));
    out.push_back(hosted("svelte", "Svelte", "https://mcp.svelte.dev/mcp", none(), yes,
        links({"https://svelte.dev/docs/mcp/remote-setup"})));
    return out;
}

} // namespace

const std::vector<MCPCatalogEntry>& entries()
{
    // A function-local static is built once even when several threads make the first call
    // together. The vector is const and never resized, so references and the pointers returned by
    // entry() remain valid.
    static const std::vector<MCPCatalogEntry> table = buildEntries();
    return table;
}

} // namespace mirovanti::MCPCatalog
