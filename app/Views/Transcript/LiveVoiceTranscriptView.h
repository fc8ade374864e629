#pragma once

// What was said aloud in a chat's voice conversation, under the chat's
// transcript in a quiet style. The lines live only in the voice session.

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace mirovanti {

class LiveVoiceSession;
class SelectableText;

class LiveVoiceTranscriptView : public QWidget {
    Q_OBJECT
public:
    explicit LiveVoiceTranscriptView(LiveVoiceSession& voice, QWidget* parent = nullptr);

    // Changes whenever a row is added or a row's text changes; 0 without rows.
    int revision() const { return m_revision; }
    // The shown line of each row, in order.
    QList<SelectableText*> lines() const { return m_lines; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void revisionChanged();

private:
    void refill();

    QPointer<LiveVoiceSession> m_voice;
    QVBoxLayout* m_column;
    QList<QWidget*> m_rows;
    QList<SelectableText*> m_lines;
    int m_revision = 0;
};

} // namespace mirovanti
