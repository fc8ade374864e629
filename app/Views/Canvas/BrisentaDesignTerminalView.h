#pragma once

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Views/Canvas/BrisentaBriefPanel.h"
#include "app/Views/Canvas/BrisentaMemoryPanel.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace mirovanti {

class AppSettings;
class BrisentaDesignTerminals;
class TerminalController;
class TerminalHostView;

// The open canvas project's design agent: a small header (back to the
// projects, the brief, the design memory, restart) over the agent's
// terminal, which starts the first time it is shown and runs on when the
// view goes.
class BrisentaDesignTerminalView : public QWidget {
    Q_OBJECT
public:
    // Without `onBack` there is no back button.
    BrisentaDesignTerminalView(const BrisentaProject& project, std::function<void()> onBack,
                               BrisentaDesignTerminals& terminals, AppSettings& settings, QWidget* parent = nullptr);

    TerminalController* controller() const { return m_controller; }
    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* briefButton() const { return m_briefButton; }
    QAbstractButton* memoryButton() const { return m_memoryButton; }
    QAbstractButton* restartButton() const { return m_restart; }
    // The sheets while they are shown.
    BrisentaBriefPanel* brief() const { return m_brief; }
    BrisentaMemoryPanel* memory() const { return m_memory; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restart();
    void showBrief();
    void showMemory();
    void followRunning();
    void focusTerminal();
    // Where the header's buttons are and which sheet shows, for a driver from outside.
    void noteControls();

    const BrisentaProject m_project;
    std::function<void()> m_onBack;
    AppSettings& m_settings;
    TerminalController* m_controller;
    TerminalHostView* m_host;
    QString m_appearanceToken;
    QAbstractButton* m_back = nullptr;
    QAbstractButton* m_briefButton;
    QAbstractButton* m_memoryButton;
    QAbstractButton* m_restart;
    QPointer<BrisentaBriefPanel> m_brief;
    QPointer<BrisentaMemoryPanel> m_memory;
};

} // namespace mirovanti
