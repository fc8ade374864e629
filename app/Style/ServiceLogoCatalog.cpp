/*
 * Holds the table of known services and loads their marks on demand. The static rows are turned
 * once into a hash keyed by slug; assetURL consults that hash to decide whether a mark may be
 * looked up, and image turns the resulting path into an SVG renderer that it caches. Colour and
 * mark are tied together: a row's hex value alone decides both, so a service cannot have one
 * without the other here.
 */
#include "app/Style/ServiceLogoCatalog.h"

#include "app/Style/AppResources.h"

#include <QSvgRenderer>
#include <memory>
#include <unordered_map>

namespace mirovanti::ServiceLogoCatalog {

namespace {

// Plain pointers to string literals, which lets the whole table be a compile-time constant; the Qt
// strings are made when entries() is first called.
struct ServiceRow {
    const char* slug;
    const char* title;
    const char* hex; // null: no brand colour, and no mark either
};

// The marks are simple-icons' (resources/ServiceLogos); a row with a colour ships its mark.
constexpr ServiceRow serviceRows[] = {
    { "github", "GitHub", "181717" },
    { "gitlab", "GitLab", "FC6D26" },
    { "vercel", "Vercel", "000000" },
    { "netlify", "Netlify", "00C7B7" },
    { "supabase", "Supabase", "3FCF8E" },
    { "cloudflare", "Cloudflare", "F38020" },
    { "flydotio", "Fly.io", "24175B" },
    { "railway", "Railway", "0B0D0E" },
    { "render", "Render", "000000" },
    { "heroku", "Heroku", nullptr },
    { "amazonwebservices", "Amazon Web Services", nullptr },
    { "googlecloud", "Google Cloud", "4285F4" },
    { "firebase", "Firebase", "DD2C00" },
    { "stripe", "Stripe", "635BFF" },
    { "docker", "Docker", "2496ED" },
    { "kubernetes", "Kubernetes", "326CE5" },
    { "digitalocean", "DigitalOcean", "0080FF" },
    { "neon", "Neon", "34D59A" },
    { "planetscale", "PlanetScale", "000000" },
    { "turso", "Turso", "4FF8D2" },
    { "sentry", "Sentry", "362D59" },
    { "expo", "Expo", "1C2024" },
    { "npm", "npm", "CB3837" },
    { "pnpm", "pnpm", "F69220" },
    { "deno", "Deno", "000000" },
    { "rust", "Rust", "000000" },
    { "linear", "Linear", "5E6AD2" },
    { "notion", "Notion", "000000" },
    { "figma", "Figma", "F24E1E" },
    { "slack", "Slack", nullptr },
    { "postgresql", "PostgreSQL", "4169E1" },
    { "mysql", "MySQL", "4479A1" },
    { "mongodb", "MongoDB", "47A248" },
    { "redis", "Redis", "FF4438" },
    { "sqlite", "SQLite", "003B57" },
    { "playwright", "Playwright", nullptr },
    { "atlassian", "Atlassian", "0052CC" },
    { "jira", "Jira", "0052CC" },
    { "confluence", "Confluence", "172B4D" },
    { "huggingface", "Hugging Face", "FFD21E" },
    { "firecrawl", "Firecrawl", nullptr },
    { "exa", "Exa", nullptr },
    { "brave", "Brave", "FB542B" },
    { "openai", "OpenAI", nullptr },
    { "anthropic", "Anthropic", "191919" },
    { "googlegemini", "Google Gemini", "8E75B2" },
    { "google", "Google", "4285F4" },
    { "googledrive", "Google Drive", "4285F4" },
    { "googlecalendar", "Google Calendar", "4285F4" },
    { "twilio", "Twilio", nullptr },
    { "1password", "1Password", "145FE4" },
    { "tailscale", "Tailscale", "242424" },
    { "ngrok", "ngrok", "1F1E37" },
    { "datadog", "Datadog", "632CA6" },
    { "grafana", "Grafana", "F46800" },
    { "posthog", "PostHog", "000000" },
    { "shopify", "Shopify", "7AB55C" },
    { "wordpress", "WordPress", "21759B" },
    { "hubspot", "HubSpot", "FF7A59" },
    { "salesforce", "Salesforce", nullptr },
    { "zapier", "Zapier", "FF4F00" },
    { "airtable", "Airtable", "18BFFF" },
    { "asana", "Asana", "F06A6A" },
    { "trello", "Trello", "0052CC" },
    { "discord", "Discord", "5865F2" },
    { "telegram", "Telegram", "26A5E4" },
    { "resend", "Resend", "000000" },
    { "auth0", "Auth0", "EB5424" },
    { "clerk", "Clerk", "6C47FF" },
    { "prisma", "Prisma", "2D3748" },
    { "terraform", "Terraform", "844FBA" },
    { "homebrew", "Homebrew", "FBB040" },
    { "apple", "Apple", "000000" },
    { "microsoft", "Microsoft", nullptr },
    { "microsoftazure", "Microsoft Azure", nullptr },
    { "x", "X", "000000" },
    { "youtube", "YouTube", "FF0000" },
    { "context7", "Context7", nullptr },
};

} // namespace

// The hash is built by the first call and not changed afterwards, so the reference, and iterators
// taken from it, stay valid between calls. That is why callers may compare a constFind from one
// call with the cend of another.
const QHash<QString, ServiceLogoEntry>& entries()
{
    static const QHash<QString, ServiceLogoEntry> table = [] {
        QHash<QString, ServiceLogoEntry> rows;
        // Slugs must be unique, because inserting a key again replaces the earlier row. A null
        // hex, as for "heroku", becomes an empty optional and hasAsset false; "github" gets its
        // colour and hasAsset true.
        for (const ServiceRow& row : serviceRows)
            rows.insert(QString::fromLatin1(row.slug),
                { QString::fromUtf8(row.title), row.hex ? std::optional(QString::fromLatin1(row.hex)) : std::nullopt,
                    row.hex != nullptr });
        return rows;
    }();
    return table;
}

// An unknown slug and a known one without a mark give the same empty result, so a caller that must
// tell them apart has to look in entries(). The slug doubles as the resource's file name, so
// renaming one in the table means renaming its SVG too.
std::optional<QString> assetURL(const QString& slug)
{
    const auto row = entries().constFind(slug);
    if (row == entries().cend() || !row->hasAsset)
        return std::nullopt;
    return AppResources::path(slug, QStringLiteral("svg"), QStringLiteral("ServiceLogos"));
}

// The returned renderer belongs to the cache and callers must not delete it. Entries are not
// removed and each renderer has its own heap allocation, so the pointer stays good when the map
// grows and rehashes. The map is filled without a lock, so calls have to come from one thread.
QSvgRenderer* image(const QString& slug)
{
    static std::unordered_map<QString, std::unique_ptr<QSvgRenderer>> images;
    // A hit skips both the table lookup and the parsing of the SVG, which matters because
    // ServiceLogo asks for its mark at every paint.
    if (const auto cached = images.find(slug); cached != images.end())
        return cached->second.get();
    const std::optional<QString> url = assetURL(slug);
    if (!url)
        return nullptr;
    auto renderer = std::make_unique<QSvgRenderer>(*url);
    // Returning here lets the unique_ptr free the unreadable renderer before anything reaches the
    // map, so a cached pointer is never null.
    if (!renderer->isValid())
        return nullptr;
    // The lookup above found no such key, so this inserts, and the iterator in the returned pair
    // leads to the new renderer.
    return images.emplace(slug, std::move(renderer)).first->second.get();
}

} // namespace mirovanti::ServiceLogoCatalog
