#pragma once

// Colours and small painted pieces the agent library's views share.

#include "app/Engines/AgentRoleMenu.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;
class QPalette;

namespace mirovanti {

// The engine colour of a role: Codex green, Gemini cyan, Claude by model.
QColor agentRoleColor(AgentRoleMenu::Dot dot, const QPalette& palette);
// An agent's icon in its tint on a rounded square of the tint at 12 %.
void paintAgentTile(QPainter& painter, const QRectF& tile, const QString& icon, const QColor& tint, qreal symbolSize);
// The box behind a text input, the search field or the settings rows: a
// rounded box on the app surface edged by the primary colour at 5 %.
class AgentControlBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace mirovanti
