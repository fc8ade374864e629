/*
 * Keeps a column of question blocks in step with the session's open thread questions. A change to
 * the questions or to the threads leads to refresh, which keeps the blocks of entries still open,
 * builds blocks for new ones and deletes the rest. In each block a link selects the asking thread,
 * and a card sends its answer back through the session. The session is not owned; m_live tells
 * whether it still exists.
 */
#include "app/Views/Transcript/ThreadHumanQuestionCards.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Transcript/TranscriptParts.h"
#include "app/Views/Transcript/UserQuestionCard.h"

#include <QEvent>
#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace mirovanti {

namespace {

// The asking thread's title with an arrow, in the tint.
class ThreadLinkButton : public PlainButton {
public:
    ThreadLinkButton(const QString& title, TintColor tint, QWidget* parent) : PlainButton(parent), m_tint(tint)
    {
        setText(title);
        setFont(systemFont(11, QFont::DemiBold));
    }
    // The gap of 5 and the arrow's 11 match paintEvent. A title 80.3 px wide gives 96.3, rounded
    // up to 97 so the arrow is not cut.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return {int(std::ceil(metrics.horizontalAdvance(text()) + 5 + 11)), int(std::ceil(metrics.height()))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor color = systemColor(m_tint, palette());
        painter.setPen(color);
        const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
        painter.drawText(QRectF(0, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        ComposerStyle::drawSymbol(painter, QRectF(textWidth + 5, 0, 11, height()), QStringLiteral("arrow.up.forward"),
                                  10, color, this);
    }

private:
    TintColor m_tint;
};

} // namespace

ThreadHumanQuestionCards::ThreadHumanQuestionCards(HarnessSession& session, TintColor tint, QWidget* parent)
    : QWidget(parent), m_session(session), m_live(&session), m_tint(tint), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    connect(&session.threadHumanQuestions, &ThreadHumanQuestions::changed, this, &ThreadHumanQuestionCards::refresh);
    connect(&session, &QObject::destroyed, this, &QObject::deleteLater);
    // A worker that closes takes its questions off the list.
    connect(&HarnessThreads::shared(), &HarnessThreads::revisionChanged, this, &ThreadHumanQuestionCards::refresh);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    refresh();
}

// The question's text is also the key refresh looks the answer up by, so it must be copied from
// the entry unchanged.
UserQuestionRequest ThreadHumanQuestionCards::request(const ThreadHumanQuestions::Entry& entry)
{
    UserQuestionRequest request;
    request.id = entry.id;
    request.answersAsTurn = true;
    request.source = UserQuestionRequest::Source::inferred;
    UserQuestionRequest::Question question;
    question.question = entry.question;
    question.header = UserQuestionRequest::header(QStringLiteral("Thread question"), request.source, true);
    for (const QString& option : entry.options)
        question.options.push_back({option, QString()});
    request.questions.push_back(std::move(question));
    return request;
}

QStringList ThreadHumanQuestionCards::shownIDs() const
{
    QStringList ids;
    for (const auto& [id, block] : m_cards)
        ids << id;
    return ids;
}

// Null when no block is shown for the id. The card is a child of its block, beside the link, so
// the search by type finds it.
UserQuestionCard* ThreadHumanQuestionCards::card(const QString& entryID) const
{
    for (const auto& [id, block] : m_cards)
        if (id == entryID)
            return block->findChild<UserQuestionCard*>();
    return nullptr;
}

// While the loop runs, m_cards shrinks to the entries that are no longer open, and kept grows in
// the order of the open list. With A, B, C shown and C, A, D open, C and A keep their widgets, D
// gets a new block and B is deleted. Reusing the widget means that whatever a card holds survives
// the refresh.
void ThreadHumanQuestionCards::refresh()
{
    // deleteLater runs only when control returns to the event loop, so a thread change can still
    // arrive after the session is gone. m_session must not be touched then.
    if (!m_live)
        return;
    const std::vector<ThreadHumanQuestions::Entry> open = m_session.openThreadQuestions();
    QList<std::pair<QString, QWidget*>> kept;
    for (const ThreadHumanQuestions::Entry& entry : open) {
        const auto existing = std::find_if(m_cards.begin(), m_cards.end(), [&](const auto& c) { return c.first == entry.id; });
        if (existing != m_cards.end()) {
            kept << *existing;
            m_cards.erase(existing);
            continue;
        }
        auto* block = new QWidget(this);
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(8);
        auto* link = new ThreadLinkButton(entry.title, m_tint, block);
        const QUuid thread = entry.threadID;
        connect(link, &QAbstractButton::clicked, this,
                [this, thread] { HarnessSession::select(thread, m_session.projectID); });
        column->addWidget(link, 0, Qt::AlignLeft);
        // The entry is captured by value because the list it comes from is gone when the person
        // answers. If the answers hold nothing under this question, nothing is sent.
        column->addWidget(new UserQuestionCard(request(entry), m_tint, [this, entry](const auto& answers) {
            if (const auto answer = answers.constFind(entry.question); answer != answers.cend())
                m_session.answerThreadHumanQuestion(entry, *answer);
        }, block));
        kept << std::pair {entry.id, block};
    }
    for (const auto& [id, block] : m_cards)
        delete block;
    m_cards = kept;
    // addWidget only appends, so all blocks are taken out first and put back in the new order. For
    // a block just built the removal does nothing, as it is not in the column yet.
    for (const auto& [id, block] : m_cards)
        m_column->removeWidget(block);
    for (const auto& [id, block] : m_cards)
        m_column->addWidget(block);
    updateGeometry();
}

// With no questions the widget asks for no height, so it leaves no gap in the transcript.
int ThreadHumanQuestionCards::heightForWidth(int width) const
{
    return m_cards.isEmpty() ? 0 : layoutHeightForWidth(*m_column, width);
}

bool ThreadHumanQuestionCards::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A block that changes its height shows up here as a layout request; this makes the outer
    // layout ask heightForWidth again.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return handled;
}

} // namespace mirovanti
