#pragma once

#include "core/Harness/HarnessProvider.h"
#include "app/Harness/Session/EngineProfileSwitch.h"
#include "app/Models/EngineUsageState.h"

#include <QAbstractButton>
#include <QPointer>
#include <optional>

namespace mirovanti {

class ProjectWorkspace;
class RemoteEngineSignInSheet;
struct Project;
struct EngineAccountLogoContent;

// One engine's account in the workspace header: the engine's mark, the
// account's name (when there is room), whether it is signed in and its
// usage; a click opens the popover that switches the project's account and
// shows the limits and, for a server project, the account on the server.
class EngineAccountPill : public QAbstractButton {
    Q_OBJECT
public:
    EngineAccountPill(ProjectWorkspace& workspace, HarnessProvider provider, bool showsName, QWidget* parent = nullptr);

    HarnessProvider provider() const { return m_provider; }
    // The account as shown: the profile's name (and Claude's e-mail), or the server's state text.
    QString accountName() const;
    bool isSignedIn() const;
    std::optional<EngineUsageState> usageState() const;
    // "Loading usage limits…", a state's message, or none.
    std::optional<QString> usageNote() const;
    // What the pill's logo shows: the account, its sign-in and its usage ring.
    EngineAccountLogoContent logo() const;
    // The tooltip: the logo's summary, or that the project's server is not in the Hosts list.
    QString summary(const EngineAccountLogoContent& logo) const;
    // Switches the project to the account, already confirmed.
    void choose(const QUuid& profileID, EngineProfileSwitch::Scope scope);
    // Builds and opens the popover.
    void openPopover();
    class QMenu* popover() const { return m_popover; }
    // The sheet that signs the account in on the project's server, while up.
    RemoteEngineSignInSheet* remoteSignInSheet() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString shownText() const;
    // The summary as the tooltip and the profile it shows in the name.
    void showLogo(const EngineAccountLogoContent& content);
    // The engine's account picker for the project, inside the popover.
    QWidget* makePicker(const Project& project);
    // The engine's sign-in sheet for the account, over the pane.
    void signIn(const QUuid& profileID);
    // Presents the sign-in on the server for the account the project runs there.
    void signInOnServer();
    // Reads the server's account again when the project is on a connected server.
    void refreshRemoteAccount();

    ProjectWorkspace& m_workspace;
    HarnessProvider m_provider;
    bool m_showsName;
    class QMenu* m_popover = nullptr;
    QPointer<RemoteEngineSignInSheet> m_remoteSignIn;
};

} // namespace mirovanti
