#pragma once

// The turns of a transcript: the person's message at the trailing edge, a
// message from another thread with its sender and a fold after four lines,
// and the assistant's reply as Markdown with a copy button.

#include "core/Harness/HarnessItem.h"
#include "app/Views/Transcript/TranscriptParts.h"
#include "app/Views/Transcript/TranscriptViewState.h"

#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace mirovanti {

class ComposerText;
class MarkdownText;

// The round copy button of a message: a copy symbol that turns into a check
// mark for 1.4 s after a copy; shown while the pointer is over its message.
class MessageCopyButton : public PlainButton {
    Q_OBJECT
public:
    static constexpr int checkMarkMs = 1400;

    MessageCopyButton(TintColor tint, bool circle, QWidget* parent = nullptr);
    bool didCopy() const { return m_didCopy; }
    // Copies the text as plain text and shows the check mark.
    void copyText(const QString& text);
    // Visible while hovering or after a copy; `animated` fades it.
    void setHovering(bool hovering, bool animated);
    qreal shownOpacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyOpacity(bool animated);

    TintColor m_tint;
    bool m_circle;
    bool m_didCopy = false;
    bool m_hovering = false;
    qreal m_opacity = 0;
    QVariantAnimation* m_fade;
};

// The person's message: a bubble at the trailing edge, or the paged view of
// a very long text.
class UserTurn : public QWidget {
    Q_OBJECT
public:
    UserTurn(const QString& text, const std::vector<HarnessMessageAttachment>& attachments, const QString& key,
             const TranscriptContext& context, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect bubbleRect(int width) const;
    int contentIdealWidth() const;

    QWidget* m_content;
    // Placed by resize and layout code; the paint only draws it.
    QRect m_bubble;
};

// A message from another thread: teal bar, sender and "· thread", the body
// as Markdown folded to four lines with "Read more".
class ThreadMessageTurn : public QWidget {
    Q_OBJECT
public:
    ThreadMessageTurn(HarnessItem::ThreadMessage message, const QString& key, const TranscriptContext& context,
                      QWidget* parent = nullptr);

    bool isFolded() const;
    bool offersReadMore() const;
    QAbstractButton* readMoreButton() const { return m_readMore; }
    MessageCopyButton* copyButton() const { return m_copy; }
    MarkdownText* body() const { return m_body; }
    // Four lines of the body's font, the height a long body is folded to.
    static qreal foldedHeight();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int fullHeight(int width) const;
    int bubbleWidth(int width) const;
    void place();

    HarnessItem::ThreadMessage m_message;
    TranscriptContext m_context;
    TranscriptRowState* m_state;
    ComposerText* m_sender;
    ComposerText* m_thread;
    MessageCopyButton* m_copy;
    MarkdownText* m_body;
    QGraphicsOpacityEffect* m_fade;
    QAbstractButton* m_readMore;
};

// The assistant's reply as Markdown, with its copy button over the top
// trailing corner. Draws nothing for an empty text.
class AssistantTurn : public QWidget {
    Q_OBJECT
public:
    AssistantTurn(const QString& text, const TranscriptContext& context, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    MarkdownText* markdown() const { return m_markdown; }
    MessageCopyButton* copyButton() const { return m_copy; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MarkdownText* m_markdown;
    TintColor m_tint;
    MessageCopyButton* m_copy;
};

} // namespace mirovanti
