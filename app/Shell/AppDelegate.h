#pragma once

#include "core/Agent/AgentProcessPolicy.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QMessageBox;
class QWidget;

namespace mirovanti {

class AppSettings;
class PinnedSections;
class ProjectStore;
class WebAppStore;

// The application's delegate: the launch sequence that starts every
// background service in a fixed order, whether closing the last window
// quits, the quit confirmation, and that no agent process outlives the app.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    enum class TerminateReply { cancel, now, later };
    // Where a quit request comes from: the person inside the app, or the
    // desktop (logging out, shutting down).
    enum class QuitSource { app, desktop };
    enum class QuitAnswer { saveAndQuit, quit, cancel };

    struct LaunchStep {
        QString name;
        std::function<void()> run;
    };

    // What the quit alert says.
    struct QuitAlert {
        QString message;
        QString informative;
        QStringList buttons;
    };

    explicit AppDelegate(ProjectStore& store, QObject* parent = nullptr);

    // Set just before the updater's restart quits the app: no question then
    // unless something runs.
    static bool quittingForUpdate;

    // ---- Launch ----------------------------------------------------------------
    // The launch steps, in their order.
    std::vector<LaunchStep> launchSequence();
    void applicationDidFinishLaunching();
    // The names of the steps run so far, in order.
    const QStringList& launched() const { return m_launched; }
    QTimer* updateTimer() const { return m_updateTimer; }

    // ---- Windows and quitting ------------------------------------------------------
    // False while the desktop agent panel keeps the app alive without windows.
    bool applicationShouldTerminateAfterLastWindowClosed() const;
    TerminateReply applicationShouldTerminate(QuitSource source);
    // Asks as the quit rules say, then ends the application or stays.
    void requestQuit(QuitSource source);
    // SIGTERM, SIGINT, SIGHUP: the quit without its questions.
    void quitWithoutQuestions();
    bool isTerminating() const { return m_terminating; }

    // The pinned web apps' pages follow the rail's store and the section shown.
    static void connectPinnedSections(PinnedSections& sections, WebAppStore& store, AppSettings& settings);

    static QuitAlert quitAlert(int unsavedDocuments, int runningTerminals, int unintegratedWorkers = 0);
    // The modal alert for the texts, its buttons in order.
    static QMessageBox* makeQuitAlert(const QuitAlert& alert, QWidget* parent);

    // ---- Replaceable for tests --------------------------------------------------------
    // Shows the quit alert and answers with the button chosen.
    std::function<QuitAnswer(const QuitAlert&)> confirmQuit;
    // Says a save failed, naming the file.
    std::function<void(const QString& path, const QString& reason)> reportSaveFailure;
    // Ends the application once everything is stopped.
    std::function<void()> exitApplication;
    std::chrono::milliseconds killGrace { 5000 };
    // The quit was decided: called once, before anything of it is done.
    std::function<void()> quitBegins;
    // How long the quit waits for a server to finish writing files.
    std::chrono::milliseconds saveWait { 15000 };

Q_SIGNALS:
    void terminated();

private:
    void startUpdateChecks();
    // Waits for the agents asked to stop (and the design agents given) to end, killing them after the grace.
    TerminateReply finishAgentTermination(std::vector<AgentProcessPolicy::Identity> designAgents);
    // Stops what runs, once the files are settled.
    TerminateReply finishQuit();
    // Writes what waits to be written and ends the application.
    void terminate();

    ProjectStore& m_store;
    QStringList m_launched;
    QPointer<QTimer> m_updateTimer;
    std::vector<AgentProcessPolicy::Identity> m_stragglers;
    QFuture<void> m_hostsClosed;
    bool m_terminating = false;
};

} // namespace mirovanti
