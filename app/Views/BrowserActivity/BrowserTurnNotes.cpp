/*
 * Turns a turn's steps into short warnings and paints them as a column of tinted cards in one
 * widget. setSteps filters the steps into notes and, when they differ from those shown, stores
 * them and asks for layout and repaint. heightForWidth and paintEvent both measure through
 * noteHeight, so the reserved space and the drawn cards agree.
 */
#include "app/Views/BrowserActivity/BrowserTurnNotes.h"

#include "app/Style/ComposerStyle.h"
#include "app/Style/SystemStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace mirovanti {

namespace {

constexpr int noteInset = 10;
constexpr int noteSymbolWidth = 14;
constexpr int noteSymbolGap = 6;
constexpr int noteSpacing = 7;

QColor noteColor(bool readOnly, const QPalette& palette)
{
    return readOnly ? labelColor(LabelLevel::secondary, palette) : systemColor(TintColor::orange, palette);
}

} // namespace

const QString BrowserTurnNotes::readOnlyText =
    QStringLiteral("Read only: the agent can browse and read, not click or type.");

BrowserTurnNotes::BrowserTurnNotes(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Hidden from the start, because setSteps returns early when an empty list stays empty and so
    // would not hide the widget itself.
    hide();
}

bool BrowserTurnNotes::isInteractive(const QString& verb)
{
    static const QStringList exact = {
        QStringLiteral("Opened"),     QStringLiteral("Clicked"),    QStringLiteral("Submitted"),
        QStringLiteral("New tab"),    QStringLiteral("Closed tab"), QStringLiteral("Ran script"),
        QStringLiteral("Downloaded"),
    };
    // "Filled" and "Selected" count as prefixes, so a verb with more words after them still
    // matches; the verbs in the list must match whole. Both tests heed case.
    return exact.contains(verb) || verb.startsWith(QLatin1String("Filled")) || verb.startsWith(QLatin1String("Selected"));
}

std::vector<BrowserTurnNotes::Step> BrowserTurnNotes::unrestricted(const std::vector<Step>& steps)
{
    std::vector<Step> out;
    for (const Step& step : steps)
        if (step.ok && step.mode == BrowserAgentActivity::Mode::unrestricted && isInteractive(step.verb))
            out.push_back(step);
    return out;
}

bool BrowserTurnNotes::showsReadOnly(const std::vector<Step>& steps)
{
    // One such step is enough. The test rests on the opening words of the refusal, so rewording
    // them where they are written would drop the note; a read-only step refused for another reason
    // adds none.
    return std::any_of(steps.begin(), steps.end(), [](const Step& step) {
        return step.mode == BrowserAgentActivity::Mode::readOnly && step.refusal
               && step.refusal->startsWith(QLatin1String("blocked: read-only"));
    });
}

QString BrowserTurnNotes::unrestrictedText(const Step& step)
{
    return QStringLiteral("Unrestricted: ") + step.verb.toLower() + QStringLiteral(" \u201C") + step.detail
           + QStringLiteral("\u201D without asking.");
}

void BrowserTurnNotes::setSteps(const std::vector<Step>& steps)
{
    std::vector<Note> notes;
    if (showsReadOnly(steps))
        notes.push_back({true, readOnlyText});
    for (const Step& step : unrestricted(steps))
        notes.push_back({false, unrestrictedText(step)});
    // The sizes are compared first because this form of std::equal reads as many elements of
    // m_notes as notes has.
    const bool same = notes.size() == m_notes.size()
                      && std::equal(notes.begin(), notes.end(), m_notes.begin(), [](const Note& a, const Note& b) {
                             return a.readOnly == b.readOnly && a.text == b.text;
                         });
    if (same)
        return;
    m_notes = std::move(notes);
    setVisible(!m_notes.empty());
    updateGeometry();
    update();
}

QStringList BrowserTurnNotes::texts() const
{
    QStringList out;
    for (const Note& note : m_notes)
        out << note.text;
    return out;
}

int BrowserTurnNotes::noteHeight(const Note& note, int width) const
{
    const QFontMetricsF metrics(systemFont(12));
    // The text gets what the insets, symbol and gap leave: 320 gives 320 - 20 - 14 - 6 = 280. The
    // floor of 1 keeps the width positive in a very narrow widget.
    const qreal textWidth = std::max(1, width - 2 * noteInset - noteSymbolWidth - noteSymbolGap);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, note.text);
    return int(std::ceil(bounds.height())) + 2 * noteInset;
}

int BrowserTurnNotes::heightForWidth(int width) const
{
    int height = 0;
    // A note is at least 20 high from its insets alone, so a height above 0 means one came before
    // and a gap is due: 35 and 50 give 35 + 50 + 7 = 92.
    for (const Note& note : m_notes)
        height += noteHeight(note, width) + (height > 0 ? noteSpacing : 0);
    return height;
}

QSize BrowserTurnNotes::sizeHint() const { return {320, heightForWidth(320)}; }

void BrowserTurnNotes::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = systemFont(12);
    int y = 0;
    for (const Note& note : m_notes) {
        const int height = noteHeight(note, width());
        const QRectF card(0, y, width(), height);
        const QColor color = noteColor(note.readOnly, palette());
        const QColor fill = note.readOnly ? withOpacity(labelColor(LabelLevel::primary, palette()), 0.07)
                                          : withOpacity(systemColor(TintColor::orange, palette()), 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(card, 12, 12);
        const qreal lineHeight = QFontMetricsF(font).height();
        // The symbol's box is one text line high, which keeps it beside the first line of a
        // wrapped note.
        ComposerStyle::drawSymbol(painter, QRectF(noteInset, y + noteInset, noteSymbolWidth, lineHeight),
                                  note.readOnly ? QStringLiteral("eye") : QStringLiteral("bolt"), 12, color, this);
        painter.setFont(font);
        painter.setPen(color);
        // These insets must take off the same width as noteHeight does, or the text would wrap
        // differently from how it was measured.
        painter.drawText(card.adjusted(noteInset + noteSymbolWidth + noteSymbolGap, noteInset, -noteInset, -noteInset),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, note.text);
        y += height + noteSpacing;
    }
}

} // namespace mirovanti
