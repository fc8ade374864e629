/*
 * Builds the library's body from the panel model and sends clicks back to it.
 * AgentListView::refresh() reads the list state and the definitions, stops if they match what it
 * last showed, and otherwise replaces the whole content with a state page or a scroll area of
 * cards. A card knows nothing of the model: it calls its Actions, whose lambdas hold a copy of the
 * definition. Colours pushed into child widgets do not follow the palette by themselves, so the
 * rows recolour and the list rebuilds on a palette change.
 */
#include "app/Views/AgentLibrary/AgentList.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Engines/AgentRoleMenu.h"
#include "app/Engines/ThreadRoleLabel.h"
#include "app/Models/AgentPresentation.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/AgentLibrary/AgentLibraryStyle.h"
#include "app/Views/ThreadPanels/ElidedLabel.h"
#include "app/Widgets/BareScrollArea.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// A glyph button of a card's corner, drawn at the card's hover opacity.
class AgentCornerButton : public QAbstractButton {
public:
    AgentCornerButton(QString symbol, QString help, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(std::move(symbol))
    {
        setFixedSize(22, 26);
        setToolTip(help);
        // The button shows only a glyph, so the help text also serves as its accessible name.
        setAccessibleName(help);
        setCursor(Qt::PointingHandCursor);
    }
    // The card pushes both values in from recolor(); the button watches neither the palette nor
    // the card's hover.
    void set(const QColor& color, qreal opacity)
    {
        m_color = color;
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Opacity 0 only skips the painting; the widget is not hidden and keeps its place over the
        // card.
        if (m_opacity <= 0)
            return;
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        // Centres the 9-wide glyph: in a 22 by 26 button it starts at 6.5, 8.5.
        painter.drawPixmap(QPointF((width() - 9) / 2.0, (height() - 9) / 2.0),
                           symbolPixmap(m_symbol, m_color, 9, devicePixelRatioF()));
    }

private:
    QString m_symbol;
    QColor m_color;
    qreal m_opacity = 0;
};

// The card's icon tile.
class AgentTile : public QWidget {
public:
    AgentTile(const AgentDefinition& agent, QWidget* parent)
        : QWidget(parent)
        , m_icon(agent.icon)
        , m_tint(agent.tint)
    {
        setFixedSize(26, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The tint is resolved while painting, so the repaint that follows a palette change picks
        // up the new shade.
        paintAgentTile(painter, QRectF(rect()), m_icon, systemColor(m_tint, palette()), 14);
    }

private:
    QString m_icon;
    TintColor m_tint;
};

QLabel* agentListText(const QString& text, QFont font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// Sets both text roles so that one helper serves labels and buttons, and starts from the widget's
// own palette to keep its other roles. The palette change reaches the widget and its children but
// not its parent, so a parent may call this from its changeEvent() without looping.
void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::ButtonText, color);
    widget->setPalette(pal);
}

// A plain text button in a colour of its own.
class AgentTextButton : public QAbstractButton {
public:
    AgentTextButton(const QString& text, QFont font, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setFont(font);
        setCursor(Qt::PointingHandCursor);
    }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Leaves 2 beside the text on each side and 1 above and below: text 30 wide and 13 high
        // asks for 34 by 15.
        return {metrics.horizontalAdvance(text()) + 4, metrics.height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        // Dimming the text while it is held down is the press feedback; the base class paints
        // nothing itself.
        painter.setPen(isDown() ? withOpacity(m_color, 0.7) : m_color);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor m_color;
};

} // namespace

// ---- RoleChip -------------------------------------------------------------------------------------

RoleChip::RoleChip(const ThreadRole& role, QWidget* parent)
    : QWidget(parent)
    , m_role(role)
    , m_text(roleLabel(role))
{
    // sizeHint() measures with this font, and the Fixed policy makes that hint the chip's exact
    // size.
    setFont(monospacedFont(8.5));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor RoleChip::color() const
{
    // Looked up on each call and not kept, so the chip follows a palette change with no handler of
    // its own.
    return agentRoleColor(AgentRoleMenu::dot(m_role), palette());
}

QSize RoleChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text) + 8, metrics.height() + 2};
}

void RoleChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = color();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tint, 0.14));
    const QRectF capsule = QRectF(rect());
    // A radius of half the height rounds the ends into full half circles.
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setPen(tint);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

// ---- AgentRow -------------------------------------------------------------------------------------

AgentRow::AgentRow(const AgentDefinition& agent, Actions actions, QWidget* parent)
    : QAbstractButton(parent)
    , m_agent(agent)
    , m_actions(std::move(actions))
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(AgentPresentation::runHelp(agent));
    setAccessibleName(agent.name);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(7);
    top->addWidget(new AgentTile(agent, this));
    m_name = new ElidedLabel(Qt::ElideRight, this);
    m_name->setFont(systemFont(12, QFont::Medium));
    m_name->setFullText(agent.name);
    top->addWidget(m_name, 1);
    top->addSpacing(16 - 7); // the corner buttons lie over the name's end while they show
    column->addLayout(top);
    m_chip = new RoleChip(agent.role, this);
    column->addWidget(m_chip, 0, Qt::AlignLeft);
    // Without a description no label is made and m_description stays null, which recolor() and
    // users of descriptionLabel() have to allow for.
    if (!agent.description.isEmpty()) {
        m_description = new QLabel(agent.description, this);
        m_description->setFont(systemFont(11));
        m_description->setWordWrap(true);
        m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Caps the label at two lines, 28 at a line spacing of 14. QLabel does not elide, so
        // longer text is cut off at that height.
        m_description->setMaximumHeight(2 * QFontMetrics(m_description->font()).lineSpacing());
        column->addWidget(m_description);
    }
    // Cards side by side share the height of the taller one; the stretch gathers the spare height
    // at the bottom.
    column->addStretch(1);
    // The corner buttons stay out of the layouts so that they can overlap the name; recolor()
    // places them by hand. Being created after the name, they stack above it.
    m_run = new AgentCornerButton(QStringLiteral("play.fill"), QStringLiteral("Run this agent"), this);
    m_delete = new AgentCornerButton(QStringLiteral("trash"), QStringLiteral("Delete this agent"), this);
    // The Actions are called without a test, so all three must hold a function; an empty
    // std::function throws when called.
    connect(m_run, &QAbstractButton::clicked, this, [this] { m_actions.onRun(); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_actions.onDelete(); });
    // A press on a corner button is taken by that button, so deleting does not also run the agent
    // through this connection.
    connect(this, &QAbstractButton::clicked, this, [this] { m_actions.onRun(); });
    // Comes last because it reaches through m_name, m_run and m_delete, which have no initial
    // value before the lines above.
    recolor();
}

QStringList AgentRow::menuEntries()
{
    // openMenu() ties its actions to these entries by index, so a change of order here must be
    // made there too.
    return {QStringLiteral("Run\u2026"), QStringLiteral("Edit"), QStringLiteral("Delete")};
}

QColor AgentRow::background() const
{
    return withOpacity(labelColor(LabelLevel::primary, palette()), m_hovering ? 0.07 : 0.035);
}

void AgentRow::setHovering(bool hovering)
{
    m_hovering = hovering;
    recolor();
    // recolor() deals with the children; the card's own background changes with the hover and
    // needs this repaint.
    update();
}

// Pushes the current colours and hover state into the children and also places the corner buttons,
// which is why a resize calls it too. It can run again at any time, as each value is worked out
// afresh from the palette, the hover flag and the width.
void AgentRow::recolor()
{
    const qreal shown = m_hovering ? 1 : 0;
    // The casts hold because the constructor makes both buttons as AgentCornerButton; the header
    // can name only their base class, since the type is local here.
    static_cast<AgentCornerButton*>(m_run)->set(systemColor(m_agent.tint, palette()), shown);
    static_cast<AgentCornerButton*>(m_delete)->set(withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65), shown);
    if (m_description)
        setTextColor(m_description, labelColor(LabelLevel::secondary, palette()));
    setTextColor(m_name, labelColor(LabelLevel::primary, palette()));
    // The corner buttons, inset 10 from the top-trailing corner.
    m_delete->move(width() - 10 - m_delete->width(), 10 - 4);
    // Run is placed from delete's x, so delete has to move first. In a card 200 wide, delete
    // starts at 168 and run at 146.
    m_run->move(m_delete->x() - m_run->width(), 10 - 4);
}

void AgentRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(background());
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.05), 1));
    painter.drawRoundedRect(card, 8, 8);
}

void AgentRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

// Moving onto a child, such as a corner button, does not count as leaving the card, so the buttons
// stay shown while the pointer is on them.
void AgentRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void AgentRow::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The children hold colours taken from the old palette; the card's background and edge are
    // read afresh when it paints.
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

void AgentRow::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // The corner buttons hang from the right edge, and recolor() is what moves them.
    recolor();
}

void AgentRow::contextMenuEvent(QContextMenuEvent* event)
{
    openMenu(event->globalPos());
}

void AgentRow::openMenu(const QPoint& at)
{
    // popup() returns at once, so the menu must outlive this call: it lives on the heap and
    // deletes itself on closing. As a child of the card it also goes when the card does, so its
    // actions cannot reach a deleted card.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QStringList entries = menuEntries();
    menu->addAction(entries[0], this, [this] { m_actions.onRun(); });
    menu->addAction(entries[1], this, [this] { m_actions.onEdit(); });
    menu->addAction(entries[2], this, [this] { m_actions.onDelete(); });
    menu->popup(at);
}

// ---- TeamBriefingRow ------------------------------------------------------------------------------

TeamBriefingRow::TeamBriefingRow(QColor tint, std::function<void()> open, QWidget* parent)
    : QWidget(parent)
    , m_tint(tint)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 7, 11, 7);
    row->setSpacing(6);
    m_symbol = new SymbolView(QStringLiteral("person.3"), 10, this);
    row->addWidget(m_symbol);
    m_title = new QLabel(QStringLiteral("Team briefing"), this);
    m_title->setFont(systemFont(11, QFont::Medium));
    row->addWidget(m_title);
    m_state = new QLabel(this);
    m_state->setFont(systemFont(11));
    row->addWidget(m_state);
    row->addStretch(1);
    // Starts without text; set() at the end of the constructor fills in text, tooltip and colours,
    // and so needs every child to exist by then.
    auto* button = new AgentTextButton(QString(), systemFont(10.5, QFont::Medium), this);
    m_button = button;
    // The callback moves into the connection and is called without a test, so it must hold a
    // function.
    connect(m_button, &QAbstractButton::clicked, this, [open = std::move(open)] { open(); });
    row->addWidget(m_button);
    set(false);
}

// Only shows what it is told: it neither looks for the file nor creates it, so the caller has to
// call it again when that changes.
void TeamBriefingRow::set(bool hasBriefing)
{
    m_has = hasBriefing;
    m_state->setText(hasBriefing ? QStringLiteral(".mirovanti/team.md") : QStringLiteral("Not set"));
    m_button->setText(hasBriefing ? QStringLiteral("Edit") : QStringLiteral("Create"));
    m_button->setToolTip(hasBriefing ? QStringLiteral("Open .mirovanti/team.md in the editor")
                                     : QStringLiteral("Create .mirovanti/team.md and open it"));
    m_button->updateGeometry();
    recolor();
}

void TeamBriefingRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

void TeamBriefingRow::recolor()
{
    const QColor faint = withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65);
    // Only the symbol's colour depends on whether there is a briefing; the button keeps the tint
    // either way.
    static_cast<SymbolView*>(m_symbol)->setTint(m_has ? m_tint : faint);
    setTextColor(m_title, labelColor(LabelLevel::primary, palette()));
    setTextColor(m_state, faint);
    static_cast<AgentTextButton*>(m_button)->setColor(m_tint);
}

// ---- AgentListView --------------------------------------------------------------------------------

AgentListView::AgentListView(AgentLibraryPanelModel& model, QColor tint, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_tint(tint)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // m_state is still unset, so this first call cannot stop early and always builds some content.
    refresh();
}

// Safe to call often: the same state and equal definitions leave the widgets, and with them hover
// and scroll position, untouched. It relies on the definitions' == to notice a change that a card
// should show.
void AgentListView::refresh()
{
    using State = AgentLibraryPanelModel::ListState;
    const State state = m_model.listState();
    std::vector<AgentDefinition> shown;
    // In the other states the vector stays empty, so the state alone decides. Going from no agents
    // to no matches still rebuilds, as the states differ.
    if (state == State::sections)
        for (const auto scope : {AgentDefinition::Scope::project, AgentDefinition::Scope::global})
            for (AgentDefinition& agent : m_model.section(scope))
                shown.push_back(std::move(agent));
    // An unset m_state equals no state, which is how changeEvent() forces a rebuild of unchanged
    // data.
    if (m_state == state && shown == m_shown)
        return;
    m_state = state;
    m_shown = shown;
    // For drivers from outside: what the list shows.
    QStringList names;
    for (const AgentDefinition& agent : shown)
        names << agent.name;
    Diagnostics::note(QStringLiteral("agentList"), state == State::sections ? names.join(QStringLiteral(", "))
                                                  : state == State::empty   ? QStringLiteral("No agents yet")
                                                                            : QStringLiteral("No matching agents"));
    if (m_content) {
        // It may hold the button whose click brought this change.
        m_content->hide();
        // Until the event loop deletes it, the old content stays in the column, where a hidden
        // widget takes no room. m_content is set anew below, so rows() and sectionTitles() do not
        // search the old widgets.
        m_content->deleteLater();
    }
    // Both pointed into the old content. They stay null where the new content has no such widget,
    // so callers must check them.
    m_stateTitle = nullptr;
    m_clear = nullptr;
    const QPalette& pal = palette();
    const QColor secondary = labelColor(LabelLevel::secondary, pal);
    if (state != State::sections) {
        m_content = new QWidget(this);
        auto* column = new QVBoxLayout(m_content);
        column->setContentsMargins(22, 12, 22, 12);
        column->setSpacing(6);
        // This stretch and the equal one at the end centre the page vertically.
        column->addStretch(1);
        const bool empty = state == State::empty;
        auto* symbol = new SymbolView(empty ? QStringLiteral("person.crop.rectangle.stack") : QStringLiteral("magnifyingglass"),
                                      18, m_content);
        symbol->setTint(empty ? withOpacity(m_tint, 0.7) : secondary);
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        m_stateTitle = agentListText(empty ? QStringLiteral("No agents yet") : QStringLiteral("No matching agents"),
                                     systemFont(12, empty ? QFont::Normal : QFont::Medium), m_content);
        setTextColor(m_stateTitle, secondary);
        column->addWidget(m_stateTitle);
        auto* hint = agentListText(
            empty ? QStringLiteral("An agent is a job description \u2014 a name, when to use it, and what it is told.")
                  : QStringLiteral("Try another name or description."),
            systemFont(10.5), m_content);
        setTextColor(hint, empty ? withOpacity(secondary, 0.65) : secondary);
        column->addWidget(hint);
        if (!empty) {
            auto* clear = new AgentTextButton(QStringLiteral("Clear search"), systemFont(11), m_content);
            clear->setColor(m_tint);
            connect(clear, &QAbstractButton::clicked, this, [this] { m_model.setSearch(QString()); });
            m_clear = clear;
            column->addWidget(clear, 0, Qt::AlignHCenter);
        }
        column->addStretch(1);
    } else {
        auto* list = new QWidget;
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(6);
        for (const auto scope : {AgentDefinition::Scope::project, AgentDefinition::Scope::global}) {
            // Asked for again because the vector above runs both scopes together and no longer
            // marks where one ends.
            const std::vector<AgentDefinition> agents = m_model.section(scope);
            // A scope without agents gets neither a title nor a grid.
            if (agents.empty())
                continue;
            auto* title = new QLabel(AgentPresentation::scopeLabel(scope), list);
            // sectionTitles() finds the titles by this name, so the two strings must stay the
            // same.
            title->setObjectName(QStringLiteral("sectionTitle"));
            title->setFont(systemFont(9.5, QFont::DemiBold));
            setTextColor(title, withOpacity(secondary, 0.65));
            column->addWidget(title);
            auto* grid = new QGridLayout;
            grid->setHorizontalSpacing(8);
            grid->setVerticalSpacing(8);
            // Equal stretches give both columns the same share, and an empty second column keeps
            // its share, so a lone card stays half as wide as the list.
            grid->setColumnStretch(0, 1);
            grid->setColumnStretch(1, 1);
            grid->setColumnMinimumWidth(0, 10);
            grid->setColumnMinimumWidth(1, 10);
            for (std::size_t index = 0; index < agents.size(); ++index) {
                const AgentDefinition& agent = agents[index];
                AgentRow::Actions actions;
                // Capturing the reference by value copies the definition, so the callback still
                // works after the local vector is gone. The flag is false to run the agent and
                // true to edit it.
                actions.onRun = [this, agent] { m_model.openChat(agent, false); };
                actions.onEdit = [this, agent] { m_model.openChat(agent, true); };
                actions.onDelete = [this, agent] { m_model.askDelete(agent); };
                // Fills row by row: index 2 goes to row 1, column 0, and index 3 to row 1, column
                // 1.
                grid->addWidget(new AgentRow(agent, std::move(actions), list), int(index / 2), int(index % 2));
            }
            column->addLayout(grid);
        }
        // Keeps a short list at the top instead of spreading its cards over the height.
        column->addStretch(1);
        m_content = bareScrollArea(list, this);
    }
    m_column->addWidget(m_content);
    // A child added to a parent already on screen is not visible at once; showing it here swaps
    // old for new in one step.
    m_content->show();
}

void AgentListView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Titles and states take their colours as they are made.
    if (event->type() == QEvent::PaletteChange && m_content) {
        // The data is the same as before, so without this refresh() would return early and keep
        // the old colours.
        m_state.reset();
        refresh();
    }
}

// The cards belong to the current content, so the pointers must not be kept across a rebuild. The
// state pages give an empty vector.
std::vector<AgentRow*> AgentListView::rows() const
{
    std::vector<AgentRow*> out;
    if (m_content && m_state == AgentLibraryPanelModel::ListState::sections)
        for (AgentRow* row : m_content->findChildren<AgentRow*>())
            out.push_back(row);
    // findChildren gives creation order, which is the list's order.
    return out;
}

QStringList AgentListView::sectionTitles() const
{
    QStringList out;
    if (m_content)
        for (QLabel* label : m_content->findChildren<QLabel*>(QStringLiteral("sectionTitle")))
            out << label->text();
    return out;
}

} // namespace mirovanti
