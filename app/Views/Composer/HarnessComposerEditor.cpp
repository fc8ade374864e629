/*
 * A plain text editor that grows with its text up to a cap and then scrolls. Text enters by
 * typing, input method, paste, drop or showDraft, and on all of these but plain typing the
 * importText hook may put a short marker in its place. Files and images are passed to the
 * pasteAttachments and acceptProviders hooks, while submit and recall take over Return and the
 * arrow keys. Each hook may be left unset, and the editor then falls back to plain text or does
 * nothing. Height changes are announced through preferredHeightChanged.
 */
#include "app/Views/Composer/HarnessComposerEditor.h"

#include "app/Style/ComposerStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

namespace mirovanti {

namespace {

// hasImage() answers for Qt's own image type, so the encoded formats are asked for by name as
// well.
bool holdsImageData(const QMimeData& data)
{
    return data.hasImage() || data.hasFormat(QStringLiteral("image/png")) || data.hasFormat(QStringLiteral("image/tiff"))
        || data.hasFormat(QStringLiteral("image/jpeg"));
}

// One local file among the URLs is enough. A web link alone does not count and is handled as text.
bool holdsFileURLs(const QMimeData& data)
{
    if (!data.hasUrls())
        return false;
    const QList<QUrl> urls = data.urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

} // namespace

bool carriesFilesOrImages(const QMimeData& data)
{
    return holdsFileURLs(data) || holdsImageData(data);
}

HarnessComposerEditor::HarnessComposerEditor(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setFont(systemFont(12.5));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(false);
    setUndoRedoEnabled(true);
    document()->setDocumentMargin(0);
    // These 3 pixels above and below are added back in preferredHeight.
    setViewportMargins(0, 3, 0, 3);
    setAccessibleName(QStringLiteral("Message the agent"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAcceptDrops(true);
    // The height policy is fixed, so nothing but updateHeight makes the editor taller. The call
    // below gives the empty editor its first height.
    connect(this, &QPlainTextEdit::textChanged, this, &HarnessComposerEditor::updateHeight);
    updateHeight();
}

void HarnessComposerEditor::setMinimumEditorHeight(int height)
{
    m_minimumHeight = height;
    updateHeight();
}

// Two lines of 15.2 pixels make 30.4, rounded up to 31, plus 1 and the margins of 6: 38, then held
// between the minimum and the cap. The minimum must not exceed maximumHeight, as std::clamp
// requires.
int HarnessComposerEditor::preferredHeight() const
{
    // The document's own layout, as the view lays it out: line spacings summed
    // fall short of it and the first line scrolls out of sight.
    const QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const int margins = viewportMargins().top() + viewportMargins().bottom();
    qreal height = 0;
    // Only as many blocks as fit under the cap are laid out; beyond it the editor scrolls.
    for (QTextBlock block = document()->firstBlock(); block.isValid() && height + margins <= maximumHeight;
         block = block.next())
        height += layout->blockBoundingRect(block).height();
    // The view counts a line as shown only when it ends a pixel above the viewport's bottom.
    return std::clamp(int(std::ceil(height)) + 1 + margins, m_minimumHeight, maximumHeight);
}

void HarnessComposerEditor::updateHeight()
{
    const int height = preferredHeight();
    if (height == m_lastHeight)
        return;
    // Stored before the resize, because setFixedHeight can lead back here through resizeEvent, and
    // the equal height then ends the round.
    m_lastHeight = height;
    setFixedHeight(height);
    // Below the cap the whole text shows; only at the cap does it scroll.
    setVerticalScrollBarPolicy(height >= maximumHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    Q_EMIT preferredHeightChanged(height);
}

// Another width wraps the lines differently, so the height is worked out again.
void HarnessComposerEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    updateHeight();
}

// Replaces the text from outside without emitting textChanged, so the owner does not get its own
// draft back as an edit. The same draft coming again, even while its import is waiting, is ignored
// and keeps the cursor and undo steps.
void HarnessComposerEditor::showDraft(const QString& draft, bool containsTextMarkers)
{
    if (toPlainText() == draft || m_pendingImport == draft)
        return;
    m_pendingImport.reset();
    // Counted in UTF-8 bytes: 4096 plain letters reach the limit, and so do 2048 letters of two
    // bytes each. A draft that already holds markers is shown as it is.
    const bool large = !containsTextMarkers && draft.toUtf8().size() >= 4096;
    const bool wasBlocked = blockSignals(true);
    setPlainText(large ? QString() : draft);
    moveCursor(QTextCursor::End);
    // Undo must not bring back the draft that was shown before.
    document()->clearUndoRedoStacks();
    blockSignals(wasBlocked);
    // The blocked textChanged would have done this.
    updateHeight();
    if (!large)
        return;
    // A long draft turns into a marker with its import before it is ever laid out.
    m_pendingImport = draft;
    // Runs on the next turn of the event loop, and not at all if the editor is gone. Signals are
    // open here, so the marker reaches listeners through textChanged. If no import is made, the
    // full draft is shown.
    QTimer::singleShot(0, this, [this, draft] {
        if (m_pendingImport != draft)
            return; // the draft changed meanwhile
        m_pendingImport.reset();
        setPlainText(importText ? importText(draft).value_or(draft) : draft);
        moveCursor(QTextCursor::End);
        document()->clearUndoRedoStacks();
    });
}

// Return submits, and with Shift or Meta it inserts a line break. It is consumed even without a
// submit hook, so it never adds a line by itself.
void HarnessComposerEditor::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (event->modifiers() & (Qt::ShiftModifier | Qt::MetaModifier)) {
            textCursor().insertText(QStringLiteral("\n"));
            ensureCursorVisible();
        } else if (submit) {
            submit();
        }
        event->accept();
        return;
    }
    // recall gets true for Up and false for Down. When it declines, the key moves the cursor as
    // usual.
    if (key == Qt::Key_Up && event->modifiers() == Qt::NoModifier && recall && recall(true)) {
        event->accept();
        return;
    }
    if (key == Qt::Key_Down && event->modifiers() == Qt::NoModifier && recall && recall(false)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Committed text may be long, as with dictation. If it is imported, an event with the marker as
// its commit string takes its place, with the same preedit text and replacement range.
void HarnessComposerEditor::inputMethodEvent(QInputMethodEvent* event)
{
    if (importText && !event->commitString().isEmpty())
        if (const auto marker = importText(event->commitString())) {
            QInputMethodEvent replaced(event->preeditString(), event->attributes());
            replaced.setCommitString(*marker, event->replacementStart(), event->replacementLength());
            QPlainTextEdit::inputMethodEvent(&replaced);
            return;
        }
    QPlainTextEdit::inputMethodEvent(event);
}

// Inserts at the cursor, replacing a selection, and returns false when there is no text to take.
bool HarnessComposerEditor::receiveText(const QMimeData& data)
{
    if (!data.hasText())
        return false;
    const QString text = data.text();
    textCursor().insertText(importText ? importText(text).value_or(text) : text);
    ensureCursorVisible();
    return true;
}

// Without the pasteAttachments hook, files and images alone cannot be pasted.
bool HarnessComposerEditor::canInsertFromMimeData(const QMimeData* source) const
{
    if (isReadOnly() || !source)
        return false;
    return source->hasText() || (pasteAttachments && carriesFilesOrImages(*source));
}

// Attachments are offered first, and what the hook declines is pasted as text.
void HarnessComposerEditor::insertFromMimeData(const QMimeData* source)
{
    if (!source)
        return;
    if (pasteAttachments && pasteAttachments(*source))
        return;
    receiveText(*source);
}

// Asks for a copy, so that the source does not remove what was dragged. dragMoveEvent repeats the
// answer while the pointer moves.
void HarnessComposerEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasText() || carriesFilesOrImages(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void HarnessComposerEditor::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText() || carriesFilesOrImages(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void HarnessComposerEditor::dropEvent(QDropEvent* event)
{
    if (event->source() == this) {
        QPlainTextEdit::dropEvent(event); // text moved within the editor
        return;
    }
    const QMimeData& data = *event->mimeData();
    bool taken = false;
    if (!carriesFilesOrImages(data)) {
        // receiveText inserts at the cursor, so the cursor has to move to the drop point first.
        setTextCursor(cursorForPosition(event->position().toPoint()));
        taken = receiveText(data);
    } else if (acceptProviders) {
        taken = acceptProviders(data);
    }
    if (taken) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        // Reached when the hook declines or is unset, or when the data holds neither text nor
        // files. The source then learns that nothing was taken.
        event->ignore();
    }
}

} // namespace mirovanti
