/*
 * Stacks a web page and an error layer in the same place and lets the controller's load error
 * decide whether the layer is visible. The controller's changed signal leads to refresh, which
 * copies the error text and shows or hides the layer; "Try Again" only asks the controller to
 * reload, and the layer goes once the error is cleared. Colours are kept apart in recolour, which
 * runs at construction and on palette changes.
 */
#include "app/Views/StageView/StageBrowser.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Web/WebContainerView.h"
#include "app/Web/WebController.h"
#include "app/Widgets/ActionButton.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace mirovanti {

StageBrowser::StageBrowser(WebController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_page(new WebContainerView(this))
    , m_error(new QWidget(this))
{
    auto* layers = new QGridLayout(this);
    layers->setContentsMargins(0, 0, 0, 0);
    // Both widgets share grid cell (0, 0), so they overlap and are given the same area; hiding the
    // error layer uncovers the page without a new layout.
    layers->addWidget(m_page, 0, 0);
    layers->addWidget(m_error, 0, 0);
    m_page->embed(controller.webView());

    // Without this the layer would not paint its Window colour, and the page would show through
    // around the text.
    m_error->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(m_error);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(7);
    column->addStretch();
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle"), 18, m_error);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    m_errorText = new QLabel(m_error);
    // The engine's words, never markup.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setFont(systemFont(11));
    m_errorText->setAlignment(Qt::AlignHCenter);
    m_errorText->setWordWrap(true);
    column->addWidget(m_errorText);
    auto* tryAgain = new ActionButton(QStringLiteral("Try Again"), ActionButton::Size::small, m_error);
    m_tryAgain = tryAgain;
    column->addWidget(tryAgain, 0, Qt::AlignHCenter);
    column->addStretch();
    connect(tryAgain, &QAbstractButton::clicked, this, [this] {
        if (m_controller)
            m_controller->reload();
    });
    connect(&controller, &WebController::changed, this, &StageBrowser::refresh);
    recolour();
    // An error the controller already has is shown at once, without waiting for the next changed
    // signal.
    refresh();
}

void StageBrowser::refresh()
{
    if (!m_controller)
        return;
    const auto& error = m_controller->loadError();
    m_error->setVisible(error.has_value());
    if (error) {
        m_errorText->setText(*error);
        // Lifts the layer above its sibling, the page, whatever the stacking order was before.
        m_error->raise();
    }
}

// Colours set on the children do not follow the app's palette, so they are worked out again from
// this widget's own. The children's palettes are changed, not this one, so changeEvent is not set
// off again.
void StageBrowser::recolour()
{
    QPalette ground = m_error->palette();
    ground.setColor(QPalette::Window, appSurface(colorScheme(palette())));
    m_error->setPalette(ground);
    QPalette text = m_errorText->palette();
    text.setColor(QPalette::WindowText, labelColor(LabelLevel::secondary, palette()));
    m_errorText->setPalette(text);
    // The symbol has no member of its own and is looked up among the layer's children.
    if (auto* symbol = m_error->findChild<SymbolView*>())
        symbol->setTint(systemColor(TintColor::orange, palette()));
}

void StageBrowser::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolour();
}

} // namespace mirovanti
