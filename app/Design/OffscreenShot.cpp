#include "app/Design/OffscreenShot.h"

#include "app/Design/DesignPreviewProfile.h"
#include "app/Design/DesignShots.h"
#include "app/OffscreenWeb/OffscreenWebPage.h"
#include "app/OffscreenWeb/PageRenderer.h"
#include "core/Design/DesignPreviewShell.h"

#include <QJsonValue>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace mirovanti {

void OffscreenShot::capture(const DesignShotMetadata::Request& request, std::chrono::milliseconds cap, Done done)
{
    auto* shot = new OffscreenShot(request, std::move(done));
    shot->start(cap);
}

OffscreenShot::OffscreenShot(const DesignShotMetadata::Request& request, Done done)
    : m_request(request)
    , m_done(std::move(done))
    , m_profile(DesignPreviewProfile::forRoot(request.root))
    , m_page(std::make_unique<OffscreenWebPage>(m_profile->profile(), request.width, 900))
{
    connect(m_page.get(), &OffscreenWebPage::messagePosted, this, &OffscreenShot::received);
    // A renderer ended for a page shown elsewhere may have been drawing this one too: it is drawn again.
    connect(m_page->page(), &QWebEnginePage::renderProcessTerminated, this, [this] {
        if (m_finished)
            return;
        m_asked = false;
        m_snapshotting = false;
        m_page->load(m_document);
    });
}

OffscreenShot::~OffscreenShot()
{
    // The page goes before its profile.
    m_page.reset();
    m_profile->handler()->forgetDocument(m_document);
}

void OffscreenShot::start(std::chrono::milliseconds cap)
{
    DesignPreviewShell::Arguments arguments;
    arguments.artboard = m_request.code;
    arguments.artboardFile = m_request.artboard;
    arguments.library = m_request.library;
    arguments.libraryFile = QStringLiteral("design-system.tsx");
    arguments.theme = m_request.theme;
    arguments.width = m_request.width;
    arguments.reducedMotion = true;
    arguments.refreshKey = 0;
    arguments.shot = true;
    arguments.mode = DesignRenderMode::canvas;
    arguments.phoneFrame = false;
    // Served from the scheme: a document with embedded fonts passes what setHtml can carry.
    m_document = m_profile->handler()->serveDocument(DesignPreviewShell::html(arguments, m_profile->runtime()).toUtf8());
    m_page->load(m_document);
    m_cap.setSingleShot(true);
    connect(&m_cap, &QTimer::timeout, this, [this] {
        // A page still busy at the cap may never stop: its renderer is ended, not left spinning.
        endPageRenderer(*m_page->page());
        finish(DesignShots::Result::timedOut());
    });
    m_cap.start(cap);
}

void OffscreenShot::received(const QJsonObject& message)
{
    if (m_finished)
        return;
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == QStringLiteral("ok")) {
        const QJsonValue height = message.value(QStringLiteral("height"));
        // The picture of the view keeps the size it was asked at.
        if (!height.isDouble() || height.toDouble() <= 0 || m_snapshotting)
            return;
        m_page->resize(m_request.width, static_cast<int>(std::ceil(height.toDouble())));
        if (!m_asked) {
            m_asked = true;
            m_page->runJavaScript(QStringLiteral("window.__shot && window.__shot(); null"), [](const QVariant&) { });
        }
    } else if (type == QStringLiteral("shot-result")) {
        const QString dataUrl = message.value(QStringLiteral("dataUrl")).toString();
        const qsizetype comma = dataUrl.indexOf(QLatin1Char(','));
        if (dataUrl.startsWith(QStringLiteral("data:image/png")) && comma >= 0) {
            const auto decoded = QByteArray::fromBase64Encoding(dataUrl.mid(comma + 1).toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (decoded && !decoded.decoded.isEmpty()) {
                finish(decoded.decoded);
                return;
            }
        }
        const QJsonValue error = message.value(QStringLiteral("error"));
        qWarning("Mirovanti: html-to-image shot failed (%s), using a WebKit snapshot",
                 qPrintable(error.isString() ? error.toString() : QStringLiteral("no image")));
        snapshot();
    } else if (type == QStringLiteral("error")) {
        finish(std::nullopt);
    }
}

void OffscreenShot::snapshot()
{
    // Taken once the view has drawn the page's frame, not once the page has
    // asked for one: in a shot the page's animation frames are timers. The cap
    // bounds the wait.
    if (m_snapshotting)
        return;
    m_snapshotting = true;
    m_page->grabDrawn([this](const QImage& picture) { finish(DesignShots::png(picture, m_request.width)); });
}

void OffscreenShot::finish(DesignShots::Result result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_cap.stop();
    disconnect(m_page.get(), nullptr, this, nullptr);
    // Out of the page's own signal; the page is gone before the next render can start.
    QTimer::singleShot(0, this, [this, result = std::move(result)] {
        m_page.reset();
        deleteLater();
        m_done(result);
    });
}

} // namespace mirovanti
