/*
 * Mirrors the voice session's rows as a column of small lines, each with a waveform symbol. Every
 * change signal runs refill(), which first matches the number of row widgets to the session and
 * then rewrites all the texts. The row widgets and their text views sit in two parallel lists that
 * must keep the same length and order. A revision number derived from the texts tells listeners
 * when the content has changed.
 */
#include "app/Views/Transcript/LiveVoiceTranscriptView.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Transcript/TranscriptParts.h"
#include "app/Voice/LiveVoiceSession.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

QColor voiceLineColor(const QPalette& palette) { return withOpacity(labelColor(LabelLevel::secondary, palette), 0.65); }

} // namespace

LiveVoiceTranscriptView::LiveVoiceTranscriptView(LiveVoiceSession& voice, QWidget* parent)
    : QWidget(parent), m_voice(&voice), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(7);
    connect(&voice, &LiveVoiceSession::rowsChanged, this, &LiveVoiceTranscriptView::refill);
    refill();
}

int LiveVoiceTranscriptView::heightForWidth(int width) const
{
    return m_rows.isEmpty() ? 0 : m_column->heightForWidth(width);
}

void LiveVoiceTranscriptView::refill()
{
    if (!m_voice)
        return;
    const auto& rows = m_voice->rows();
    // The row widgets are kept and refilled; only their count follows the session.
    while (m_rows.size() > qsizetype(rows.size())) {
        // Deleting the row also deletes its child text view, so the second list only drops its
        // pointer.
        delete m_rows.takeLast();
        m_lines.removeLast();
    }
    while (m_rows.size() < qsizetype(rows.size())) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* symbol = new SymbolView(QStringLiteral("waveform"), 11, row);
        line->addWidget(symbol, 0, Qt::AlignTop);
        auto* text = new SelectableText({}, systemFont(11), voiceLineColor, row);
        line->addWidget(text, 1);
        m_column->addWidget(row);
        m_rows << row;
        m_lines << text;
    }
    // Unsigned, so that adding up many hashes wraps around instead of overflowing a signed
    // integer.
    uint sum = 0;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const QString shown = rows[at].speaker + QStringLiteral(": ") + rows[at].text;
        m_lines[qsizetype(at)]->setText(shown);
        m_lines[qsizetype(at)]->setAccessibleName(QStringLiteral("Voice transcript. ") + shown);
        sum += uint(qHash(rows[at].text));
    }
    const int revision = int(sum);
    // A refill that leaves the sum as it was does not emit the signal.
    if (revision != m_revision) {
        m_revision = revision;
        Q_EMIT revisionChanged();
    }
    // New text can change the height at the same width, so the parent layout has to ask again.
    updateGeometry();
}

} // namespace mirovanti
