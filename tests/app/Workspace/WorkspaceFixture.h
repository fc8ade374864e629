#pragma once

// A workspace pane on screen over a store of its own, real terminals and web
// views, with the shell and Claude Code command replaced by small stand-ins.

#include "app/Design/WorkDesignStudioController.h"
#include "app/Meet/MeetPresence.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "tests/support/HermeticShell.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/Workspace/ProjectDetailView.h"
#include "app/Views/Workspace/ProjectWorkspace.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Web/WebRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirovanti::test {

class WorkspaceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppSettings::shared().setShellPath(test::hermeticShell());
        AppSettings::shared().setClaudeCommand(QStringLiteral("echo claude-standin"));
        QDir().mkpath(folder());
    }

    void TearDown() override
    {
        view.reset();
        // The header's pills start sign-in checks of the accounts: they end before the test does.
        QThreadPool::globalInstance()->waitForDone(15000);
        QCoreApplication::processEvents();
        terminals.terminateEverything();
        MeetPresence::shared().setOpen(false, projectID);
        WorkDesignStudioController::shared().save({}, projectID);
        test::clearStandardDefaults();
    }

    QString folder() const { return dir.filePath(QStringLiteral("project")); }

    // The project, with the sessions given, as the only one of the store.
    Project makeProject(const std::vector<SessionSpec>& sessions, PaneLayout layout = PaneLayout::single,
                        ProjectViewMode mode = ProjectViewMode::terminals)
    {
        Project project;
        project.id = projectID;
        project.name = QStringLiteral("App");
        project.path = folder();
        project.sessions = sessions;
        project.layout = layout;
        project.viewMode = mode;
        store.setProjects({project});
        return project;
    }

    static std::vector<SessionSpec> shells(int count)
    {
        std::vector<SessionSpec> sessions;
        for (int i = 1; i <= count; ++i)
            sessions.push_back(SessionSpec::make(QStringLiteral("s%1").arg(i), SessionSpec::Kind::shell()));
        return sessions;
    }

    // The pane on screen for the project.
    ProjectDetailView& show(bool refreshAccounts = true)
    {
        view = std::make_unique<ProjectDetailView>(store, terminals, web, AppSettings::shared(), refreshAccounts);
        view->resize(960, 620);
        view->setProjectID(projectID);
        view->show();
        return *view;
    }

    ProjectWorkspace& workspace() { return view->workspace(); }
    Project current() const { return *store.project(projectID); }

    QStringList sessionTitles() const
    {
        QStringList titles;
        for (const SessionSpec& s : current().sessions)
            titles << s.title;
        return titles;
    }

    // A shell that prints its pid and ends with the status.
    QString shellEnding(int status)
    {
        const QString path = dir.filePath(QStringLiteral("shell-%1").arg(status));
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\necho \"started $$\"\nexit %1\n").arg(status).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QTemporaryDir dir;
    const QUuid projectID = QUuid::createUuid();
    ProjectStore store {dir.filePath(QStringLiteral("projects.json"))};
    TerminalRegistry terminals;
    WebRegistry web {BrowserProfiles::shared(), dir.filePath(QStringLiteral("WebProfiles"))};
    std::unique_ptr<ProjectDetailView> view;
};

} // namespace mirovanti::test
