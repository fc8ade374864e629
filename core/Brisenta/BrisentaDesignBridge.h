#pragma once

// The running app's end of `design_pick`: an HTTP listener on 127.0.0.1 that
// takes the canvas design server's picks to the picker and answers with the
// person's choice. The server finds it through "mcp/design-endpoint.json"
// (app, pid, port and a token made once per launch; 0600 in a 0700 folder).
// Every answer is status 200 with a JSON body; failures are told in its
// "error". Main thread.

#include "core/Foundation/Json.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace mirovanti {

class BrisentaPicker;
class LoopbackHttpServer;

class BrisentaDesignBridge : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(const Json& answer)>;
    // Answers one authorised call: its route and its body object.
    using Handler = std::function<void(const QString& route, const Json& body, Answer answer)>;

    static BrisentaDesignBridge& shared();
    // The app has one, `shared()`, writing the support folder's endpoint file;
    // tests make their own.
    explicit BrisentaDesignBridge(QString endpointFile, QObject* parent = nullptr);
    ~BrisentaDesignBridge() override;

    // The pick route over the shared picker.
    void install();
    // Listens once and writes the endpoint file; a second start does nothing.
    void start();

    quint16 port() const { return m_port; }
    const QString& token() const { return m_token; }

    // "pick" to the picker; any other route is an unknown call.
    static Handler pickHandler(BrisentaPicker& picker);

    Handler handler;

private:
    void writeEndpoint() const;

    QString m_endpointFile;
    QString m_token;
    quint16 m_port = 0;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

} // namespace mirovanti
