#pragma once

#include "app/Web/BrowserAgentActivity.h"
#include "core/Harness/HarnessProvider.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace mirovanti {

// The engine's colour where a browser agent view marks it: Claude purple,
// Codex green, Gemini cyan.
QColor browserEngineTint(HarnessProvider provider, const QPalette& palette);

// How the latest request was decided, in one line.
class BrowserApprovalResult : public QWidget {
    Q_OBJECT
public:
    BrowserApprovalResult(const BrowserAgentActivity::Approval& approval, bool approved, QWidget* parent = nullptr);

    static QString text(const BrowserAgentActivity::Approval& approval, bool approved);
    const QString& shownText() const { return m_text; }

private:
    QString m_text;
};

// The browser command the journal's gate holds, approved with Return or
// declined with Escape while the card has the focus, with how many more
// wait; else the latest decision; else nothing (the card hides). It changes
// the journal only through `resolve`.
class BrowserApprovalCard : public QWidget {
    Q_OBJECT
public:
    BrowserApprovalCard(BrowserAgentActivity& activity, QColor tint, QWidget* parent = nullptr);

    // The colour of the dot before the host.
    void setTint(const QColor& tint);

    // "+3 waiting"; empty with nothing queued.
    static QString badgeText(std::size_t queued);
    // "Matched “pay” · Ask first", or "Ask first" without a matched rule.
    static QString ruleText(const std::optional<QString>& matchedRule);
    // The host, an em dash and the target.
    static QString hostText(const BrowserAgentActivity::Approval& approval);

    // What is shown now: the pending card, the result line, or neither.
    QWidget* pendingCard() const { return m_pendingCard; }
    BrowserApprovalResult* resultLine() const { return m_result; }
    // A change of what it shows is still being drawn.
    bool isChanging() const;

private:
    void refresh();
    void animateIn(QWidget* shown, bool fromBottom);
    void animateOut(QWidget* old, bool toBottom, int heightBefore);

    BrowserAgentActivity& m_activity;
    QColor m_tint;
    QWidget* m_pendingCard = nullptr;
    BrowserApprovalResult* m_result = nullptr;
    // What the card was built for: the pending request and the queue's length, or the decision.
    QString m_shownKey;
};

} // namespace mirovanti
