/*
 * Stacks up to two widgets under a message: a chip for the agent whose slug opens the text, and
 * below it a summary of the turn. The chip is worked out again whenever the library's agents
 * change. The summary is built once, as soon as the activity lists the turn, and then kept.
 */
#include "app/Views/BrowserActivity/BrowserUserActivity.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AgentLibrary.h"
#include "app/Views/BrowserActivity/BrowserChips.h"
#include "app/Views/BrowserActivity/BrowserTurnSummary.h"
#include "app/Web/BrowserAgentActivity.h"
#include "app/Web/BrowserSkillSettings.h"
#include "core/Foundation/NotificationCenter.h"

#include <QRegularExpression>
#include <QVBoxLayout>

namespace mirovanti {

BrowserUserActivity::BrowserUserActivity(BrowserAgentActivity& activity, qint64 turn, const HarnessItem& item,
                                         HarnessSession& session, TintColor tint, QWidget* parent)
    : QWidget(parent)
    , m_activity(activity)
    , m_turn(turn)
    , m_tint(tint)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    AgentLibrary& library = AgentLibrary::library(session.projectPath);
    // Runs here and again on agentsChanged, long after the constructor's arguments may be gone, so
    // the text and the conversation id are captured as copies.
    const auto showChip = [this, &library, spoken = item.spokenText(), conversation = session.id] {
        const auto name = skillName(spoken, library.agents());
        // An unchanged name keeps the chip, while a slug that no longer matches falls through to
        // its removal.
        if (m_chip && name == m_chip->name())
            return;
        delete m_chip;
        m_chip = nullptr;
        if (!name)
            return;
        m_chip = new BrowserSkillChip(*name, [conversation] {
            NotificationCenter::shared().post(BrowserSkillSettings::openSkillsNotification, QVariant::fromValue(conversation));
        });
        // Index 0 keeps the chip on top even when the summary is already in the layout.
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_chip, 0, Qt::AlignLeft);
    };
    showChip();
    connect(&library, &AgentLibrary::agentsChanged, this, showChip);
    connect(&activity, &BrowserAgentActivity::changed, this, &BrowserUserActivity::refresh);
    refresh();
}

std::optional<QString> BrowserUserActivity::skillName(const QString& spokenText, const std::vector<AgentDefinition>& agents)
{
    // With Unicode properties, \s also splits at a no-break space. "/plan fix it" gives the slug
    // "plan".
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList pieces = spokenText.split(space, Qt::SkipEmptyParts);
    if (pieces.isEmpty() || !pieces.front().startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QString slug = pieces.front().mid(1);
    for (const AgentDefinition& agent : agents)
        if (agent.slug == slug)
            return agent.name;
    return std::nullopt;
}

void BrowserUserActivity::refresh()
{
    if (m_summary)
        return;
    const auto& turns = m_activity.turns();
    if (std::none_of(turns.begin(), turns.end(), [&](const auto& turn) { return turn.index == m_turn; }))
        return;
    m_summary = new BrowserTurnSummary(m_activity, m_turn, m_tint, this);
    layout()->addWidget(m_summary);
}

} // namespace mirovanti
