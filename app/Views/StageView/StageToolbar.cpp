/*
 * Drives one web page from a row of buttons and an address field, and mirrors the page's state
 * back into them. Clicks and Return call the controller; its changed signal runs refresh, which
 * sets what is enabled, swaps reload and stop, updates the address and asks for a repaint of the
 * progress line. The controller is held by a QPointer and checked before use, so the toolbar may
 * outlive it. Closing and opening outside go through the callbacks given at construction.
 */
#include "app/Views/StageView/StageToolbar.h"

#include "app/Style/SystemStyle.h"
#include "app/Web/WebController.h"
#include "app/Widgets/SymbolButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

namespace {

constexpr qreal stageProgressHeight = 1.5;

// The address field's ground: a faint rounded rectangle behind a bare line edit.
class StageAddressField : public QLineEdit {
public:
    explicit StageAddressField(QWidget* parent)
        : QLineEdit(parent)
    {
        setFrame(false);
        setAttribute(Qt::WA_MacShowFocusRect, false);
        setPlaceholderText(QStringLiteral("Address"));
        setFont(monospacedFont(10.5));
        setTextMargins(8, 5, 8, 5);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner block ends this painter before the base class starts its own, as two
            // painters may not be active on one widget at once. Painting the ground first also
            // puts the text above it.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath ground;
            ground.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(ground, withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
        }
        QLineEdit::paintEvent(event);
    }
};

} // namespace

StageToolbar::StageToolbar(WebController& controller, TintColor tint, std::function<void()> onClose,
                           std::function<void(const QUrl&)> openExternal, QWidget* parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_tint(tint)
    , m_openExternal(std::move(openExternal))
{
    const auto button = [this](const QString& symbol, const QString& label) {
        auto* made = new SymbolButton(symbol, label, 24, 10, this);
        // A click on a button must not take the focus from the address field, since refresh uses
        // that focus to tell whether the person's text is to be kept.
        made->setFocusPolicy(Qt::NoFocus);
        return made;
    };
    m_back = button(QStringLiteral("chevron.left"), QStringLiteral("Back"));
    m_forward = button(QStringLiteral("chevron.right"), QStringLiteral("Forward"));
    m_reload = button(QStringLiteral("arrow.clockwise"), QStringLiteral("Reload"));
    m_stop = button(QStringLiteral("xmark"), QStringLiteral("Stop"));
    m_address = new StageAddressField(this);
    m_open = button(QStringLiteral("arrow.up.forward.square"), QStringLiteral("Open in your browser"));
    m_open->setToolTip(QStringLiteral("Open in your browser"));
    m_close = button(QStringLiteral("xmark"), QStringLiteral("Close the panel"));
    m_close->setToolTip(QStringLiteral("Close the panel"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 9, 9, 9);
    row->setSpacing(5);
    // Reload and stop both sit in the row, and refresh shows one of them at a time. A hidden
    // widget takes no room in the layout, so the two appear to share the third place.
    for (QWidget* item : std::initializer_list<QWidget*> {m_back, m_forward, m_reload, m_stop})
        row->addWidget(item);
    row->addWidget(m_address, 1);
    row->addWidget(m_open);
    row->addWidget(m_close);

    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (m_controller)
            m_controller->goBack();
    });
    connect(m_forward, &QAbstractButton::clicked, this, [this] {
        if (m_controller)
            m_controller->goForward();
    });
    connect(m_reload, &QAbstractButton::clicked, this, [this] {
        if (m_controller)
            m_controller->reload();
    });
    // Stopping also ends a reload planned after the page's process died.
    connect(m_stop, &QAbstractButton::clicked, this, [this] {
        if (m_controller)
            m_controller->stop();
    });
    // Return goes out as a signal first, and the connection below does the loading, so other
    // listeners receive the same text as the controller.
    connect(m_address, &QLineEdit::returnPressed, this, [this] { Q_EMIT loadRequested(m_address->text()); });
    connect(this, &StageToolbar::loadRequested, this, [this](const QString& text) {
        if (m_controller)
            m_controller->load(text);
    });
    connect(m_open, &QAbstractButton::clicked, this, [this] {
        if (!m_controller)
            return;
        // The address is read at the time of the click and comes from the page, not from what is
        // typed in the field.
        if (const auto url = externalAddress(m_controller->address()); url && m_openExternal)
            m_openExternal(*url);
    });
    connect(m_close, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    connect(&controller, &WebController::changed, this, &StageToolbar::refresh);
    // The field and m_shownAddress start from the same address, so the first refresh finds no
    // difference and leaves the field alone.
    m_address->setText(controller.address());
    m_shownAddress = controller.address();
    refresh();
}

// The condition is the same as the one refresh uses to choose the visible button; the two have to
// change together, or this would return the hidden one.
SymbolButton* StageToolbar::reloadButton() const
{
    return m_controller && (m_controller->isLoading() || m_controller->hasPendingRecovery()) ? m_stop : m_reload;
}

QString StageToolbar::reloadSymbol() const
{
    return reloadButton() == m_stop ? QStringLiteral("xmark") : QStringLiteral("arrow.clockwise");
}

std::optional<qreal> StageToolbar::progressWidth() const
{
    if (!m_controller)
        return std::nullopt;
    return progressLine(m_controller->isLoading(), m_controller->progress(), width());
}

// The floor of 0.03 keeps the line visible from the start: at a width of 600, progress 0 gives 18
// and progress 0.5 gives 300. No value, as opposed to 0, means that no line is drawn at all.
std::optional<qreal> StageToolbar::progressLine(bool isLoading, double progress, qreal width)
{
    if (!isLoading)
        return std::nullopt;
    return width * std::max(progress, 0.03);
}

// A disabled button gets 0.65 * 0.5 = 0.325 of the secondary colour's opacity. This is the final
// look on screen; recolour allows for the button's own dimming.
QColor StageToolbar::buttonColour(bool enabled, const QPalette& palette)
{
    const QColor secondary = labelColor(LabelLevel::secondary, palette);
    return enabled ? secondary : withOpacity(secondary, 0.65 * 0.5);
}

// Strict parsing rejects malformed text instead of repairing it. The host check drops addresses
// such as about:blank, and the scheme check drops the rest that are not web pages, for instance an
// ftp address with a host.
std::optional<QUrl> StageToolbar::externalAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

void StageToolbar::refresh()
{
    if (!m_controller)
        return;
    // The enabled states have to be set before recolour below, which picks each tint from
    // isEnabled().
    m_back->setEnabled(m_controller->canGoBack());
    m_forward->setEnabled(m_controller->canGoForward());
    // A reload planned after the page's process died counts as loading: stop ends it.
    const bool stops = m_controller->isLoading() || m_controller->hasPendingRecovery();
    m_reload->setVisible(!stops);
    m_stop->setVisible(stops);
    // While the person types, the page's new addresses leave the text alone.
    if (m_controller->address() != m_shownAddress) {
        // Only a changed address gets this far, so a refresh for loading or history leaves the
        // field's text untouched.
        m_shownAddress = m_controller->address();
        if (!m_address->hasFocus())
            m_address->setText(m_shownAddress);
    }
    recolour();
    // The progress line is painted by this widget, so new progress shows only after a repaint.
    update();
}

// For a disabled button the tint is 0.325 / 0.4 = 0.8125 of the secondary colour, and the button's
// own 0.4 brings it back to 0.325. If SymbolButton's dimming changes, the divisor here has to
// change with it.
void StageToolbar::recolour()
{
    // A disabled SymbolButton dims its tint to 0.4 itself: the tint makes up the rest.
    for (SymbolButton* button : {m_back, m_forward})
        button->setTint(button->isEnabled() ? buttonColour(true, palette())
                                            : withOpacity(buttonColour(false, palette()), 1 / 0.4));
}

void StageToolbar::paintEvent(QPaintEvent*)
{
    const std::optional<qreal> line = progressWidth();
    if (!line)
        return;
    QPainter painter(this);
    // The line lies in the lowest 1.5 pixels, inside the row's bottom margin of 9, so no button or
    // field covers it.
    painter.fillRect(QRectF(0, height() - stageProgressHeight, *line, stageProgressHeight), systemColor(m_tint, palette()));
}

// Only the back and forward tints are stored and need setting again; the progress line looks up
// its colour while painting.
void StageToolbar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolour();
}

} // namespace mirovanti
