#pragma once

#include "app/Meet/MeetLobbyState.h"
#include "app/Meet/MeetSession.h"
#include "app/Models/Project.h"
#include "core/Meet/MeetStore.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;

namespace mirovanti {

class Defaults;
class LiveVoiceKeyStorage;
class MeetLobbyView;
class ProjectHost;
class Spinner;
class SymbolView;

// A project's Meet tab: the lobby while the project has no meeting, its
// room while it has one. Entering builds, registers and starts the meeting,
// or says why it cannot start; the meeting outlives this view.
class MeetSectionView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // The Gemini key, for the lobby (each meeting reads its own).
        std::shared_ptr<const LiveVoiceKeyStorage> keyStorage;
        Defaults* defaults = nullptr;
        // Where meetings are saved and the recent ones read.
        MeetStore store;
        MeetSession::Clock now = [] { return QDateTime::currentDateTime(); };
        // Each meeting's voice client; none: Gemini Live with the keychain's key and the sound devices.
        std::function<std::unique_ptr<MeetVoiceClient>(LiveVoiceToolset toolset)> makeVoice;
    };
    // The program's own: the keychain's key, the standard defaults, the meetings folder.
    static Services standardServices();

    explicit MeetSectionView(Project project, QWidget* parent = nullptr);
    MeetSectionView(Project project, Services services, QWidget* parent = nullptr);
    ~MeetSectionView() override;

    MeetLobbyState& lobbyState() { return *m_state; }
    MeetLobbyView* lobby() const;
    QWidget* room() const { return m_room; }
    // The room coming in or going out; none at rest or under reduced motion.
    QVariantAnimation* roomTransition() const { return m_roomTransition; }
    // What the notice pill says now; empty while it is hidden.
    QString noticeText() const;
    bool noticeSpins() const;

    // The reason entering cannot happen yet, none when it can.
    std::optional<QString> blockedReason() const;
    // The machine the project lives on, none while its server is not connected.
    std::shared_ptr<ProjectHost> host() const;
    void enter(MeetLobbyChoice choice);
    void leave(const std::shared_ptr<MeetSession>& session);
    // Reads the newest five meetings off the GUI thread; the future ends once they are published.
    QFuture<void> reloadRecent();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool isRemote() const;
    // Lobby or room, as the registry says.
    void refresh();
    void refreshNotice();
    QWidget* makeRoom(const std::shared_ptr<MeetSession>& session);
    // Fades the room in or out with a scale from 98.5 %; one going out is deleted at the end.
    void transition(QWidget* room, bool in);

    Project m_project;
    Services m_services;
    std::unique_ptr<MeetLobbyState> m_state;
    QPointer<MeetLobbyView> m_lobby;
    QPointer<QWidget> m_room;
    QPointer<QVariantAnimation> m_roomTransition;
    std::weak_ptr<MeetSession> m_shown;
    std::optional<QString> m_notice;
    quint64 m_recentGeneration = 0;
    QWidget* m_pill;
    Spinner* m_pillSpinner;
    SymbolView* m_pillWarning;
    QLabel* m_pillText;
};

} // namespace mirovanti
