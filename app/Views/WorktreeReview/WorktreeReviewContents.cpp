/*
 * Builds the review list with its heading, error line, footer text and clean-up button. Each call
 * of setValues throws away the old rows, makes new ones, updates the texts and the button, then
 * colours the labels and measures the list, in that order. The constructor ends with a call for
 * empty values, so the widget is in a consistent state before the first real ones arrive. Labels
 * carry their colour level as a property, which lets recolor serve both new rows and later palette
 * changes.
 */
#include "app/Views/WorktreeReview/WorktreeReviewContents.h"

#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/BareScrollArea.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Makes a wrapping label and stores its level in the "reviewLevel" property, from which recolor
// later picks the colour; the label has no colour of its own until then.
QLabel* reviewLabel(const QString& text, const QFont& font, LabelLevel level, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // A branch name or error that contains something like "<b>" is shown as typed instead of being
    // read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("reviewLevel", int(level));
    return label;
}

// The path as a borderless read-only field: it can be selected and copied
// whole, and a long one scrolls inside its line instead of being cut.
QLineEdit* reviewPath(const QString& path, QWidget* parent)
{
    auto* field = new QLineEdit(path, parent);
    field->setReadOnly(true);
    field->setFrame(false);
    field->setFont(monospacedFont(10.5));
    field->setToolTip(path);
    // A path longer than the field shows its beginning rather than its end.
    field->setCursorPosition(0);
    field->setTextMargins(0, 0, 0, 0);
    field->setContentsMargins(0, 0, 0, 0);
    field->setAttribute(Qt::WA_TranslucentBackground);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; padding: 0px; }"));
    return field;
}

} // namespace

WorktreeReviewContents::WorktreeReviewContents(std::function<void()> clean, QWidget* parent)
    : QWidget(parent)
    , m_rows(new QWidget)
    , m_rowsColumn(new QVBoxLayout(m_rows))
{
    setFixedWidth(contentWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    column->addWidget(reviewLabel(QStringLiteral("Leftover worktrees"), systemFont(13, QFont::DemiBold),
                                  LabelLevel::primary, this));
    column->addWidget(reviewLabel(QStringLiteral("Review these checkouts when convenient. Open Mirovanti threads and "
                                                 "uncommitted changes are kept."),
                                  systemFont(11), LabelLevel::secondary, this));
    m_rowsColumn->setContentsMargins(0, 2, 0, 2);
    m_rowsColumn->setSpacing(10);
    m_list = bareScrollArea(m_rows, this);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(m_list);
    m_error = reviewLabel({}, systemFont(11), LabelLevel::primary, this);
    // Lets the user select the error text and copy it.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    column->addWidget(m_error);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(12);
    m_footer = reviewLabel({}, systemFont(11), LabelLevel::secondary, this);
    footer->addWidget(m_footer, 1);
    auto* button = new ActionButton(QStringLiteral("Clean up safe ones"), ActionButton::Size::regular, this);
    m_clean = button;
    footer->addWidget(button, 0, Qt::AlignVCenter);
    column->addLayout(footer);
    connect(button, &QAbstractButton::clicked, this, [clean = std::move(clean)] { clean(); });
    setValues({});
}

// "refs/heads/fix/list" becomes "fix/list"; a name without that text comes back unchanged.
QString WorktreeReviewContents::branchText(const QString& branch)
{
    if (branch.isEmpty())
        return QStringLiteral("Detached HEAD");
    return QString(branch).remove(QStringLiteral("refs/heads/"));
}

void WorktreeReviewContents::setValues(const Values& values)
{
    // takeAt returns null once the column is empty, which ends the loop. A layout item does not
    // own its widget, so both are deleted here.
    while (QLayoutItem* item = m_rowsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const WorktreeCleanup::Candidate& candidate : values.candidates) {
        auto* row = new QWidget(m_rows);
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(1);
        lines->addWidget(reviewPath(candidate.path, row));
        // Indented as far as the path field insets its text.
        for (QLabel* line : {reviewLabel(branchText(candidate.branch), systemFont(11), LabelLevel::primary, row),
                             reviewLabel(WorktreeCleanup::toString(candidate.reason), systemFont(10.5),
                                         LabelLevel::secondary, row)}) {
            line->setIndent(2);
            lines->addWidget(line);
        }
        m_rowsColumn->addWidget(row);
        // Now, not on the next turn as a layout would: the list is measured below.
        row->show();
    }
    // With no candidates the list takes no room and the footer alone tells the state.
    m_list->setVisible(!values.candidates.isEmpty());
    m_error->setVisible(values.error.has_value());
    m_error->setText(values.error.value_or(QString()));
    m_footer->setText(values.candidates.isEmpty() ? QStringLiteral("Nothing safe to clean up.")
                                                  : QStringLiteral("Safety is checked again before removal."));
    m_clean->setText(values.isCleaning ? QStringLiteral("Cleaning…") : QStringLiteral("Clean up safe ones"));
    // Disabled while a clean-up runs, so that a second one cannot be started from here, and when
    // there is nothing to remove.
    m_clean->setEnabled(!values.isCleaning && !values.candidates.isEmpty());
    // The two button texts differ in length, so the footer layout has to ask for the size again.
    m_clean->updateGeometry();
    // The new rows' labels have no colours yet. Measuring comes last, once all texts and rows are
    // in place.
    recolor();
    fitList();
}

void WorktreeReviewContents::fitList()
{
    // The list as tall as its rows, up to its limit; it scrolls beyond that.
    const int inner = contentWidth - 32;
    // The inner width is 440 less the two side margins of 16, so 408. It is fixed before measuring
    // because wrapped labels grow taller as they get narrower.
    m_rows->setFixedWidth(inner);
    // Makes the layout take in the new rows at once; otherwise the height below could still be
    // that of the former ones.
    m_rowsColumn->activate();
    const int rows = m_rowsColumn->hasHeightForWidth() ? m_rowsColumn->totalHeightForWidth(inner)
                                                       : m_rowsColumn->totalSizeHint().height();
    // Rows 90 high give a list of 90; rows 300 high give 240 and a scroll bar.
    m_list->setFixedHeight(std::min(rows, maxListHeight));
    adjustSize();
}

void WorktreeReviewContents::recolor()
{
    // The search goes through all levels, so the labels inside the rows are found too. The error
    // label is told apart by its pointer and drawn in red, whatever its stored level.
    for (QLabel* label : findChildren<QLabel*>()) {
        QPalette own = label->palette();
        own.setColor(QPalette::WindowText, label == m_error
                                               ? systemColor(TintColor::red, palette())
                                               : labelColor(LabelLevel(label->property("reviewLevel").toInt()), palette()));
        label->setPalette(own);
    }
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
        QPalette own = field->palette();
        own.setColor(QPalette::Text, labelColor(LabelLevel::primary, palette()));
        field->setPalette(own);
    }
}

void WorktreeReviewContents::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // recolor sets palettes on the children and not on this widget, so it does not bring this
    // event about again.
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

} // namespace mirovanti
