#pragma once

#include "core/Harness/HarnessItem.h"
#include "core/Models/TintColor.h"

#include <QWidget>
#include <optional>
#include <vector>

namespace mirovanti {

struct AgentDefinition;
class BrowserAgentActivity;
class BrowserSkillChip;
class BrowserTurnSummary;
class HarnessSession;

// What follows a message of the person in the browser agent's transcript:
// the skill the message called (its chip asks this conversation's composer
// for the skills panel), and the summary of the turn it started once
// the journal has that turn.
class BrowserUserActivity : public QWidget {
    Q_OBJECT
public:
    BrowserUserActivity(BrowserAgentActivity& activity, qint64 turn, const HarnessItem& item, HarnessSession& session,
                        TintColor tint, QWidget* parent = nullptr);

    // The name of the definition whose slug (exactly) follows the slash that
    // opens the message.
    static std::optional<QString> skillName(const QString& spokenText, const std::vector<AgentDefinition>& agents);

    BrowserSkillChip* skillChip() const { return m_chip; }
    BrowserTurnSummary* summary() const { return m_summary; }

private:
    void refresh();

    BrowserAgentActivity& m_activity;
    const qint64 m_turn;
    const TintColor m_tint;
    BrowserSkillChip* m_chip = nullptr;
    BrowserTurnSummary* m_summary = nullptr;
};

} // namespace mirovanti
