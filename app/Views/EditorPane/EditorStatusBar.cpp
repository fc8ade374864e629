/*
 * Lays out texts and a dot in one row, then fills them from a document in a single pass. The
 * constructor makes every item once and ends by setting the state without a document; after that
 * setDocument() just changes texts and visibility. Nothing of the document is kept, so the bar
 * shows a snapshot until the next call. Visibility doubles as state: shownTexts() reads back
 * whichever items are not hidden.
 */
#include "app/Views/EditorPane/EditorStatusBar.h"

#include "app/Editor/EditorAgentContext.h"
#include "app/Editor/EditorDocument.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Views/EditorPane/EditorPaneParts.h"

#include <QHBoxLayout>
#include <QPainter>

namespace mirovanti {

EditorStatusBar::EditorStatusBar(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    const QFont font = systemFont(10.5);
    const PaneColor secondary = paneLabel(LabelLevel::secondary);
    // Cutting on the left keeps the end of a long path, the file name, in view.
    m_path = new PaneText(QString(), font, secondary, this, Qt::ElideLeft);
    // The colour function reads m_tint when it is called, so the dot follows a later change of
    // tint without being made anew.
    m_dot = new PaneDot(5, [this](const QPalette& palette) { return systemColor(m_tint, palette); }, QSize(5, 5), this);
    m_dot->setToolTip(QStringLiteral("Unsaved changes"));
    m_selection = new PaneText(QString(), font, secondary, this, Qt::ElideNone);
    m_caret = new PaneText(QString(), font, secondary, this, Qt::ElideNone);
    m_indent = new PaneText(QString(), font, secondary, this, Qt::ElideNone);
    m_language = new PaneText(QString(), font, secondary, this, Qt::ElideNone);
    row->addWidget(m_path, 0);
    row->addWidget(m_dot);
    row->addStretch(1);
    row->addWidget(m_selection);
    row->addWidget(m_caret);
    row->addWidget(m_indent);
    row->addWidget(m_language);
    setDocument(nullptr, QString(), TintColor::blue);
}

void EditorStatusBar::setDocument(const EditorDocument* document, const QString& projectRoot, TintColor tint)
{
    m_tint = tint;
    // The dot can't know that m_tint changed, so it is asked to repaint.
    m_dot->update();
    if (!document) {
        m_path->setText(QStringLiteral("No file open"));
        // The casts give the list one element type, which a braced list in a range loop needs to
        // be deduced.
        for (QWidget* item : {static_cast<QWidget*>(m_dot), static_cast<QWidget*>(m_selection),
                              static_cast<QWidget*>(m_caret), static_cast<QWidget*>(m_indent),
                              static_cast<QWidget*>(m_language)})
            item->hide();
        return;
    }
    const CodeLanguage language = document->language();
    m_path->setText(editorRelativePath(document->path(), projectRoot));
    m_dot->setVisible(document->isDirty());
    m_selection->setText(QStringLiteral("%1 selected").arg(document->selectionLength()));
    // Without a selection the item is hidden instead of reading "0 selected".
    m_selection->setVisible(document->selectionLength() > 0);
    m_caret->setText(QStringLiteral("Ln %1, Col %2").arg(document->caretLine()).arg(document->caretColumn()));
    m_indent->setText(codeLanguageUsesHardTabs(language)
                          ? QStringLiteral("Tabs")
                          : QStringLiteral("Spaces: %1").arg(codeLanguageIndentWidth(language)));
    m_language->setText(codeLanguageDisplayName(language));
    // These may have been hidden by an earlier call without a document. The dot and the selection
    // are left out because their own conditions were applied above.
    for (QWidget* item : {static_cast<QWidget*>(m_caret), static_cast<QWidget*>(m_indent),
                          static_cast<QWidget*>(m_language)})
        item->setVisible(true);
}

QStringList EditorStatusBar::shownTexts() const
{
    QStringList texts;
    // isHidden() tells whether the item itself was hidden; isVisible() would also be false while
    // the window is not yet on screen.
    for (const PaneText* text : {m_path, m_selection, m_caret, m_indent, m_language})
        if (!text->isHidden())
            texts << text->text();
    return texts;
}

void EditorStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
    // A faint line one pixel high along the top edge, drawn over the ground.
    painter.fillRect(QRect(0, 0, width(), 1), withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
}

} // namespace mirovanti
