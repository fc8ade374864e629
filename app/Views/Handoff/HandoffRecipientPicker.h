#pragma once

#include "app/Brisenta/BrisentaCloud.h"
#include "app/Models/Project.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace mirovanti {

class HandoffSender;
class HarnessSession;
class Spinner;

// Where the picker's members come from and who starts the hand-off; tests bring their own.
struct HandoffPickerServices {
    BrisentaCloud* account = nullptr; // none: the shared account
    HandoffSender* sender = nullptr; // none: the shared sender
};

// Where the person chooses the teammate who receives a thread: the team's
// members who may take a hand-off, loaded each time it shows. Choosing one
// starts the hand-off; a refusal stays on show and another choice may follow.
class HandoffRecipientPicker : public QWidget {
public:
    struct Recipients {
        QList<BrisentaMember> eligible;
        bool hidViewers = false;
    };
    // The members other than `excluding`, viewers left out, in their order.
    static Recipients recipients(const QList<BrisentaMember>& members, const std::optional<QString>& excluding);

    using Services = HandoffPickerServices;

    // `onDone` runs once the hand-off has started.
    HandoffRecipientPicker(HarnessSession& session, Project project, QString teamID, std::function<void()> onDone,
                           Services services = {}, QWidget* parent = nullptr);

    // ---- Parts, for tests ---------------------------------------------------------------
    // The member rows in order; empty while loading.
    QList<QWidget*> rows() const { return m_rows; }
    Spinner* loading() const { return m_loading; }
    QLabel* emptyText() const { return m_empty; }
    QLabel* viewersNote() const { return m_viewers; }
    QLabel* failureLine() const { return m_failure; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void loaded(const QList<BrisentaMember>& members);
    void choose(const BrisentaMember& member);
    void recolor();

    QPointer<HarnessSession> m_session;
    Project m_project;
    QString m_teamID;
    std::function<void()> m_onDone;
    BrisentaCloud& m_account;
    HandoffSender& m_sender;
    int m_load = 0; // the load whose answer counts

    QVBoxLayout* m_column;
    Spinner* m_loading;
    QLabel* m_empty;
    QWidget* m_list;
    QList<QWidget*> m_rows;
    QLabel* m_viewers;
    QLabel* m_failure;
};

} // namespace mirovanti
