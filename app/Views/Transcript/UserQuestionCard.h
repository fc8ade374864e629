#pragma once

// The card on which the person answers an agent's question: options picked
// by click or digit key, or an answer typed into "Something else…", one
// question at a time with Back and Next, sent with Return or Send. The dock
// shows a conversation's first open question in such a card above the
// composer.

#include "core/Harness/UserQuestionRequest.h"
#include "core/Models/TintColor.h"
#include "core/Transcript/QuestionCardState.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLineEdit;
class QVBoxLayout;
class QVariantAnimation;

namespace mirovanti {

class ComposerText;
class HarnessSession;

class UserQuestionCard : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<void(const UserQuestionRequest::Answers&)>;

    UserQuestionCard(UserQuestionRequest request, TintColor tint, Submit submit, QWidget* parent = nullptr);

    const QuestionCardState& state() const { return m_state; }
    const QString& requestID() const { return m_state.request().id; }
    QLineEdit* otherField() const { return m_other; }
    QList<QAbstractButton*> optionRows() const { return m_options; }
    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* forwardButton() const { return m_forward; }
    QString headerText() const;
    QString hintText() const;
    QString positionText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void choose(int option);
    void advance();
    void buildPage();
    void refresh();
    void focusCard();
    void submitIfDone(const std::optional<UserQuestionRequest::Answers>& answers);

    QuestionCardState m_state;
    TintColor m_tint;
    Submit m_submit;
    int m_builtPage = -1;
    QVBoxLayout* m_column;
    ComposerText* m_header;
    ComposerText* m_multiNote;
    ComposerText* m_position;
    ComposerText* m_question;
    QWidget* m_rows;
    QList<QAbstractButton*> m_options;
    QWidget* m_otherRow = nullptr;
    QLineEdit* m_other = nullptr;
    ComposerText* m_hint;
    QAbstractButton* m_back;
    QAbstractButton* m_forward;
};

// The conversation's first open question, above its composer; nothing while
// none is open. A card stays while the same question stays first.
class UserQuestionDock : public QWidget {
    Q_OBJECT
public:
    UserQuestionDock(HarnessSession& session, TintColor tint, QWidget* parent = nullptr);

    UserQuestionCard* card() const { return m_card; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void observe();
    void place();

    HarnessSession& m_session;
    TintColor m_tint;
    std::optional<QString> m_shownID;
    QPointer<UserQuestionCard> m_card;
    QPointer<UserQuestionCard> m_leaving;
    QVariantAnimation* m_transition;
};

} // namespace mirovanti
