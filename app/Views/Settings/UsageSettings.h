#pragma once

#include "app/Widgets/SettingsBlocks.h"

class QLabel;

namespace mirovanti {

class ActionButton;
class AppSettings;
class BrisentaCloud;
class SwitchButton;
class UsageSync;

// The usage sharing pane: the switch, what is shared, the design-service
// account the usage is shared for, the last sync's status and a sync by hand.
// Offered only while development features are on. Keeps no state: every
// change redraws from the objects it observes.
class UsageSettings : public SettingsForm {
    Q_OBJECT
public:
    UsageSettings(UsageSync& sync, BrisentaCloud& cloud, AppSettings& settings, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showState();
    void noteForDriver();

    UsageSync& m_sync;
    BrisentaCloud& m_cloud;
    AppSettings& m_settings;
    QWidget* m_notice;
    QWidget* m_sharing;
    SwitchButton* m_toggle;
    QLabel* m_account;
    ActionButton* m_signIn;
    QLabel* m_status;
    ActionButton* m_syncNow;
    QLabel* m_failure;
    bool m_refreshed = false;
};

} // namespace mirovanti
