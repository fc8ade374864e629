/*
 * Lends a place on screen to a widget that belongs to someone else. embed() moves the widget into
 * the container's layout and releases the previous one, hidden and without a parent. The
 * background is painted, and the widget masked, with one shared corner radius, so the two outlines
 * agree. CodeEditorHost adds the choice of content, a document's view over the terminal background
 * colour.
 */
#include "app/Views/EditorHost/CodeEditorHost.h"

#include "app/Editor/EditorDocument.h"
#include "app/Models/AppSettings.h"
#include "app/Style/AppPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mirovanti {

namespace {
constexpr qreal editorHostCornerRadius = 10;
}

EditorContainerView::EditorContainerView(QWidget* parent)
    : QWidget(parent)
    , m_backgroundColor(appSurface(currentColorScheme()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

EditorContainerView::~EditorContainerView()
{
    // A view still parented here would be deleted along with the container as its child.
    embed(nullptr);
}

void EditorContainerView::setBackgroundColor(const QColor& color)
{
    if (m_backgroundColor == color)
        return;
    m_backgroundColor = color;
    update();
}

void EditorContainerView::embed(QWidget* view)
{
    if (view == m_hosted)
        return;
    // A view another host has taken since stays there.
    if (m_hosted && m_hosted->parentWidget() == this) {
        layout()->removeWidget(m_hosted);
        m_hosted->hide();
        m_hosted->setParent(nullptr);
    }
    m_hosted = view;
    if (!view)
        return;
    // This may take the view out of another container whose m_hosted still points to it; the
    // parent check above keeps that container from detaching it later.
    view->setParent(this);
    layout()->addWidget(view);
    view->show();
}

void EditorContainerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_backgroundColor);
    painter.drawRoundedRect(QRectF(rect()), editorHostCornerRadius, editorHostCornerRadius);
}

void EditorContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The shown view is clipped to the rounded corners.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), editorHostCornerRadius, editorHostCornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

CodeEditorHost::CodeEditorHost(QWidget* parent)
    : EditorContainerView(parent)
{
}

void CodeEditorHost::showDocument(EditorDocument& document, const QString& appearanceToken)
{
    embed(document.contentView());
    m_appearanceToken = appearanceToken;
    setBackgroundColor(AppSettings::shared().terminalBackground());
}

} // namespace mirovanti
