#pragma once

#include "app/Widgets/SettingsBlocks.h"

#include <QPointer>
#include <optional>
#include <vector>

class QAbstractButton;

namespace mirovanti {

class AppSettings;
class BrisentaProjects;
class EngineInstaller;
class EngineSetupModel;
class EngineSetupView;

// The Engines pane: the engine chooser with every tick stored at once in the
// app settings, and after a skipped first-run setup, the way to finish it.
class EnginesSettings : public SettingsForm {
public:
    // Without installers the pane's model makes its own (see EngineSetupModel).
    EnginesSettings(AppSettings& settings, BrisentaProjects& onboarding,
        std::optional<std::vector<EngineInstaller*>> engines = std::nullopt, QWidget* parent = nullptr);

    EngineSetupModel& setup() const { return *m_setup; }
    EngineSetupView* chooser() const { return m_chooser; }
    // Null unless a skipped setup waits to be finished.
    QAbstractButton* finishButton() const { return m_finish; }
    void finishSetup();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void appear();
    void refreshFinish();

    AppSettings& m_settings;
    BrisentaProjects& m_onboarding;
    EngineSetupModel* m_setup;
    EngineSetupView* m_chooser;
    QPointer<QWidget> m_finishCard;
    QPointer<QAbstractButton> m_finish;
};

} // namespace mirovanti
