/*
 * Shows one recent project as a single wide button with initials, name, path and age, and two
 * small actions that appear under the pointer. The row changes nothing itself: a click on it, or
 * on one of its actions, goes out as a signal for its owner to handle. Its contents are filled in
 * once by the constructor, so a changed project needs a new row.
 */
#include "app/Views/CanvasHome/BrisentaProjectRow.h"

#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/CanvasHome/BrisentaProjectRowTime.h"
#include "app/Views/CanvasHome/CanvasHomeParts.h"
#include "app/Widgets/SymbolButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Makes a small action that starts hidden and is shown by the row's hover handler. A dangerous one
// gets its red from the parent's palette at this moment, so the tint is not worked out again
// later.
SymbolButton* rowAction(const QString& symbol, const QString& help, bool danger, QWidget* parent)
{
    auto* button = new SymbolButton(symbol, help, 24, 11, parent);
    button->setToolTip(help);
    if (danger)
        button->setTint(systemColor(TintColor::red, parent->palette()));
    QSizePolicy policy = button->sizePolicy();
    // Hidden controls keep their place so the row never shifts.
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    button->hide();
    return button;
}

} // namespace

BrisentaProjectRow::BrisentaProjectRow(const BrisentaProject& project, QWidget* parent)
    : HoverButton(parent)
    , m_project(project)
{
    setAccessibleName(project.name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 6, 6);
    layout->setSpacing(8);

    auto* tile = new CanvasInitialsTile(28, this);
    tile->setInitials(project.initials());
    layout->addWidget(tile);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    // The name is cut at its end and the path at its start, so the project's own folder stays
    // readable in a narrow row.
    auto* name = new CanvasElidedLabel(Qt::ElideRight, this);
    name->setFont(systemFont(13, QFont::Medium));
    name->setFullText(project.name);
    auto* path = new CanvasElidedLabel(Qt::ElideLeft, this);
    path->setFont(monospacedFont(10));
    path->setFullText(project.path);
    dimLabel(path);
    column->addWidget(name);
    column->addWidget(path);
    layout->addLayout(column, 1);

    // The age is worked out once, here, and stays the same until the row is built again.
    auto* age = new QLabel(BrisentaProjectRowTime::relative(project.lastOpenedAt), this);
    // The system face's digits are of one width.
    age->setFont(systemFont(11));
    dimLabel(age);
    layout->addWidget(age);

    m_rename = rowAction(QStringLiteral("pencil"), QStringLiteral("Rename"), false, this);
    m_remove = rowAction(QStringLiteral("xmark"), QStringLiteral("Remove from list (keeps files)"), true, this);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(0);
    controls->addWidget(m_rename);
    controls->addWidget(m_remove);
    layout->addLayout(controls);
    // The actions are buttons of their own and take their own clicks, so using one doesn't also
    // count as a click on the row, which would open the project.
    connect(m_rename, &QAbstractButton::clicked, this, &BrisentaProjectRow::renameRequested);
    connect(m_remove, &QAbstractButton::clicked, this, &BrisentaProjectRow::removeRequested);
    connect(this, &HoverButton::hoveringChanged, this, [this](bool hovering) {
        m_rename->setVisible(hovering);
        m_remove->setVisible(hovering);
    });
}

void BrisentaProjectRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    // Under the pointer the edge doubles from 0.07 to 0.14 and the fill grows from 0.025 to 0.06,
    // both tints of the label colour, so they suit light and dark.
    painter.setPen(QPen(withOpacity(primary, isHovering() ? 0.14 : 0.07), 1));
    painter.setBrush(withOpacity(primary, isHovering() ? 0.06 : 0.025));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace mirovanti
