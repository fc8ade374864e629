/*
 * Builds the one content widget that an item's kind calls for and lets it fill the row. Kinds with
 * nothing to show leave the content null, and the row then has zero height. A layout request from
 * the content is answered by fitting it again and passing the request up, so that the holder
 * measures the row anew.
 */
#include "app/Views/Transcript/HarnessChatRow.h"

#include "app/Views/Transcript/FoldedLine.h"
#include "app/Views/Transcript/NoteLine.h"
#include "app/Views/Transcript/TranscriptTurns.h"
#include "core/Transcript/HarnessTranscript.h"

#include <QEvent>

namespace mirovanti {

HarnessChatRow::HarnessChatRow(const HarnessItem& item, std::vector<HarnessItem> children, const QString& key,
                               const TranscriptContext& context, QWidget* parent)
    : QWidget(parent)
{
    // Moves `children` out, so it can run once at most; the switch takes a single branch.
    const auto folded = [&] {
        return new FoldedLine(FoldedLineModel::single(item, context->tint, std::move(children)), key, context, this);
    };
    switch (item.kind()) {
    case HarnessItem::Kind::user:
        m_content = new UserTurn(item.spokenText(), item.attachments(), key, context, this);
        break;
    case HarnessItem::Kind::context:
        if (auto message = item.threadMessage())
            m_content = new ThreadMessageTurn(std::move(*message), key, context, this);
        else if (!item.foldedText().isEmpty())
            m_content = folded();
        break;
    case HarnessItem::Kind::assistant: m_content = new AssistantTurn(item.text(), context, this); break;
    case HarnessItem::Kind::thinking:
        if (!item.text().isEmpty())
            m_content = folded();
        break;
    case HarnessItem::Kind::tool:
        if (HarnessTranscript::isShown(item))
            m_content = folded();
        break;
    case HarnessItem::Kind::note: m_content = new NoteLine(item, key, context, this); break;
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool HarnessChatRow::isEmpty() const
{
    // Notes and replies get a widget even without text, so they are asked themselves; for the
    // other kinds a null content is the answer.
    if (const auto* note = qobject_cast<NoteLine*>(m_content))
        return note->isEmpty();
    if (const auto* reply = qobject_cast<AssistantTurn*>(m_content))
        return reply->text().isEmpty();
    return m_content == nullptr;
}

int HarnessChatRow::heightForWidth(int width) const
{
    return m_content ? m_content->heightForWidth(width) : 0;
}

QSize HarnessChatRow::sizeHint() const
{
    return {480, heightForWidth(480)};
}

bool HarnessChatRow::event(QEvent* event)
{
    // No QLayout stands between row and content, so the row refits the content itself and tells
    // its own parent through updateGeometry.
    if (event->type() == QEvent::LayoutRequest) {
        resizeEvent(nullptr);
        updateGeometry();
    }
    return QWidget::event(event);
}

void HarnessChatRow::resizeEvent(QResizeEvent*)
{
    if (m_content)
        m_content->setGeometry(rect());
}

} // namespace mirovanti
