/*
 * Supplies the small controls and layout helpers that the project settings views are built from.
 * The painted widgets keep their symbol, text and tint and draw from them on each paint, so most
 * setters just store a value and ask for a repaint. Colours taken from the palette are looked up
 * while painting and follow the appearance, whereas a tint passed in stays until it is replaced.
 * The labels in rows and status lines are made by one helper that turns markup off.
 */
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The status's colour, 5 across.
class ProjectSettingsStatusDot : public QWidget {
public:
    explicit ProjectSettingsStatusDot(QColor color)
        : m_color(color)
    {
        setFixedSize(5, 5);
    }
    void setColor(QColor color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

} // namespace

// The button shows only a symbol, so the label serves as both its tooltip and the name a screen
// reader speaks.
ProjectSettingsIconButton::ProjectSettingsIconButton(const QString& symbol, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setToolTip(plainTooltip(label));
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // Asks Qt to repaint when the pointer enters or leaves; the hover fill in paintEvent() depends
    // on it.
    setAttribute(Qt::WA_Hover);
    setFixedSize(28, 28);
}

void ProjectSettingsIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = labelColor(isEnabled() ? LabelLevel::secondary : LabelLevel::tertiary, palette());
    // Drawn before the painter is moved and turned, so the background stays upright while the
    // symbol rotates. A disabled button gets no hover fill.
    if (underMouse() && isEnabled()) {
        QPainterPath hover;
        hover.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(hover, withOpacity(labelColor(LabelLevel::primary, palette()), 0.08));
    }
    const qreal size = 14;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the centre so the symbol turns about its own middle. In the 28 by 28
    // button it lies at 14, 14, and the unrotated symbol covers 7 to 21 each way.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_rotation);
    painter.drawPixmap(QPointF(-size / 2, -size / 2), symbolPixmap(m_symbol, ink, size, devicePixelRatioF()));
}

// In degrees, clockwise when positive. The value is kept as given, so 0 and 360 look alike but
// count as a change.
void ProjectSettingsIconButton::setRotation(qreal degrees)
{
    if (degrees == m_rotation)
        return;
    m_rotation = degrees;
    update();
}

void ProjectSettingsIconButton::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

ProjectSettingsStatusText::ProjectSettingsStatusText(const QString& text, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_dot = new ProjectSettingsStatusDot(color);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_text = projectSettingsPlainLabel(text, 11.5, QFont::Normal, true);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
}

QString ProjectSettingsStatusText::text() const { return m_text->text(); }

void ProjectSettingsStatusText::setColor(QColor color)
{
    m_color = color;
    // The cast holds because the constructor puts nothing but a ProjectSettingsStatusDot in m_dot.
    static_cast<ProjectSettingsStatusDot*>(m_dot)->setColor(color);
}

// The title and optional detail share the left side and take the spare width; the control keeps
// its own size on the right. The detail label is made only for non-empty text, and the hairline
// only for a row that is not the last.
ProjectSettingsRow::ProjectSettingsRow(const QString& title, const QString& detail, QWidget* control, Options options,
                                       QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* body = new QWidget;
    body->setMinimumHeight(48);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(16, 11, 16, 11);
    row->setSpacing(12);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(4);
    m_title = projectSettingsPlainLabel(title, 13, QFont::Normal, false);
    m_title->setWordWrap(true);
    if (options.monoTitle)
        m_title->setFont(monospacedFont(12.5));
    labels->addWidget(m_title);
    if (!detail.isEmpty()) {
        m_detail = projectSettingsPlainLabel(detail, 11.5, QFont::Normal, true);
        // The font has to be set before the height limit below, which is measured from it: a line
        // spacing of 14 allows 28.
        if (options.monoDetail)
            m_detail->setFont(monospacedFont(10.5));
        m_detail->setWordWrap(true);
        // Two lines at most; the whole text stays in the tooltip.
        m_detail->setMaximumHeight(2 * m_detail->fontMetrics().lineSpacing());
        m_detail->setToolTip(plainTooltip(detail));
        labels->addWidget(m_detail);
    }
    row->addLayout(labels, 1);
    if (control) {
        // A control that already has a name keeps it; one without, such as a bare switch, is
        // announced by the row's title.
        if (control->accessibleName().isEmpty())
            control->setAccessibleName(title);
        row->addWidget(control, 0, Qt::AlignVCenter);
    }
    layout->addWidget(body);
    if (!options.last) {
        m_hairline = new SettingsLine(Qt::Horizontal, 0.05);
        layout->addWidget(m_hairline);
    }
}


// QLabel by default guesses the format and would render "<b>x</b>" as a bold x. Use this for
// names, commands and messages that come from outside the code.
QLabel* projectSettingsPlainLabel(const QString& text, qreal size, QFont::Weight weight, bool secondary)
{
    QLabel* label = settingsLabel(text, size, weight, secondary);
    label->setTextFormat(Qt::PlainText);
    return label;
}

ProjectSettingsChip::ProjectSettingsChip(const QString& text, const QString& symbol, QColor tint, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_symbol(symbol)
    , m_tint(tint)
{
    // The text is painted rather than held in a label, so a screen reader has only this to go by.
    setAccessibleName(text);
}

// The extra width is 11 on each side, plus 16 for a symbol and its gap. paintEvent() keeps only 6
// free on the right, so text 60 wide gives a chip of 82 with 65 to draw in, and it is not elided
// at this size.
QSize ProjectSettingsChip::sizeHint() const
{
    // A chip without a symbol leaves no room for one.
    return {QFontMetrics(systemFont(11.5)).horizontalAdvance(m_text) + (m_symbol.isEmpty() ? 22 : 38), 26};
}

void ProjectSettingsChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 0), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, withOpacity(m_tint, 0.14));
    const qreal size = 11;
    const qreal textLeft = m_symbol.isEmpty() ? 11 : 27;
    // On a light background the symbol's tint is darkened by a factor of 1.5 to stand out from its
    // own pale fill; 100 leaves it unchanged in the dark scheme.
    if (!m_symbol.isEmpty())
        painter.drawPixmap(QPointF(11, (height() - size) / 2), symbolPixmap(m_symbol, m_tint.darker(colorScheme(palette()) == ColorScheme::light ? 150 : 100), size, devicePixelRatioF()));
    painter.setPen(labelColor(LabelLevel::primary, palette()));
    painter.setFont(systemFont(11.5));
    // A chip squeezed below its size hint ends its text with an ellipsis instead of running over
    // the rounded end.
    painter.drawText(QRectF(textLeft, 0, width() - textLeft - 6, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(m_text, Qt::ElideRight, int(width() - textLeft - 6)));
}

ProjectSettingsTile::ProjectSettingsTile(const QString& symbol, QColor tint, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_tint(tint)
{
    setFixedSize(36, 36);
}

void ProjectSettingsTile::setTint(QColor tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

// The symbol has the full tint and the tile behind it 16 percent of the same colour. At 18 in a
// tile of 36, it has a margin of 9 all round.
void ProjectSettingsTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 9, 9);
    painter.fillPath(tile, withOpacity(m_tint, 0.16));
    const qreal size = 18;
    painter.drawPixmap(QPointF((width() - size) / 2, (height() - size) / 2),
                       symbolPixmap(m_symbol, m_tint, size, devicePixelRatioF()));
}

// The placeholder is also the accessible name, so the field is still announced once typing has
// hidden it.
QLineEdit* projectSettingsField(const QString& placeholder)
{
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setMinimumHeight(28);
    return field;
}

// Takes items from the front until none are left. Widgets are hidden at once but deleted later,
// since the call may come from a signal of one of them; the item itself belongs to the caller
// after takeAt() and is deleted here.
void clearProjectSettingsLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
}

// The row does not close itself: the two callbacks have to lead the caller to take it away.
QWidget* projectSettingsConfirmRow(const QString& message, std::function<void()> keep, std::function<void()> remove)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(8);
    layout->addWidget(projectSettingsPlainLabel(message, 12, QFont::Normal, false), 1);
    auto* keepButton = new ProjectSettingsPillButton(QStringLiteral("Keep"));
    auto* removeButton = new ProjectSettingsPillButton(QStringLiteral("Remove"), {}, QColor(220, 53, 69));
    // With the row as context, the connections and the callbacks they hold end when the row is
    // destroyed.
    QObject::connect(keepButton, &QAbstractButton::clicked, row, std::move(keep));
    QObject::connect(removeButton, &QAbstractButton::clicked, row, std::move(remove));
    layout->addWidget(keepButton);
    layout->addWidget(removeButton);
    return row;
}

} // namespace mirovanti
