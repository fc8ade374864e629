// The form's appearance chooser and its three pop-up menus: the popover's
// icon grid and swatches, the menus built afresh on each click, and the
// faces that show the current choice.

#include "app/Views/AgentLibrary/AgentEditor.h"

#include "app/Engines/AgentRoleMenu.h"
#include "app/Engines/ThreadRoleLabel.h"
#include "app/Models/AgentPresentation.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/AgentLibrary/AgentLibraryStyle.h"
#include "app/Views/AgentLibrary/AgentMenuFace.h"
#include "app/Views/Composer/ComposerPopover.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Side of an icon cell and of the appearance button, so the button looks like the cell it stands
// for.
constexpr int appearanceCell = 30;

// One icon of the grid: the symbol in the tint on its 12 % square, edged
// 2 points in the tint when it is the agent's.
class AgentIconCell : public QAbstractButton {
public:
    // The accessible name is also the cell's key: AgentAppearanceGrid::follow compares it with the
    // agent's icon. A friendlier text here would leave no cell selected.
    AgentIconCell(QString icon, QWidget* parent)
        : QAbstractButton(parent)
        , m_icon(std::move(icon))
    {
        setFixedSize(appearanceCell, appearanceCell);
        setAccessibleName(m_icon);
        setCursor(Qt::PointingHandCursor);
    }
    // Takes a color already resolved from the palette, so the cell needs another call after a
    // palette change. The editor's showAgent() makes it through the grid.
    void follow(const QColor& tint, bool selected)
    {
        m_tint = tint;
        m_selected = selected;
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile = QRectF(rect());
        paintAgentTile(painter, tile, m_icon, m_tint, 14);
        const qreal line = m_selected ? 2 : 0.5;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_selected ? m_tint : withOpacity(labelColor(LabelLevel::primary, palette()), 0.05), line));
        // A pen is centered on its path, so the outline moves in by half its width. With a line of
        // 2 the path runs from 1 to 29 and the stroke stays within the 30-point cell.
        painter.drawRoundedRect(tile.adjusted(line / 2, line / 2, -line / 2, -line / 2), 6, 6);
    }

private:
    QString m_icon;
    QColor m_tint;
    bool m_selected = false;
};

// One tint: a 16-point disc, ringed 2 points when it is the agent's.
class AgentTintSwatch : public QAbstractButton {
public:
    AgentTintSwatch(TintColor tint, QWidget* parent)
        : QAbstractButton(parent)
        , m_tint(tint)
    {
        // Leaves 2 points around the 16-point disc for the ring, so selecting a swatch does not
        // move its neighbors.
        setFixedSize(20, 20);
        setAccessibleName(AgentPresentation::tintLabel(tint));
        setCursor(Qt::PointingHandCursor);
    }
    void follow(bool selected)
    {
        m_selected = selected;
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Resolved at each paint, so unlike an icon cell the swatch needs no call to pick up a new
        // palette.
        const QColor color = systemColor(m_tint, palette());
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(2, 2, 16, 16));
        if (m_selected) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(color, 2));
            // The path has a radius of 9 and the pen a width of 2, so the ring covers 8 to 10: it
            // starts at the disc's edge and ends at the widget's.
            painter.drawEllipse(QRectF(1, 1, 18, 18));
        }
    }

private:
    TintColor m_tint;
    bool m_selected = false;
};

// The line between the icons and the swatches.
class AgentPopoverRule : public QWidget {
public:
    explicit AgentPopoverRule(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), withOpacity(palette().color(QPalette::Mid), 0.45));
    }
};

// The appearance button: the icon in the tint on its square.
class AgentAppearanceButton : public QAbstractButton {
public:
    explicit AgentAppearanceButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(appearanceCell, appearanceCell);
        setAccessibleName(QStringLiteral("Appearance"));
        setToolTip(QStringLiteral("Choose an icon and color"));
        setCursor(Qt::PointingHandCursor);
    }
    // Keeps the tint as a case and leaves the color to paintEvent, which reads the palette then.
    void follow(const AgentDefinition& agent)
    {
        m_icon = agent.icon;
        m_tint = agent.tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintAgentTile(painter, QRectF(rect()), m_icon, systemColor(m_tint, palette()), 14);
    }

private:
    QString m_icon;
    // Holds only until the first follow(), which the editor's constructor brings about through
    // showAgent().
    TintColor m_tint = TintColor::blue;
};

} // namespace

// ---- The appearance popover ----------------------------------------------------------------------

AgentAppearanceGrid::AgentAppearanceGrid(const AgentDefinition& agent, std::function<void(const QString&)> chooseIcon,
                                         std::function<void(TintColor)> chooseTint, QWidget* parent)
    : QWidget(parent)
    , m_agent(agent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // The set of cells is fixed here from the icon the agent has now. follow() only moves the
    // mark, so an icon outside this set would leave every cell unmarked.
    const QStringList cells = AgentPresentation::iconCells(agent.icon);
    for (int index = 0; index < cells.size(); ++index) {
        auto* cell = new AgentIconCell(cells[index], this);
        // The callback and the icon are captured by value because the click comes long after the
        // constructor and its locals are gone.
        connect(cell, &QAbstractButton::clicked, this, [chooseIcon, icon = cells[index]] { chooseIcon(icon); });
        // Six cells to a row: index 13 lands in row 2, column 1, both counted from zero.
        grid->addWidget(cell, index / 6, index % 6, Qt::AlignCenter);
        m_icons << cell;
    }
    column->addLayout(grid);
    column->addWidget(new AgentPopoverRule(this));
    auto* swatches = new QHBoxLayout;
    swatches->setSpacing(6);
    swatches->addStretch(1);
    // The swatches are stored in the order of allCases, which follow() needs to match them with
    // their tints.
    for (const TintColor tint : allCases<TintColor>()) {
        auto* swatch = new AgentTintSwatch(tint, this);
        connect(swatch, &QAbstractButton::clicked, this, [chooseTint, tint] { chooseTint(tint); });
        swatches->addWidget(swatch);
        m_swatches << swatch;
    }
    swatches->addStretch(1);
    column->addLayout(swatches);
    // New cells have no tint or mark yet; this gives them their first state.
    follow(agent);
}

// Passes the agent's tint to every icon cell, so choosing a color repaints the whole grid, and
// marks the matching icon and swatch. It calls neither callback, so following a change cannot
// start another one.
void AgentAppearanceGrid::follow(const AgentDefinition& agent)
{
    m_agent = agent;
    const QColor tint = systemColor(agent.tint, palette());
    for (QAbstractButton* button : m_icons)
        static_cast<AgentIconCell*>(button)->follow(tint, button->accessibleName() == agent.icon);
    // Pairs tint and swatch by index, so this list must have the order and length used in the
    // constructor.
    const std::vector<TintColor> tints = allCases<TintColor>();
    for (int index = 0; index < m_swatches.size(); ++index)
        static_cast<AgentTintSwatch*>(m_swatches[index])->follow(tints[std::size_t(index)] == agent.tint);
}

QList<QAbstractButton*> AgentAppearanceGrid::iconCells() const
{
    return m_icons;
}

QList<QAbstractButton*> AgentAppearanceGrid::swatches() const
{
    return m_swatches;
}

AgentAppearanceGrid* AgentEditor::appearanceGrid() const
{
    return m_grid;
}

// The button's class is local to these sources, so the editor makes it here and updates it through
// followAgentAppearanceButton.
QAbstractButton* makeAgentAppearanceButton(QWidget* parent)
{
    return new AgentAppearanceButton(parent);
}

// The cast is unchecked: the button must come from makeAgentAppearanceButton.
void followAgentAppearanceButton(QAbstractButton* button, const AgentDefinition& agent)
{
    static_cast<AgentAppearanceButton*>(button)->follow(agent);
}

void AgentEditor::toggleAppearance()
{
    // The guarded pointer turns null when the popover is destroyed, so a later click builds a new
    // one from the current agent.
    if (m_appearancePopover) {
        m_appearancePopover->close();
        return;
    }
    // A choice goes through change(), which calls showAgent(), which calls follow() on this grid.
    // The popover is not closed by it, so an icon and a tint can be picked in one visit.
    auto* grid = new AgentAppearanceGrid(
        m_agent, [this](const QString& icon) { change([&](AgentDefinition& agent) { agent.icon = icon; }); },
        [this](TintColor tint) { change([&](AgentDefinition& agent) { agent.tint = tint; }); });
    m_grid = grid;
    m_appearancePopover = new ComposerPopover(grid, m_appearance, [] {});
    // The click that closes it on the button must not open it again.
    m_appearancePopover->setAttribute(Qt::WA_NoMouseReplay);
    m_appearancePopover->present();
}

// ---- Menus ---------------------------------------------------------------------------------------

void AgentEditor::present(QMenu* menu, QAbstractButton* face)
{
    // Removes a menu that is still around; deleting null does nothing. The new menu was built by
    // the caller, so the two are separate objects.
    delete m_menu;
    m_menu = menu;
    // Closing deletes the menu, which also clears the guarded m_menu, so openMenu() then returns
    // null.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Opens at the lower left corner of the face, in screen coordinates. popup() returns at once,
    // so the choice arrives later through the menu's actions.
    menu->popup(face->mapToGlobal(QPoint(0, face->height())));
}

// The editor is the menu's parent, so the menu cannot outlive the object its actions capture. Each
// action holds its own copy of the scope.
void AgentEditor::openScopeMenu()
{
    auto* menu = new QMenu(this);
    for (const AgentDefinition::Scope scope : {AgentDefinition::Scope::project, AgentDefinition::Scope::global})
        menu->addAction(AgentPresentation::scopeLabel(scope), this,
                        [this, scope] { change([scope](AgentDefinition& agent) { agent.scope = scope; }); });
    present(menu, m_scope);
}

// Works like the scope menu, with one action for each thread kind.
void AgentEditor::openKindMenu()
{
    auto* menu = new QMenu(this);
    for (const ThreadKind kind : allCases<ThreadKind>())
        menu->addAction(label(kind), this, [this, kind] { change([kind](AgentDefinition& agent) { agent.kind = kind; }); });
    present(menu, m_kind);
}

void AgentEditor::openRoleMenu()
{
    auto* menu = new QMenu(this);
    // The entries depend on the current role, so the list made for one click is not kept for the
    // next.
    const AgentRoleMenu items = AgentRoleMenu::make(m_inputs.projectID, m_agent.role);
    for (const AgentRoleMenu::Section& section : items.sections) {
        // Starts again at the top menu for each section, so a submenu section does not draw the
        // following ones into it.
        QMenu* into = menu;
        if (section.submenu) {
            into = menu->addMenu(section.title);
        } else {
            menu->addSection(section.title);
        }
        for (const AgentRoleMenu::Item& item : section.items) {
            // The item is copied because the list is local and gone when the action fires. apply()
            // is given the role the agent has at that moment, not the one the menu was built from.
            into->addAction(item.title, this, [this, item] {
                change([&item](AgentDefinition& agent) { agent.role = AgentRoleMenu::apply(item, agent.role); });
            });
            // The effort submenu's default stands apart from the named efforts.
            if (section.submenu && item.kind == AgentRoleMenu::Item::Kind::effortDefault)
                into->addSeparator();
        }
    }
    present(menu, m_role);
}

QMenu* AgentEditor::openMenu() const
{
    return m_menu;
}

// Joins with a space what showAgent() hands to the face as separate label and effort: an effort of
// "high" is appended as " high", and an empty one leaves no trailing space.
QString AgentEditor::roleFaceText() const
{
    const QString label = roleLabel(m_agent.role);
    return m_agent.role.effort.isEmpty() ? label : label + QLatin1Char(' ') + m_agent.role.effort;
}

// The color is resolved from the current palette, so the face has to be set again when the palette
// changes.
QColor AgentEditor::roleDotColor() const
{
    return agentRoleColor(AgentRoleMenu::dot(m_agent.role), palette());
}

} // namespace mirovanti
