#pragma once

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QAction;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace mirovanti {

class MeetSession;
class MeetSuggestionRow;

// The meeting's notes: the editor over the session's notes, Copy and Clear,
// the agent's suggested notes to add or dismiss, and the voice notice. It
// keeps nothing of its own; the session saves the notes when it is left.
// Suggestions slide in from below and out again, unless motion is reduced.
class MeetNotesPanel : public QWidget {
    Q_OBJECT
public:
    MeetNotesPanel(MeetSession& session, bool reduceMotion, QWidget* parent = nullptr);

    // "Voice: “…”" for the voice agent, any other source as it is.
    static QString suggestionText(const QString& source, const QString& text);

    QPlainTextEdit* editor() const { return m_editor; }
    QAction* copyAction() const { return m_copy; }
    QAction* clearAction() const { return m_clear; }
    QLabel* notice() const { return m_notice; }
    // The suggestion rows' texts, in order; rows on their way out not among them.
    QStringList suggestionTexts() const;
    // A row's slide in or out; none at rest and always under reduced motion.
    QVariantAnimation* suggestionMotion(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The parts drawn in colours of the appearance.
    void recolour();
    void refreshNotes();
    void refreshSuggestions();
    void refreshNotice();
    MeetSuggestionRow* makeRow(const QUuid& id);
    // Slides a row in (`in`) or out; one going out is removed at the end.
    void slide(MeetSuggestionRow* row, bool in);
    void dropRow(MeetSuggestionRow* row);

    QPointer<MeetSession> m_session;
    bool m_reduceMotion;
    QHash<QUuid, MeetSuggestionRow*> m_rows;
    bool m_recolouring = false;
    QLabel* m_headerSymbol;
    QToolButton* m_more;
    QWidget* m_divider;
    QLabel* m_noticeSymbol;
    QPlainTextEdit* m_editor;
    QAction* m_copy;
    QAction* m_clear;
    QWidget* m_suggestions;
    QVBoxLayout* m_suggestionRows;
    QWidget* m_noticeRow;
    QLabel* m_notice;
};

} // namespace mirovanti
