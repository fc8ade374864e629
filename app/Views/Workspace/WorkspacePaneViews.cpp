/*
 * Builds two placeholder views, one for an empty pane and one for an area without sessions, each a
 * centred column with a symbol above two session buttons. Clicking a button passes the Claude or
 * the shell kind to the onCreate callback given at construction; the views start nothing
 * themselves. Both tint their symbol from the palette and do so again when the palette changes.
 */
#include "app/Views/Workspace/WorkspacePaneViews.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/ActionButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QAbstractButton>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// A session button: prominent in the project's tint, or bordered.
ActionButton* workspaceActionButton(const QString& title, const QString& symbol, bool small,
                                    std::optional<TintColor> tint, QWidget* parent)
{
    // With no tint given, setTint() is not called and the button keeps its default look; the
    // callers below tint only the Claude button.
    auto* button = new ActionButton(title, small ? ActionButton::Size::small : ActionButton::Size::regular, parent);
    if (!symbol.isEmpty())
        button->setSymbol(symbol);
    if (tint)
        button->setTint(*tint);
    return button;
}

} // namespace

// ---- EmptyPane --------------------------------------------------------------------------

EmptyPane::EmptyPane(TintColor tint, std::function<void(const SessionSpec::Kind&)> onCreate, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(QStringLiteral("plus.rectangle.on.rectangle"), 22, this))
    , m_claude(workspaceActionButton(QStringLiteral("Claude"), QStringLiteral("sparkle"), true, tint, this))
    , m_shell(workspaceActionButton(QStringLiteral("Shell"), QStringLiteral("terminal"), true, std::nullopt, this))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    // Equal stretches above and below the content keep it centred vertically; the pair in the
    // button row does the same horizontally.
    column->addStretch();
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(m_claude);
    buttons->addWidget(m_shell);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();
    // Each lambda holds its own copy of onCreate and calls it unchecked, so it must contain a
    // callable, unlike onClick, which may be empty.
    connect(m_claude, &QAbstractButton::clicked, this, [onCreate] { onCreate(SessionSpec::Kind::claude()); });
    connect(m_shell, &QAbstractButton::clicked, this, [onCreate] { onCreate(SessionSpec::Kind::shell()); });
    refreshColours();
}

// A left press on one of the buttons is accepted there and does not arrive here, so onClick
// answers only presses on the rest of the pane. The base handler then ignores the event, which
// lets it travel on to the parent widget.
void EmptyPane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
    QWidget::mousePressEvent(event);
}

void EmptyPane::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColours();
}

// The symbol gets a fixed colour computed from the palette, so it would keep the old one after a
// palette change if this were not run again.
void EmptyPane::refreshColours()
{
    m_symbol->setTint(labelColor(LabelLevel::tertiary, palette()));
}

// ---- NoSessionsView ---------------------------------------------------------------------

NoSessionsView::NoSessionsView(TintColor tint, std::function<void(const SessionSpec::Kind&)> onCreate, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(QStringLiteral("terminal"), 34, this))
    , m_claude(workspaceActionButton(QStringLiteral("Start Claude Code"), QStringLiteral("sparkle"), false, tint, this))
    , m_shell(workspaceActionButton(QStringLiteral("Open Shell"), QStringLiteral("terminal"), false, std::nullopt, this))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->addStretch();
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("No sessions open"), this);
    title->setFont(systemFont(15, QFont::Medium));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    buttons->addWidget(m_claude);
    buttons->addWidget(m_shell);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();
    // As in EmptyPane, onCreate is copied into both lambdas and must not be empty.
    connect(m_claude, &QAbstractButton::clicked, this, [onCreate] { onCreate(SessionSpec::Kind::claude()); });
    connect(m_shell, &QAbstractButton::clicked, this, [onCreate] { onCreate(SessionSpec::Kind::shell()); });
    refreshColours();
}

void NoSessionsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColours();
}

void NoSessionsView::refreshColours()
{
    m_symbol->setTint(labelColor(LabelLevel::tertiary, palette()));
}

} // namespace mirovanti
