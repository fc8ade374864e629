#pragma once

#include "app/Brisenta/BrisentaCloud.h"

#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace mirovanti {

class ActionButton;
class Spinner;

// The sheet in which the open canvas is shared: its public link (publish,
// update, copy, open, unpublish) and the design-service account with its
// teams, their members, invitations and joining a team. It does no network
// work of its own: the account is the shared BrisentaCloud, and the public
// link is what its host hands it.
class BrisentaTeamPanel : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        // Publishes the open canvas, or again; none: no public link section.
        std::function<void()> publish;
        std::optional<QString> publishedURL;
        bool isPublishing = false;
        // Withdraws the link; none: no "Unpublish".
        std::function<void()> onUnpublish;
        // Why the last publish, withdrawal or read of the link failed.
        std::optional<QString> publishFailure;
    };

    BrisentaTeamPanel(Inputs inputs, BrisentaCloud& cloud, QWidget* parent = nullptr);

    void setPublishedURL(const std::optional<QString>& url);
    void setPublishing(bool publishing);
    void setPublishFailure(const std::optional<QString>& failure);

    // Opens an http or https address with the system's handler; tests
    // replace it.
    std::function<void(const QUrl&)> openAddress;

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showPublishSection();
    void showAccount();
    QWidget* signedOutView();
    QWidget* signedInView(const BrisentaAccount& account);
    QWidget* teamsSection();
    QWidget* teamDetail(const BrisentaTeam& team);
    QWidget* joinSection();
    void pressTeam(const QString& teamID);

    Inputs m_inputs;
    BrisentaCloud& m_cloud;
    QWidget* m_publishSection = nullptr;
    QVBoxLayout* m_publishLayout = nullptr;
    QVBoxLayout* m_accountLayout = nullptr;
    QLabel* m_failure = nullptr;

    QString m_newTeamName;
    QString m_joinValue;
    std::optional<QString> m_selectedTeam;
    QList<BrisentaMember> m_members;
    QString m_inviteEmail;
    QString m_inviteRole = QStringLiteral("editor");
    std::optional<QString> m_inviteLink;
};

} // namespace mirovanti
