#pragma once

#include "app/Design/DesignShots.h"
#include "core/Design/DesignShotMetadata.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

class DesignPreviewProfile;
class OffscreenWebPage;

// One artboard drawn to PNG in its own hidden page: the page's html-to-image
// picture, else a picture of the view, else nothing after the cap.
class OffscreenShot : public QObject {
    Q_OBJECT
public:
    using Done = DesignShots::Rendered;

    // `done` is called once; the shot then goes with its page.
    static void capture(const DesignShotMetadata::Request& request, std::chrono::milliseconds cap, Done done);
    ~OffscreenShot() override;

private:
    OffscreenShot(const DesignShotMetadata::Request& request, Done done);
    void start(std::chrono::milliseconds cap);
    void received(const QJsonObject& message);
    void snapshot();
    void finish(DesignShots::Result result);

    DesignShotMetadata::Request m_request;
    Done m_done;
    std::shared_ptr<DesignPreviewProfile> m_profile;
    std::unique_ptr<OffscreenWebPage> m_page;
    QUrl m_document;
    QTimer m_cap;
    bool m_asked = false;
    bool m_snapshotting = false;
    bool m_finished = false;
};

} // namespace mirovanti
