#pragma once

// How the session pane divides its width among the left column, the thread
// and the right column for a conversation's panel layout, and which panel
// fills which slot of each column. Sizes are in points.

#include "app/Harness/Session/HarnessPanels.h"

#include <QList>
#include <optional>

namespace mirovanti::HarnessPaneLayout {

using Panel = HarnessPanels::Panel;
using Layout = HarnessPanels::Layout;

constexpr double leftOpenWidth = 364;   // the left column with one of its panels open
constexpr double closedWidth = 262;     // a column without an open panel
constexpr double rightOpenWidth = 520;  // the right column with a panel open, nothing wide
constexpr double threadMinimum = 420;
constexpr double wideMinimum = 320;
constexpr double wideShare = 0.7;
constexpr double columnLeadingPadding = 26;
constexpr double columnEdgePadding = 10;
constexpr double columnSpacing = 8;

// The panels of each column, in order. The left one has the agent library beside the orchestrator
// and changes, whose place it takes when open; the stored layouts never hold it (they read it as
// changes), the pane adds it while it is open.
const QList<Panel>& leftList();
const QList<Panel>& rightList();

bool isLeftOpen(const Layout& layout);
bool isRightOpen(const Layout& layout);

// What the parts cannot do with less: the thread's width with its composer's row whole, and the widths
// of the open panels with their column's padding. A column is never narrower than its panels' least, nor
// the thread than its own; where they do not fit beside each other, the pane turns compact.
struct Least {
    double thread = threadMinimum;
    double leading = 0;  // the left column's open panels, or the wide changes panel
    double trailing = 0; // the right column's open panels
    friend bool operator==(const Least&, const Least&) = default;
};

// A wide column: the pane less the thread's least, at least 320, at most 70 %.
double wideWidth(double paneWidth, double threadLeast = threadMinimum);
// The right column's width, or that of the wide changes panel.
double rightColumnWidth(const Layout& layout, double paneWidth, const Least& least = {});
// The left column's width: none while a panel is wide.
double leftWidth(const Layout& layout, const Least& least = {});
// The 1-point spacers beside columns with an open panel, none while a panel is wide.
int dividers(const Layout& layout);
double requiredWidth(const Layout& layout, double paneWidth, const Least& least = {});
// Narrower than required: the columns give way to strips of cards.
bool isCompact(const Layout& layout, double paneWidth, const Least& least = {});

// The panel a change of the layout asked to see: one newly open (the first in column order), else
// the wide one made narrow; none for anything else.
std::optional<Panel> broughtIntoView(const Layout& before, const Layout& after);

// The expanded arrangement's parts, left to right.
struct Expanded {
    double leading = 0;         // the left column, the wide changes panel, or nothing
    bool leadingIsChanges = false;
    double leadingDivider = 0;  // after the left column
    double trailingDivider = 0; // before the right column
    double trailing = 0;        // the right column; none while changes is wide
    double thread = 0;
};
Expanded expanded(const Layout& layout, double paneWidth, const Least& least = {});

// The left column: the open panel of each slot, none for a pile of cards.
struct LeftColumn {
    std::optional<Panel> top;    // orchestrator, changes or library
    std::optional<Panel> bottom; // threads or terminal
    bool anyOpen = false;
};
LeftColumn leftColumn(const Layout& layout);

// The right column: the top slot (browser, phone or editor, else a pile),
// the bottom slot (tasks or design, else a pile) and how they share the height.
struct RightColumn {
    bool hasTop = true;               // none while tasks or design is wide
    std::optional<Panel> top;
    bool topFills = false;            // the top panel runs down to the bottom slot
    bool topUnlimited = false;        // may take the whole height
    bool spacer = false;              // flexible space between the slots
    std::optional<Panel> bottom;
    bool bottomUnlimited = false;
};
RightColumn rightColumn(const Layout& layout);

} // namespace mirovanti::HarnessPaneLayout
