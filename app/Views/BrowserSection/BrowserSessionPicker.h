#pragma once

#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "core/Models/TintColor.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace mirovanti {

class HarnessSession;

// One line of plain text, coloured from the palette at each paint (so it
// follows the appearance): primary, the faint secondary (at 65 %), or a tint.
class BrowserToneLabel : public QLabel {
public:
    enum class Tone { primary, faint };
    BrowserToneLabel(const QString& text, const QFont& font, Tone tone, QWidget* parent = nullptr);
    // None: the label's tone.
    void setTint(std::optional<TintColor> tint);
    QColor color() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone m_tone;
    std::optional<TintColor> m_tint;
};

// A row's status line: "Waiting for you" while an approval waits, "Finishing
// its turn" while a session that is not the current one is busy, else how
// long ago the session last changed. It follows the conversation and its
// journal, which may go away with a deleted session.
class BrowserSessionStatus : public BrowserToneLabel {
public:
    struct Text {
        QString text;
        // None: the line's own colour.
        std::optional<TintColor> tint;
        bool operator==(const Text&) const = default;
    };
    static Text statusText(const HarnessSession* session, bool current, const QDateTime& updated, const QDateTime& now);

    BrowserSessionStatus(HarnessSession* session, bool current, QDateTime updated, std::function<QDateTime()> now,
        QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<HarnessSession> m_session;
    bool m_current;
    QDateTime m_updated;
    std::function<QDateTime()> m_now;
};

// A chromeless button showing one line of plain text, elided with the whole
// text in its tooltip.
class BrowserPlainTextButton : public QAbstractButton {
public:
    BrowserPlainTextButton(const QString& text, QFont font, QWidget* parent = nullptr);
    void setTint(const std::optional<TintColor>& tint);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<TintColor> m_tint;
};

// One stored session in the picker: its engine, title (or the rename field),
// account and status, and its pencil and trash (or the delete confirmation).
class BrowserSessionRow : public QWidget {
public:
    QUuid id;
    BrowserPlainTextButton* title = nullptr;
    QLineEdit* renameField = nullptr;
    BrowserToneLabel* account = nullptr;
    BrowserSessionStatus* status = nullptr;
    QAbstractButton* pencil = nullptr;
    QAbstractButton* trash = nullptr;
    BrowserToneLabel* deleteQuestion = nullptr;
    QAbstractButton* yes = nullptr;
    QAbstractButton* no = nullptr;

    // Lit (and showing pencil and trash) while hovered; lit while current.
    BrowserSessionRow(
        const QUuid& id, bool current, std::function<void(bool hovered)> hover, QWidget* parent = nullptr);
    bool isLit() const { return m_current || m_hovered; }
    void setHovered(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_current;
    bool m_hovered = false;
    std::function<void(bool)> m_hover;
};

// The browser agent's sessions, today's first and then "Earlier": each is
// switched to, renamed or deleted here, and a new one started. It keeps only
// what is being edited; everything else comes from the store at each change.
// The store's clock is its "now".
class BrowserSessionPicker : public QWidget {
public:
    static constexpr int pickerWidth = 340;
    static constexpr int listHeightLimit = 380;

    BrowserSessionPicker(BrowserAgentSessions& sessions, std::function<void()> dismiss, QWidget* parent = nullptr);

    // The name of the entry's engine account.
    static QString account(const BrowserAgentSessions::Entry& entry);
    // "now" for less than a minute ago and for a future date, else the
    // abbreviated phrase ("5 min. ago").
    static QString relative(const QDateTime& date, const QDateTime& now);

    // The group headings shown, in order.
    QStringList headings() const;
    // The ids of the rows, in order.
    std::vector<QUuid> rowIDs() const;
    BrowserSessionRow* row(const QUuid& id) const;
    QAbstractButton* newSessionButton() const { return m_newSession; }
    BrowserToneLabel* newSessionHint() const { return m_hint; }

    QSize sizeHint() const override;

private:
    void rebuild();
    void build();
    // The heading and rows of one group; nothing when no entry qualifies.
    void group(const QString& title, bool today);
    BrowserSessionRow* makeRow(const BrowserAgentSessions::Entry& entry);
    void setHovered(const QUuid& id, bool hovered);
    void startRename(const BrowserAgentSessions::Entry& entry);
    void commitRename(const QUuid& id);
    void cancelRename();
    void setDeleting(std::optional<QUuid> id);

    BrowserAgentSessions& m_sessions;
    std::function<void()> m_dismiss;
    std::optional<QUuid> m_renaming;
    QString m_renameText;
    std::optional<QUuid> m_deleting;
    std::optional<QUuid> m_hovered;
    bool m_renameFocused = false;

    QWidget* m_list;
    QVBoxLayout* m_listColumn;
    QWidget* m_scroll;
    QAbstractButton* m_newSession;
    BrowserToneLabel* m_hint = nullptr;
    std::vector<QWidget*> m_shown;
    QStringList m_headings;
    std::vector<BrowserSessionRow*> m_rows;
    bool m_building = false;
    bool m_buildAgain = false;
};

} // namespace mirovanti
