#pragma once

#include "app/Phone/DevServer.h"
#include "app/Phone/PhoneDevice.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <memory>

class QWebEngineProfile;

namespace mirovanti {

struct Project;
class WebController;

// The phone preview of one project: the page shown in the drawn phone, the
// device it is laid out for, whether the status bar shows, the colours
// sampled from the page, and the project's development server. One per
// project, made on first use. Main thread; what it publishes emits `changed`.
class PhoneStage : public QObject {
    Q_OBJECT
public:
    // The project's stage, made on first use, holding the project's server.
    static PhoneStage& stage(const Project& project);

    // `lastStageAddress` is where the project's stage browser was last, when it was.
    PhoneStage(const QUuid& projectID, const QString& projectPath, std::shared_ptr<DevServer> server,
               const std::optional<QString>& lastStageAddress, QObject* parent = nullptr);
    ~PhoneStage() override;

    const QUuid projectID;
    // A stage asked for with another path (the project moved) is replaced.
    const QString projectPath;
    DevServer& server() const { return *m_server; }

    const QString& address() const { return m_address; }
    const PhoneDevice& device() const { return m_device; }
    void setDevice(const PhoneDevice& device);
    bool showsChrome() const { return m_showsChrome; }
    void setShowsChrome(bool shows);
    QColor topTint() const { return m_topTint; }
    QColor bottomTint() const { return m_bottomTint; }
    // None before the first address is shown.
    WebController* web() const;

    // The factor the panel draws the device at; one that is not above 0, or
    // within 0.001 of the current, is ignored.
    void zoom(double scale);
    double scale() const { return m_scale; }
    // The page's zoom: the scale kept within 0.1 and 3.0.
    double pageZoom() const;
    // The page laid out at the device's width inside the drawn phone. The
    // engine takes no zoom under 0.25: a page in a smaller phone gets the
    // rest as a zoom of its own document.
    void applyZoom();
    // Trims the address; an empty one changes nothing. Stores it and loads it.
    void show(const QString& address);
    // Shows the address when it differs from the one shown or no page is loaded yet.
    void follow(const QString& address);
    // Reloads the page, or shows the address again when none is loaded.
    void reload();
    // Reads the page's colours at its top and bottom for the status bar and home strip.
    void sampleBackground();
    // Stops the page and drops it.
    void close();

    // A computed CSS colour, opaque; none for fewer than three numbers or an alpha of 0.05 or less.
    static std::optional<QColor> parse(const QString& css);
    // The zoom the engine is given and the one the document gets for a frame scale.
    static std::pair<double, double> zooms(double scale);
    // The website data the phone's pages load on, with a phone's user agent.
    static QWebEngineProfile* phoneProfile();
    // Drops every stage, its page and its server, and the phone's website
    // data: the quit sequence ends them while the application exists.
    static void closeAll();

Q_SIGNALS:
    void changed();

private:
    QString key(const char* prefix) const;
    void applyDocumentZoom();

    std::shared_ptr<DevServer> m_server;
    double m_scale = 1;
    QString m_address;
    PhoneDevice m_device;
    bool m_showsChrome = true;
    QColor m_topTint = Qt::white;
    QColor m_bottomTint = Qt::white;
    std::unique_ptr<WebController> m_web;
    bool m_webLoading = false;
};

} // namespace mirovanti
