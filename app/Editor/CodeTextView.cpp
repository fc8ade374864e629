/*
 * Edits code as plain text while keeping the carriage returns and U+2029 characters that
 * QTextDocument would turn into line breaks. Those are held as one-character marks, told apart by
 * the object type in their format; loading and inserting put the marks in, bufferText takes them
 * out, and because each swap is one for one, an index in the buffer text is also a document
 * position. Tab, Return and comment toggling work out new text from bufferText and hand it to
 * replaceRange, which makes it one undo step. The gutter sits in the viewport margin and follows
 * the view's signals.
 */
#include "app/Editor/CodeTextView.h"

#include "app/Editor/EditorFindBar.h"


#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QVBoxLayout>
#include <cmath>

namespace mirovanti {

namespace {
constexpr int codeTextStandInType = QTextFormat::UserObject + 1;

bool codeTextIsBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString codeTextTrimmed(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && codeTextIsBlank(text[start]))
        ++start;
    while (end > start && codeTextIsBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The whole lines [from, to) touches, each with its line break.
std::pair<int, int> codeTextLineRange(const QString& text, int from, int to)
{
    // A search position of -1 would mean the last character to lastIndexOf, so 0 is handled apart.
    // Starting at from - 1 puts a caret right behind a break on the line that follows: in
    // "ab\ncd\n", position 3 gives the range 3 to 6.
    const int start = from == 0 ? 0 : int(text.lastIndexOf(QLatin1Char('\n'), from - 1)) + 1;
    // A selection that ends just behind a break does not pull in the next line: 0 to 3 in
    // "ab\ncd\n" stays 0 to 3. A caret behind the final break yields an empty range, which callers
    // test for.
    const int last = to > from ? to - 1 : from;
    const int breakAt = int(text.indexOf(QLatin1Char('\n'), last));
    return {start, breakAt < 0 ? int(text.size()) : breakAt + 1};
}

// The lines of a block, without the empty piece after a final line break.
QStringList codeTextLines(const QString& block, bool& endsWithBreak)
{
    // "a\nb\n" splits into "a", "b" and an empty piece, which is dropped; callers join the lines
    // and use this flag to add the last break again.
    endsWithBreak = block.endsWith(QLatin1Char('\n'));
    QStringList lines = block.split(QLatin1Char('\n'));
    if (endsWithBreak)
        lines.removeLast();
    return lines;
}

qsizetype codeTextLeadingBlanks(const QString& line)
{
    qsizetype count = 0;
    while (count < line.size() && (line[count] == QLatin1Char(' ') || line[count] == QLatin1Char('\t')))
        ++count;
    return count;
}
} // namespace

// The text is created before the bar because the bar takes a reference to it, yet the bar goes
// into the layout first so that it sits above. The container has no parent and owns both widgets,
// so deleting it deletes them.
CodeTextView::Surface CodeTextView::make(CodeLanguage language)
{
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* text = new CodeTextView(language, container);
    text->m_findBar = new EditorFindBar(*text, container);
    text->m_findBar->hide();
    layout->addWidget(text->m_findBar);
    layout->addWidget(text, 1);
    return {container, text};
}

CodeTextView::CodeTextView(CodeLanguage language, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_language(language)
    , m_indentWidth(codeLanguageIndentWidth(language))
{
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    setCenterOnScroll(false);
    document()->setDocumentMargin(8);
    m_gutter = new LineNumberGutter(*this);
    connect(this, &QPlainTextEdit::blockCountChanged, m_gutter, &LineNumberGutter::refresh);
    // A scroll moves the pixels already painted; any other request repaints the same vertical
    // strip in the gutter.
    connect(this, &QPlainTextEdit::updateRequest, m_gutter, [this](const QRect& rect, int dy) {
        if (dy)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeTextView::updateCurrentLineBand);
    // A selection can go away without the caret moving, so both signals are needed to bring the
    // band back.
    connect(this, &QPlainTextEdit::selectionChanged, this, &CodeTextView::updateCurrentLineBand);
    connect(this, &QPlainTextEdit::cursorPositionChanged, m_gutter, qOverload<>(&QWidget::update));
    m_gutter->refresh();
}

void CodeTextView::setCurrentLineColor(const QColor& color)
{
    m_currentLineColor = color;
    updateCurrentLineBand();
}

bool CodeTextView::standsIn(const QTextFormat& format)
{
    // Typing never carries an object type over from the character before.
    return format.objectType() == codeTextStandInType;
}

QString CodeTextView::bufferText() const
{
    // characterCount includes the separator that ends the last block, so an empty document counts
    // 1 and gives the range 0 to 0.
    return bufferText(0, document()->characterCount() - 1);
}

// Takes document positions and returns one character for each of them. The raw text is used since
// toPlainText would turn no-break spaces into ordinary ones.
QString CodeTextView::bufferText(int from, int to) const
{
    // The raw text is one copy; only the marks' characters need a look at their format.
    QString text = document()->toRawText().mid(from, std::max(0, to - from));
    for (qsizetype at = 0; at < text.size(); ++at) {
        QChar& c = text[at];
        // In raw text a U+2029 is a block break; one that belongs to the file is stored as a mark
        // and handled below.
        if (c == QChar::ParagraphSeparator) {
            c = QLatin1Char('\n');
        } else if (c == QChar(carriageReturnMark) || c == QChar(paragraphSeparatorMark)) {
            // The mark characters may also occur in the text as themselves, so the format of the
            // fragment decides: without the object type the character stays as it is.
            const int position = from + int(at);
            const QTextBlock block = document()->findBlock(position);
            for (auto piece = block.begin(); !piece.atEnd(); ++piece)
                if (const QTextFragment fragment = piece.fragment(); fragment.contains(position)) {
                    if (standsIn(fragment.charFormat()))
                        c = c == QChar(carriageReturnMark) ? QChar(u'\r') : QChar(QChar::ParagraphSeparator);
                    break;
                }
        }
    }
    return text;
}

// Cuts the text into runs at the two special characters: "a\rb" goes in as "a", a mark and "b".
// insertText would otherwise start a new block at each of them. No edit block is opened here, so
// callers open one to keep the pieces a single undo step.
void CodeTextView::insertBufferText(QTextCursor& cursor, const QString& text)
{
    const auto isStandIn = [](QChar c) { return c == u'\r' || c == QChar::ParagraphSeparator; };
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isStandIn(text[end]))
            ++end;
        if (end > start)
            cursor.insertText(text.mid(start, end - start));
        if (end == text.size())
            break;
        QTextCharFormat format = cursor.charFormat();
        format.setObjectType(codeTextStandInType);
        cursor.insertText(QString(text[end] == u'\r' ? QChar(carriageReturnMark) : QChar(paragraphSeparatorMark)),
                          format);
        start = end + 1;
    }
}

// Starts the document afresh and drops its undo history, in contrast to replaceBufferText, whose
// change can be undone.
void CodeTextView::loadBufferText(const QString& text)
{
    QString shown = text;
    for (QChar& c : shown)
        if (c == u'\r')
            c = QChar(carriageReturnMark);
        else if (c == QChar::ParagraphSeparator)
            c = QChar(paragraphSeparatorMark);
    setPlainText(shown);
    if (shown == text)
        return;
    // The marks' format is part of the load, not an edit to undo.
    QTextDocument* doc = document();
    const bool undoes = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCharFormat standIn;
    standIn.setObjectType(codeTextStandInType);
    QTextCursor cursor(doc);
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (shown[at] == text[at])
            continue;
        // Neighbouring marks get their format in one go: in "a\r\rb" the run is 1 to 3. The loop's
        // own step then skips position 3, already known to be unchanged.
        qsizetype end = at + 1;
        while (end < text.size() && shown[end] != text[end])
            ++end;
        cursor.setPosition(int(at));
        cursor.setPosition(int(end), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(standIn);
        at = end;
    }
    doc->setUndoRedoEnabled(undoes);
}

void CodeTextView::replaceBufferText(const QString& text)
{
    // Equal text is left alone, which keeps the caret and adds no undo step.
    if (text != bufferText())
        replaceRange(0, int(document()->characterCount()) - 1, text);
}

QMimeData* CodeTextView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(bufferText(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void CodeTextView::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || !source->hasText())
        return;
    // A pasted line end is a line end; the file's own are restored on save.
    QString text = source->text();
    // Only pairs are changed; a lone carriage return stays and goes in as a mark.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertBufferText(cursor, text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

// A QTextCursor can change the document even in a read-only view, so the check has to be made
// here; callers set a new selection only after a true result. Equal positions insert, an empty
// replacement deletes, and the caret ends up behind the new text.
bool CodeTextView::replaceRange(int from, int to, const QString& replacement)
{
    if (isReadOnly())
        return false;
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertBufferText(cursor, replacement);
    cursor.endEditBlock();
    setTextCursor(cursor);
    return true;
}

void CodeTextView::select(int from, int to)
{
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

QString CodeTextView::indentUnit() const
{
    return codeLanguageUsesHardTabs(m_language) ? QStringLiteral("\t") : QString(m_indentWidth, QLatin1Char(' '));
}

bool CodeTextView::spansMultipleLines(const QString& text, int from, int to) const
{
    if (to <= from)
        return false;
    const auto [start, end] = codeTextLineRange(text, from, to);
    return to - from < end - start || QStringView(text).mid(from, to - from).contains(QLatin1Char('\n'));
}

void CodeTextView::insertTab()
{
    const QString text = bufferText();
    const QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart(), to = cursor.selectionEnd();
    if (spansMultipleLines(text, from, to)) {
        shiftLines(from, to, 1);
        return;
    }
    if (codeLanguageUsesHardTabs(m_language)) {
        replaceRange(from, to, QStringLiteral("\t"));
        return;
    }
    // Fills up to the next tab stop: with width 4, column 5 gets 4 - 1 = 3 spaces and column 4
    // gets a full 4.
    const int lineStart = codeTextLineRange(text, from, from).first;
    const int column = from - lineStart;
    replaceRange(from, to, QString(m_indentWidth - column % m_indentWidth, QLatin1Char(' ')));
}

void CodeTextView::insertBacktab()
{
    const QTextCursor cursor = textCursor();
    shiftLines(cursor.selectionStart(), cursor.selectionEnd(), -1);
}

// Only the direction of the step counts: 1 or more adds one unit to the lines touched, anything
// else takes up to one off.
void CodeTextView::shiftLines(int from, int to, int step)
{
    const QString text = bufferText();
    const auto [start, end] = codeTextLineRange(text, from, to);
    // The caret is on the empty line behind the final break, where there is nothing to shift.
    if (start == end && !text.isEmpty())
        return;
    const QString block = text.mid(start, end - start);
    bool endsWithBreak = false;
    QStringList lines = codeTextLines(block, endsWithBreak);
    const QString unit = indentUnit();
    for (QString& line : lines) {
        if (step >= 1) {
            // Empty lines stay empty, so no trailing blanks appear.
            if (!line.isEmpty())
                line.prepend(unit);
        } else if (line.startsWith(QLatin1Char('\t'))) {
            line.remove(0, 1);
        } else {
            // At most one width goes: with width 4, six leading spaces leave two, and three leave
            // none.
            qsizetype spaces = 0;
            while (spaces < m_indentWidth && spaces < line.size() && line[spaces] == QLatin1Char(' '))
                ++spaces;
            line.remove(0, spaces);
        }
    }
    QString result = lines.join(QLatin1Char('\n'));
    if (endsWithBreak)
        result += QLatin1Char('\n');
    // Saves an empty undo step, for instance when no line had indentation to lose.
    if (result == block)
        return;
    if (replaceRange(start, end, result))
        select(start, start + int(result.size()));
}

// Repeats the indentation found before the caret and adds a unit after an opening bracket. Behind
// "    if (x) {" with width 4, the new line starts with 4 + 4 = 8 spaces.
void CodeTextView::insertNewline()
{
    const QString text = bufferText();
    const QTextCursor cursor = textCursor();
    const int s = cursor.selectionStart(), n = cursor.selectionEnd() - s;
    const int lineStart = codeTextLineRange(text, s, s).first;
    const QString before = text.mid(lineStart, s - lineStart);
    const QString indent = before.left(codeTextLeadingBlanks(before));
    const QString trimmed = codeTextTrimmed(before);
    const bool colonOpens = m_language == CodeLanguage::python || m_language == CodeLanguage::yaml;
    const bool opens = trimmed.endsWith(QLatin1Char('{')) || trimmed.endsWith(QLatin1Char('['))
        || trimmed.endsWith(QLatin1Char('(')) || (colonOpens && trimmed.endsWith(QLatin1Char(':')));
    // At the end of the text this is a null character, which matches no bracket.
    const QChar after = s + n < text.size() ? text[s + n] : QChar();
    const bool betweenBrackets
        = opens && (after == QLatin1Char('}') || after == QLatin1Char(']') || after == QLatin1Char(')'));
    const QString unit = indentUnit();
    if (!betweenBrackets) {
        replaceRange(s, s + n, QLatin1Char('\n') + indent + (opens ? unit : QString()));
        return;
    }
    // Between "{" and "}" with no indentation and width 4, the caret at 1 goes to 1 + 1 + 0 + 4 =
    // 6, the end of the middle line, and the closing bracket lands on a line of its own.
    if (replaceRange(s, s + n, QLatin1Char('\n') + indent + unit + QLatin1Char('\n') + indent))
        select(s + 1 + int(indent.size() + unit.size()), s + 1 + int(indent.size() + unit.size()));
}

void CodeTextView::toggleComment()
{
    const QString token = codeLanguageLineComment(m_language);
    if (token.isEmpty())
        return;
    const QString text = bufferText();
    const QTextCursor cursor = textCursor();
    const auto [start, end] = codeTextLineRange(text, cursor.selectionStart(), cursor.selectionEnd());
    if (start == end)
        return;
    const QString block = text.mid(start, end - start);
    bool endsWithBreak = false;
    QStringList lines = codeTextLines(block, endsWithBreak);
    const auto blank = [](const QString& line) { return codeTextTrimmed(line).isEmpty(); };
    // Past this point at least one line has text, so common gets a real value below.
    if (std::all_of(lines.begin(), lines.end(), blank))
        return;
    // The token is taken off only when each line with text has it. With "# a" and "b" both get
    // one, giving "# # a" and "# b", so a second toggle restores the mix.
    bool uncomment = true;
    qsizetype common = std::numeric_limits<qsizetype>::max();
    for (const QString& line : lines) {
        if (blank(line))
            continue;
        uncomment = uncomment && codeTextTrimmed(line).startsWith(token);
        // The smallest indentation becomes the column for the tokens: lines indented by 4 and 8
        // both get theirs at 4.
        common = std::min(common, codeTextLeadingBlanks(line));
    }
    for (QString& line : lines) {
        if (uncomment) {
            const qsizetype lead = codeTextLeadingBlanks(line);
            QString rest = line.mid(lead);
            if (!rest.startsWith(token))
                continue;
            rest.remove(0, token.size());
            // Takes back the one space that commenting adds; further spaces belong to the line.
            if (rest.startsWith(QLatin1Char(' ')))
                rest.remove(0, 1);
            line = line.left(lead) + rest;
        } else if (!blank(line)) {
            line.insert(common, token + QLatin1Char(' '));
        }
    }
    QString result = lines.join(QLatin1Char('\n'));
    if (endsWithBreak)
        result += QLatin1Char('\n');
    if (replaceRange(start, end, result))
        select(start, start + int(result.size()));
}

void CodeTextView::showFindBar()
{
    if (m_findBar)
        m_findBar->open();
}

bool CodeTextView::event(QEvent* event)
{
    // The find key belongs to the text while it has focus, whatever the
    // window binds to it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Find)) {
            // An accepted override makes Qt send the key as an ordinary press, which keyPressEvent
            // then answers with the find bar.
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void CodeTextView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Comes before the read-only check, so finding works in a text that cannot be edited.
    if (event->matches(QKeySequence::Find)) {
        showFindBar();
        return;
    }
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Tab:
        if (modifiers == Qt::NoModifier) {
            insertTab();
            return;
        }
        break;
    case Qt::Key_Backtab:
        insertBacktab();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift+Return too: the text holds line feeds only.
        if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            insertNewline();
            return;
        }
        break;
    default: break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CodeTextView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // The gutter is in no layout, so it is placed by hand over the left margin that refresh
    // reserves.
    const QRect area = contentsRect();
    m_gutter->setGeometry(area.left(), area.top(), m_gutter->wantedWidth(), area.height());
}

void CodeTextView::updateCurrentLineBand()
{
    QList<QTextEdit::ExtraSelection> band;
    if (m_currentLineColor.alpha() > 0 && !textCursor().hasSelection()) {
        QTextEdit::ExtraSelection line;
        line.format.setBackground(m_currentLineColor);
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        line.cursor = textCursor();
        line.cursor.clearSelection();
        band << line;
    }
    // Replaces the whole list: an empty one removes the band, and extra selections set on this
    // view from elsewhere are lost.
    setExtraSelections(band);
}

// ---- Gutter ------------------------------------------------------------------------------------

LineNumberGutter::LineNumberGutter(CodeTextView& view)
    : QWidget(&view)
    , textColor(palette().color(QPalette::PlaceholderText))
    , highlightColor(palette().color(QPalette::WindowText))
    , m_view(view)
{
    digitFont = QFont(QStringLiteral("monospace"));
    digitFont.setStyleHint(QFont::Monospace);
    digitFont.setPointSizeF(10);
}

void LineNumberGutter::refresh()
{
    int digits = 1;
    for (int count = m_view.blockCount(); count >= 10; count /= 10)
        ++digits;
    const QFontMetricsF metrics(digitFont);
    // Room for at least two digits keeps the text from moving sideways between 9 and 10 lines.
    const int wanted = int(std::ceil(metrics.horizontalAdvance(QString(std::max(digits, 2), QLatin1Char('0'))))) + 18;
    // New margins make the text lay itself out again, so they are set only on a real change.
    if (wanted != m_width) {
        m_width = wanted;
        m_view.setViewportMargins(m_width, 0, 0, 0);
        const QRect area = m_view.contentsRect();
        setGeometry(area.left(), area.top(), m_width, area.height());
    }
    update();
}

void LineNumberGutter::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (backgroundColor.alpha() > 0)
        painter.fillRect(event->rect(), backgroundColor);
    painter.setFont(digitFont);
    const int caretLine = m_view.textCursor().blockNumber();
    const QFontMetrics metrics(digitFont);
    // Starting here skips the blocks above the view. contentOffset turns block positions into
    // viewport ones, which suit the gutter because both begin at the same top.
    QTextBlock block = m_view.firstVisibleBlock();
    const QPointF offset = m_view.contentOffset();
    while (block.isValid()) {
        const QRectF box = m_view.blockBoundingGeometry(block).translated(offset);
        if (box.top() > event->rect().bottom())
            break;
        if (block.isVisible() && box.bottom() >= event->rect().top()) {
            // Centred on the block's first line, right-aligned 8 points in.
            const QTextLayout* layout = block.layout();
            // A block wrapped over several rows gets one number, beside its first row; while it
            // has no laid-out lines, the whole box serves.
            const qreal lineHeight = layout && layout->lineCount() > 0 ? layout->lineAt(0).height() : box.height();
            const QRectF slot(0, box.top() + (layout && layout->lineCount() > 0 ? layout->lineAt(0).y() : 0),
                              width() - 8, lineHeight);
            painter.setPen(block.blockNumber() == caretLine ? highlightColor : textColor);
            painter.drawText(slot, Qt::AlignRight | Qt::AlignVCenter, QString::number(block.blockNumber() + 1));
        }
        block = block.next();
    }
}

} // namespace mirovanti
