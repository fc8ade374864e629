#pragma once

#include "app/Harness/Threads/ThreadCardModel.h"
#include "app/Models/Project.h"
#include "app/Views/Handoff/HandoffRecipientPicker.h"
#include "app/Widgets/ToolbarPopoverButton.h"
#include "core/Session/ThreadActivity.h"

#include <QAbstractButton>
#include <QPointer>
#include <functional>
#include <optional>

class QLabel;

namespace mirovanti {

class ElidedLabel;
class HarnessSession;
class ProviderChipLogoView;
class StatusRing;
class SymbolButton;
class SymbolView;
class ThreadActivityStatus;

// One thread in a list of threads: its status ring, title, engine mark and
// model, the question mark while it asks the person something, the agent it
// runs as, and its status line. A click opens it; under the pointer it
// offers closing and, for a thread in an isolated workspace of a team
// project while the person is signed in, the hand-off: its button opens the
// recipient picker under it.
class HarnessThreadCard : public QAbstractButton {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onSelect;
        std::function<void()> onClose;
    };

    // `project` is given only where the card may offer the hand-off.
    HarnessThreadCard(HarnessSession& thread, QColor tint, std::optional<Project> project, Actions actions,
                      QWidget* parent = nullptr);

    HarnessSession* thread() const;
    // Reads the thread again, with its activity as the panel worked it out.
    void refresh(const ThreadActivity& activity);

    bool isHovering() const { return m_hovering; }
    QColor background() const;
    QColor border() const;
    std::optional<QString> handoffTeam() const;
    // What the hand-off's picker reaches; tests bring their own.
    HandoffRecipientPicker::Services handoffServices;
    // The recipient picker while it shows; none otherwise.
    HandoffRecipientPicker* recipientPicker() const;

    // ---- Parts, for tests ----------------------------------------------------------
    StatusRing* ring() const { return m_ring; }
    ElidedLabel* titleLabel() const { return m_title; }
    QLabel* modelLabel() const { return m_model; }
    SymbolView* questionMark() const { return m_questionMark; }
    QLabel* agentChip() const { return m_agent; }
    ThreadActivityStatus* status() const { return m_status; }
    SymbolButton* handoffButton() const { return m_handoff; }
    SymbolButton* closeButton() const { return m_close; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);
    void showButtons();
    void pickRecipient();
    void recolor();

    QPointer<HarnessSession> m_thread;
    QColor m_tint;
    std::optional<Project> m_project;
    bool m_hovering = false;
    HarnessProvider m_provider;
    // The thread changed since its title, engine, model and agent were read.
    bool m_identityStale = true;
    // What the card's own fill and edge were last drawn from.
    std::pair<ThreadCardModel::Fill, bool> m_face {ThreadCardModel::Fill::rest, false};

    StatusRing* m_ring;
    ElidedLabel* m_title;
    QWidget* m_identity;
    ProviderChipLogoView* m_logo;
    QLabel* m_model;
    SymbolView* m_questionMark;
    QLabel* m_agent;
    ThreadActivityStatus* m_status;
    SymbolButton* m_handoff;
    SymbolButton* m_close;
    ToolbarPopoverPresenter m_picker;
};

} // namespace mirovanti
