#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

class LoopbackHttpServer;

// The one-shot listener of a browser sign-in: it opens the design service's
// sign-in page with a callback on 127.0.0.1 and waits for the browser to come
// back with the session token. The callback's path carries a secret of this
// sign-in alone, so no other program or page of this computer can hand in a
// token of its own; every other request is answered 404 and the wait goes on.
class BrisentaLoginServer : public QObject {
public:
    // Called once: the token, or why there is none. The listener is closed
    // by then.
    using Done = std::function<void(const std::optional<QString>& token, const QString& failure)>;

    explicit BrisentaLoginServer(QObject* parent = nullptr);
    ~BrisentaLoginServer() override;

    void capture(const QUrl& origin, const std::function<void(const QString&)>& openBrowser,
                 std::chrono::milliseconds deadline, Done done);

    // `origin` + "/auth/google?redirect=" + the callback with only ASCII
    // letters and digits left as they are.
    static QString signInAddress(const QUrl& origin, const QString& callback);

private:
    void finish(const std::optional<QString>& token, const QString& failure);
    std::optional<QString> tokenIn(const QString& target) const;

    std::unique_ptr<LoopbackHttpServer> m_server;
    QTimer m_deadline;
    QByteArray m_secret;
    Done m_done;
};

} // namespace mirovanti
