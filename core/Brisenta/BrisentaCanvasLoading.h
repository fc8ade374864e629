#pragma once

// How the canvas turns a design folder's files into placed artboards: each
// artboard's width for the device, its place on the plane from
// "layout.json" or the free row, which artboards a page shows, and the
// heights their tiles measured. Pure; the screen reads the files.

#include "core/Brisenta/BrisentaArtboard.h"
#include "core/Brisenta/BrisentaPages.h"
#include "core/Foundation/EnumNames.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

// How the plane and its tiles take input.
enum class BrisentaCanvasMode { hand, interact, inspect };

template <> struct EnumNames<BrisentaCanvasMode> {
    static constexpr std::pair<BrisentaCanvasMode, const char*> table[] = {
        { BrisentaCanvasMode::hand, "hand" },
        { BrisentaCanvasMode::interact, "interact" },
        { BrisentaCanvasMode::inspect, "inspect" },
    };
};

// File name to the numbers of its entry ("x", "y", "w").
using BrisentaLayout = QHash<QString, QHash<QString, double>>;

namespace BrisentaCanvasLoading {

inline const QString designSystemFile = QStringLiteral("design-system.tsx");
inline constexpr double designSystemWidth = 1720;
inline constexpr double mobileWidth = 390;
// Until the tile has measured the artboard.
inline constexpr double defaultHeight = 760;

// "@device:\s*mobile", in any case, within the first 600 characters.
bool isMobile(const QString& code);
double width(const QString& file, const QString& code, BrisentaDevice device);

// Empty for no text, text that is not JSON, or any value that is not an
// object of numbers.
BrisentaLayout parseLayout(const std::optional<QString>& text);

struct Source {
    QString file;
    QString code;
};
// Not the design-system artboard, and on the page (any artboard for no page).
bool onScreens(const QString& file, const std::optional<QString>& activePage, const BrisentaPagesDoc& pages);
// Laid-out artboards where their entries say; the rest of the page in one row
// at y 40, 80 apart, right of the right-most entry (files that are gone count
// too). An artboard the page does not show takes no place in the row and
// stands at (40, 40) unless laid out.
void position(std::vector<BrisentaArtboard>& artboards, const BrisentaLayout& layout,
              const std::optional<QString>& activePage, const BrisentaPagesDoc& pages);
// The files as artboards, at their widths for the device, positioned for the page.
std::vector<BrisentaArtboard> place(const std::vector<Source>& files, const BrisentaLayout& layout, BrisentaDevice device,
                                    const std::optional<QString>& activePage, const BrisentaPagesDoc& pages);
// Widths again for the device; positions and heights stay.
void applyWidths(std::vector<BrisentaArtboard>& artboards, BrisentaDevice device);

// The design-system artboard alone, or the others of the page (all of them
// for no page), in their order.
std::vector<BrisentaArtboard> filtered(const std::vector<BrisentaArtboard>& artboards, bool designSystemView,
                                       const std::optional<QString>& activePage, const BrisentaPagesDoc& pages);
// Each artboard at the height its tile reported, where there is one.
std::vector<BrisentaArtboard> sized(std::vector<BrisentaArtboard> artboards, const QHash<QString, double>& heights);
bool hasDesignSystem(const std::vector<BrisentaArtboard>& artboards);

} // namespace BrisentaCanvasLoading
} // namespace mirovanti
