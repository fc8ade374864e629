/*
 * Draws a host's state in colours that follow the palette. Both widgets resolve their system
 * colours in colour(), and both run it again from changeEvent() when the palette changes. The
 * label writes the colour into its own palette, while the badge hands it to its symbols as a tint.
 * The badge keeps its three marks alive on top of each other, and setState() shows the one that
 * fits.
 */
#include "app/Views/Settings/HostStatusParts.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/SignIn/SignInSheetParts.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QEvent>
#include <QStackedLayout>

namespace mirovanti {

TintedLabel::TintedLabel(const QString& text, TintColor tint, qreal size, QWidget* parent)
    : QLabel(text, parent)
    , m_tint(tint)
{
    setTextFormat(Qt::PlainText);
    setFont(systemFont(size));
    colour();
}

void TintedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        colour();
}

// setPalette() brings another PaletteChange, which leads back here through changeEvent(). The
// early return on an unchanged colour ends that round; without it the two would call each other
// endlessly.
void TintedLabel::colour()
{
    const QColor tint = systemColor(m_tint, palette());
    if (palette().color(QPalette::WindowText) == tint)
        return;
    QPalette tinted = palette();
    tinted.setColor(QPalette::WindowText, tint);
    setPalette(tinted);
}

HostStateBadge::HostStateBadge(QWidget* parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(QString(), 14, this))
    , m_dot(new SymbolView(QStringLiteral("circle.fill"), 8, this))
    , m_spinner(new SignInSpinner(this))
{
    // Each mark is centred in the 16-point square: 1 + 14 + 1 for the symbol and 4 + 8 + 4 for the
    // dot.
    setFixedSize(16, 16);
    m_symbol->move(1, 1);
    m_dot->move(4, 4);
    m_spinner->move(1, 1);
    // m_state already holds this value, but the call is still needed to set the first visibility,
    // tooltip and tints.
    setState(HostConnectionState::Kind::disconnected);
}

void HostStateBadge::setState(HostConnectionState::Kind state)
{
    m_state = state;
    using Kind = HostConnectionState::Kind;
    m_spinner->setVisible(state == Kind::connecting);
    m_symbol->setVisible(state == Kind::connected || state == Kind::failed);
    m_dot->setVisible(state == Kind::disconnected);
    switch (state) {
    case Kind::connected:
        m_symbol->setName(QStringLiteral("checkmark.circle.fill"));
        setToolTip(QStringLiteral("Connected"));
        break;
    case Kind::connecting: setToolTip(QStringLiteral("Connecting")); break;
    case Kind::failed:
        m_symbol->setName(QStringLiteral("exclamationmark.triangle.fill"));
        setToolTip(QStringLiteral("Failed"));
        break;
    case Kind::disconnected:
        setToolTip(QStringLiteral("Disconnected"));
        break;
    }
    // Runs after m_state is stored, since the symbol's tint depends on it: the same SymbolView
    // serves as green check and orange triangle.
    colour();
}

QString HostStateBadge::symbol() const
{
    using Kind = HostConnectionState::Kind;
    // Answers from the state and not from visibility, so it is right even while the badge itself
    // is not on screen.
    return m_state == Kind::connecting ? QString() : m_state == Kind::disconnected ? m_dot->name() : m_symbol->name();
}

bool HostStateBadge::isSpinning() const
{
    return m_state == HostConnectionState::Kind::connecting;
}

void HostStateBadge::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        colour();
}

void HostStateBadge::colour()
{
    using Kind = HostConnectionState::Kind;
    const TintColor tint = m_state == Kind::connected ? TintColor::green
        : m_state == Kind::failed                     ? TintColor::orange
                                                      : TintColor::gray;
    m_symbol->setTint(systemColor(tint, palette()));
    m_dot->setTint(systemColor(TintColor::gray, palette()));
}

} // namespace mirovanti
