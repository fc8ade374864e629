/*
 * Builds the panel where a model is picked: a search field, engine filters, a grid of tiles,
 * engine switches and a tip. The state lives in BrainModel: the controls write to it, its
 * `changed` signal runs BrainLibrary::follow(), and that copies the state back into the widgets,
 * making new tiles only when the visible roles differ. Tiles are chosen by click or key, or
 * dragged out with their role as text. The library filters the events of its children to move the
 * focus with the arrow keys and to paint the wells behind plain widgets.
 */
#include "app/Views/Brain/BrainLibrary.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Engines/BrainModel.h"
#include "app/Engines/ProjectEngineRoster.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/ProviderChipLogo.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Brain/BrainRoleDrag.h"
#include "app/Views/Brain/BrainScrollIndicator.h"
#include "app/Widgets/ProviderChipLogoView.h"
#include "app/Widgets/SearchWell.h"
#include "app/Widgets/SwitchButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDrag>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace mirovanti {

namespace {

constexpr int libraryTileHeight = 58;
constexpr int libraryTilePadding = 9;
// Wider than the mark of 22, which paintEvent() centres in it with (28 - 22) / 2 = 3 on each side.
constexpr int libraryMarkFrame = 28;
constexpr int libraryGripWidth = 6;

// Wells and outlines are thin layers of the primary label colour for this palette, so they change
// with it.
QColor libraryPrimary(const QPalette& palette, qreal opacity)
{
    return withOpacity(labelColor(LabelLevel::primary, palette), opacity);
}

// Leaves antialiasing on and the stroke's pen set, so callers choose their own pen afterwards.
// Call it before setting a brush, since drawPath() would fill with that brush over `fill`.
void paintLibraryWell(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Keeps the one-pixel stroke inside the rectangle, where it is not cut off.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(inner, radius, radius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(path);
}

// The name on at most two lines, broken between words; what does not fit
// ends in an ellipsis.
QStringList libraryNameLines(const QString& name, const QFont& font, qreal width)
{
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how many words the line takes, so its start and length are read only
        // after this.
        line.setLineWidth(width);
        // The second line gets the whole rest of the name and shortens it, so there is no third.
        if (lines.size() == 1) {
            lines << QFontMetricsF(font).elidedText(name.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << name.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Word wrap does not break inside a word; one word wider than the tile runs over the first
    // line and is shortened here.
    if (!lines.isEmpty())
        lines.front() = QFontMetricsF(font).elidedText(lines.front(), Qt::ElideRight, width);
    return lines;
}

// A filter chip: its title on a capsule, brighter while its engine is the filter.
class LibraryChip : public QAbstractButton {
public:
    LibraryChip(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setText(title);
        setCheckable(true);
        setAccessibleName(QStringLiteral("Filter: ") + title);
        setFont(systemFont(11, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Room of 8 on either side of the title and 7 above and below it.
        return QSize(fontMetrics().horizontalAdvance(text()) + 16, fontMetrics().height() + 14);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // A click must not toggle the chip by itself. It sets the model's filter, and
    // BrainLibrary::follow() then checks the chip that matches; otherwise a click on the active
    // chip would uncheck it while its filter stays in force.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool active = isChecked();
        const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A radius of half the height turns the well into a capsule.
        paintLibraryWell(painter, rect(), inner.height() / 2, libraryPrimary(palette(), active ? 0.10 : 0.05),
                         libraryPrimary(palette(), active ? 0.16 : 0.05));
        painter.setPen(labelColor(active ? LabelLevel::primary : LabelLevel::secondary, palette()));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The checkmark is painted, so readers get it as a child of the tile's own.
class TileCheckmarkAccessible : public QAccessibleInterface {
public:
    explicit TileCheckmarkAccessible(BrainLibraryTile* tile) : m_tile(tile) {}
    // The guarded pointer turns null when the tile is deleted, and the interface then reports
    // itself invalid instead of reaching for the tile.
    bool isValid() const override { return m_tile; }
    // With no object behind it, nothing ends its registration by itself; TileAccessible does that
    // through the id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_tile ? m_tile->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_tile); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QStringLiteral("Assigned to a region") : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // Gives the area of the whole tile, not that of the small painted mark.
    QRect rect() const override { return m_tile ? QRect(m_tile->mapToGlobal(QPoint()), m_tile->size()) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override { return {}; }

private:
    QPointer<BrainLibraryTile> m_tile;
};

// Adds a selected state and the checkmark child to what a button reports. Both are asked of the
// tile at each query, so nothing here has to be kept up to date.
class TileAccessible : public QAccessibleWidget {
public:
    explicit TileAccessible(BrainLibraryTile* tile)
        : QAccessibleWidget(tile, QAccessible::Button)
        , m_checkmark(new TileCheckmarkAccessible(tile))
        , m_checkmarkID(QAccessible::registerAccessibleInterface(m_checkmark))
    {
    }
    // By id: as the application ends, the cache may have deleted the checkmark
    // already, and asking for its id then would register a dead object.
    ~TileAccessible() override { QAccessible::deleteAccessibleInterface(m_checkmarkID); }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = tile()->isSelectedRole();
        return state;
    }
    // The checkmark's interface lives as long as this one; while the role is unassigned it is only
    // left out of the children.
    int childCount() const override { return tile()->isAssignedRole() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && tile()->isAssignedRole() ? m_checkmark : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return child == m_checkmark ? 0 : -1; }

private:
    // The cast holds because tileAccessible() makes this interface for a BrainLibraryTile only.
    BrainLibraryTile* tile() const { return static_cast<BrainLibraryTile*>(widget()); }
    // Declared before the id, because members are initialised in this order and the id comes from
    // registering this pointer.
    TileCheckmarkAccessible* m_checkmark;
    QAccessible::Id m_checkmarkID;
};

// Qt calls this for objects of other classes too; null leaves those to the other factories.
QAccessibleInterface* tileAccessible(const QString&, QObject* object)
{
    if (auto* tile = qobject_cast<BrainLibraryTile*>(object))
        return new TileAccessible(tile);
    return nullptr;
}

} // namespace

BrainLibraryTile::BrainLibraryTile(BrainModel& model, ThreadRole role, QWidget* parent)
    : QAbstractButton(parent), m_model(model), m_role(std::move(role))
{
    markBrainLibraryTile(this);
    // A static local is initialised once, by the first tile made, so the factory is not installed
    // again for each tile.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&tileAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFont(systemFont(11, QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Mouse clicks become `chosen` here, keys in keyPressEvent().
    connect(this, &QAbstractButton::clicked, this, &BrainLibraryTile::chosen);
    follow();
}

// While this is false the tile is disabled, takes no focus, starts no drag and is painted faded.
bool BrainLibraryTile::engineOn() const
{
    return m_model.isEnabled(m_role.provider);
}

bool BrainLibraryTile::isSelectedRole() const
{
    return m_model.selected() == m_role;
}

bool BrainLibraryTile::isAssignedRole() const
{
    return m_model.isAssigned(m_role);
}

// The text a drag carries: a fixed prefix and the role in its stored form, or an empty string
// while the engine is off.
QString BrainLibraryTile::payload() const
{
    return engineOn() ? QStringLiteral("mirovanti-role:") + m_role.stored() : QString();
}

// Called by the constructor and then by BrainLibrary::follow() for each tile in the list. A tile
// whose engine is off leaves the focus chain, and its description tells how to get it back.
void BrainLibraryTile::follow()
{
    const bool on = engineOn();
    setEnabled(on);
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    const QString name = BrainModel::name(m_role);
    setToolTip(name);
    setAccessibleName(name + QStringLiteral(", ") + BrainLibrary::engineName(m_role.provider));
    setAccessibleDescription(on ? QStringLiteral("Select, then activate a brain region")
                                : QStringLiteral("Enable this provider in the roster"));
    // Selection and assignment are read while painting, so a repaint is due even when nothing set
    // above has changed.
    update();
}

QSize BrainLibraryTile::sizeHint() const
{
    return QSize(160, libraryTileHeight);
}

// The small width lets both columns shrink with the panel; the painted texts are shortened to fit.
QSize BrainLibraryTile::minimumSizeHint() const
{
    return QSize(10, libraryTileHeight);
}

// Return, Enter and Space choose on the press. The base class is not called for them, so Space
// does not also hold the button down and click on its release.
void BrainLibraryTile::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        if (engineOn())
            Q_EMIT chosen();
        event->accept();
        return;
    }
    // Arrow keys go to the library, which moves among the tiles.
    event->ignore();
}

void BrainLibraryTile::mousePressEvent(QMouseEvent* event)
{
    // Set for the left button only; without a value mouseMoveEvent() starts no drag.
    m_pressedAt = event->button() == Qt::LeftButton ? std::optional(event->position().toPoint()) : std::nullopt;
    QAbstractButton::mousePressEvent(event);
}

void BrainLibraryTile::mouseMoveEvent(QMouseEvent* event)
{
    // Below the platform's drag distance, counted as |dx| + |dy|, the press can still become a
    // click. With a distance of 10, a move of 6 across and 3 down gives 9 and starts nothing.
    if (!m_pressedAt || !engineOn()
        || (event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance()) {
        QAbstractButton::mouseMoveEvent(event);
        return;
    }
    // One press starts one drag: later moves find no value here.
    m_pressedAt.reset();
    // With the button no longer down, the release after the drag does not count as a click, which
    // would emit `chosen` and run the library's `selected` callback.
    setDown(false);
    // A drag selects, so the tip names the model, but leaves the library open.
    m_model.setSelected(m_role);
    // Qt deletes the drag object when the drag is over, and the drag owns its mime data.
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(payload());
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    drag->setHotSpot(event->position().toPoint());
    // Returns only once the drag has ended, so selection, text and picture are all set before it.
    drag->exec(Qt::CopyAction);
}

void BrainLibraryTile::paintEvent(QPaintEvent*)
{
    // Where the tile is drawn, for drivers from outside the program.
    Diagnostics::notePlace(QStringLiteral("place.brain.tile.") + m_role.stored(), *this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted below, so mark, grip and texts fade along with the well.
    if (!engineOn())
        painter.setOpacity(0.35);
    const bool selected = isSelectedRole();
    // Focus gets the same accent outline as selection; the accent fill is for the selected tile
    // alone.
    const bool outlined = selected || hasFocus();
    paintLibraryWell(painter, rect(), 10, selected ? withOpacity(Brand::accent, 0.10) : libraryPrimary(palette(), 0.05),
                     outlined ? withOpacity(Brand::accent, 0.80) : libraryPrimary(palette(), 0.05));

    const QRectF content = QRectF(rect()).adjusted(libraryTilePadding, libraryTilePadding, -libraryTilePadding,
                                                   -libraryTilePadding);
    // `x` moves in from the left past the mark and `right` from the other side past the grip and
    // the checkmark; the text gets what lies between.
    qreal x = content.left();
    ProviderChipLogo::paint(painter, QRectF(x + (libraryMarkFrame - 22) / 2.0, content.center().y() - 11, 22, 22),
                            m_role.provider, palette());
    x += libraryMarkFrame + 8;

    qreal right = content.right() - libraryGripWidth;
    // The grip: two columns of three dots.
    painter.setPen(Qt::NoPen);
    painter.setBrush(labelColor(LabelLevel::secondary, palette()));
    // Dots of 2 placed every 4 make the grip 6 wide, which is libraryGripWidth, and 10 high, hence
    // the start 5 above the centre.
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 3; ++row)
            painter.drawEllipse(QRectF(right + column * 4, content.center().y() - 5 + row * 4, 2, 2));
    right -= 8;
    if (isAssignedRole()) {
        const qreal size = 10;
        painter.drawPixmap(QRectF(right - size, content.center().y() - size / 2, size, size),
                           symbolPixmap(QStringLiteral("checkmark"), Brand::accent, size, devicePixelRatioF()),
                           QRectF());
        right -= size + 8;
    }

    // In a tile 160 wide the text runs from 45 to 137, which is 92, or 74 beside a checkmark. A
    // very narrow tile would give a negative width, so it is kept at 1 or more.
    const qreal textWidth = std::max<qreal>(1, right - x);
    const QFont nameFont = font();
    const QStringList lines = libraryNameLines(BrainModel::name(m_role), nameFont, textWidth);
    const std::optional<QString> effort = BrainModel::effortLabel(m_role);
    QFont effortFont = monospacedFont(9);
    effortFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF effortMetrics(effortFont);
    // Name lines and effort are centred as one block, with 5 between them. Without an effort label
    // the name is centred alone.
    const qreal height = lines.size() * nameMetrics.height() + (effort ? 5 + effortMetrics.height() : 0);
    qreal y = content.center().y() - height / 2;
    painter.setPen(labelColor(LabelLevel::primary, palette()));
    painter.setFont(nameFont);
    for (const QString& line : lines) {
        painter.drawText(QRectF(x, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nameMetrics.height();
    }
    if (effort) {
        painter.setFont(effortFont);
        painter.setPen(labelColor(LabelLevel::secondary, palette()));
        painter.drawText(QRectF(x, y + 5, textWidth, effortMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         effortMetrics.elidedText(*effort, Qt::ElideRight, textWidth));
    }
}

// Lays out the sections from top to bottom once; what depends on the model is filled in by
// follow(). `accounts` receives the name from accountsWindow(), `selected` runs after a tile was
// chosen, and either may be empty.
BrainLibrary::BrainLibrary(BrainModel& model, std::function<void(const QString&)> accounts,
                           std::function<void()> selected, QWidget* parent)
    : QWidget(parent), m_model(model), m_accounts(std::move(accounts)), m_selected(std::move(selected))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Models Library"), this);
    title->setFont(systemFont(18, QFont::DemiBold));
    m_count = new QLabel(this);
    m_count->setFont(systemFont(11));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(m_count);
    outer->addLayout(header);

    auto* subtitle = new QLabel(QStringLiteral("Choose a model for each part of your work."), this);
    subtitle->setFont(systemFont(12));
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    subtitle->setWordWrap(true);
    outer->addWidget(subtitle);

    auto* searchRow = new QWidget(this);
    // The row is a plain widget, so eventFilter() paints its well; the same goes for the divider
    // and the tip below.
    searchRow->installEventFilter(this);
    searchRow->setObjectName(QStringLiteral("librarySearchRow"));
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(11, 11, 11, 11);
    searchLayout->setSpacing(8);
    searchLayout->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 12, searchRow));
    m_search = new QLineEdit(searchRow);
    makeClearField(*m_search);
    m_search->setFont(systemFont(12));
    m_search->setPlaceholderText(QStringLiteral("Search models…"));
    m_search->setAccessibleName(QStringLiteral("Search models"));
    searchLayout->addWidget(m_search, 1);
    auto* clear = new QToolButton(searchRow);
    clear->setAutoRaise(true);
    clear->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill")));
    clear->setIconSize(QSize(12, 12));
    clear->setAccessibleName(QStringLiteral("Clear search"));
    clear->setCursor(Qt::PointingHandCursor);
    m_clear = clear;
    searchLayout->addWidget(m_clear);
    // textEdited comes from the user's typing and not from setText(), so follow() can write the
    // model's text into the field without setting the search again.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setSearch(text); });
    // Clears the model's search, not the field; follow() then empties the field and hides this
    // button.
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_model.setSearch(QString()); });
    outer->addWidget(searchRow);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    // No provider stands for the `All` chip, which removes the filter and is kept in m_chips under
    // nullopt.
    const auto addChip = [&](std::optional<HarnessProvider> provider) {
        auto* chip = new LibraryChip(provider ? engineName(*provider) : QStringLiteral("All"), this);
        connect(chip, &QAbstractButton::clicked, this, [this, provider] { m_model.setFilter(provider); });
        m_chips[provider] = chip;
        chips->addWidget(chip, 1);
    };
    addChip(std::nullopt);
    for (const auto& [provider, name] : EnumNames<HarnessProvider>::table)
        addChip(provider);
    outer->addLayout(chips);

    m_list = new QScrollArea(this);
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useBrainScrollIndicator(*m_list);
    // The list takes focus itself, so arrow keys work before a tile has it, and rebuildList() can
    // move the focus here while it replaces the tiles.
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->setAccessibleName(QStringLiteral("Models"));
    m_list->viewport()->setAutoFillBackground(false);
    m_list->installEventFilter(this);
    outer->addWidget(m_list, 1);

    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("libraryDivider"));
    divider->setFixedHeight(1);
    divider->installEventFilter(this);
    outer->addWidget(divider);

    auto* roster = new QVBoxLayout;
    roster->setSpacing(9);
    for (const auto& [provider, name] : EnumNames<HarnessProvider>::table) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* mark = new ProviderChipLogoView(provider, 14, this);
        row->addWidget(mark);
        // Brings the logo's column to 18, before the row's own spacing.
        row->addSpacing(18 - 14);
        auto* label = new QLabel(engineName(provider), this);
        label->setFont(systemFont(11, QFont::Medium));
        row->addWidget(label);
        row->addStretch();
        auto* toggle = new SwitchButton(engineName(provider), this);
        // Before C++20 a lambda cannot capture a structured binding, so the handlers capture this
        // copy.
        const HarnessProvider engine = provider;
        // The click passes the new state to the model; follow() later sets the switch from what
        // the model holds.
        connect(toggle, &QAbstractButton::clicked, this, [this, engine](bool on) { m_model.setEnabled(on, engine); });
        m_switches[provider] = toggle;
        row->addWidget(toggle);
        auto* accountsButton = new QToolButton(this);
        accountsButton->setAutoRaise(true);
        accountsButton->setText(QStringLiteral("Accounts…"));
        accountsButton->setAccessibleName(engineName(provider) + QStringLiteral(" accounts"));
        accountsButton->setFont(systemFont(10));
        accountsButton->setForegroundRole(QPalette::PlaceholderText);
        accountsButton->setCursor(Qt::PointingHandCursor);
        connect(accountsButton, &QAbstractButton::clicked, this, [this, engine] {
            if (m_accounts)
                m_accounts(accountsWindow(engine));
        });
        m_accountsButtons[provider] = accountsButton;
        row->addWidget(accountsButton);
        roster->addLayout(row);
    }
    outer->addLayout(roster);

    auto* tip = new QWidget(this);
    tip->setObjectName(QStringLiteral("libraryTip"));
    tip->installEventFilter(this);
    auto* tipLayout = new QHBoxLayout(tip);
    tipLayout->setContentsMargins(12, 12, 12, 12);
    tipLayout->setSpacing(9);
    tipLayout->addWidget(new SymbolView(QStringLiteral("lightbulb"), 12, tip), 0, Qt::AlignTop);
    auto* tipText = new QVBoxLayout;
    tipText->setSpacing(5);
    m_tipHeadline = new QLabel(tip);
    m_tipHeadline->setFont(systemFont(12, QFont::Medium));
    tipText->addWidget(m_tipHeadline);
    auto* tipBody = new QLabel(QStringLiteral("Drag a model onto a region, or select a model and then a region. "
                                              "Changes save immediately."),
                               tip);
    tipBody->setFont(systemFont(11));
    tipBody->setForegroundRole(QPalette::PlaceholderText);
    tipBody->setWordWrap(true);
    tipText->addWidget(tipBody);
    tipLayout->addLayout(tipText, 1);
    outer->addWidget(tip);

    // Having this widget as the receiver ends the connection when the library is deleted, even if
    // the model lives on.
    connect(&m_model, &BrainModel::changed, this, &BrainLibrary::follow);
    // Fills the widgets the first time, before the model has sent a signal.
    follow();
}

// The name shown to the user. The switch has no default, so a compiler can warn of a provider left
// out; a value outside the cases gives an empty string.
QString BrainLibrary::engineName(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return QStringLiteral("Claude");
    case HarnessProvider::codex: return QStringLiteral("Codex");
    case HarnessProvider::gemini: return QStringLiteral("Gemini");
    }
    return {};
}

QString BrainLibrary::accountsWindow(HarnessProvider provider)
{
    return toString(provider) + QStringLiteral("-accounts");
}

// at() throws for an unknown key, but the constructor makes a chip for each provider in the table
// and one for nullopt.
QAbstractButton* BrainLibrary::filterChip(std::optional<HarnessProvider> provider) const
{
    return m_chips.at(provider);
}

QString BrainLibrary::countText() const
{
    return m_count->text();
}

// Read from the labels themselves, so it holds what the list shows: groups in table order, without
// the empty ones.
std::vector<std::pair<HarnessProvider, QString>> BrainLibrary::groupCounts() const
{
    std::vector<std::pair<HarnessProvider, QString>> counts;
    for (const auto& [provider, label] : m_groupCounts)
        counts.emplace_back(provider, label->text());
    return counts;
}

std::vector<BrainLibraryTile*> BrainLibrary::tiles() const
{
    return m_tiles;
}

// Null when the role is not in the list now, for example because the search hides it. The tile is
// good only until rebuildList() replaces it.
BrainLibraryTile* BrainLibrary::tile(const QString& stored) const
{
    for (BrainLibraryTile* tile : m_tiles)
        if (tile->role().stored() == stored)
            return tile;
    return nullptr;
}

// rebuildList() makes this label only when no role is visible and resets the pointer each time.
bool BrainLibrary::showsNoMatch() const
{
    return m_noMatch != nullptr;
}

QString BrainLibrary::tipHeadline() const
{
    return m_tipHeadline->text();
}

// Reads the whole state anew, so it does not need to know what changed. The setters used here do
// not send textEdited or clicked, the signals the constructor listens to, so nothing is written
// back to the model.
void BrainLibrary::follow()
{
    const std::vector<ThreadRole> visible = m_model.visibleRoles();
    m_count->setText(QString::number(visible.size()) + QStringLiteral(" models"));
    // Setting equal text would still move the cursor to the end while the user types in the
    // middle.
    if (m_search->text() != m_model.search())
        m_search->setText(m_model.search());
    m_clear->setVisible(!m_model.search().isEmpty());
    // With no filter both sides are nullopt, which checks the `All` chip.
    for (const auto& [provider, chip] : m_chips)
        chip->setChecked(provider == m_model.filter());
    for (const auto& [provider, toggle] : m_switches) {
        toggle->setChecked(m_model.isEnabled(provider));
        toggle->setEnabled(!ProjectEngineRoster::toggleDisabled(provider, m_model.projectID()));
        toggle->setToolTip(ProjectEngineRoster::help(provider, m_model.projectID()));
    }
    const std::optional<ThreadRole>& selected = m_model.selected();
    m_tipHeadline->setText(selected ? BrainModel::name(*selected) + QStringLiteral(" selected")
                                    : QStringLiteral("Different minds. One brain."));
    std::vector<QString> shown;
    for (const ThreadRole& role : visible)
        shown.push_back(role.stored());
    // Compares stored forms in order. When they are the same the tiles stay, and with them the
    // focus and the scroll position.
    if (shown != m_shownRoles || !m_listContent) {
        m_shownRoles = std::move(shown);
        rebuildList();
    }
    // Tiles that were kept still have to take up a new selection, assignment or engine state.
    for (BrainLibraryTile* tile : m_tiles)
        tile->follow();
}

// Replaces the content as a whole: a group for each engine with visible roles, in table order,
// with its tiles two to a row.
void BrainLibrary::rebuildList()
{
    // A focused tile is about to go, so the list takes the focus first and the arrow keys keep
    // working after the rebuild.
    const bool focusInList = m_listContent && m_listContent->isAncestorOf(focusWidget());
    if (focusInList)
        m_list->setFocus();
    // These point into the old content, so they are dropped before it is let go.
    m_tiles.clear();
    m_groupCounts.clear();
    m_noMatch = nullptr;
    // takeWidget() hands the ownership back. Deletion waits for the event loop, because a rebuild
    // may be running inside a signal sent by one of the old tiles.
    if (QWidget* old = m_list->takeWidget())
        old->deleteLater();
    m_listContent = new QWidget;
    auto* groups = new QVBoxLayout(m_listContent);
    groups->setContentsMargins(2, 2, 2, 2);
    groups->setSpacing(18);
    const std::vector<ThreadRole> visible = m_model.visibleRoles();
    for (const auto& [provider, name] : EnumNames<HarnessProvider>::table) {
        std::vector<ThreadRole> members;
        for (const ThreadRole& role : visible)
            if (role.provider == provider)
                members.push_back(role);
        // An engine with nothing visible gets no header either.
        if (members.empty())
            continue;
        auto* group = new QVBoxLayout;
        group->setSpacing(9);
        auto* header = new QHBoxLayout;
        header->setSpacing(7);
        header->addWidget(new ProviderChipLogoView(provider, 14, m_listContent));
        auto* label = new QLabel(engineName(provider), m_listContent);
        label->setFont(systemFont(11, QFont::Medium));
        label->setForegroundRole(QPalette::PlaceholderText);
        header->addWidget(label);
        header->addStretch();
        auto* count = new QLabel(QString::number(members.size()), m_listContent);
        count->setFont(monospacedFont(10));
        count->setForegroundRole(QPalette::PlaceholderText);
        header->addWidget(count);
        m_groupCounts.emplace_back(provider, count);
        group->addLayout(header);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(8);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        for (std::size_t i = 0; i < members.size(); ++i) {
            auto* tile = new BrainLibraryTile(m_model, members[i], m_listContent);
            // Lets eventFilter() see the tile's arrow keys and its focus changes.
            tile->installEventFilter(this);
            // The role is captured by value, since `members` is gone by the time a tile is chosen.
            // The model is set before the callback, which can then read the new selection.
            connect(tile, &BrainLibraryTile::chosen, this, [this, role = members[i]] {
                m_model.setSelected(role);
                if (m_selected)
                    m_selected();
            });
            // The tile at index 3 goes to row 3 / 2 = 1 and column 3 % 2 = 1. move() counts on two
            // tiles a row as well.
            grid->addWidget(tile, int(i / 2), int(i % 2));
            m_tiles.push_back(tile);
        }
        group->addLayout(grid);
        groups->addLayout(group);
    }
    if (visible.empty()) {
        m_noMatch = new QLabel(QStringLiteral("No matching models"), m_listContent);
        m_noMatch->setFont(systemFont(12));
        m_noMatch->setForegroundRole(QPalette::PlaceholderText);
        m_noMatch->setContentsMargins(24, 24, 24, 24);
        groups->addWidget(m_noMatch);
    }
    // Takes up spare height, so the groups stay at the top of a taller viewport.
    groups->addStretch();
    // The scroll area becomes the owner and turns on the content's background fill, so the fill
    // can be turned off only after this call.
    m_list->setWidget(m_listContent);
    // The list lies on the panel's own fill.
    m_listContent->setAutoFillBackground(false);
    fitList();
}

void BrainLibrary::setListScrolls(bool scrolls)
{
    m_listScrolls = scrolls;
    fitList();
}

// In one mode the list scrolls within the height the layout gives it; in the other it is as tall
// as its content and shows no scroll bar.
void BrainLibrary::fitList()
{
    m_list->setVerticalScrollBarPolicy(m_listScrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (m_listScrolls) {
        // Takes back both limits that setFixedHeight() set in the other mode.
        m_list->setMinimumHeight(0);
        m_list->setMaximumHeight(QWIDGETSIZE_MAX);
    } else if (m_listContent) {
        // A fixed height does not follow the content, which is why rebuildList() comes back here
        // after each change.
        m_list->setFixedHeight(m_listContent->sizeHint().height());
    }
}

// Moves the focus only, not the selection. Tiles whose engine is off accept no focus and are
// skipped, so a step counts the remaining tiles in list order.
void BrainLibrary::move(Direction direction)
{
    std::vector<BrainLibraryTile*> reachable;
    for (BrainLibraryTile* tile : m_tiles)
        if (tile->engineOn())
            reachable.push_back(tile);
    if (reachable.empty())
        return;
    // With the focus on the list itself the count starts at the first tile: Right then goes to the
    // second, while Left and Up go to the first.
    int position = 0;
    for (std::size_t i = 0; i < reachable.size(); ++i)
        if (reachable[i]->hasFocus())
            position = int(i);
    // Two tiles a row: up and down skip one, across the engine groups.
    const int step = direction == Direction::up ? -2 : direction == Direction::down ? 2 : direction == Direction::left ? -1 : 1;
    // Clamping stops at the ends instead of wrapping round: with 5 tiles, Down from index 3 asks
    // for 5 and gets 4, the last.
    BrainLibraryTile* target = reachable[std::clamp(position + step, 0, int(reachable.size()) - 1)];
    target->setFocus(Qt::TabFocusReason);
    m_list->ensureWidgetVisible(target);
}

// Sees events before the watched child does. It paints wells for plain widgets, turns arrow keys
// into move() and repaints tiles whose focus changed.
bool BrainLibrary::eventFilter(QObject* watched, QEvent* event)
{
    // Tiles paint their own well and the list has none, so both are left out. The others are the
    // search row, the divider and the tip.
    if (event->type() == QEvent::Paint && watched->isWidgetType() && !qobject_cast<BrainLibraryTile*>(watched)
        && watched != m_list) {
        auto* widget = static_cast<QWidget*>(watched);
        QPainter painter(widget);
        if (widget->objectName() == QLatin1String("libraryDivider"))
            painter.fillRect(widget->rect(), libraryPrimary(palette(), 0.05));
        else
            paintLibraryWell(painter, widget->rect(), widget->objectName() == QLatin1String("libraryTip") ? 11 : 9,
                             libraryPrimary(palette(), 0.05), libraryPrimary(palette(), 0.09));
        // False lets the widget's own paint event follow; its children are painted after that, on
        // top of the well.
        return false;
    }
    // Caught here because the scroll area would scroll on these keys; true keeps them from it.
    if (event->type() == QEvent::KeyPress && (watched == m_list || qobject_cast<BrainLibraryTile*>(watched))) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up: move(Direction::up); return true;
        case Qt::Key_Down: move(Direction::down); return true;
        case Qt::Key_Left: move(Direction::left); return true;
        case Qt::Key_Right: move(Direction::right); return true;
        default: break;
        }
    }
    // The outline shows the focus, so a tile is painted anew both when it gains and when it loses
    // it.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        if (auto* tile = qobject_cast<BrainLibraryTile*>(watched))
            tile->update();
    return QWidget::eventFilter(watched, event);
}

// The panel's own well. It shows behind the tiles because the list's viewport and content do not
// fill their backgrounds.
void BrainLibrary::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintLibraryWell(painter, rect(), 18, libraryPrimary(palette(), 0.035), libraryPrimary(palette(), 0.09));
}

} // namespace mirovanti
