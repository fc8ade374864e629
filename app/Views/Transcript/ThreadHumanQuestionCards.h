#pragma once

// The questions worker threads left for the person, near the end of the
// orchestrating conversation's transcript: for each, a link to the asking
// thread and a question card whose answer goes to that thread as a message.

#include "app/Harness/Parts/ThreadHumanQuestions.h"
#include "core/Harness/UserQuestionRequest.h"
#include "core/Models/TintColor.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace mirovanti {

class HarnessSession;
class UserQuestionCard;

class ThreadHumanQuestionCards : public QWidget {
    Q_OBJECT
public:
    ThreadHumanQuestionCards(HarnessSession& session, TintColor tint, QWidget* parent = nullptr);

    // The one-question request a card shows for an entry.
    static UserQuestionRequest request(const ThreadHumanQuestions::Entry& entry);
    // The shown entries' ids, in order.
    QStringList shownIDs() const;
    UserQuestionCard* card(const QString& entryID) const;
    bool isEmpty() const { return m_cards.isEmpty(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;

private:
    void refresh();

    HarnessSession& m_session;
    QPointer<HarnessSession> m_live;
    TintColor m_tint;
    QVBoxLayout* m_column;
    // Entry id → its card's block (link and card).
    QList<std::pair<QString, QWidget*>> m_cards;
};

} // namespace mirovanti
