/*
 * Shows a symbol beside the number of enabled skills and opens the skills panel on a click. The
 * number is kept as the button's text: refresh() recounts it whenever the library or the disabled
 * set changes, and sizeHint() and paintEvent() both read it from there.
 */
#include "app/Views/BrowserSkills/BrowserSkillsButton.h"

#include "app/Models/AgentLibrary.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/BrowserSkills/BrowserSkillsPanel.h"
#include "app/Web/BrowserSkillSettings.h"

#include <QPainter>

namespace mirovanti {

using namespace ComposerStyle;

namespace {

constexpr qreal skillsButtonSymbol = 11;
constexpr int skillsButtonGap = 4;

} // namespace

BrowserSkillsButton::BrowserSkillsButton(AgentLibrary& library, BrowserSkillSettings& settings, QWidget* parent)
    : QAbstractButton(parent)
    , m_library(library)
    , m_settings(settings)
{
    setToolTip(QStringLiteral("Skills"));
    setAccessibleName(QStringLiteral("Skills"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(systemFont(11));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The QPointer turns null when the panel is destroyed, so a click raises a panel that
        // still exists and otherwise creates a new one.
        if (m_panel) {
            m_panel->raise();
            return;
        }
        m_panel = BrowserSkillsPanel::present(m_library, m_settings, this);
    });
    connect(&library, &AgentLibrary::agentsChanged, this, &BrowserSkillsButton::refresh);
    connect(&settings, &BrowserSkillSettings::disabledChanged, this, &BrowserSkillsButton::refresh);
    refresh();
}

BrowserSkillsPanel* BrowserSkillsButton::panel() const
{
    return m_panel;
}

int BrowserSkillsButton::enabledCount() const
{
    const auto& agents = m_library.agents();
    // Counts over the library's list, so a setting for a slug that the library does not hold adds
    // nothing.
    return int(std::count_if(agents.begin(), agents.end(),
                             [this](const AgentDefinition& skill) { return m_settings.isEnabled(skill.slug); }));
}

void BrowserSkillsButton::refresh()
{
    setText(QString::number(enabledCount()));
    // The number may have gained or lost a digit, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

QSize BrowserSkillsButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // For a number 14 wide and 14 high this gives 11 + 4 + 14 + 4 = 33 by max(14, 16) + 4 = 20.
    return {int(skillsButtonSymbol) + skillsButtonGap + metrics.horizontalAdvance(text()) + 4,
            std::max(metrics.height(), 16) + 4};
}

void BrowserSkillsButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = isDown() ? primary(this) : secondary(this);
    // The 2 pixel start puts the text at 2 + 11 + 4 = 17, which leaves 2 of the hint's 4 spare
    // pixels on the right.
    const QRectF wand(2, 0, skillsButtonSymbol, height());
    drawSymbol(painter, wand, QStringLiteral("wand.and.stars"), skillsButtonSymbol, ink, this);
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(QRectF(wand.right() + skillsButtonGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}

} // namespace mirovanti
