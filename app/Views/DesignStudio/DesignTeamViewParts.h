#pragma once

#include "app/Style/Brand.h"

#include <QColor>
#include <QLabel>
#include <QFont>
#include <QWidget>
#include <optional>

class QMenu;
class QPushButton;
class QVBoxLayout;

namespace mirovanti {

// What the gallery and the team strip draw alike.
namespace DesignTeamLook {

// The cards are the brand's dark surfaces in either appearance, and these are
// the colours drawn on them; the views around the cards follow the appearance.
inline const QColor primary {236, 237, 240};
inline const QColor grey {142, 142, 147};
inline const QColor green {52, 199, 89};
inline const QColor red {255, 69, 58};

// For a view that is one dark surface whole, such as the asset's own window.
void applyDarkPalette(QWidget& view);
// Plain text only: briefs, errors and file names come from jobs.
QLabel* label(const QString& text, qreal points, QFont::Weight weight, const QColor& colour, QWidget* parent);
// A tooltip that shows the text as written, never as markup.
QString plainToolTip(const QString& text);
// Wraps and shows at most `lines` lines.
void wrapLines(QLabel& label, int lines);
QPushButton* borderless(const QString& title, QWidget* parent);
// The centred symbol, title and explanation of a view with nothing to show.
QWidget* emptyState(const QString& symbol, const QString& title, const QString& explanation, QWidget* parent);
void clear(QVBoxLayout& layout);
// "Copy path" and "Show in File Manager" for a stored path, disabled when refused.
void addPathActions(QMenu& menu, const QString& root, const QString& path, bool refused);

// One line of plain text cut at its end when too long; text() stays whole.
class OneLine : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A rounded surface with a hairline outline.
class Card : public QWidget {
public:
    Card(qreal radius, QWidget* parent, QColor fill = Brand::surface, std::optional<QColor> stroke = Brand::line);
    void setStroke(const std::optional<QColor>& stroke);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    QColor m_fill;
    std::optional<QColor> m_stroke;
};

} // namespace DesignTeamLook
} // namespace mirovanti
