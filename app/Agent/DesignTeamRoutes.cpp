/*
 * Answers two JSON requests over the job runner: one checks its fields and queues a job, the other
 * looks up a job by id and can hold its reply back until the job ends. Both send the body through
 * teamRoot() first, and a refusal there becomes the reply. The id that teamDelegate() answers with
 * is the one teamJob() expects. The routes hold a reference to the runner, so it has to live as
 * long as they can be called.
 */
#include "app/Agent/DesignTeamRoutes.h"

#include "app/Agent/DesignTeamRunner.h"
#include "app/Design/DesignRole.h"
#include "app/Models/AppSettings.h"
#include "core/Design/DesignStudioMCP.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <memory>
#include <variant>

namespace mirovanti::DesignTeamRoutes {

namespace {

// Why a team route refuses the root it was sent.
struct BridgeError {
    QString message;
};

// The design root named by the body: an existing folder that holds a design.
std::variant<QString, BridgeError> teamRoot(const Json& body)
{
    const std::optional<QString> root = DesignStudioBridge::text(body, "root");
    if (!root)
        return BridgeError {QStringLiteral("root is required")};
    if (!QFileInfo(*root).isDir() || !DesignStudioMCP::isDesignProject(*root))
        return BridgeError {QStringLiteral("no design project at ") + *root};
    // This is the form the runner uses as its key, so /a/b/ and /a/b name the same design.
    return QDir::cleanPath(QFileInfo(*root).absoluteFilePath());
}

Json jobReply(const DesignJob& job, const QString& root)
{
    Json reply = job.toJson();
    Json assets = Json::array();
    // The runner records assets when it finishes a job successfully, so a job that is still queued
    // or running gets an empty array.
    for (const DesignAsset& asset : DesignAssets::list(root))
        if (asset.job == job.id)
            assets.push_back({{"path", asset.path}, {"width", asset.width}, {"height", asset.height}});
    reply["assets"] = std::move(assets);
    return reply;
}

} // namespace

void install(DesignStudioBridge& bridge, DesignTeamRunner& runner)
{
    bridge.setRoute(QStringLiteral("team/delegate"), [&runner](const Json& body, DesignStudioBridge::Reply reply) {
        teamDelegate(body, runner, reply);
    });
    bridge.setRoute(QStringLiteral("team/job"), [&runner](const Json& body, DesignStudioBridge::Reply reply) {
        teamJob(body, runner, reply);
    });
}

void teamDelegate(const Json& body, DesignTeamRunner& runner, const DesignStudioBridge::Reply& reply)
{
    const auto root = teamRoot(body);
    if (const auto* refused = std::get_if<BridgeError>(&root))
        return reply(DesignStudioBridge::failure(refused->message));
    // A missing role means assets, while one that is given but unknown is refused.
    const QString role = DesignStudioBridge::text(body, "role").value_or(QStringLiteral("assets"));
    const std::optional<DesignRole> known = enumFromString<DesignRole>(role);
    if (!known)
        return reply(DesignStudioBridge::failure(QStringLiteral("unknown role ")
                                                 + QString::fromStdString(body["role"].get<std::string>())));
    const std::optional<QString> brief = DesignStudioBridge::text(body, "brief");
    if (!brief)
        return reply(DesignStudioBridge::failure(QStringLiteral("brief is required")));
    int count = 1;
    // A count that is absent or no integer, such as 2.5 or "3", is passed over and one image is
    // made. Only an integer outside the range is refused.
    if (const auto given = body.find("count"); given != body.end() && given->is_number_integer()) {
        // Compared as a long long before it is narrowed: 4294967297 would turn into 1 as a 32-bit
        // int and pass.
        const long long value = given->get<long long>();
        if (value < 1 || value > 4)
            return reply(DesignStudioBridge::failure(QStringLiteral("count must be 1 to 4")));
        count = int(value);
    }
    const QString size = DesignStudioBridge::text(body, "size").value_or(QStringLiteral("landscape"));
    if (size != u"landscape" && size != u"square" && size != u"portrait")
        return reply(DesignStudioBridge::failure(QStringLiteral("size must be landscape, square or portrait")));
    // The model comes from the settings; the body has no say in it.
    const QString model = designRole(DesignRole::assets, AppSettings::shared()).stored();
    const DesignJob job = runner.enqueue(std::get<QString>(root), *known, *brief, DesignStudioBridge::text(body, "name"), count,
                                         size, model);
    const QStringList outputs = job.destinations();
    Json answer {{"jobId", uuidText(job.id)},
                 {"status", job.status},
                 {"model", job.model},
                 {"outputs", std::vector<QString>(outputs.begin(), outputs.end())}};
    // The job may come back already failed, for example because its engine is off. The request is
    // still answered with its id and status, and jobError gives the cause.
    putIfPresent(answer, "jobError", job.error);
    reply(answer);
}

void teamJob(const Json& body, DesignTeamRunner& runner, const DesignStudioBridge::Reply& reply)
{
    const auto checked = teamRoot(body);
    if (const auto* refused = std::get_if<BridgeError>(&checked))
        return reply(DesignStudioBridge::failure(refused->message));
    const QString root = std::get<QString>(checked);
    const QString idText = DesignStudioBridge::text(body, "id").value_or(QString());
    const std::optional<QUuid> id = parseUuid(idText);
    if (!id)
        return reply(DesignStudioBridge::failure(QStringLiteral("id must be a job id from design_delegate")));
    const std::optional<DesignJob> found = runner.job(*id, root);
    if (!found)
        return reply(DesignStudioBridge::failure(QStringLiteral("no design job ") + idText));
    const auto wait = body.find("wait");
    // A wait of 500 becomes 120, a negative one 0, and one that is absent or no number counts as
    // 0, which answers at once.
    const double seconds = wait != body.end() && wait->is_number() ? std::clamp(wait->get<double>(), 0.0, 120.0) : 0.0;
    if (!found->isActive() || seconds <= 0)
        return reply(jobReply(*found, root));

    // Answered once: when the job leaves the active states, or at the deadline.
    auto* waiter = new QObject(&runner);
    // Shared by the signal handler and the answer. It keeps the latest state seen, so there is
    // something to reply with even if the job can no longer be found.
    auto last = std::make_shared<DesignJob>(*found);
    // The signal and the timer can both get here before deleteLater() takes effect, so a mark on
    // the waiter stops the second reply.
    auto answer = [waiter, last, root, reply] {
        if (waiter->property("answered").toBool())
            return;
        waiter->setProperty("answered", true);
        reply(jobReply(*last, root));
        waiter->deleteLater();
    };
    // With the waiter as context, its deletion ends this connection and cancels the timer's call
    // too.
    QObject::connect(&runner, &DesignTeamRunner::jobsChanged, waiter, [&runner, id = *id, root, last, answer] {
        const std::optional<DesignJob> current = runner.job(id, root);
        if (current)
            *last = *current;
        if (!current || !current->isActive())
            answer();
    });
    // At the deadline the job is reported as it stands, possibly still active. A wait of 1.5 gives
    // 1500 milliseconds.
    QTimer::singleShot(int(seconds * 1000), waiter, answer);
}

} // namespace mirovanti::DesignTeamRoutes
