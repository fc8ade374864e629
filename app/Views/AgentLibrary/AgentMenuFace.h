#pragma once

// The faces of the agent form's pop-up controls: a menu's current choice
// (with the engine's dot and the effort for "Runs on") and its up-and-down
// chevron, and the appearance button.

#include "app/Models/AgentLibrary.h"

#include <QAbstractButton>
#include <QColor>
#include <optional>

namespace mirovanti {

class AgentMenuFace : public QAbstractButton {
public:
    explicit AgentMenuFace(QWidget* parent = nullptr);

    // The text, the dot before it and the faint effort after it.
    void set(const QString& text, const std::optional<QColor>& dot = std::nullopt, const QString& detail = {});
    const QString& faceText() const { return m_text; }
    const QString& detail() const { return m_detail; }
    const std::optional<QColor>& dot() const { return m_dot; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    std::optional<QColor> m_dot;
    QString m_detail;
    QSize m_hint;
};

QAbstractButton* makeAgentAppearanceButton(QWidget* parent);
void followAgentAppearanceButton(QAbstractButton* button, const AgentDefinition& agent);

} // namespace mirovanti
