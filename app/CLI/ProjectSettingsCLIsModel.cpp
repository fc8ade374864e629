/*
 * Carries the tools pane's requests to a ProjectCLIs service and turns that service's answers back
 * into texts and flags. An action passes the hostNeedsUpdate() gate, calls the service or the
 * store, and ends in settle(), which emits changed and, without fixtures, asks for fresh statuses.
 * Removal and install take two steps: a setter parks the id, and confirmRemoval() or
 * installConfirmed() consumes it. Slow work is queued with later() or continued with then(this,
 * …), so its result arrives from the event loop and is dropped once the model is gone.
 */
#include "app/CLI/ProjectSettingsCLIsModel.h"

#include "app/CLI/ProjectCLIs.h"
#include "app/Store/ProjectStore.h"
#include "core/CLI/CLICatalog.h"
#include "core/Foundation/ArgumentSplit.h"
#include "core/Foundation/Overloaded.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QFuture>

namespace mirovanti {

namespace {

// Trimmed of blanks at both ends, newlines kept.
QString withoutOuterBlanks(const QString& text)
{
    // Tab is a control character, outside the Unicode space separators, so it is named separately.
    // Newlines are control characters too, which is why they survive here while trimmed() would
    // take them.
    const auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    // For text of blanks alone, start has already reached end, so this loop does not run and the
    // result is empty. With "\t a b " (6 characters) start stops at 2 and end at 5, giving "a b".
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// env would read such a word as an option or an assignment.
bool readAsOptionOrAssignment(const QString& word)
{
    // The equals sign counts anywhere in the word, so "A=b" and "./a=b" are both refused, not just
    // "-n".
    return word.startsWith(QLatin1Char('-')) || word.contains(QLatin1Char('='));
}

} // namespace

// The service is held by reference, so one that is passed in must outlive the model. The project
// is a snapshot; what changes later has to be read from the service.
ProjectSettingsCLIsModel::ProjectSettingsCLIsModel(Project project, ProjectCLIs* clis,
                                                   std::optional<Statuses> fixtureStatuses, bool adding,
                                                   QObject* parent)
    : QObject(parent)
    , m_project(std::move(project))
    , m_clis(clis ? *clis : ProjectCLIs::shared())
    , m_fixtureStatuses(std::move(fixtureStatuses))
    , m_adding(adding)
{
    // These forward the service's signals without checking which project they concern, so a view
    // may be told to redraw when its own texts are the same.
    connect(&m_clis, &ProjectCLIs::statusChanged, this, &ProjectSettingsCLIsModel::changed);
    connect(&m_clis, &ProjectCLIs::errorsChanged, this, &ProjectSettingsCLIsModel::changed);
    connect(&m_clis, &ProjectCLIs::hostNeedsUpdateChanged, this, &ProjectSettingsCLIsModel::changed);
}

ProjectSettingsCLIsModel::~ProjectSettingsCLIsModel() = default;

bool ProjectSettingsCLIsModel::hostNeedsUpdate() const
{
    // The service's set counts for remote projects alone; a local one is not held back even if its
    // id is in it.
    return m_project.isRemote() && m_clis.hostNeedsUpdate().contains(m_project.id);
}

bool ProjectSettingsCLIsModel::recorded(const QString& id) const
{
    // Asks the service for the project as it is now, because m_project does not see records added
    // after the pane opened. A project the service does not know counts as having no record.
    if (const std::optional<Project> current = m_clis.project(m_project.id))
        for (const ProjectCLIRecord& record : current->clis)
            if (record.id == id)
                return true;
    return false;
}

void ProjectSettingsCLIsModel::later(std::function<void()> work)
{
    // A queued call runs in a later pass of the event loop even from the same thread, so the
    // caller's handler returns and the pane can repaint first. Qt discards it if the model is
    // destroyed before then.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void ProjectSettingsCLIsModel::settle()
{
    // Announced before the refresh, so the pane shows the new state at once instead of waiting for
    // the probe.
    Q_EMIT changed();
    if (!m_fixtureStatuses)
        m_clis.refresh(m_project.id);
}

ProjectCLIStatus ProjectSettingsCLIsModel::status(const QString& id) const
{
    // A tool missing from the fixtures falls through to the service. There, an unknown project or
    // tool yields a default-made status rather than a failure.
    if (m_fixtureStatuses)
        if (const auto found = m_fixtureStatuses->constFind(id); found != m_fixtureStatuses->constEnd())
            return *found;
    return m_clis.status().value(m_project.id).value(id);
}

QString ProjectSettingsCLIsModel::statusText(const ProjectCLIRecord& record) const
{
    // The order sets the priority: an outdated host hides everything else, and an install or a
    // sign-in under way outranks the last probed status.
    if (hostNeedsUpdate())
        return QStringLiteral("Needs hostd update");
    if (m_installing == record.id)
        return QStringLiteral("Installing…");
    if (m_signIn && m_signIn->cliID() == record.id)
        return QStringLiteral("Waiting for the browser…");
    return std::visit(
        Overloaded {
            [](const ProjectCLIStatus::SignedIn& signedIn) {
                // An account reading exactly "Signed in" carries no name, and prefixing it would
                // give "Signed in as Signed in". Account "ana" with detail "Pro" becomes "Signed
                // in as ana · Pro".
                QString text = signedIn.account == QLatin1String("Signed in")
                    ? signedIn.account
                    : QStringLiteral("Signed in as ") + signedIn.account;
                if (signedIn.detail)
                    text += QStringLiteral(" · ") + *signedIn.detail;
                return text;
            },
            [](const ProjectCLIStatus::Unsupported& unsupported) { return unsupported.reason; },
            [this](const ProjectCLIStatus::NotInstalled&) {
                return m_project.isRemote() ? QStringLiteral("Not installed on this server")
                                            : QStringLiteral("Not installed on this computer");
            },
            [](const ProjectCLIStatus::SignedOut&) { return QStringLiteral("Not signed in for this project"); },
            [&record](const ProjectCLIStatus::Unknown& unknown) {
                // Checked before the warning, so a custom tool with an unknown status does not
                // show "Checking…" as if an answer were coming.
                if (record.custom)
                    return QStringLiteral("Account status is unavailable for custom CLIs");
                // A warning means the probe has ended without a clear answer; statusWarning()
                // returns its text.
                return unknown.warning ? QStringLiteral("Sign-in unknown") : QStringLiteral("Checking…");
            },
        },
        status(record.id).value);
}

QString ProjectSettingsCLIsModel::statusWarning(const ProjectCLIRecord& record) const
{
    // Kept in a local because status() returns by value and the pointer from get_if points into
    // it.
    const ProjectCLIStatus current = status(record.id);
    const auto* unknown = std::get_if<ProjectCLIStatus::Unknown>(&current.value);
    return unknown ? unknown->warning.value_or(QString()) : QString();
}

bool ProjectSettingsCLIsModel::canAdd(const CLICatalogEntry& entry) const
{
    return !entry.isolation.unsupportedReason && !hostNeedsUpdate() && !recorded(entry.id);
}

void ProjectSettingsCLIsModel::add(const QString& id, const std::optional<CustomCLI>& custom)
{
    if (hostNeedsUpdate())
        return;
    m_clis.add(id, custom, m_project.id);
    // Success is read from the service's records right after the call, so add() there has to
    // record before it returns. If the tool was not recorded, the add view and its search text
    // stay as they were.
    if (recorded(id)) {
        m_adding = false;
        m_custom = false;
        m_query.clear();
    }
    settle();
}

bool ProjectSettingsCLIsModel::validCustom() const
{
    // trimmed() also strips newlines, so a field holding nothing but line breaks counts as empty.
    for (const QString* field : {&m_name, &m_command, &m_signInCommand, &m_configEnvVar})
        if (field->trimmed().isEmpty())
            return false;
    if (!CustomCLI::validConfigVariable(m_configEnvVar))
        return false;
    // The sign-in command is judged by its first word: "tool login --x=1" passes, "X=1 tool login"
    // does not. The command is judged whole, so an equals sign anywhere in it refuses it. The
    // isEmpty() test must come first, as first() needs a non-empty list.
    const QStringList signInWords = splitArguments(m_signInCommand);
    return !readAsOptionOrAssignment(m_command.trimmed())
        && !(signInWords.isEmpty() || readAsOptionOrAssignment(signInWords.first()));
}

void ProjectSettingsCLIsModel::addCustom()
{
    if (!validCustom())
        return;
    // A random id keeps two custom tools of the same name apart, and the prefix sets them off from
    // catalog ids.
    const QString id = QStringLiteral("custom-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    add(id, CustomCLI {withoutOuterBlanks(m_name), withoutOuterBlanks(m_command), m_signInCommand, m_configEnvVar});
}

void ProjectSettingsCLIsModel::setAgents(bool on, const QString& id)
{
    if (hostNeedsUpdate())
        return;
    if (ProjectStore* store = ProjectStore::current())
        store->setCLIAgents(on, id, m_project.id);
    // The switch is written to the store directly, past the service, so the service has to be told
    // that the project changed.
    m_clis.changed(m_project.id);
    settle();
}

void ProjectSettingsCLIsModel::confirmRemoval()
{
    if (hostNeedsUpdate() || !m_removal)
        return;
    m_clis.remove(*m_removal, m_project.id).then(this, [this] { settle(); });
    // Clearing the id closes the confirmation at once and makes a second call a no-op, while
    // settle() waits for the removal to finish.
    m_removal.reset();
    Q_EMIT changed();
}

void ProjectSettingsCLIsModel::signOut(const QString& id)
{
    if (hostNeedsUpdate())
        return;
    later([this, id] {
        // No future means there is nothing to wait for, so the pane settles straight away.
        if (std::optional<QFuture<void>> signingOut = m_clis.signOut(id, m_project.id))
            receivedBy(this, *signingOut).then(this, [this](const QFuture<void>&) { settle(); });
        else
            settle();
    });
}

void ProjectSettingsCLIsModel::installConfirmed()
{
    if (hostNeedsUpdate() || !m_installConfirmation)
        return;
    // Taking the id out first means a second confirmation finds nothing and cannot start another
    // install.
    const QString id = *std::exchange(m_installConfirmation, std::nullopt);
    m_installing = id;
    m_error.reset();
    // Emitted before the install is queued, so "Installing…" is visible while it runs.
    Q_EMIT changed();
    later([this, id] {
        m_clis.install(id, m_project.id).then(this, [this](QFuture<void> installed) {
            try {
                // The future has already finished, so this does not block; it rethrows a stored
                // exception. The continuation takes the future itself because one without that
                // parameter would be skipped on failure.
                installed.waitForFinished();
            } catch (const std::exception& failure) {
                m_error = QString::fromUtf8(failure.what());
            }
            // Reached after success and after a caught failure, and before settle(), so the
            // announced state no longer says "Installing…".
            m_installing.reset();
            settle();
        });
    });
}

void ProjectSettingsCLIsModel::startSignIn(const ProjectCLIRecord& record)
{
    if (hostNeedsUpdate())
        return;
    m_token.clear();
    m_error.reset();
    // A custom tool skips the catalog and so gets the sign-in flow, as does an id the catalog does
    // not know, which then shows its bare id as name.
    const CLICatalogEntry* entry = record.custom ? nullptr : CLICatalog::entry(record.id);
    if (entry && entry->signIn.kind == CLISignIn::Kind::pasteToken) {
        m_tokenCLI = record.id;
    } else {
        const QString name = record.custom ? record.custom->name : entry ? entry->name : record.id;
        // Ends a flow still running before m_signIn is overwritten, so that two are not alive for
        // the pane at once. The new flow is a child of the model.
        endSignIn();
        m_signIn =
            new ProjectCLISignIn(record.id, m_project.id, name, m_clis, m_project.name, false, makeTerminal(), this);
    }
    settle();
}

void ProjectSettingsCLIsModel::saveToken()
{
    if (hostNeedsUpdate() || !m_tokenCLI)
        return;
    m_error.reset();
    // The sheet stays with the typed token until the keychain has it.
    const QString cliID = *m_tokenCLI;
    // The id is captured by value because m_tokenCLI may change before the answer comes.
    m_clis.storePastedToken(m_token, cliID, m_project.id).then(this, [this, cliID](bool stored) {
        if (stored) {
            // Unless another tool's sheet was opened meanwhile.
            if (m_tokenCLI == cliID) {
                m_token.clear();
                m_tokenCLI.reset();
            }
        } else {
            // The service's own message for the project wins; the general text stands in when it
            // left none.
            const QString serviceError = m_clis.errors().value(m_project.id);
            m_error = serviceError.isEmpty()
                ? QStringLiteral("Couldn't save the token. Check the value and try again.")
                : serviceError;
        }
        settle();
    });
}

void ProjectSettingsCLIsModel::setTokenCLI(const std::optional<QString>& id)
{
    // Closing must clear a typed token even if no sheet is set: with m_tokenCLI already none and a
    // token "abc", the early return below is skipped, the token goes and the change is announced.
    const bool clearsToken = !id && !m_token.isEmpty();
    if (m_tokenCLI == id && !clearsToken)
        return;
    if (clearsToken)
        m_token.clear();
    m_tokenCLI = id;
    Q_EMIT changed();
}

void ProjectSettingsCLIsModel::endSignIn()
{
    if (!m_signIn)
        return;
    m_signIn->cancel();
    // The caller may be one of the flow's own handlers.
    m_signIn->deleteLater();
    // deleteLater() leaves the object alive until the event loop runs, and the QPointer would keep
    // pointing to the cancelled flow until then.
    m_signIn = nullptr;
    Q_EMIT changed();
}

} // namespace mirovanti
