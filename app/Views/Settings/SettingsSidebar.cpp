/*
 * Builds the settings sidebar: brand and version on top, a search field, the grouped list of
 * panes, and a footer with links. The sidebar does not filter anything itself. Typing emits
 * queryEdited and a click on a row emits paneSelected; the list changes only when setPanes is
 * called with the panes to show. setPanes throws the old rows away and builds new ones, so
 * pointers to rows must not be kept across it. Rows also report their place to the diagnostics
 * whenever they move, resize, show or hide.
 */
#include "app/Views/Settings/SettingsSidebar.h"

#include "app/Diagnostics/Diagnostics.h"

#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/TerminalTheme.h"
#include "app/Style/Brand.h"
#include "app/Style/BrandMarks.h"
#include "app/Widgets/SearchWell.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

const QUrl kTermsPage(QStringLiteral("https://mirovanti.app/terms"));
const QUrl kPrivacyPage(QStringLiteral("https://mirovanti.app/privacy"));

// Works on a copy, so the shared brand colour keeps its own opacity.
QColor accentAt(qreal opacity)
{
    QColor color = Brand::accent;
    color.setAlphaF(float(opacity));
    return color;
}

// Secondary text at 65 %.
template <typename W>
W* sidebarDimmed(W* widget)
{
    // The widget takes ownership of the effect and can carry only one: dimming a widget again
    // would replace the first effect, not add to it. The same widget is returned so that the call
    // can sit inside addWidget.
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.65);
    widget->setGraphicsEffect(effect);
    return widget;
}

// The brand mark on a small rounded tile of the surface colour.
class SidebarBrandTile : public QWidget {
public:
    SidebarBrandTile()
    {
        setFixedSize(36, 36);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new BrandMark(22), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Colours are taken from the palette on each paint, so the tile follows a switch between
        // light and dark.
        painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.09), 1));
        painter.setBrush(appSurface(colorScheme(palette())));
        // The half-pixel inset centres the 1 px outline on the edge pixels; without it half of the
        // line would fall outside the widget and be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    }
};


// A borderless button that shows only a symbol.
class SidebarSymbolButton : public QAbstractButton {
public:
    SidebarSymbolButton(const QString& symbol, const QString& label)
        : m_symbol(symbol)
    {
        setAccessibleName(label);
        setToolTip(label);
        setCursor(Qt::ArrowCursor);
        // Without focus a click on the button leaves the keyboard in the search field, so typing
        // can go on after clearing.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A 14 px symbol at (1, 1) leaves one pixel on each side of the 16 px button. The higher
        // opacity is the only sign that it is pressed.
        painter.drawPixmap(1, 1, symbolPixmap(m_symbol, withOpacity(labelColor(LabelLevel::secondary, palette()), isDown() ? 0.9 : 0.6), 14,
                                              devicePixelRatioF()));
    }

private:
    QString m_symbol;
};

// "Terms", "Privacy": text that opens a page in the browser.
class SidebarLink : public QAbstractButton {
public:
    SidebarLink(const QString& text, const QUrl& page)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFont(systemFont(11));
        // Reached with the Tab key only; a click does not take the keyboard away from where it is.
        setFocusPolicy(Qt::TabFocus);
        connect(this, &QAbstractButton::clicked, this, [page] { QDesktopServices::openUrl(page); });
    }
    // Exactly the size of the text, with no padding, so the links and the dot between them sit as
    // close as the row's spacing says.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()), fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(labelColor(LabelLevel::secondary, palette()));
        // The underline goes on a copy, since changing the widget's own font from inside a paint
        // would trigger further updates.
        QFont font = this->font();
        font.setUnderline(underMouse());
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

} // namespace

// The checked state stands for the selected pane; setPanes sets it and paintEvent draws it. The
// Fixed vertical policy holds the row at the height from sizeHint, while the width follows the
// sidebar.
SettingsPaneRow::SettingsPaneRow(SettingsPane pane, QWidget* parent)
    : QAbstractButton(parent)
    , m_pane(pane)
{
    setText(title(pane));
    setAccessibleName(title(pane));
    setCheckable(true);
    setFont(systemFont(13));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

bool SettingsPaneRow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // Where a driver from outside clicks the row.
        Diagnostics::noteControl(QStringLiteral("settingsRow.") + toString(m_pane), this);
        break;
    default:
        break;
    }
    // The event still goes to the base class, which does the button's own work such as presses and
    // painting.
    return QAbstractButton::event(event);
}

void SettingsPaneRow::setShowsUpdateMark(bool shows)
{
    m_updateMark = shows;
    update();
}

// Only the height of 32 is binding; the 200 is a wish that the Expanding policy lets the layout
// exceed.
QSize SettingsPaneRow::sizeHint() const { return {200, 32}; }

void SettingsPaneRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Selection wins over focus: a row that is both shows the accent fill and not the focus
    // outline.
    if (isChecked()) {
        painter.setPen(QPen(accentAt(0.25), 1));
        painter.setBrush(accentAt(0.14));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    } else if (hasFocus()) {
        painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.2), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    }
    const int glyph = 14;
    const QColor tint = isChecked() ? Brand::accent : labelColor(LabelLevel::secondary, palette());
    // The symbol is centred in a 15 px column that starts at x = 10, so it lands at 10.5, and in a
    // 32 px row at y = 9.
    painter.drawPixmap(QPointF(10 + (15 - glyph) / 2.0, (height() - glyph) / 2.0),
                       symbolPixmap(symbol(m_pane), tint, glyph, devicePixelRatioF()));
    painter.setPen(labelColor(LabelLevel::primary, palette()));
    // The text starts at 35, after the symbol column and a 10 px gap. In a row 212 px wide it gets
    // 151 px and ends at 186, which leaves 10 px before the update dot at 196. The room is kept
    // free even when no dot shows.
    painter.drawText(QRect(10 + 15 + 10, 0, width() - 45 - 16, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (m_updateMark) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::accent);
        painter.drawEllipse(QRectF(width() - 10 - 6, (height() - 6) / 2.0, 6, 6));
    }
}

// Stacks the fixed parts around the scrolling list. The list is empty until setPanes fills it.
SettingsSidebar::SettingsSidebar(const QString& version, QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(232);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 0);
    column->setSpacing(0);

    auto* brand = new QWidget;
    auto* brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(8, 12, 8, 20);
    brandRow->setSpacing(10);
    brandRow->addWidget(new SidebarBrandTile, 0, Qt::AlignVCenter);
    auto* brandText = new QVBoxLayout;
    brandText->setSpacing(3);
    brandText->addWidget(settingsLabel(QStringLiteral("Mirovanti"), 13, QFont::DemiBold, false));
    QLabel* versionLabel = settingsLabel(QStringLiteral("Version ") + version, 10.5, QFont::Normal, true);
    versionLabel->setFont(monospacedFont(10.5));
    brandText->addWidget(versionLabel);
    brandRow->addLayout(brandText, 1);
    column->addWidget(brand);

    auto* well = new SearchWell;
    well->setFixedHeight(28);
    auto* searchRow = new QHBoxLayout(well);
    searchRow->setContentsMargins(9, 0, 9, 0);
    searchRow->setSpacing(7);
    auto* magnifier = new SymbolView(QStringLiteral("magnifyingglass"), 13);
    searchRow->addWidget(sidebarDimmed(magnifier), 0, Qt::AlignVCenter);
    m_search = new QLineEdit;
    m_search->setFrame(false);
    m_search->setFont(systemFont(12));
    m_search->setPlaceholderText(QStringLiteral("Search settings"));
    m_search->setAccessibleName(QStringLiteral("Search settings"));
    // The well shows through; the text keeps following the light or dark palette.
    QPalette clear;
    clear.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(clear);
    searchRow->addWidget(m_search, 1);
    m_clear = new SidebarSymbolButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Clear search"));
    m_clear->hide();
    searchRow->addWidget(m_clear, 0, Qt::AlignVCenter);
    column->addWidget(well);
    column->addSpacing(16);
    // textEdited fires for a person's typing but not for setText or clear. That keeps setQuery
    // from sending its own text back as a new query.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        Q_EMIT queryEdited(text);
    });
    // Clearing from code does not fire textEdited, so the handler has to hide the button and emit
    // the empty query itself.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_search->clear();
        m_clear->hide();
        Q_EMIT queryEdited(QString());
    });

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the viewport, which is why the horizontal scroll bar can stay
    // off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_groups = new QVBoxLayout(m_list);
    m_groups->setContentsMargins(0, 0, 0, 0);
    m_groups->setSpacing(16);
    scroll->setWidget(m_list);
    m_list->setAutoFillBackground(false); // setWidget turned it on; the sidebar's tint shows through
    // The list is the only stretching item in the column, so it takes all spare height and the
    // footer stays at the bottom.
    column->addWidget(scroll, 1);
    column->addSpacing(12);
    column->addWidget(new SettingsLine(Qt::Horizontal, 0.05));

    auto* footer = new QWidget;
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(8, 12, 8, 12);
    footerColumn->setSpacing(6);
    // The same keys as in SettingsCommands::shortcut, written out a second time: change both
    // together or the footer names the wrong shortcut. NativeText spells them as the platform
    // does, such as "Ctrl+,".
    const QString shortcut = QKeySequence(Qt::CTRL | Qt::Key_Comma).toString(QKeySequence::NativeText);
    QLabel* footerVersion =
        settingsLabel(QStringLiteral("Mirovanti %1 · %2").arg(version, shortcut), 10.5, QFont::Normal, true);
    footerVersion->setFont(monospacedFont(10.5));
    footerColumn->addWidget(sidebarDimmed(footerVersion));
    auto* links = new QHBoxLayout;
    links->setSpacing(4);
    links->addWidget(sidebarDimmed(new SidebarLink(QStringLiteral("Terms"), kTermsPage)));
    links->addWidget(sidebarDimmed(settingsLabel(QStringLiteral("·"), 11, QFont::Normal, true)));
    links->addWidget(sidebarDimmed(new SidebarLink(QStringLiteral("Privacy"), kPrivacyPage)));
    links->addStretch(1);
    footerColumn->addLayout(links);
    column->addWidget(footer);
}

void SettingsSidebar::setQuery(const QString& query)
{
    // Setting the text moves the cursor to the end and drops the selection and undo history.
    // Skipping an equal text lets a query come back from the owner while a person is still typing
    // in the middle of it.
    if (m_search->text() != query)
        m_search->setText(query);
    m_clear->setVisible(!query.isEmpty());
}

// Rebuilds the list from nothing for the given panes, selection and update state. It emits no
// signal, so it can be called in answer to paneSelected or queryEdited.
void SettingsSidebar::setPanes(const std::vector<SettingsPane>& panes, SettingsPane selection, bool updateAvailable)
{
    // The press that led here may still be running in one of the old rows.
    while (QLayoutItem* item = m_groups->takeAt(0)) {
        // The stretch at the end of the list is an item without a widget, and only needs its item
        // deleted.
        if (QWidget* old = item->widget()) {
            old->hide();
            // Taking the parent away at once keeps rows() and headings() from finding old widgets
            // that are still waiting to be deleted.
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt hands the item over to the caller, and deleting the item does not delete its
        // widget.
        delete item;
    }
    // These names must match what group() returns, letter for letter. A pane with a group not
    // named here would get no row.
    for (const char* name : {"General", "Agents", "Connections"}) {
        const QString groupName = QString::fromLatin1(name);
        std::vector<SettingsPane> members;
        // copy_if keeps the order of the given panes within each group.
        std::copy_if(panes.begin(), panes.end(), std::back_inserter(members),
                     [&](SettingsPane pane) { return group(pane) == groupName; });
        // A group left without panes by a search shows no heading either.
        if (members.empty())
            continue;
        auto* section = new QWidget;
        auto* stack = new QVBoxLayout(section);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(1);
        QLabel* heading = settingsLabel(groupName, 11, QFont::DemiBold, true);
        // headings() finds the label by this object name, so both places must use the same one.
        heading->setObjectName(QStringLiteral("settingsGroupHeading"));
        heading->setContentsMargins(8, 0, 8, 4);
        stack->addWidget(sidebarDimmed(heading));
        for (SettingsPane pane : members) {
            auto* row = new SettingsPaneRow(pane);
            row->setChecked(pane == selection);
            row->setShowsUpdateMark(pane == SettingsPane::updates && updateAvailable);
            // The pane is captured by value, since the loop variable is gone by the time of the
            // click. The connection ends when the row is deleted.
            connect(row, &QAbstractButton::clicked, this, [this, pane] { Q_EMIT paneSelected(pane); });
            stack->addWidget(row);
        }
        m_groups->addWidget(section);
    }
    // Takes up the spare height so that a short list stays at the top instead of spreading out.
    m_groups->addStretch(1);
}

std::vector<SettingsPaneRow*> SettingsSidebar::rows() const
{
    std::vector<SettingsPaneRow*> found;
    // Rows sit inside their group's section, so the search goes through all descendants and picks
    // rows out by their C++ type.
    for (QWidget* child : m_list->findChildren<QWidget*>())
        if (auto* row = dynamic_cast<SettingsPaneRow*>(child))
            found.push_back(row);
    return found;
}

// Returns the headings now in the list; groups that setPanes skipped are absent.
QStringList SettingsSidebar::headings() const
{
    QStringList names;
    for (const QLabel* heading : m_list->findChildren<QLabel*>(QStringLiteral("settingsGroupHeading")))
        names.append(heading->text());
    return names;
}

} // namespace mirovanti
