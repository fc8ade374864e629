/*
 * Shows a stage as a column of regions and rebuilds that column from the stage's state each time
 * the stage reports a change. The toolbar and the page belong to one WebController and are
 * replaced only when that controller changes or no page is to be shown, while the dividers are
 * made anew on each pass. The banner and the empty filler live as long as the view and are only
 * shown or hidden. The dismiss and close controls change the stage, and the view follows through
 * refresh, which also reapplies the colours.
 */
#include "app/Views/StageView/HarnessStageView.h"

#include "app/Harness/Workspaces/HarnessStage.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/StageView/StageBrowser.h"
#include "app/Views/StageView/StageToolbar.h"
#include "app/Web/WebController.h"
#include "app/Widgets/PanelDivider.h"
#include "app/Widgets/SymbolButton.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

HarnessStageView::HarnessStageView(HarnessStage& stage, TintColor tint, QWidget* parent,
                                   std::function<void(const QUrl&)> openExternal)
    : QWidget(parent)
    , m_stage(&stage)
    , m_tint(tint)
    , m_openExternal(openExternal ? std::move(openExternal) : [](const QUrl& url) { QDesktopServices::openUrl(url); })
    , m_column(new QVBoxLayout(this))
    , m_banner(new QWidget(this))
    , m_empty(new QWidget(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_banner->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(m_banner);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    m_sparkles = new SymbolView(QStringLiteral("sparkles"), 9, m_banner);
    row->addWidget(m_sparkles);
    m_reasonText = new QLabel(m_banner);
    // Plain text keeps tags in a reason visible as typed instead of being rendered.
    m_reasonText->setTextFormat(Qt::PlainText);
    m_reasonText->setFont(systemFont(10.5));
    // A long reason must not widen the view: its width is ignored by the layout, and the tooltip
    // set in refresh carries the whole text.
    m_reasonText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_reasonText, 1);
    row->addSpacing(4);
    auto* dismiss = new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Dismiss"), 16, 8, m_banner);
    m_dismiss = dismiss;
    row->addWidget(dismiss);
    // Only the stage is changed here; the banner goes away when refresh next finds no reason.
    connect(dismiss, &QAbstractButton::clicked, this, [this] {
        if (m_stage)
            m_stage->setReason(std::nullopt);
    });
    connect(&stage, &HarnessStage::changed, this, &HarnessStageView::refresh);
    // The signal reports later changes only, so the first state is read by hand.
    refresh();
}

StageToolbar* HarnessStageView::toolbar() const
{
    return m_toolbar;
}

StageBrowser* HarnessStageView::browser() const
{
    return m_browser;
}

QWidget* HarnessStageView::divider(qreal opacity)
{
    return new PanelDivider(opacity, this);
}

// Empties the column, decides whether the toolbar and page can stay, then adds the regions from
// top to bottom. With a page and a reason the order is toolbar, divider, banner, divider, page;
// with a reason alone it is banner, divider, filler.
void HarnessStageView::refresh()
{
    // The regions are laid out afresh; the toolbar and the page stay while their controller does.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (dynamic_cast<PanelDivider*>(item->widget()))
            delete item->widget();
        // takeAt hands the item over to the caller. Deleting it leaves its widget alive, which is
        // how the toolbar, banner and page survive; the dividers have to be deleted themselves or
        // they would pile up as children of the view.
        delete item;
    }
    WebController* controller = m_stage ? m_stage->browser() : nullptr;
    const bool isBrowser = m_stage && m_stage->kind() == HarnessStage::Kind::browser;
    const bool showsPage = isBrowser && controller;
    // m_shown is a QPointer and turns null when its controller is destroyed, so a new controller
    // never matches a dead one. For the same controller this block is skipped and the typed
    // address and the page widget are kept.
    if (!showsPage || controller != m_shown) {
        // A toolbar is made afresh for each page: its draft starts from that page's address.
        delete m_toolbar;
        // Deleting clears the QPointer as well, so the checks further down see null unless a new
        // page is made.
        delete m_browser;
        m_shown = showsPage ? controller : nullptr;
        if (showsPage) {
            // The close callback holds its own QPointer to the stage and does nothing once the
            // stage is gone.
            m_toolbar = new StageToolbar(
                *controller, m_tint,
                [stage = m_stage] {
                    if (stage)
                        stage->close();
                },
                m_openExternal, this);
            m_browser = new StageBrowser(*controller, this);
        }
    }
    if (m_toolbar) {
        m_column->addWidget(m_toolbar);
        m_column->addWidget(divider(0.5));
    }
    const std::optional<QString> reason = m_stage ? m_stage->reason() : std::nullopt;
    // The banner stays a child of the view even when it is not in the column, so it has to be
    // hidden or it would remain at its old place.
    m_banner->setVisible(reason.has_value());
    if (reason) {
        m_reasonText->setText(*reason);
        m_reasonText->setToolTip(*reason);
        m_column->addWidget(m_banner);
        m_column->addWidget(divider(0.4));
    }
    if (m_browser)
        m_column->addWidget(m_browser, 1);
    // The filler takes the stretch when there is no page, so a lone banner stays at the top.
    m_empty->setVisible(!m_browser);
    if (!m_browser)
        m_column->addWidget(m_empty, 1);
    QPalette banner = m_banner->palette();
    const QColor tint = systemColor(m_tint, palette());
    m_sparkles->setTint(tint);
    banner.setColor(QPalette::Window, withOpacity(tint, 0.08));
    m_banner->setPalette(banner);
    QPalette text = m_reasonText->palette();
    text.setColor(QPalette::WindowText, labelColor(LabelLevel::secondary, palette()));
    m_reasonText->setPalette(text);
    // The member has the base type, but the constructor only ever stores a SymbolButton in it,
    // which the cast relies on.
    if (auto* dismiss = static_cast<SymbolButton*>(m_dismiss))
        dismiss->setTint(withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65));
}

// The filler has no name here, so a view with neither page nor reason gives an empty list.
QStringList HarnessStageView::regions() const
{
    QStringList names;
    for (int index = 0; index < m_column->count(); ++index) {
        QWidget* item = m_column->itemAt(index)->widget();
        if (dynamic_cast<PanelDivider*>(item))
            names << QStringLiteral("divider");
        else if (item == m_toolbar)
            names << QStringLiteral("toolbar");
        else if (item == m_banner)
            names << QStringLiteral("banner");
        else if (item == m_browser)
            names << QStringLiteral("page");
    }
    return names;
}

void HarnessStageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

// Refresh sets palettes on children and not on this view, so it does not bring about another
// PaletteChange here.
void HarnessStageView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

} // namespace mirovanti
