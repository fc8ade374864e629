/*
 * Runs a search row for a plain text view, using the view's own selection as the current match.
 * Typing searches from m_origin, which open() sets, while Return and Shift+Return, caught by the
 * event filter on the field, search from the edges of the current selection. Both ways go through
 * search(), which moves the view's cursor and then has showCount() refresh the label.
 */
#include "app/Editor/EditorFindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace mirovanti {

EditorFindBar::EditorFindBar(QPlainTextEdit& view, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
    , m_field(new QLineEdit(this))
    , m_status(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(8);
    m_field->setPlaceholderText(QStringLiteral("Find"));
    m_field->setClearButtonEnabled(true);
    m_field->installEventFilter(this);
    m_status->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_field, 1);
    row->addWidget(m_status);
    // textEdited fires for the person's edits but not for setText(), so filling the field in
    // open() starts no search. Searching from the fixed origin lets a match grow in place as
    // letters are added.
    connect(m_field, &QLineEdit::textEdited, this, [this] { search(m_origin, false); });
}

void EditorFindBar::open()
{
    const QTextCursor cursor = m_view.textCursor();
    m_origin = cursor.selectionStart();
    // selectedText() marks line breaks with U+2029; a selection across lines is not taken, and the
    // field keeps its earlier needle.
    if (cursor.hasSelection() && !cursor.selectedText().contains(QChar::ParagraphSeparator))
        m_field->setText(cursor.selectedText());
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    showCount();
}

void EditorFindBar::close()
{
    hide();
    m_view.setFocus(Qt::OtherFocusReason);
}

void EditorFindBar::search(int from, bool backward)
{
    const QString needle = m_field->text();
    // With no needle the selection collapses to its start, so no stale match stays highlighted.
    if (needle.isEmpty()) {
        QTextCursor cursor = m_view.textCursor();
        cursor.setPosition(cursor.selectionStart());
        m_view.setTextCursor(cursor);
        showCount();
        return;
    }
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextCursor found = m_view.document()->find(needle, from, flags);
    if (found.isNull()) {
        // Round the end of the text.
        QTextCursor edge(m_view.document());
        edge.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        found = m_view.document()->find(needle, edge, flags);
    }
    // When the wrapped search fails too, the view keeps its cursor and only the label changes.
    if (!found.isNull()) {
        m_view.setTextCursor(found);
        m_view.ensureCursorVisible();
    }
    showCount();
}

void EditorFindBar::showCount()
{
    const QString needle = m_field->text();
    if (needle.isEmpty()) {
        m_status->clear();
        return;
    }
    int count = 0;
    // Each search resumes after the previous match, so "aa" counts twice in "aaaa", not three
    // times. The cap of 1000 bounds the work done per keystroke.
    for (QTextCursor at = m_view.document()->find(needle, 0); !at.isNull() && count < 1000;
         at = m_view.document()->find(needle, at))
        ++count;
    m_status->setText(count == 0      ? QStringLiteral("Not found")
                      : count == 1    ? QStringLiteral("1 match")
                      : count >= 1000 ? QStringLiteral("1000+ matches")
                                      : QStringLiteral("%1 matches").arg(count));
}

bool EditorFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Starting at the selection's end, or at its start when going backward, steps off the
            // current match instead of finding it again.
            const QTextCursor cursor = m_view.textCursor();
            if (key->modifiers() & Qt::ShiftModifier)
                search(cursor.selectionStart(), true);
            else
                search(cursor.selectionEnd(), false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EditorFindBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}

} // namespace mirovanti
