#include "app/Handoff/HandoffSender.h"

#include "app/Handoff/HandoffSummaryText.h"
#include "app/Harness/Parts/EngineWorkspace.h"
#include "app/Harness/Chat/HarnessExport.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Store/ProjectStore.h"
#include "app/Team/HandoffClient.h"
#include "app/Team/RepoIdentity.h"
#include "app/Team/TeamPresence.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Host/HostFutures.h"
#include "core/Models/AppPaths.h"
#include "core/Security/BrisentaSessionToken.h"
#include "core/Security/KeychainStore.h"

#include <QDir>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <QtConcurrent>

namespace mirovanti {

namespace {

using Failure = EngineWorkspace::Failure;

const QString signInRefusal = QStringLiteral("Sign in and choose a team for a project with an origin remote.");
constexpr qint64 acceptanceDays = 14;

QString summaryPrompt(const QString& path)
{
    return QStringLiteral("Read the transcript at ") + path
        + QStringLiteral(". Write a hand-off summary of at most 4,000 characters: goal, completed work, remaining "
                         "work, touched files, checks run, and open questions. Do not include code snippets; refer "
                         "to files by name. Return only the summary. Do not edit files or send messages to other "
                         "threads.");
}

bool stillWorking(const HarnessSession& session)
{
    return session.isBusy() || session.integrating() || !session.queuedTurns().empty();
}

// The summary in the worker's last assistant row; none when it is blank.
std::optional<QString> workerSummary(const HarnessSession& worker)
{
    if (worker.enginePhase() == SessionEnginePhase::failed)
        return std::nullopt;
    const auto& rows = worker.items();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (row->kind() != HarnessItem::Kind::assistant)
            continue;
        if (row->text().trimmed().isEmpty())
            return std::nullopt;
        return HandoffSummaryText::cut(row->text());
    }
    return std::nullopt;
}

QString descriptionOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}

HandoffSender::Hooks filled(HandoffSender::Hooks hooks)
{
    if (!hooks.signedIn)
        hooks.signedIn = [] { return BrisentaCloud::shared().isSignedIn(); };
    if (!hooks.token)
        hooks.token = [] {
            // The keychain blocks.
            return QtConcurrent::run([] { return BrisentaSessionToken::read(KeychainStore::shared()); });
        };
    if (!hooks.members)
        hooks.members = [](const QString& teamID, std::function<void(QList<BrisentaMember>)> done) {
            BrisentaCloud::shared().members(teamID, std::move(done));
        };
    if (!hooks.client)
        hooks.client = [](const QString& teamID, const QString& token) {
            return std::make_shared<HandoffClient>(teamID, token, TeamPresence::origin());
        };
    if (!hooks.publish)
        hooks.publish = &HandoffGit::publish;
    if (!hooks.now)
        hooks.now = [] { return QDateTime::currentDateTimeUtc(); };
    return hooks;
}

} // namespace

HandoffSender& HandoffSender::shared()
{
    static HandoffSender* sender = new HandoffSender();
    return *sender;
}

HandoffSender::HandoffSender()
    : HandoffSender(Hooks {})
{
}

HandoffSender::HandoffSender(Hooks hooks, QObject* parent)
    : QObject(parent)
    , hooks(filled(std::move(hooks)))
{
}

HandoffSender::~HandoffSender()
{
    delete m_panel.data();
}

QDateTime HandoffSender::now() const
{
    return hooks.now();
}

void HandoffSender::setSummary(const QString& summary)
{
    if (m_summary == summary)
        return;
    m_summary = summary;
    Q_EMIT changed();
}

void HandoffSender::setIncludeTranscript(bool include)
{
    if (m_includeTranscript == include)
        return;
    m_includeTranscript = include;
    Q_EMIT changed();
}

void HandoffSender::start(HarnessSession& session, const QString& to, const Project& project)
{
    if (m_active)
        throw Failure(QStringLiteral("Finish the current hand-off first."));
    if (stillWorking(session) || !session.isolatedWorkspace())
        throw Failure(QStringLiteral("Hand-offs need an idle thread with an isolated workspace."));
    if (!project.teamID || !hooks.signedIn() || !ProjectStore::current())
        throw Failure(signInRefusal);
    const std::optional<QString> repo = RepoIdentity::cached(project.path, project.hostID);
    if (!repo) {
        // A later attempt finds what this works out.
        RepoIdentity::resolve(project.path, project.hostID);
        throw Failure(QStringLiteral("Still working out this repository's identity — try again in a moment"));
    }
    m_active = true;
    m_source = &session;
    m_project = project;
    m_repo = *repo;
    m_client.reset();
    m_summary.clear();
    m_includeTranscript = false;
    m_failure.reset();
    m_createdID.reset();
    m_markdown = HarnessExport::markdown(session, project);
    Q_EMIT changed();
    const QString teamID = *project.teamID;
    QTimer::singleShot(0, this, [this, to, teamID] { prepare(to, teamID); });
}

void HandoffSender::prepare(const QString& to, const QString& teamID)
{
    receivedBy(this, hooks.token()).then(this, [this, to, teamID](QFuture<std::optional<QString>> read) {
        std::optional<QString> token;
        try {
            token = awaitHostResult(read);
        } catch (...) {
        }
        if (!token)
            return failPreparation(signInRefusal);
        m_client = hooks.client(teamID, *token);
        hooks.members(teamID, [this, to](QList<BrisentaMember> members) { withMembers(to, members); });
    });
}

void HandoffSender::withMembers(const QString& to, const QList<BrisentaMember>& members)
{
    const auto member = std::find_if(members.begin(), members.end(), [&](const BrisentaMember& member) {
        return member.userID == to || (member.email && member.email->toLower() == to.toLower());
    });
    if (member == members.end() || (member->role != QLatin1String("owner") && member->role != QLatin1String("editor")))
        return failPreparation(QStringLiteral("Choose a team editor or owner as the recipient."));
    m_to = member->userID;
    m_recipient = member->name ? *member->name : member->email ? *member->email : member->userID;
    Q_EMIT changed();
    if (!m_source)
        return failPreparation(QStringLiteral("Wait for the thread to finish before handing it off."));
    if (stillWorking(*m_source))
        return failPreparation(QStringLiteral("Wait for the thread to finish before handing it off."));
    const QString checkout = m_source->isolatedWorkspace()->path;
    const QString name = m_source->title();
    // On the pool as thrown, so a failure shows its own text, not "std::exception".
    receivedBy(this, runOnPool([checkout] { return HandoffChanges::list(checkout); }))
        .then(this, [this, checkout, name](QFuture<QList<HandoffChanges::Change>> listed) {
            QList<HandoffChanges::Change> changes;
            try {
                changes = awaitHostResult(listed);
            } catch (...) {
                return failPreparation(descriptionOf(std::current_exception()));
            }
            if (!HandoffChanges::anyNew(changes))
                return publish(checkout, name);
            const QString refused = QStringLiteral("The new files were not approved for pushing.");
            if (!hooks.approveNewFiles)
                return failPreparation(refused);
            hooks.approveNewFiles(changes).then(this, [this, checkout, name, refused](bool approved) {
                if (approved)
                    publish(checkout, name);
                else
                    failPreparation(refused);
            });
        });
}

void HandoffSender::publish(const QString& checkout, const QString& name)
{
    const auto run = hooks.publish;
    receivedBy(this, runOnPool([run, checkout, name] { return run(checkout, name); }))
        .then(this, [this](QFuture<HandoffGit::Published> done) {
            try {
                published(awaitHostResult(done));
            } catch (...) {
                failPreparation(descriptionOf(std::current_exception()));
            }
        });
}

void HandoffSender::published(const HandoffGit::Published& branch)
{
    m_branch = branch.branch;
    m_head = branch.head;
    Q_EMIT changed();
    QString path;
    try {
        path = save(m_markdown.toUtf8());
    } catch (const std::exception& error) {
        return failPreparation(QString::fromUtf8(error.what()));
    }
    summarize(path);
}

void HandoffSender::summarize(const QString& path)
{
    ProjectStore* store = ProjectStore::current();
    if (!store || !m_source || !m_project)
        return failPreparation(QStringLiteral("The app is not ready."));
    const Json body {
        { "project", uuidText(m_project->id).toStdString() },
        { "from", uuidText(m_source->id).toStdString() },
        { "name", "Hand-off summary" },
        { "kind", "research" },
        { "prompt", summaryPrompt(path).toStdString() },
    };
    const ManagerCommands::Resolved found = ManagerCommands::resolve(uuidText(m_project->id), *store);
    if (const auto* failed = std::get_if<ManagerCommands::Failed>(&found))
        return watchSummary(Json { { "error", failed->error.toStdString() } });
    // A research thread in the shared checkout reads no project file first, so the start answers at once.
    receivedBy(this, ManagerCommands::threadStart(body, std::get<Project>(found), hooks.worker))
        .then(this, [this](const Json& outcome) { watchSummary(outcome); });
}

void HandoffSender::watchSummary(const Json& outcome)
{
    const auto started = outcome.find("started");
    const QUuid workerID(started != outcome.end() && started->is_string()
                             ? QString::fromStdString(started->get<std::string>())
                             : QString());
    HarnessSession* worker = workerID.isNull() ? nullptr : HarnessSession::thread(workerID);
    if (!worker) {
        const auto error = outcome.find("error");
        return failPreparation(error != outcome.end() && error->is_string()
                                   ? QString::fromStdString(error->get<std::string>())
                                   : QStringLiteral("Cannot open the summary worker."));
    }
    const QUuid projectID = m_project->id;
    const QDateTime began = now();
    auto* wait = new QTimer(this);
    wait->setInterval(hooks.summaryTick);
    QPointer<HarnessSession> guarded(worker);
    const auto finish = [this, wait, workerID, projectID](std::optional<QString> summary, const QString& failure) {
        wait->stop();
        wait->deleteLater();
        HarnessSession::close(workerID, projectID);
        if (summary)
            summarized(*summary);
        else
            failPreparation(failure);
    };
    connect(wait, &QTimer::timeout, this, [this, wait, guarded, began, finish] {
        if (!wait->isActive())
            return;
        if (began.msecsTo(now()) > std::chrono::milliseconds(hooks.summaryLimit).count())
            return finish(std::nullopt, QStringLiteral("The summary worker timed out."));
        if (!guarded)
            return finish(std::nullopt, QStringLiteral("The summary worker returned no summary."));
        if (guarded->isBusy() || !guarded->queuedTurns().empty())
            return;
        if (const std::optional<QString> summary = workerSummary(*guarded))
            return finish(summary, {});
        finish(std::nullopt, guarded->startupError() ? *guarded->startupError()
                                                     : QStringLiteral("The summary worker returned no summary."));
    });
    wait->start();
}

void HandoffSender::summarized(const QString& summary)
{
    setSummary(summary);
    if (hooks.present)
        m_panel = hooks.present(*this);
}

void HandoffSender::failPreparation(const QString& description)
{
    note(QStringLiteral("Hand-off failed: ") + description);
    m_active = false;
    Q_EMIT changed();
}

void HandoffSender::note(const QString& text)
{
    if (m_source)
        m_source->pendingContext.append(text);
}

QString HandoffSender::save(const QByteArray& bytes)
{
    const QString folder = AppPaths::support(QStringLiteral("handoffs"), true);
    makeSupportFolder(QFileInfo(folder).path());
    if (!makePrivateFolder(folder))
        throw Error(QStringLiteral("Cannot create the hand-offs folder."));
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".md");
    const QString path = QDir(folder).filePath(name);
    // Readable by this user alone from the moment it exists.
    try {
        writeSupportFile(path, bytes, 0600);
    } catch (const Error&) {
        throw Error(QStringLiteral("Cannot write the hand-off transcript."));
    }
    return path;
}

void HandoffSender::send()
{
    if (m_sending || !m_client || !m_source)
        return;
    if (m_summary.size() > HandoffSummaryText::limit) {
        m_failure = QStringLiteral("Keep the summary within 4,000 characters.");
        Q_EMIT changed();
        return;
    }
    m_sending = true;
    m_failure.reset();
    Q_EMIT changed();
    if (m_createdID)
        return upload();
    HandoffCreate body;
    body.repo = m_repo;
    body.branch = m_branch;
    body.head = m_head;
    body.to = m_to;
    body.thread.name = m_source->title();
    body.thread.kind = toString(m_source->kind.value_or(ThreadKind::build));
    body.summary = m_summary;
    m_client->create(body).then(this, [this](QFuture<QString> created) {
        try {
            m_createdID = awaitHostResult(created);
        } catch (...) {
            return sendFailed(descriptionOf(std::current_exception()));
        }
        upload();
    });
}

void HandoffSender::upload()
{
    if (!m_includeTranscript)
        return sent();
    m_client->putTranscript(*m_createdID, m_markdown.toUtf8()).then(this, [this](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            return sendFailed(descriptionOf(std::current_exception()));
        }
        sent();
    });
}

void HandoffSender::sent()
{
    note(QStringLiteral("handed off to ") + HandoffSummaryText::escapedName(m_recipient));
    if (m_source)
        watchAcceptance(*m_createdID, m_client, *m_source, m_recipient, hooks.acceptanceInterval);
    close();
    m_sending = false;
    Q_EMIT changed();
}

void HandoffSender::sendFailed(const QString& description)
{
    m_failure = description;
    if (!m_createdID) {
        m_sending = false;
        Q_EMIT changed();
        return;
    }
    m_client->remove(*m_createdID).then(this, [this](QFuture<void> removed) {
        try {
            removed.waitForFinished();
            m_createdID.reset();
        } catch (...) {
            m_failure = QStringLiteral("The hand-off was created, but transcript upload failed. Retry Send to finish: ")
                + descriptionOf(std::current_exception());
        }
        m_sending = false;
        Q_EMIT changed();
    });
}

void HandoffSender::cancel()
{
    if (m_sending)
        return;
    if (m_createdID && m_source)
        note(QStringLiteral("Hand-off created for ") + HandoffSummaryText::escapedName(m_recipient)
             + QStringLiteral(", but transcript upload did not finish."));
    close();
    Q_EMIT changed();
}

void HandoffSender::close()
{
    // Closing the panel may call back here; by then it is no longer ours.
    const QPointer<QWidget> panel = m_panel;
    m_panel.clear();
    m_active = false;
    m_source.clear();
    m_project.reset();
    if (panel) {
        panel->close();
        panel->deleteLater();
    }
}

void HandoffSender::watchAcceptance(const QString& id, std::shared_ptr<HandoffServing> client,
                                    HarnessSession& session, const QString& recipient,
                                    std::chrono::milliseconds interval,
                                    std::function<void(HarnessSession&, const QString&)> note)
{
    if (!note)
        note = [](HarnessSession& thread, const QString& text) { thread.pendingContext.append(text); };
    delete m_acceptanceTimers.take(id);
    const QDateTime deadline = now().addDays(acceptanceDays);
    auto* created = new QTimer(this);
    created->setInterval(interval);
    m_acceptanceTimers.insert(id, created);
    // A replaced watch's answer may still come in after its timer is gone.
    QPointer<QTimer> timer(created);
    QPointer<HarnessSession> thread(&session);
    auto inFlight = std::make_shared<bool>(false);
    const auto stop = [this, id, timer] {
        if (!timer)
            return;
        timer->stop();
        if (m_acceptanceTimers.value(id) == timer)
            m_acceptanceTimers.remove(id);
        timer->deleteLater();
    };
    connect(created, &QTimer::timeout, this, [=, this] {
        if (!timer || !timer->isActive())
            return;
        if (!thread || now() > deadline)
            return stop();
        if (*inFlight)
            return;
        *inFlight = true;
        client->get(id).then(this, [=](QFuture<Handoff> answer) {
            *inFlight = false;
            if (!timer || !timer->isActive())
                return;
            try {
                if (awaitHostResult(answer).status == QLatin1String("accepted")) {
                    if (thread)
                        note(*thread, QStringLiteral("accepted by ") + HandoffSummaryText::escapedName(recipient));
                    stop();
                }
            } catch (const HandoffClient::Failure& failure) {
                if (failure.status == 401 || failure.status == 403 || failure.status == 404)
                    stop();
            } catch (...) {
            }
        });
    });
    created->start();
}

} // namespace mirovanti
