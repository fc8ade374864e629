#pragma once

#include "app/Widgets/SoftwareComposition.h"

#include <QWidget>

class QToolButton;

namespace mirovanti {

class AgentResourceMonitor;
class AppSettings;
class BuildDot;
class ComposerText;

// The load line of the Builds & tests panel: a dot in the load's colour, the
// load on the cores, the parallel-builds menu, and the budget in one sentence.
class MacLoadRow : public QWidget {
    Q_OBJECT
public:
    MacLoadRow(AgentResourceMonitor& resources, AppSettings& settings, QWidget* parent = nullptr);

    QString loadText() const;
    QColor dotColor() const;
    QToolButton* menuButton() const { return m_menuButton; }
    QString budgetText() const;

private:
    void showValues();

    AgentResourceMonitor& m_resources;
    AppSettings& m_settings;
    BuildDot* m_dot;
    ComposerText* m_load;
    QToolButton* m_menuButton;
    ComposerText* m_budget;
    SamplePace m_pace;
};

} // namespace mirovanti
