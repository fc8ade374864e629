#include "app/Canvas/BrisentaShots.h"

#include "app/Canvas/BrisentaPreviewProfile.h"
#include "app/Canvas/BrisentaWorkspace.h"
#include "app/Design/DesignRuntime.h"
#include "app/OffscreenWeb/OffscreenWebPage.h"
#include "core/Brisenta/BRDebug.h"
#include "core/Brisenta/BrisentaDesign.h"
#include "core/Brisenta/BrisentaFiles.h"
#include "core/Brisenta/BrisentaFingerprint.h"
#include "core/Brisenta/BrisentaPreviewShell.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QJsonObject>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <cmath>
#include <exception>

namespace mirovanti {

namespace {

const QString designSystemFile = QStringLiteral("design-system.tsx");

std::shared_ptr<ProjectHost> localHost()
{
    return LocalHost::sharedHost();
}

QString shotKey(const QString& designDir, const QString& file, int width)
{
    return designDir + QLatin1Char('\n') + file.chopped(4) + QLatin1Char('@') + QString::number(width);
}

} // namespace

// One job's page: rendered on the surface colour in a hidden host; every
// height it reports sizes the view and asks for a capture. A page that grew
// after it was asked answers with a picture of itself before it grew, so only
// an answer asked for at its latest height counts, and for a job that knows
// the height the page settles at, only once the page has reached it. The
// first such answer or the timeout decides.
class BrisentaShots::Capture : public QObject {
public:
    // `done` runs on the owner's turn, after the message that decided.
    Capture(const Job& job, std::chrono::milliseconds timeout, QObject* owner,
            std::function<void(std::optional<QString>)> done)
        : m_owner(owner)
        , m_profile(BrisentaPreviewProfile::forDesignDir(job.designDir))
        , m_page(m_profile->profile(), job.width, 900)
        , m_done(std::move(done))
        , m_settledHeight(job.settledHeight)
    {
        connect(&m_page, &OffscreenWebPage::messagePosted, this, &Capture::received);
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer); // a coarse one may end a job early
        connect(&m_timer, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        m_timer.start(timeout);
        const QString html = BrisentaPreviewShell::html(job.code, 0, job.theme, false, job.library, false);
        m_document = m_profile->handler()->serveDocument(html.toUtf8());
        m_page.load(m_document);
    }
    ~Capture() override { m_profile->handler()->forgetDocument(m_document); }

private:
    void received(const QJsonObject& message)
    {
        const QString type = message.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("artifact-height")) {
            const QJsonValue height = message.value(QStringLiteral("height"));
            if (!height.isDouble() || height.toDouble() <= 0)
                return;
            QWidget* window = m_page.view()->window();
            const int tall = static_cast<int>(std::ceil(height.toDouble()));
            window->resize(window->width(), tall);
            m_page.view()->resize(m_page.view()->width(), tall);
            m_latestHeight = tall;
            m_askedAt.push_back(tall);
            m_page.runJavaScript(QStringLiteral("window.__captureShot && window.__captureShot()"), [](const QVariant&) {});
        } else if (type == QLatin1String("shot-result")) {
            // The page answers in the order it was asked.
            const int asked = m_askedAt.empty() ? m_latestHeight : m_askedAt.front();
            if (!m_askedAt.empty())
                m_askedAt.pop_front();
            if (asked != m_latestHeight || asked + 1 < m_settledHeight)
                return;
            const QJsonValue url = message.value(QStringLiteral("dataUrl"));
            finish(url.isString() ? std::optional<QString>(url.toString()) : std::nullopt);
        }
    }

    void finish(const std::optional<QString>& dataURL)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_timer.stop();
        // Later: the owner deletes this capture.
        QTimer::singleShot(0, m_owner, [done = m_done, dataURL] { done(dataURL); });
    }

    QObject* m_owner;
    std::shared_ptr<BrisentaPreviewProfile> m_profile;
    OffscreenWebPage m_page;
    std::function<void(std::optional<QString>)> m_done;
    QTimer m_timer;
    QUrl m_document;
    int m_settledHeight;
    int m_latestHeight = 0;
    // The page's height at each capture asked for and not yet answered, oldest first.
    std::deque<int> m_askedAt;
    bool m_finished = false;
};

BrisentaShots& BrisentaShots::shared()
{
    static BrisentaShots* shots = new BrisentaShots(BrisentaWorkspace::shared());
    return *shots;
}

BrisentaShots::BrisentaShots(BrisentaWorkspace& workspace, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_timeout(timeout)
{
}

BrisentaShots::~BrisentaShots() = default;

QString BrisentaShots::hash(const QString& text)
{
    return brisentaFingerprint(text);
}

QString BrisentaShots::stamp(const QString& code, const std::optional<QString>& library)
{
    return QStringLiteral("3:") + hash(code) + QLatin1Char(':') + (library ? hash(*library) : QStringLiteral("-"));
}

void BrisentaShots::capture(const std::vector<BrisentaArtboard>& artboards, const QString& designDir,
                            const BrisentaTheme& theme, const std::optional<QString>& library)
{
    if (!m_loadedManifests.contains(designDir)) {
        // Each call names every artboard of the folder: the newest one waiting is all that counts.
        const bool reading = m_waitingForManifest.contains(designDir);
        m_waitingForManifest.insert(designDir, {artboards, theme, library});
        if (!reading)
            readManifest(designDir);
        return;
    }
    for (const BrisentaArtboard& artboard : artboards) {
        const std::optional<QString> own = artboard.file == designSystemFile ? std::nullopt : library;
        const QString stamped = stamp(artboard.code, own);
        for (const int width : widths) {
            const QString key = shotKey(designDir, artboard.file, width);
            if (m_hashes.value(key) == stamped)
                continue;
            // Recorded before the picture exists: a failing job is not queued again for the same code.
            m_hashes.insert(key, stamped);
            m_queue.push_back({designDir, artboard.file, artboard.code, own, theme, width});
        }
    }
    drain();
}

void BrisentaShots::retake(const BrisentaArtboard& artboard, const QString& designDir, const BrisentaTheme& theme,
                           const std::optional<QString>& library, double height)
{
    const int width = int(safeInt(artboard.width));
    const int tall = int(std::ceil(height));
    if (std::find(widths.begin(), widths.end(), width) == widths.end() || tall <= 0)
        return;
    const std::optional<QString> own = artboard.file == designSystemFile ? std::nullopt : library;
    const auto sameShot = [&](const Job& job) {
        return job.designDir == designDir && job.file == artboard.file && job.width == width && job.code == artboard.code
            && job.library == own;
    };
    // The running job started without knowing: its page may answer before it grows.
    for (Job& queued : m_queue) {
        if (sameShot(queued)) {
            queued.settledHeight = std::max(queued.settledHeight, tall);
            return;
        }
    }
    m_hashes.insert(shotKey(designDir, artboard.file, width), stamp(artboard.code, own));
    m_queue.push_back({designDir, artboard.file, artboard.code, own, theme, width, tall});
    drain();
}

// Read off the window's thread, once per design folder.
void BrisentaShots::readManifest(const QString& designDir)
{
    receivedBy(this, withHostFiles(localHost(), BrisentaDesign::projectOf(designDir), [designDir](HostFiles& files) {
        try {
            return BrisentaFiles::shotsManifest(designDir, files);
        } catch (const std::exception&) {
            return QMap<QString, QString>();
        }
    })).then(this, [this, designDir](const QMap<QString, QString>& manifest) {
        m_loadedManifests.insert(designDir);
        for (auto entry = manifest.begin(); entry != manifest.end(); ++entry)
            m_hashes.insert(designDir + QLatin1Char('\n') + entry.key(), entry.value());
        const Waiting waiting = m_waitingForManifest.take(designDir);
        capture(waiting.artboards, designDir, waiting.theme, waiting.library);
    });
}

void BrisentaShots::drain()
{
    if (m_running || m_queue.empty())
        return;
    m_job = std::move(m_queue.front());
    m_queue.pop_front();
    Q_EMIT jobStarted(m_job->file, m_job->width);
    m_running = std::make_unique<Capture>(*m_job, m_timeout, this,
                                          [this](const std::optional<QString>& dataURL) { finished(dataURL); });
}

void BrisentaShots::finished(const std::optional<QString>& dataURL)
{
    const Job job = std::move(*m_job);
    m_job.reset();
    m_running.reset();
    const bool png = dataURL && dataURL->contains(QLatin1Char(',')) && dataURL->startsWith(QLatin1String("data:image/png"));
    if (!png) {
        Q_EMIT jobFinished(job.file, job.width, false);
        drain();
        return;
    }
    const QString base64 = dataURL->mid(dataURL->indexOf(QLatin1Char(',')) + 1);
    // Stored off the window's thread (the store reads its manifest too); told once stored.
    receivedBy(this, withHostFiles(localHost(), BrisentaDesign::projectOf(job.designDir), [job, base64, stamped = stamp(job.code, job.library)](HostFiles& files) {
        try {
            BrisentaFiles::saveShot(job.designDir, job.file.chopped(4), job.width, base64, stamped, files);
        } catch (const std::exception&) {
            // Ignored: the revision still goes up, as for a stored shot.
        }
    })).then(this, [this, job] {
        m_workspace.noteShotTaken();
        Q_EMIT jobFinished(job.file, job.width, true);
        drain();
    });
}

} // namespace mirovanti
