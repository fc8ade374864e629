#pragma once

#include "app/System/AppSection.h"

#include <QRectF>
#include <optional>
#include <vector>

namespace mirovanti {

// The section wheel: a ring of the app's sections opened by a lone Alt tap.
class SectionWheelController {
public:
    static SectionWheelController& shared();

    void install();
    void uninstall();
    bool isInstalled() const { return m_installed; }

    // The wheel's panel is this many points square, its ring centred in it.
    static constexpr double panelSide = 758;
    // The panel's frame in screen coordinates (y downwards): centred on the
    // host window, else on the visible area, its centre kept 189.5 points
    // inside the visible area (the top edge winning on a short screen).
    static QRectF frame(const QRectF& visible, const std::optional<QRectF>& host);
    // The ring never holds the Storage section.
    static std::vector<AppSection> ringSections(std::vector<AppSection> sections);

    // How a hovered section's items share its bubble slots: the items shown,
    // and when not all fit, how many the overflow bubble stands for.
    struct BubbleCounts {
        int shownProjects = 0;
        std::optional<int> overflow;
        bool operator==(const BubbleCounts&) const = default;
    };
    static BubbleCounts bubbleCounts(int projects, int slots, bool canCreate);

private:
    SectionWheelController() = default;
    bool m_installed = false;
};

} // namespace mirovanti
