#pragma once

#include "app/Phone/DevCommand.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <optional>

namespace mirovanti {

struct Project;
class WebController;

// What the stage area beside a project's conversations shows, one per
// project, made on first use and dropped with the project; never stored.
// A voice request that asks for a phone opens the phone panel of an Expo
// app. Main thread.
class HarnessStage : public QObject {
    Q_OBJECT
public:
    enum class Kind { none, browser };

    // The project's stage; a new one when the project's folder changed.
    static HarnessStage& stage(const Project& project);
    // The project's stage when it has one; never makes one.
    static HarnessStage* existing(const QUuid& projectID);
    // Drops and closes the project's stage.
    static void forget(const QUuid& projectID);
    // The first local development-server address in a text: localhost, then
    // 127.0.0.1, then 0.0.0.0 (shown as localhost).
    static std::optional<QString> localURL(const QString& text);

    HarnessStage(const QUuid& projectID, const QString& projectPath);

    const QUuid projectID;
    // The folder the stage belongs to.
    const QString projectPath;
    Kind kind() const { return m_kind; }
    WebController* browser() const;
    const std::optional<QString>& reason() const { return m_reason; }
    // The last address shown; the phone preview starts there when it has none saved.
    const std::optional<QString>& lastURL() const { return m_lastURL; }

    void setKind(Kind kind);
    // Puts a page on the stage (none drops it); the stage owns the page from
    // then on and remembers its address as the last one shown.
    void setBrowser(WebController* controller);
    // Why the stage shows its page, in the agent's words; none when it says nothing.
    void setReason(const std::optional<QString>& reason);
    // Stops (ending a reload after a crash) and drops the page shown on the
    // stage; the kind becomes none, the reason too.
    void close();
    // Opens the phone panel of the project's conversation when the text asks
    // for a phone and the project is an Expo app, which is looked for once,
    // off the window's thread; finished once the text was handled.
    QFuture<void> noticePrompt(const QString& text);

Q_SIGNALS:
    void changed();

private:
    // Stops the page and lets it go, keeping its address as the last one.
    void dropBrowser();
    // Opens the phone panel when the project's web app is an Expo app.
    void openPhoneOfWebApp();

    Kind m_kind = Kind::none;
    QPointer<WebController> m_browser;
    std::optional<QString> m_reason;
    std::optional<QString> m_lastURL;
    // The project's Expo web app, once looked for.
    std::optional<std::optional<DevCommand>> m_webApp;
};

} // namespace mirovanti
