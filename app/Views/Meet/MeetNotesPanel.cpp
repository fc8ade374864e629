/*
 * Lays out a meeting's notes as a column of header, editor, suggestion rows and notice strip, and
 * keeps it in step with a session. User actions go out through setNotes, acceptNote and
 * setSuggestedNotes; the session's change signals run the matching refresh method, which rewrites
 * its part from the session's current state. Suggestion rows are matched to notes by id in m_rows,
 * while the layout also keeps rows that are still sliding out until dropRow removes them. The
 * session is held through a QPointer, so code that runs later checks it first. Colours that do not
 * follow the palette by themselves are renewed in recolour.
 */
#include "app/Views/Meet/MeetNotesPanel.h"

#include "app/Meet/MeetSession.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Meet/MeetEntrance.h"
#include "app/Views/Meet/MeetPalette.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace mirovanti {

namespace {

QLabel* plainLabel(const QString& text, qreal size, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Note and notice text is shown literally; with automatic detection, text that looks like
    // markup would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(size, weight));
    return label;
}

class AddButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    QSize sizeHint() const override
    {
        // Leaves 8 points on either side of the text: a word 24 wide gives a button of 40 by 20.
        // The font has to stay the same as in paintEvent, or the measured width no longer fits
        // what is drawn.
        return { 16 + QFontMetrics(systemFont(11.5, QFont::DemiBold)).horizontalAdvance(text()), 20 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::accent);
        // A radius of half the height rounds the ends fully: 10 at the hinted height of 20.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setFont(systemFont(11.5, QFont::DemiBold));
        painter.setPen(Brand::onAccent);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

// A suggestion row: the accent's faint fill and edge.
class MeetSuggestionRow : public QWidget {
public:
    using QWidget::QWidget;
    QString text;
    QLabel* label = nullptr;
    QLabel* sparkle = nullptr;
    QToolButton* dismiss = nullptr;
    // Set when the note has gone from the session but the row still sits in the layout, sliding
    // out. suggestionTexts skips such rows.
    bool leaving = false;
    // The animation deletes itself once stopped, which clears this pointer, so a row at rest gives
    // null.
    QPointer<QVariantAnimation> motion;

    // Needs sparkle and dismiss to be set, which is why makeRow calls it last. The symbols are
    // pixmaps with their colour baked in, so a palette change reaches them through here.
    void recolour()
    {
        sparkle->setPixmap(
            symbolPixmap(QStringLiteral("sparkle"), MeetPalette::accentTextAdaptive(palette()), 11, devicePixelRatioF()));
        dismiss->setIcon(QIcon(symbolPixmap(QStringLiteral("xmark"),
            withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65), 9, devicePixelRatioF())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(withOpacity(Brand::accent, 0.08));
        painter.setPen(QPen(withOpacity(Brand::accent, 0.2), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }
};

MeetNotesPanel::MeetNotesPanel(MeetSession& session, bool reduceMotion, QWidget* parent)
    : QWidget(parent), m_session(&session), m_reduceMotion(reduceMotion)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(40);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 6, 0);
    headerRow->setSpacing(6);
    m_headerSymbol = symbolLabel(QStringLiteral("note.text"), labelColor(LabelLevel::secondary, palette()), 11, header);
    headerRow->addWidget(m_headerSymbol);
    headerRow->addWidget(plainLabel(QStringLiteral("Notes"), 13, QFont::DemiBold, header));
    auto* subtitle = plainLabel(QStringLiteral("Saved locally when you leave"), 11.5, QFont::Normal, header);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    subtitle->setMinimumWidth(0);
    // Ignored width with a zero minimum lets the subtitle give way in a narrow panel instead of
    // forcing the panel wider.
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(subtitle, 1);
    headerRow->addSpacing(4);
    auto* more = new QToolButton(header);
    m_more = more;
    more->setAccessibleName(QStringLiteral("More"));
    more->setObjectName(QStringLiteral("meet-notes-more"));
    more->setFixedSize(22, 22);
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // Parented to the button because QToolButton::setMenu does not take ownership.
    auto* menu = new QMenu(more);
    m_copy = menu->addAction(QStringLiteral("Copy notes"), this, [this] {
        if (m_session)
            QGuiApplication::clipboard()->setText(m_session->notes());
    });
    // Clears the session, not the editor; the editor empties when notesChanged runs refreshNotes.
    m_clear = menu->addAction(QStringLiteral("Clear"), this, [this] {
        if (m_session)
            m_session->setNotes(QString());
    });
    more->setMenu(menu);
    headerRow->addWidget(more);
    column->addWidget(header);

    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    // A plain QWidget paints no background of its own, so without this the Window colour set in
    // recolour would not show.
    m_divider->setAutoFillBackground(true);
    column->addWidget(m_divider);

    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("meet-notes-editor"));
    m_editor->setAccessibleName(QStringLiteral("Meeting notes"));
    m_editor->setPlaceholderText(QStringLiteral("Write meeting notes…"));
    m_editor->setFont(systemFont(13));
    m_editor->setFrameShape(QFrame::NoFrame);
    // Viewport and editor both stay unfilled, so the rounded ground from paintEvent shows through
    // behind the text.
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setAutoFillBackground(false);
    m_editor->document()->setDocumentMargin(8);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // The comparison ends the echo: when refreshNotes puts the session's text into the editor
        // this runs too, finds both equal and sends nothing back.
        if (m_session && m_editor->toPlainText() != m_session->notes())
            m_session->setNotes(m_editor->toPlainText());
    });
    column->addWidget(m_editor, 1);

    m_suggestions = new QWidget(this);
    m_suggestionRows = new QVBoxLayout(m_suggestions);
    m_suggestionRows->setContentsMargins(8, 0, 8, 8);
    m_suggestionRows->setSpacing(6);
    column->addWidget(m_suggestions);

    m_noticeRow = new QWidget(this);
    m_noticeRow->setAutoFillBackground(true);
    auto* noticeLayout = new QHBoxLayout(m_noticeRow);
    noticeLayout->setContentsMargins(10, 7, 10, 7);
    noticeLayout->setSpacing(6);
    // Transparent for now; recolour supplies the orange pixmap before the constructor ends.
    m_noticeSymbol = symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), Qt::transparent, 10, m_noticeRow);
    noticeLayout->addWidget(m_noticeSymbol, 0, Qt::AlignTop);
    m_notice = plainLabel(QString(), 11.5, QFont::Normal, m_noticeRow);
    m_notice->setWordWrap(true);
    m_notice->setObjectName(QStringLiteral("meet-notes-notice"));
    // At most three lines.
    m_notice->setMaximumHeight(QFontMetrics(m_notice->font()).lineSpacing() * 3);
    m_notice->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    noticeLayout->addWidget(m_notice, 1);
    column->addWidget(m_noticeRow);

    connect(&session, &MeetSession::notesChanged, this, &MeetNotesPanel::refreshNotes);
    connect(&session, &MeetSession::suggestedNotesChanged, this, &MeetNotesPanel::refreshSuggestions);
    connect(&session, &MeetSession::voiceNoticeChanged, this, &MeetNotesPanel::refreshNotice);
    // recolour touches the header, divider and notice parts, so it has to follow their creation.
    // The refreshes then load what the session already holds, since its signals report later
    // changes alone. The panel is not visible yet, so these first suggestions appear without
    // sliding.
    recolour();
    refreshNotes();
    refreshSuggestions();
    refreshNotice();
}

void MeetNotesPanel::recolour()
{
    const QColor secondary = labelColor(LabelLevel::secondary, palette());
    const qreal ratio = devicePixelRatioF();
    m_headerSymbol->setPixmap(symbolPixmap(QStringLiteral("note.text"), secondary, 11, ratio));
    m_more->setIcon(QIcon(symbolPixmap(QStringLiteral("ellipsis"), secondary, 11, ratio)));
    QPalette dividerPalette = m_divider->palette();
    // Works out at an opacity of 0.045.
    dividerPalette.setColor(QPalette::Window, withOpacity(labelColor(LabelLevel::primary, palette()), 0.1 * 0.45));
    m_divider->setPalette(dividerPalette);
    const QColor orange = systemColor(TintColor::orange, palette());
    QPalette noticePalette = m_noticeRow->palette();
    noticePalette.setColor(QPalette::Window, withOpacity(orange, 0.1));
    // The notice label has no palette of its own and inherits this text colour from the row.
    noticePalette.setColor(QPalette::WindowText, orange);
    m_noticeRow->setPalette(noticePalette);
    m_noticeSymbol->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), orange, 10, ratio));
    // Rows on their way out have already left m_rows and keep their old colours until they are
    // dropped.
    for (MeetSuggestionRow* row : std::as_const(m_rows))
        row->recolour();
}

void MeetNotesPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_recolouring) {
        // Setting the parts' own palettes sends this again.
        m_recolouring = true;
        recolour();
        m_recolouring = false;
    }
}

QString MeetNotesPanel::suggestionText(const QString& source, const QString& text)
{
    const QString label = source == QLatin1String("voice") ? QStringLiteral("Voice") : source;
    return label + QStringLiteral(": “") + text + QStringLiteral("”");
}

QStringList MeetNotesPanel::suggestionTexts() const
{
    QStringList texts;
    // The cast relies on the layout holding nothing but rows from makeRow. Going through the
    // layout rather than m_rows gives the order on screen, which a hash does not keep.
    for (int i = 0; i < m_suggestionRows->count(); ++i)
        if (auto* row = static_cast<MeetSuggestionRow*>(m_suggestionRows->itemAt(i)->widget()); !row->leaving)
            texts << row->text;
    return texts;
}

// The index counts layout positions, including rows on their way out, so it can differ from an
// index into suggestionTexts. With a leaving row first and a staying one second, the texts have
// one entry, but the staying row's motion is at 1. Out of range gives null.
QVariantAnimation* MeetNotesPanel::suggestionMotion(int row) const
{
    if (row < 0 || row >= m_suggestionRows->count())
        return nullptr;
    return static_cast<MeetSuggestionRow*>(m_suggestionRows->itemAt(row)->widget())->motion;
}

void MeetNotesPanel::refreshNotes()
{
    if (!m_session)
        return;
    const QString& notes = m_session->notes();
    // Typing also leads back here through the session. Setting equal text again would throw the
    // cursor to the end and drop the undo history, so the editor is touched just when the texts
    // differ.
    if (m_editor->toPlainText() != notes) {
        m_editor->setPlainText(notes);
        m_editor->moveCursor(QTextCursor::End);
    }
    m_copy->setEnabled(!notes.isEmpty());
    m_clear->setEnabled(!notes.isEmpty());
}

// Builds a row without text or a place in the layout; refreshSuggestions supplies both. The
// buttons capture the id by value and not the note, so they still name the right suggestion after
// the session's list has been replaced.
MeetSuggestionRow* MeetNotesPanel::makeRow(const QUuid& id)
{
    auto* row = new MeetSuggestionRow(m_suggestions);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(8);
    row->sparkle = symbolLabel(QStringLiteral("sparkle"), MeetPalette::accentTextAdaptive(palette()), 11, row);
    row->sparkle->setContentsMargins(0, 1, 0, 0);
    layout->addWidget(row->sparkle, 0, Qt::AlignTop);
    row->label = plainLabel(QString(), 12, QFont::Normal, row);
    row->label->setWordWrap(true);
    layout->addWidget(row->label, 1, Qt::AlignTop);
    auto* add = new AddButton(row);
    add->setText(QStringLiteral("Add"));
    add->setAccessibleName(QStringLiteral("Add note"));
    add->setObjectName(QStringLiteral("meet-note-add"));
    add->setCursor(Qt::PointingHandCursor);
    // Has to come after setText, because sizeHint measures the text.
    add->setFixedSize(add->sizeHint());
    connect(add, &QAbstractButton::clicked, this, [this, id] {
        if (m_session)
            m_session->acceptNote(id);
    });
    layout->addWidget(add, 0, Qt::AlignTop);
    row->dismiss = new QToolButton(row);
    row->dismiss->setAutoRaise(true);
    row->dismiss->setAccessibleName(QStringLiteral("Dismiss note"));
    row->dismiss->setObjectName(QStringLiteral("meet-note-dismiss"));
    row->dismiss->setFixedSize(16, 18);
    connect(row->dismiss, &QAbstractButton::clicked, this, [this, id] {
        if (!m_session)
            return;
        // Works on a copy and hands the whole list back, so the row goes the same way as for any
        // other change: suggestedNotesChanged, then refreshSuggestions.
        QList<MeetSession::SuggestedNote> kept = m_session->suggestedNotes();
        kept.removeIf([&](const MeetSession::SuggestedNote& each) { return each.id == id; });
        m_session->setSuggestedNotes(kept);
    });
    layout->addWidget(row->dismiss, 0, Qt::AlignTop);
    row->recolour();
    return row;
}

// Brings the rows in line with the session's list in two passes: first rows whose id is gone are
// sent out, then the notes are walked in order to update known rows and insert new ones. Kept rows
// stay the same widgets, so a change of text does not replay their entrance.
void MeetNotesPanel::refreshSuggestions()
{
    if (!m_session)
        return;
    const QList<MeetSession::SuggestedNote>& notes = m_session->suggestedNotes();
    QSet<QUuid> ids;
    for (const MeetSession::SuggestedNote& note : notes)
        ids.insert(note.id);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        MeetSuggestionRow* row = it.value();
        // Leaves the map at once, though the widget may live on for the slide. If the same id
        // comes back meanwhile, it gets a new row instead of the one going out.
        it = m_rows.erase(it);
        row->leaving = true;
        // Its own button may be the one being handled: it is not deleted now.
        row->setEnabled(false);
        // A hidden panel has no slide to show, so the row goes directly.
        if (m_reduceMotion || !isVisible())
            dropRow(row);
        else
            slide(row, false);
    }
    MeetSuggestionRow* previous = nullptr;
    for (const MeetSession::SuggestedNote& note : notes) {
        // The reference into the hash creates a null entry for an unknown id, which the code below
        // fills. A repeated id finds the row made the first time and overwrites its text.
        MeetSuggestionRow*& row = m_rows[note.id];
        const bool fresh = !row;
        if (fresh) {
            row = makeRow(note.id);
            // A new row goes right after the row of the note before it, or to the top if there is
            // none. With A and C present and B new between them, B lands at A's index plus 1,
            // ahead of a leaving row that may stand there.
            m_suggestionRows->insertWidget(previous ? m_suggestionRows->indexOf(previous) + 1 : 0, row);
        }
        row->text = suggestionText(note.source, note.text);
        row->label->setText(row->text);
        row->show();
        if (fresh && !m_reduceMotion && isVisible())
            slide(row, true);
        previous = row;
    }
    // Counts leaving rows too, so the container stays visible while the last one slides out;
    // dropRow repeats the check afterwards.
    m_suggestions->setVisible(m_suggestionRows->count() > 0);
}

void MeetNotesPanel::slide(MeetSuggestionRow* row, bool in)
{
    // Ends an entrance that is still running when the row must leave. Stopped before its end time,
    // an animation does not emit finished, so the handler that would remove the new effect does
    // not run.
    if (row->motion)
        row->motion->stop();
    auto* effect = new MeetEntranceEffect(row);
    // The widget takes ownership of the effect and deletes the one it had before.
    row->setGraphicsEffect(effect);
    auto* motion = new QVariantAnimation(row);
    row->motion = motion;
    motion->setStartValue(in ? 0.0 : 1.0);
    motion->setEndValue(in ? 1.0 : 0.0);
    motion->setDuration(250);
    motion->setEasingCurve(meetEntranceCurve());
    // Maps progress to a downward offset: a row 40 high at 0.25 sits 30 points below its place, at
    // 1 exactly on it. The height is read anew for each frame because a fresh row may not be laid
    // out yet. The QPointer covers an effect the widget has already deleted.
    const auto frame = [row, effect = QPointer(effect)](qreal shown) {
        if (effect)
            effect->setFrame(shown, QPointF(0, (1 - shown) * row->height()));
    };
    // Applies the first frame before the animation starts, so a new row does not show up in its
    // final place first.
    frame(in ? 0 : 1);
    connect(motion, &QVariantAnimation::valueChanged, row, [frame](const QVariant& value) { frame(value.toReal()); });
    // An entered row loses its effect and is painted directly again; a leaving row is removed
    // here.
    connect(motion, &QVariantAnimation::finished, row, [this, row, in] {
        if (in)
            row->setGraphicsEffect(nullptr);
        else
            dropRow(row);
    });
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

// Shared end of both ways out, with or without a slide. The row leaves the layout first, so the
// count below no longer includes it.
void MeetNotesPanel::dropRow(MeetSuggestionRow* row)
{
    m_suggestionRows->removeWidget(row);
    row->hide();
    // Deferred because this can run inside the click of the row's own button or the finished
    // signal of its child animation; deleting now would destroy the sender.
    row->deleteLater();
    m_suggestions->setVisible(m_suggestionRows->count() > 0);
}

// An empty notice, or a session that is gone, hides the whole strip, so it takes no space in the
// column.
void MeetNotesPanel::refreshNotice()
{
    const QString notice = m_session ? m_session->voiceNotice() : QString();
    m_notice->setText(notice);
    m_noticeRow->setVisible(!notice.isEmpty());
}

void MeetNotesPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    painter.setBrush(withOpacity(primary, 0.035));
    painter.setPen(QPen(withOpacity(primary, 0.05), 1));
    // Half a point inwards centres the 1-point edge on whole pixels and keeps it inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace mirovanti
