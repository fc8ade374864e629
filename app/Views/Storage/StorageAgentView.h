#pragma once

// The storage agent's chat column: a title bar with the agent's state and the
// two conversation controls, the transcript (the person's messages, replies,
// tool calls and notes), and the composer with the engine and model choice
// and a send button that stops the turn while the agent works. The column
// keeps no conversation of its own: it reads the session and its transcript
// and calls them. Main thread only.

#include <QPointer>
#include <QWidget>
#include <map>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace mirovanti {

class MarkdownText;
class StorageAgentSession;
struct BrisentaItem;
class StorageAgentRow;
class SendStopButton;

class StorageAgentView : public QWidget {
    Q_OBJECT
public:
    explicit StorageAgentView(StorageAgentSession& session, QWidget* parent = nullptr);

    static inline const QStringList suggestions { QStringLiteral("What is taking the most space?"),
                                                  QStringLiteral("What can I safely delete right now?"),
                                                  QStringLiteral("Explain System Data") };

    // What the column shows, for its host and tests.
    QLabel* badge() const { return m_badge; }
    QToolButton* endButton() const { return m_end; }
    QToolButton* newButton() const { return m_new; }
    QWidget* emptyState() const { return m_empty; }
    QList<QAbstractButton*> suggestionButtons() const;
    std::vector<StorageAgentRow*> rows() const;
    QPlainTextEdit* field() const { return m_field; }
    QAbstractButton* sendButton() const;
    QToolButton* modelPill() const { return m_pill; }
    // The popover while it is open.
    QWidget* modelPopover() const { return m_popover; }
    // The list's glide to its end after a new row.
    QVariantAnimation* scrollMotion() const { return m_scrollMotion; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Colours what does not draw itself from the palette (after a change of scheme).
    void recolour();
    void refresh();
    void refreshComposer();
    void fitField();
    void submit(const QString& text);
    void pressSend();
    void showModels();
    void scrollToEnd();

    // How the list keeps its end in view after a change: a new row glides there, streaming text jumps.
    enum class Follow { none, jump, glide };

    StorageAgentSession& m_session;
    QLabel* m_mark;
    QLabel* m_badge;
    QWidget* m_divider;
    QToolButton* m_end;
    QToolButton* m_new;
    QScrollArea* m_scroll;
    QVBoxLayout* m_list;
    QWidget* m_empty;
    std::map<QString, StorageAgentRow*> m_rows;
    QPlainTextEdit* m_field;
    QToolButton* m_pill;
    SendStopButton* m_send;
    // Cleared by Qt when the popover goes, also while this view is destroyed, when no slot of it may run.
    QPointer<QWidget> m_popover;
    qsizetype m_shownCount = 0;
    QString m_lastText;
    bool m_listed = false;
    Follow m_follow = Follow::none;
    QVariantAnimation* m_scrollMotion;
};

// One transcript row; a tool row folds its result away.
class StorageAgentRow : public QWidget {
    Q_OBJECT
public:
    StorageAgentRow(const BrisentaItem& item, QWidget* parent = nullptr);
    void setItem(const BrisentaItem& item);

    // The detail a tool row shows beside its name; empty without one.
    static QString toolDetail(const BrisentaItem& item);
    QString shownText() const;
    QString shownDetail() const;
    QAbstractButton* disclosure() const { return m_disclosure; }
    bool isExpanded() const { return m_expanded; }
    QLabel* result() const { return m_result; }
    QVariantAnimation* unfolding() const { return m_unfold; }

private:
    void build(const BrisentaItem& item);
    // Shows or hides the result as `m_expanded` says, unfolding it when asked.
    void showResult(bool unfold);

    int m_kind;
    QLabel* m_text = nullptr;
    MarkdownText* m_markdown = nullptr;
    QAbstractButton* m_disclosure = nullptr;
    QLabel* m_chevron = nullptr;
    QLabel* m_dot = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_result = nullptr;
    QVariantAnimation* m_unfold = nullptr;
    bool m_expanded = false;
};

} // namespace mirovanti
