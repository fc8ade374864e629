#pragma once

#include "app/Models/AgentLibrary.h"

#include <QWidget>
#include <functional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace mirovanti {

class BrowserSkillSettings;

// The switched-on skills that the person picks one of for the next message,
// searchable, ending with "Manage skills…".
class BrowserSkillPicker : public QWidget {
    Q_OBJECT
public:
    BrowserSkillPicker(AgentLibrary& library, BrowserSkillSettings& settings,
                       std::function<void(const AgentDefinition&)> onPick, std::function<void()> onManage,
                       QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    // The skills offered now, in order.
    const std::vector<AgentDefinition>& offered() const { return m_offered; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    AgentLibrary& m_library;
    BrowserSkillSettings& m_settings;
    std::function<void(const AgentDefinition&)> m_onPick;
    QLineEdit* m_search;
    QScrollArea* m_scroll;
    QVBoxLayout* m_rows;
    std::vector<AgentDefinition> m_offered;
};

} // namespace mirovanti
