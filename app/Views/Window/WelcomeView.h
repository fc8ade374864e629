#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QAbstractButton;

namespace mirovanti {

class BrisentaProjects;
class EngineInstaller;
class EngineSetupModel;
class EngineSetupView;
class ProjectStore;

// What the main window shows with no project to show: before onboarding is
// finished, the choice of engines with "Skip for now" and "Continue";
// afterwards, the invitation to add a project on this machine or a server.
class WelcomeView : public QWidget {
public:
    // Without installers the chooser's model makes its own (see EngineSetupModel).
    WelcomeView(ProjectStore& store, BrisentaProjects& onboarding,
        std::optional<std::vector<EngineInstaller*>> engines = std::nullopt, QWidget* parent = nullptr);
    ~WelcomeView() override;

    const std::vector<HarnessProvider>& selected() const { return m_selected; }
    EngineSetupModel* setup() const { return m_setup; }
    bool canContinue() const;

    void addProject();
    void addRemoteProject();
    void setUpEngines();
    void skip();
    void continueSetup();

    EngineSetupView* engineChooser() const;
    QAbstractButton* continueButton() const { return m_continue; }
    QAbstractButton* addProjectButton() const { return m_addProject; }
    QAbstractButton* addRemoteProjectButton() const { return m_addRemote; }
    QLabel* skippedNote() const { return m_skippedNote; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void refreshContinue();
    // What the engine set-up shows and where its Continue is, for the notes.
    void noteSetup();

    ProjectStore& m_store;
    BrisentaProjects& m_onboarding;
    std::optional<std::vector<EngineInstaller*>> m_engines;
    EngineSetupModel* m_setup = nullptr;
    std::vector<HarnessProvider> m_selected;
    QWidget* m_column;
    QPointer<QWidget> m_face;
    QPointer<QWidget> m_chooser;
    QPointer<QAbstractButton> m_continue;
    QPointer<QAbstractButton> m_skip;
    QPointer<QAbstractButton> m_addProject;
    QPointer<QLabel> m_skippedNote;
    QPointer<QAbstractButton> m_addRemote;
};

} // namespace mirovanti
