#pragma once

#include <QAbstractButton>
#include <QPointer>

namespace mirovanti {

class AgentLibrary;
class BrowserSkillSettings;
class BrowserSkillsPanel;

// The header's skills button: the wand and how many skills are switched on;
// it opens the skills panel.
class BrowserSkillsButton : public QAbstractButton {
    Q_OBJECT
public:
    BrowserSkillsButton(AgentLibrary& library, BrowserSkillSettings& settings, QWidget* parent = nullptr);

    int enabledCount() const;
    // The open panel; none while it is not up.
    BrowserSkillsPanel* panel() const;
    bool isShowing() const { return !m_panel.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AgentLibrary& m_library;
    BrowserSkillSettings& m_settings;
    QPointer<BrowserSkillsPanel> m_panel;
};

} // namespace mirovanti
