/*
 * Builds the three placeholder widgets for a sidebar with nothing to list. Each constructor stacks
 * a tinted symbol and centred, wrapping labels in one column, and sidebarHintLabel() gives the
 * labels their shared look. Texts and colours are set once, during construction, and no code here
 * updates them, so a new message or query needs a new widget. The labels and symbols are children
 * of the hint and are deleted with it.
 */
#include "app/Views/Sidebar/SidebarHints.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The parent must not be null, as the text colour is taken from its palette. A maxLines of 0
// leaves the height free; otherwise the label is capped at that many lines plus 2 pixels, so 3
// lines at a spacing of 12 give 38. Longer text is cut off there, without an ellipsis.
QLabel* sidebarHintLabel(const QString& text, const QFont& font, LabelLevel level, QWidget* parent, int maxLines = 0)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    // Only the text colour is replaced in a copy of the label's own palette, so its other colours
    // stay as they were.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, labelColor(level, parent->palette()));
    label->setPalette(pal);
    if (maxLines > 0)
        label->setMaximumHeight(QFontMetrics(font).lineSpacing() * maxLines + 2);
    return label;
}

QFont calloutFont() { return systemFont(12, QFont::Medium); }

} // namespace

UnreadableStoreHint::UnreadableStoreHint(const QString& message, bool mayBeNewer, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 24, this);
    symbol->setTint(systemColor(TintColor::orange, palette()));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addWidget(sidebarHintLabel(QStringLiteral("Projects couldn't be read"), calloutFont(), LabelLevel::primary, this));
    // A file that would not open is no newer build's store.
    const QString kept = QStringLiteral("Your projects are still on disk — nothing has been overwritten.");
    // The sentence about builds is added only when mayBeNewer is set; its leading space separates
    // it from the first sentence.
    auto* reassurance = sidebarHintLabel(
        mayBeNewer ? kept + QStringLiteral(" This usually means an older build of Mirovanti opened a newer store.") : kept,
        captionFont(), LabelLevel::secondary, this);
    reassurance->setObjectName(QStringLiteral("reassurance"));
    column->addWidget(reassurance);
    // The message may be long, hence the three-line cap. It can be selected with the mouse so that
    // it can be copied into a report.
    auto* detail = sidebarHintLabel(message, monospacedFont(9.5), LabelLevel::tertiary, this, 3);
    detail->setObjectName(QStringLiteral("message"));
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(detail);
}

EmptySidebarHint::EmptySidebarHint(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    auto* symbol = new SymbolView(QStringLiteral("folder.badge.plus"), 26, this);
    symbol->setTint(labelColor(LabelLevel::tertiary, palette()));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addWidget(sidebarHintLabel(QStringLiteral("No projects yet"), calloutFont(), LabelLevel::primary, this));
    column->addWidget(sidebarHintLabel(QStringLiteral("Add a folder, or create an area first"), captionFont(),
                                       LabelLevel::secondary, this));
}

NoResultsHint::NoResultsHint(const QString& query, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    auto* symbol = new SymbolView(QStringLiteral("magnifyingglass"), 26, this);
    symbol->setTint(labelColor(LabelLevel::tertiary, palette()));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    // The query is inserted by a single arg() call, so a query that itself contains a place marker
    // such as %1 is shown as typed.
    column->addWidget(sidebarHintLabel(QStringLiteral("No Results for “%1”").arg(query), systemFont(13, QFont::DemiBold),
                                       LabelLevel::primary, this));
    column->addWidget(sidebarHintLabel(QStringLiteral("Check the spelling or try a new search."), captionFont(),
                                       LabelLevel::secondary, this));
}

} // namespace mirovanti
