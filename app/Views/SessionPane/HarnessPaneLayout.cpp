/*
 * Works out the session pane's geometry with pure functions: nothing is kept but two constant
 * panel lists, so equal input gives equal output. The column widths feed both requiredWidth, whose
 * sum isCompact tests against the pane, and expanded, which hands the thread whatever remains.
 * leftColumn and rightColumn choose the open panel that fills each slot. A wide changes panel
 * belongs to the left list, yet rightColumnWidth measures it, and expanded then moves that width
 * to the leading side.
 */
#include "app/Views/SessionPane/HarnessPaneLayout.h"

#include <algorithm>

namespace mirovanti::HarnessPaneLayout {

namespace {

bool paneLayoutAnyOpen(const Layout& layout, const QList<Panel>& panels)
{
    return std::any_of(panels.begin(), panels.end(), [&](Panel panel) { return layout.open.contains(panel); });
}

} // namespace

const QList<Panel>& leftList()
{
    static const QList<Panel> panels {Panel::orchestrator, Panel::changes, Panel::library, Panel::threads,
                                      Panel::terminal};
    return panels;
}

const QList<Panel>& rightList()
{
    static const QList<Panel> panels {Panel::browser, Panel::phone, Panel::editor, Panel::tasks, Panel::design};
    return panels;
}

bool isLeftOpen(const Layout& layout)
{
    return paneLayoutAnyOpen(layout, leftList());
}

bool isRightOpen(const Layout& layout)
{
    return paneLayoutAnyOpen(layout, rightList());
}

double wideWidth(double paneWidth, double threadLeast)
{
    // The share is applied last, so it wins over the 320 minimum. With a thread least of 420, a
    // pane of 1000 gives 580, one of 2000 is capped at 1400, and one of 400 gives 280.
    return std::min(std::max(paneWidth - threadLeast, wideMinimum), wideShare * paneWidth);
}

double rightColumnWidth(const Layout& layout, double paneWidth, const Least& least)
{
    if (layout.wide == Panel::changes)
        return std::max(wideWidth(paneWidth, least.thread), least.leading);
    if (isRightOpen(layout))
        return std::max(layout.wide ? wideWidth(paneWidth, least.thread) : rightOpenWidth, least.trailing);
    return closedWidth;
}

double leftWidth(const Layout& layout, const Least& least)
{
    if (layout.wide)
        return 0;
    return isLeftOpen(layout) ? std::max(leftOpenWidth, least.leading) : closedWidth;
}

int dividers(const Layout& layout)
{
    if (layout.wide)
        return 0;
    return int(isRightOpen(layout)) + int(isLeftOpen(layout));
}

double requiredWidth(const Layout& layout, double paneWidth, const Least& least)
{
    // A wide changes panel is counted once, since leftWidth is 0 while anything is wide. With the
    // default leasts, both columns open need 364 + 420 + 520 + 2 = 1306, and no open panel needs
    // 262 + 420 + 262 = 944.
    return leftWidth(layout, least) + least.thread + rightColumnWidth(layout, paneWidth, least) + dividers(layout);
}

bool isCompact(const Layout& layout, double paneWidth, const Least& least)
{
    return paneWidth < requiredWidth(layout, paneWidth, least);
}

std::optional<Panel> broughtIntoView(const Layout& before, const Layout& after)
{
    for (const QList<Panel>* panels : {&leftList(), &rightList()})
        for (const Panel panel : *panels)
            if (after.open.contains(panel) && !before.open.contains(panel))
                return panel;
    // Reached only when no listed panel was newly opened, so an opened panel takes precedence over
    // one that lost the wide place.
    if (before.wide && before.wide != after.wide && after.open.contains(*before.wide))
        return before.wide;
    return std::nullopt;
}

Expanded expanded(const Layout& layout, double paneWidth, const Least& least)
{
    Expanded parts;
    if (layout.wide == Panel::changes) {
        parts.leading = rightColumnWidth(layout, paneWidth, least);
        parts.leadingIsChanges = true;
    } else {
        if (!layout.wide) {
            parts.leading = leftWidth(layout, least);
            parts.leadingDivider = isLeftOpen(layout) ? 1 : 0;
            parts.trailingDivider = isRightOpen(layout) ? 1 : 0;
        }
        parts.trailing = rightColumnWidth(layout, paneWidth, least);
    }
    // Comes last because it is the remainder of the parts above; the clamp stops it going negative
    // in a narrow pane. Both columns open in a pane of 1400 leave 1400 - 364 - 1 - 1 - 520 = 514.
    parts.thread = std::max(0.0, paneWidth - parts.leading - parts.leadingDivider - parts.trailingDivider
                                     - parts.trailing);
    return parts;
}

LeftColumn leftColumn(const Layout& layout)
{
    LeftColumn column;
    const auto open = [&](Panel panel) { return layout.open.contains(panel); };
    // The first open panel in this order takes the slot, even if the layout holds several of its
    // panels as open.
    if (open(Panel::orchestrator))
        column.top = Panel::orchestrator;
    else if (open(Panel::changes))
        column.top = Panel::changes;
    else if (open(Panel::library))
        column.top = Panel::library;
    if (open(Panel::threads))
        column.bottom = Panel::threads;
    else if (open(Panel::terminal))
        column.bottom = Panel::terminal;
    column.anyOpen = isLeftOpen(layout);
    return column;
}

RightColumn rightColumn(const Layout& layout)
{
    RightColumn column;
    const auto open = [&](Panel panel) { return layout.open.contains(panel); };
    const auto wide = [&](Panel panel) { return layout.wide == panel; };
    const bool bottomOpen = open(Panel::tasks) || open(Panel::design);
    column.hasTop = !wide(Panel::tasks) && !wide(Panel::design);
    if (open(Panel::browser) && wide(Panel::browser))
        column.topFills = true;
    else if (open(Panel::phone))
        column.topFills = wide(Panel::phone) || !bottomOpen || (open(Panel::editor) && wide(Panel::editor));
    else
        column.topFills = open(Panel::editor) && (wide(Panel::editor) || !bottomOpen);

    // The top is chosen even when hasTop is false, for instance with browser open and tasks wide,
    // so callers must test hasTop before they use it.
    if (open(Panel::browser)) {
        column.top = Panel::browser;
        column.topUnlimited = wide(Panel::browser);
    } else if (open(Panel::phone)) {
        column.top = Panel::phone;
        column.topUnlimited = column.topFills;
    } else if (open(Panel::editor)) {
        column.top = Panel::editor;
        column.topUnlimited = column.topFills;
    }
    // With phone and tasks open and nothing wide, the phone does not fill and the spacer separates
    // the two; with the phone alone it fills and there is no spacer.
    column.spacer = column.hasTop && !column.topFills;

    if (open(Panel::tasks)) {
        column.bottom = Panel::tasks;
        column.bottomUnlimited = wide(Panel::tasks);
    } else if (open(Panel::design)) {
        column.bottom = Panel::design;
        column.bottomUnlimited = wide(Panel::design);
    }
    return column;
}

} // namespace mirovanti::HarnessPaneLayout
