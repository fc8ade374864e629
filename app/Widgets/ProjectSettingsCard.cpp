/*
 * Builds a settings card as one column: an optional title, a painted panel and an optional footer.
 * The constructor lays out everything but the content, which callers add later through the panel's
 * own layout. Title and footer come from one helper and differ only in weight.
 */
#include "app/Widgets/ProjectSettingsCard.h"

#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The rounded panel the content sits on.
class ProjectSettingsCardPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = labelColor(LabelLevel::primary, palette());
        QPainterPath panel;
        // Half a unit in on each side, the 1-wide border lies wholly inside the widget; on the
        // bare rectangle its outer half would be cut off.
        panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(panel, withOpacity(primary, 0.035));
        painter.setPen(QPen(withOpacity(primary, 0.09), 1));
        painter.drawPath(panel);
    }
};

QLabel* projectSettingsCardText(const QString& text, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(systemFont(12, weight));
    // A palette role instead of a fixed colour lets the text follow palette changes.
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setContentsMargins(4, 0, 4, 0);
    return label;
}

} // namespace

ProjectSettingsCard::ProjectSettingsCard(const QString& title, const QString& footer, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // An empty title adds no label, so the column's spacing of 8 leaves no gap above the panel;
    // the footer is handled alike.
    if (!title.isEmpty())
        column->addWidget(projectSettingsCardText(title, QFont::DemiBold, this));
    auto* panel = new ProjectSettingsCardPanel(this);
    // Installed on the panel, not on the card, so whatever is added becomes a child of the panel
    // and is drawn over its background.
    m_content = new QVBoxLayout(panel);
    m_content->setContentsMargins(0, 0, 0, 0);
    column->addWidget(panel);
    if (!footer.isEmpty())
        column->addWidget(projectSettingsCardText(footer, QFont::Normal, this));
}

} // namespace mirovanti
