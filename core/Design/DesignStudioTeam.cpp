/*
 * Offers the design team as three tools: delegating a job, reporting on one and listing the images
 * made. Each tool function ties a schema to a handler, and registerTeamTools puts them in the
 * shared tool lists. The job handlers check their arguments and post through postToTeam, where an
 * empty result means that the app cannot be reached. Delegating then fails, while a job report
 * falls back to the jobs stored on disk; the asset list is read from disk alone.
 */
#include "core/Design/DesignStudioMCP.h"

#include "core/Design/DesignTeam.h"
#include "core/Foundation/BlankTrimming.h"

#include <algorithm>

namespace mirovanti::DesignStudioMCP {

namespace {

std::optional<QString> teamString(const Json& arguments, const char* key)
{
    const auto value = arguments.find(key);
    if (value == arguments.end() || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

// The fallback stands in for a missing or non-string member. An empty string in the reply is kept
// as it is.
QString teamReplyText(const Json& reply, const char* key, const QString& fallback)
{
    return teamString(reply, key).value_or(fallback);
}

// Posts to the bridge; none when the app cannot be reached.
std::optional<Json> postToTeam(const Json& body, const QString& route, const Context& context, double timeout)
{
    const auto endpoint = bridge(context.endpoint);
    if (!endpoint)
        return std::nullopt;
    try {
        return DesignStudioMCP::post(body, route, *endpoint, timeout);
    } catch (const MCPError& failure) {
        // An app that closes after its endpoint was found counts as unreachable too. Any other
        // failure is passed on, so callers can treat an empty result as meaning just this.
        if (failure.text() == appClosed)
            return std::nullopt;
        throw;
    }
}

Json delegateJob(const Json& arguments, const Context& context)
{
    const QString roles = toString(DesignRole::assets);
    const QString role = trimmedSpacesAndTabs(teamString(arguments, "role").value_or(roles));
    if (!enumFromString<DesignRole>(role))
        throw MCPError(QStringLiteral("role must be one of ") + roles);
    const QString brief = teamString(arguments, "brief").value_or(QString()).trimmed();
    // Counts code points after trimming, so padding does not help and a character stored as two
    // UTF-16 units counts once. Ten such emoji are 20 units but only 10 characters, and are
    // refused.
    if (brief.toUcs4().size() < 20)
        throw MCPError(QStringLiteral("brief is required: at least 20 characters on what to make"));
    const int count = integer(arguments, "count", 1, 4).value_or(1);
    const QString size = trimmedSpacesAndTabs(teamString(arguments, "size").value_or(QStringLiteral("landscape")));
    if (size != u"landscape" && size != u"square" && size != u"portrait")
        throw MCPError(QStringLiteral("size must be landscape, square or portrait, not ") + size);
    Json body {{"root", context.root}, {"role", role}, {"brief", brief}, {"count", count}, {"size", size}};
    // A blank name is left out of the request, so it counts as no name given.
    if (const std::optional<QString> name = teamString(arguments, "name"); name && !name->trimmed().isEmpty())
        body["name"] = *name;
    const std::optional<Json> reply = postToTeam(body, QStringLiteral("team/delegate"), context, 30);
    if (!reply)
        throw MCPError(teamClosed);
    // An "error" means the request itself was refused and throws. A "jobError" further down comes
    // with a job, so it is reported in the text beside the id.
    if (const std::optional<QString> error = teamString(*reply, "error"))
        throw MCPError(*error);
    const QString id = teamReplyText(*reply, "jobId", QStringLiteral("?"));
    const QString status = teamReplyText(*reply, "status", QStringLiteral("queued"));
    const QString model = modelName(teamReplyText(*reply, "model", QString()));
    const QStringList outputs = stringArray(reply->value("outputs", Json())).value_or(QStringList());
    QString text = QStringLiteral("Delegated to ") + role + QStringLiteral(" (") + model + QStringLiteral("): job ") + id
        + QStringLiteral(", ") + status;
    if (const std::optional<QString> jobError = teamString(*reply, "jobError"))
        text += QStringLiteral(" \u2014 ") + *jobError;
    else
        text += QStringLiteral(". Will write ") + outputs.join(QStringLiteral(", "))
            + QStringLiteral(". Check with design_job {id}.");
    return Json::array({block(text)});
}

// Asks the app first and reads the disk only if the app is unreachable. The id is parsed before
// anything is sent, so malformed text never reaches the app.
Json reportJob(const Json& arguments, const Context& context)
{
    const QString idText = trimmedSpacesAndTabs(teamString(arguments, "id").value_or(QString()));
    const std::optional<QUuid> id = parseUuid(idText);
    if (!id)
        throw MCPError(QStringLiteral("id is required: a job id from design_delegate"));
    const int wait = integer(arguments, "wait", 0, 120).value_or(0);
    const Json body {{"root", context.root}, {"id", idText}, {"wait", wait}};
    QString failure;
    try {
        // The transport gets 15 seconds more than the requested wait: a wait of 120 is given 135.
        // With equal limits the connection could give up just as the held answer arrives.
        if (const std::optional<Json> reply = postToTeam(body, QStringLiteral("team/job"), context, wait + 15)) {
            if (const std::optional<QString> error = teamString(*reply, "error"))
                throw MCPError(*error);
            try {
                return Json::array({block(jobText(JsonDecoder(*reply).decode<DesignJob>(), context.root))});
            } catch (const DecodeError&) {
                // A reply that does not decode as a job becomes an MCPError. The outer catch
                // stores its text, and the check below throws it again.
                throw MCPError(QStringLiteral("Mirovanti answered with no job ") + idText);
            }
        }
        // Reached only when postToTeam returned nothing. This text is what lets the check below
        // pass on to the disk.
        failure = appClosed;
    } catch (const MCPError& error) {
        failure = error.text();
    }
    if (failure != appClosed)
        throw MCPError(failure);
    // Compares parsed ids rather than text, so upper or lower case in the request makes no
    // difference.
    for (const DesignJob& stored : DesignJobs::list(context.root))
        if (stored.id == *id)
            return Json::array({block(jobText(stored, context.root)
                                      + QStringLiteral("\n(Mirovanti isn't running; status read from disk)"))});
    throw MCPError(QStringLiteral("No design job ") + idText + QStringLiteral(" in this project."));
}

Json listAssets(const Json&, const Context& context)
{
    const std::vector<DesignAsset> list = DesignAssets::list(context.root);
    if (list.empty())
        return Json::array({block(QStringLiteral("No assets yet. Fill in art-direction.md and call design_delegate."))});
    QStringList lines;
    // Prompts are cut to 80 characters so that each asset stays on a short line.
    for (const DesignAsset& asset : list)
        lines.append(asset.path + QStringLiteral(" \u2014 ") + QString::number(asset.width) + u'\u00D7'
                     + QString::number(asset.height) + QStringLiteral(" \u2014 ") + modelName(asset.model)
                     + QStringLiteral(" \u2014 ") + asset.prompt.left(80));
    return Json::array({block(lines.join(u'\n'))});
}

} // namespace

// A missing key and an explicit null both give an empty optional, leaving the default to the
// caller. A present value outside the range throws: count 5 with limits 1 and 4 gives "count must
// be a whole number from 1 to 4". The range is checked before the cast to int, so a large number
// cannot be cut down into a valid one.
std::optional<int> integer(const Json& arguments, const char* key, int low, int high)
{
    if (arguments.value(key, Json()).is_null())
        return std::nullopt;
    if (const auto number = MCPArgument::wholeNumber(arguments, key); number && *number >= low && *number <= high)
        return int(*number);
    throw MCPError(QString::fromLatin1(key) + QStringLiteral(" must be a whole number from ") + QString::number(low)
                   + QStringLiteral(" to ")
                   + QString::number(high));
}

QString modelName(const QString& model)
{
    QString name = model;
    // Trailing slashes are dropped, so "name//" becomes "name" and a lone "/" ends up as the
    // default model.
    while (name.endsWith(u'/'))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("default model") : name;
}

QString jobText(const DesignJob& job, const QString& root)
{
    using DesignTeamJSON::dateText;
    QStringList lines {QStringLiteral("Job ") + uuidText(job.id) + QStringLiteral(" \u2014 ") + toString(job.role)
                           + QStringLiteral(", ") + toString(job.status) + u'.',
                       QStringLiteral("Model: ") + modelName(job.model)};
    QStringList times {QStringLiteral("created ") + dateText(job.created)};
    if (job.started)
        times.append(QStringLiteral("started ") + dateText(*job.started));
    if (job.finished)
        times.append(QStringLiteral("finished ") + dateText(*job.finished));
    lines.append(QStringLiteral("Time: ") + times.join(QStringLiteral(", ")));
    // Finished files take precedence over planned ones. An active job without outputs lists its
    // destinations instead, and an inactive job without outputs gets neither line.
    if (!job.outputs.isEmpty()) {
        const std::vector<DesignAsset> assets = DesignAssets::list(root);
        lines.append(QStringLiteral("Outputs:"));
        for (const QString& output : job.outputs) {
            QString line = output;
            // Searches from the end, so when a path is recorded more than once the last entry
            // gives the size. An output with no entry is listed without one.
            const auto asset = std::find_if(assets.rbegin(), assets.rend(),
                                            [&](const DesignAsset& entry) { return entry.path == output; });
            if (asset != assets.rend())
                line += QStringLiteral(" \u2014 ") + QString::number(asset->width) + u'\u00D7'
                    + QString::number(asset->height);
            lines.append(line);
        }
    } else if (job.isActive()) {
        lines.append(QStringLiteral("Will write: ") + job.destinations().join(QStringLiteral(", ")));
    }
    if (job.error)
        lines.append(QStringLiteral("Error: ") + *job.error);
    return lines.join(u'\n');
}

// The limits and defaults in this schema are repeated in delegateJob, which checks the values
// itself. A new size or a higher count has to be changed in both places.
Tool delegateTool()
{
    const Json role {{"type", "string"}, {"enum", {"assets"}}, {"default", "assets"},
                     {"description", "Who does it; assets makes images"}};
    const Json count {{"type", "integer"}, {"minimum", 1}, {"maximum", 4}, {"default", 1},
                      {"description", "How many images, 1 to 4"}};
    const Json size {{"type", "string"}, {"enum", {"landscape", "square", "portrait"}}, {"default", "landscape"},
                     {"description", "landscape (3:2), square or portrait"}};
    return {QStringLiteral("design_delegate"),
            QStringLiteral("Give the design team a job: the assets role generates images with Codex image generation "
                           "into assets/<name>.png, following art-direction.md and the theme's palette. Returns a job "
                           "id at once; the images take a minute or more \u2014 check with design_job."),
            MCPSchema::closed(object({{"role", role},
                                      {"brief", text(briefLimit, QStringLiteral("What to make, at least 20 characters: "
                                                                                "subject, mood, composition, what it "
                                                                                "is for"))},
                                      {"name", text(lineLimit, QStringLiteral("File name without extension; defaults "
                                                                              "to a slug of the brief, numbered if "
                                                                              "taken"))},
                                      {"count", count},
                                      {"size", size}},
                                     {"brief"})),
            delegateJob};
}

Tool jobTool()
{
    // The same 0 to 120 range is enforced in reportJob, which also derives its transport timeout
    // from the value.
    const Json wait {{"type", "integer"}, {"minimum", 0}, {"maximum", 120}, {"default", 0},
                     {"description", "Seconds to wait for the job to finish, 0 to 120"}};
    return {QStringLiteral("design_job"),
            QStringLiteral("A design team job by id: status, model, timing, the files it wrote with their pixel sizes, "
                           "or why it failed. With wait, held until the job finishes or that many seconds pass."),
            object({{"id", string(QStringLiteral("The job id design_delegate returned"))}, {"wait", wait}}, {"id"}),
            reportJob};
}

Tool assetsTool()
{
    return {QStringLiteral("design_assets"),
            QStringLiteral("The images the team has made for this project, from assets/assets.json: path, pixel size, "
                           "model and prompt. Use the paths in artboards as /assets/<file>."),
            object({}), listAssets};
}

void registerTeamTools()
{
    // Assignment replaces whatever the lists held, so calling this again adds no duplicates. Of
    // the three, only the asset list is also offered as read-only.
    extraTools() = {delegateTool(), jobTool(), assetsTool()};
    extraReadOnlyTools() = {assetsTool()};
}

} // namespace mirovanti::DesignStudioMCP
