/*
 * Finds conversations that begin to wait for an answer by polling. After start(), a timer runs
 * scan(), which compares each conversation's activity with m_waiting and calls post() when a
 * waiting period begins out of the person's view. post() records the target in m_posted under the
 * notification's key, and clicked() looks it up there to open the conversation.
 */
#include "app/Harness/Threads/ThreadWaitingNotifications.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Store/ProjectStore.h"
#include "app/Widgets/AppWindows.h"
#include "core/Agent/BuildJob.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "core/Harness/HarnessText.h"
#include "core/System/DesktopNotifications.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QSet>

namespace mirovanti {

namespace {

const QString enabledKey = QStringLiteral("threadWaitingNotifications.enabled");
constexpr int bodyLength = 120;

// The three functions fill Application by position: isActive, windowShown, raise. The first two
// have the same type, so swapping them would still compile.
ThreadWaitingNotifications::Application desktop()
{
    return {
        [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
        [] {
            // One ordinary window is enough. Dialogs, popups and tool windows have other window
            // types and do not count.
            for (const QWidget* window : QApplication::topLevelWidgets())
                if (window->windowType() == Qt::Window && window->isVisible() && !window->isMinimized())
                    return true;
            return false;
        },
        [] {
            QWidget* window = AppWindows::shared().mainWindow();
            if (!window)
                return;
            // raise() only restacks a window, so a minimised one is restored first.
            if (window->isMinimized())
                window->showNormal();
            window->raise();
            window->activateWindow();
        },
    };
}

} // namespace

ThreadWaitingNotifications& ThreadWaitingNotifications::shared()
{
    static ThreadWaitingNotifications notifier(Defaults::standard(), DesktopNotifications::shared(), desktop());
    return notifier;
}

ThreadWaitingNotifications::ThreadWaitingNotifications(
    Defaults& defaults, DesktopNotifications& notifications, Application application, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_notifications(notifications)
    , m_application(std::move(application))
{
    // Anything but a stored false leaves the switch on.
    m_enabled = m_defaults.storedBool(enabledKey).value_or(true);
    // Sets the interval only; no scan runs by itself until start().
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ThreadWaitingNotifications::scan);
    connect(&m_notifications, &DesktopNotifications::clicked, this, &ThreadWaitingNotifications::clicked);
}

void ThreadWaitingNotifications::setEnabled(bool enabled)
{
    // Switching off does not stop the timer. Scans go on marking waiting conversations, so
    // switching on again does not announce those already waiting.
    m_enabled = enabled;
    m_defaults.setValue(enabledKey, enabled);
}

void ThreadWaitingNotifications::start()
{
    if (m_started)
        return;
    m_started = true;
    // Whatever else the application notifies stays quiet while it is in front.
    m_notifications.setInFront(m_application.isActive);
    m_timer.start();
}

QString ThreadWaitingNotifications::key(const QUuid& conversationID)
{
    return QStringLiteral("thread-waiting-") + uuidText(conversationID);
}

void ThreadWaitingNotifications::scan()
{
    ProjectStore* store = ProjectStore::current();
    if (!store)
        return;
    // The general project is not reached through projects() here, so it is put in front by hand.
    // The pointers serve this one pass.
    std::vector<const Project*> projects { &store->general() };
    for (const Project& project : store->projects())
        projects.push_back(&project);
    const QList<QUuid> shownChats = visibleChats.values();
    const bool active = m_application.isActive();
    const bool windowShown = m_application.windowShown();
    QSet<QUuid> seen;
    for (const Project* project : projects) {
        for (HarnessSession* conversation : HarnessSession::conversations(project->id)) {
            if (conversation->isMeeting)
                continue;
            seen.insert(conversation->id);
            // Leaving the waiting state ends the period. Seen waiting, waiting, working, waiting
            // over four scans, a conversation out of view is announced at the first and the
            // fourth.
            if (conversation->threadActivity(BuildJobs::shared().jobs()).state != ThreadActivity::State::waitingOnYou) {
                m_waiting.remove(conversation->id);
                continue;
            }
            if (m_waiting.contains(conversation->id))
                continue;
            // Marked before deciding whether to post, so a conversation that began to wait in
            // plain view is not announced when the person later looks away.
            m_waiting.insert(conversation->id);
            // Visible means its project is selected, a transcript shows it and a window is on
            // screen. Whether the application is active is tested apart, so a chat visible behind
            // another program still notifies.
            const bool visible = store->selectedProjectID() == project->id && shownChats.contains(conversation->id)
                && windowShown;
            if (m_enabled && !(active && visible))
                post(conversation->id, project->id, project->name + QStringLiteral(" · ") + conversation->title(),
                    text::leadingCharacters(question(*conversation).simplified(), bodyLength));
        }
    }
    // Drops the marks of conversations that this pass did not meet, so ids of vanished ones do not
    // pile up.
    m_waiting.intersect(seen);
}

// The first source with a question wins: the session's user questions, its own open question, an
// unanswered entry in the owner's list, then a pending tool row. The fixed sentence at the end
// means the result is not empty for lack of a source.
QString ThreadWaitingNotifications::question(const HarnessSession& conversation)
{
    if (const auto& requests = conversation.userQuestions(); !requests.empty() && !requests.front().questions.empty())
        return requests.front().questions.front().question;
    if (conversation.question())
        return *conversation.question();
    if (const HarnessSession* owner = conversation.integrationOwner())
        for (const ThreadHumanQuestions::Entry& entry : owner->threadHumanQuestions.entries())
            if (entry.threadID == conversation.id && !entry.answer)
                return entry.question;
    const std::vector<HarnessItem>& rows = conversation.items();
    // Walks from the newest row back, so the latest pending question is the one used.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (row->kind() != HarnessItem::Kind::tool || row->name() != QLatin1String("AskUserQuestion")
            || row->status() != HarnessItem::Status::pending)
            continue;
        // The tool's input is free-form JSON, so its shape is checked at each level before the
        // text is taken.
        const Json& questions = row->input().value("questions", Json());
        if (questions.is_array() && !questions.empty() && questions[0].is_object()
            && questions[0].value("question", Json()).is_string())
            return QString::fromStdString(questions[0]["question"].get<std::string>());
        // A newest pending row of another shape ends the search; older rows are not tried.
        break;
    }
    return QStringLiteral("This conversation needs your answer.");
}

void ThreadWaitingNotifications::post(
    const QUuid& conversationID, const QUuid& projectID, const QString& title, const QString& body)
{
    const QString posted = key(conversationID);
    // The key depends on the conversation alone, so a later waiting period replaces the earlier
    // entry.
    m_posted.insert(posted, { conversationID, projectID });
    m_notifications.notify(posted, title, body,
        { .opensOnClick = true, .sound = QStringLiteral("message-new-instant"), .showsInFront = true });
}

void ThreadWaitingNotifications::clicked(const QString& key)
{
    // The notifier also serves the rest of the application, so a key that was not posted here is
    // ignored.
    const auto found = m_posted.constFind(key);
    ProjectStore* store = ProjectStore::current();
    if (found == m_posted.cend() || !store)
        return;
    const auto [conversationID, projectID] = *found;
    // The conversation may have gone since the notification was posted; then the selection and the
    // window stay as they are.
    if (!HarnessSession::thread(conversationID, projectID))
        return;
    store->setSelectedProjectID(projectID);
    store->setViewMode(ProjectViewMode::agent, projectID);
    HarnessSession::select(conversationID, projectID);
    m_application.raise();
}

} // namespace mirovanti
