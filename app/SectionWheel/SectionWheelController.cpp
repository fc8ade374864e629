#include "app/SectionWheel/SectionWheelController.h"

#include "app/SectionWheel/WheelLog.h"

#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {
constexpr double centreInset = 189.5;
}

SectionWheelController& SectionWheelController::shared()
{
    static SectionWheelController controller;
    return controller;
}

// The wheel's panel and key gate arrive with the wheel itself; until then
// installing only records that the wheel is wanted, and trims its log.
void SectionWheelController::install()
{
    m_installed = true;
    WheelLog::trim();
}

void SectionWheelController::uninstall() { m_installed = false; }

QRectF SectionWheelController::frame(const QRectF& visible, const std::optional<QRectF>& host)
{
    QPointF centre = host ? host->center() : visible.center();
    centre.setX(std::min(std::max(centre.x(), visible.left() + centreInset), visible.right() - centreInset));
    centre.setY(std::max(std::min(centre.y(), visible.bottom() - centreInset), visible.top() + centreInset));
    const double half = panelSide / 2;
    return QRectF(std::round(centre.x() - half), std::round(centre.y() - half), panelSide, panelSide);
}

std::vector<AppSection> SectionWheelController::ringSections(std::vector<AppSection> sections)
{
    std::erase(sections, AppSection::storage());
    return sections;
}

SectionWheelController::BubbleCounts SectionWheelController::bubbleCounts(int projects, int slots, bool canCreate)
{
    const int needed = projects + (canCreate ? 1 : 0);
    const bool short_ = slots < needed;
    const int usable = short_ ? std::max(slots - 1, 0) : needed;
    const int shown = std::max(usable - (canCreate ? 1 : 0), 0);
    return { shown, short_ && slots >= 1 ? std::optional(projects - shown) : std::nullopt };
}

} // namespace mirovanti
