#pragma once

// A note of the transcript: the plain monospaced line, or, when the engine
// is not signed in on the project's host and the transcript offers a
// sign-in, a card with the sign-in button (an agy prompt without an address
// then shows nothing).

#include "core/Harness/HarnessItem.h"
#include "app/Views/Transcript/TranscriptViewState.h"

#include <QWidget>

class QAbstractButton;

namespace mirovanti {

class SelectableText;

class EngineSignInNoteCard : public QWidget {
    Q_OBJECT
public:
    EngineSignInNoteCard(const QString& text, EngineSignInPrompt prompt, TranscriptRowState* state,
                         QWidget* parent = nullptr);

    QAbstractButton* signInButton() const { return m_signIn; }
    QAbstractButton* detailsButton() const { return m_details; }
    SelectableText* detailsText() const { return m_detailsText; }
    // The note with every address replaced by "[sign-in link]".
    static QString details(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    EngineSignInPrompt m_prompt;
    TranscriptRowState* m_state;
    QAbstractButton* m_signIn;
    QAbstractButton* m_details;
    SelectableText* m_detailsText;
};

class NoteLine : public QWidget {
    Q_OBJECT
public:
    NoteLine(const HarnessItem& item, const QString& key, const TranscriptContext& context, QWidget* parent = nullptr);

    // The note draws nothing (a hidden sign-in prompt).
    bool isEmpty() const { return m_content == nullptr; }
    QWidget* content() const { return m_content; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content = nullptr;
};

} // namespace mirovanti
