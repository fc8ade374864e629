/*
 * Lists the teammates' threads as wrapped labels in a scroll area, built anew whenever the
 * presence changes. The claims are turned into rows elsewhere; this code makes a label of each,
 * hides the whole area when there are none and colours the labels last.
 */
#include "app/Views/TeamPresence/TeamThreadRows.h"

#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Team/TeamPresence.h"
#include "app/Team/TeamPresencePresentation.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {
namespace {

constexpr int maximumRowsHeight = 160;

} // namespace

TeamThreadRows::TeamThreadRows(TeamPresence& presence, QWidget* parent)
    : QScrollArea(parent)
    , m_presence(&presence)
{
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so long labels wrap instead of running out of
    // sight where there is no horizontal bar.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMaximumHeight(maximumRowsHeight);
    // On the surface of whatever holds it.
    viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget() takes ownership. QScrollArea needs the layout to
    // be in place before that call.
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(10, 10, 10, 10);
    m_column->setSpacing(8);
    setWidget(content);
    // After setWidget, which turns the filling on.
    content->setAutoFillBackground(false);
    connect(&presence, &TeamPresence::changed, this, &TeamThreadRows::rebuild);
    // A forgotten presence takes its rows along.
    connect(&presence, &QObject::destroyed, this, &QObject::deleteLater);
    rebuild();
}

void TeamThreadRows::rebuild()
{
    while (QLayoutItem* item = m_column->takeAt(0)) {
        // The stretch at the end has no widget, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    const QList<TeamPresencePresentation::ThreadRow> rows
        = m_presence ? TeamPresencePresentation::threads(m_presence->claims()) : QList<TeamPresencePresentation::ThreadRow>();
    // Runs before the early return, so the same line hides the area when the last claim goes and
    // shows it when one comes back.
    setVisible(!rows.isEmpty());
    if (rows.isEmpty())
        return;
    const auto text = [&](const QString& shown, QFont::Weight weight) {
        // A child of the content widget, which is where recolor() looks for labels.
        auto* label = new QLabel(shown, widget());
        label->setTextFormat(Qt::PlainText);
        label->setFont(systemFont(11, weight));
        label->setWordWrap(true);
        m_column->addWidget(label);
        return label;
    };
    text(QStringLiteral("Teammates"), QFont::DemiBold);
    for (const TeamPresencePresentation::ThreadRow& row : rows)
        text(row.label(), QFont::Normal)->setToolTip(QStringLiteral("On ") + row.user.name + QStringLiteral("'s computer"));
    // Takes up spare height, so that the rows stay together at the top.
    m_column->addStretch();
    recolor();
}

QSize TeamThreadRows::sizeHint() const
{
    // The frame counts at top and bottom. Without a frame, content of 90 px asks for 90, and
    // content of 400 px asks for 160.
    const int rows = widget()->sizeHint().height() + 2 * frameWidth();
    return { QScrollArea::sizeHint().width(), std::min(rows, maximumRowsHeight) };
}

void TeamThreadRows::recolor()
{
    for (QLabel* label : widget()->findChildren<QLabel*>()) {
        QPalette colors = label->palette();
        colors.setColor(QPalette::WindowText, labelColor(LabelLevel::secondary, palette()));
        label->setPalette(colors);
    }
}

void TeamThreadRows::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

} // namespace mirovanti
