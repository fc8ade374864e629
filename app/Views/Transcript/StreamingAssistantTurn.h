#pragma once

// The assistant reply of the transcript while it may still grow: its text
// reaches the Markdown at most once per 16 ms while streaming, and whole as
// soon as streaming ends or the row leaves the screen.

#include "app/Views/Transcript/TranscriptViewState.h"

#include <QWidget>

namespace mirovanti {

class AssistantTurn;
class StreamingTextBuffer;

class StreamingAssistantTurn : public QWidget {
    Q_OBJECT
public:
    StreamingAssistantTurn(const QString& text, bool streaming, const TranscriptContext& context,
                           QWidget* parent = nullptr);

    void setText(const QString& text);
    void setStreaming(bool streaming);
    AssistantTurn* turn() const { return m_turn; }
    StreamingTextBuffer* buffer() const { return m_buffer; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_text;
    bool m_streaming;
    StreamingTextBuffer* m_buffer;
    AssistantTurn* m_turn;
};

} // namespace mirovanti
