#pragma once

// Colours and small painted pieces the agent library's views share.

#include "app/Engines/AgentRoleMenu.h"

#include <QColor>
#include <QRectF>

class QPainter;
class QPalette;

namespace mirovanti {

// The engine colour of a role: Codex green, Gemini cyan, Claude by model.
QColor agentRoleColor(AgentRoleMenu::Dot dot, const QPalette& palette);
// An agent's icon in its tint on a rounded square of the tint at 12 %.
void paintAgentTile(QPainter& painter, const QRectF& tile, const QString& icon, const QColor& tint, qreal symbolSize);
// A rounded box on the app surface edged by the primary colour at 5 %.
void paintAgentControlBox(QPainter& painter, const QRectF& box, const QPalette& palette);

} // namespace mirovanti
