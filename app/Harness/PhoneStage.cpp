/*
 * Keeps one phone preview for each project id and ties together stored preferences, the project's
 * development server and a page that is created only when an address is first shown. Address,
 * device and chrome choices go to Defaults under keys for the project as they change, and the
 * constructor reads them back. Panels learn of new state through changed, which also passes on the
 * server's own signal. Zoom is split between the engine and the page's document, and the
 * document's part has to be set again after a load. closeAll has to run while the web engine still
 * exists.
 */
#include "app/Harness/PhoneStage.h"

#include "app/Harness/HarnessStage.h"
#include "app/Models/Project.h"
#include "app/Harness/ProjectDevServer.h"
#include "app/Web/WebController.h"
#include "core/Foundation/Defaults.h"

#include <QWebEngineProfile>
#include <algorithm>
#include <map>

namespace mirovanti {

namespace {

// Never ended by the process's exit, when the web engine is gone already: the
// quit sequence ends them (closeAll).
std::map<QUuid, std::unique_ptr<PhoneStage>>& phoneStages()
{
    static auto* stages = new std::map<QUuid, std::unique_ptr<PhoneStage>>;
    return *stages;
}

// Hands out the slot itself, not a copy of the pointer, so that phoneProfile can fill it and
// closeAll can empty it.
QWebEngineProfile*& phoneWebsiteData()
{
    static QWebEngineProfile* profile = nullptr;
    return profile;
}

const char* const phoneUserAgent = "Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15 "
                                   "(KHTML, like Gecko) Version/18.0 Mobile/15E148 Safari/604.1";

// The colour behind the page's top and bottom middle points: the first
// element up from there with a background that is not transparent.
// The colour behind the page's top and bottom middle points: the first
// element up from there with a background that is not transparent, else the
// body's, which the page's canvas takes.
const char* const phoneSampleScript = R"((() => {
  const colour = (e) => {
    const m = e ? getComputedStyle(e).backgroundColor.match(/[\d.]+/g) : null;
    if (!m || m.length < 3 || (m.length >= 4 && Number(m[3]) === 0)) return '';
    return '#' + m.slice(0, 3).map((v) => Number(v).toString(16).padStart(2, '0')).join('');
  };
  const at = (y) => {
    for (let e = document.elementFromPoint(innerWidth / 2, y); e; e = e.parentElement) {
      const c = colour(e);
      if (c) return c;
    }
    return colour(document.body) || colour(document.documentElement);
  };
  return at(1) + '|' + at(innerHeight - 2);
})())";

} // namespace

// A stage that is already held keeps its page, address and tints when it is asked for again; only
// its server is exchanged. The browser stage's last URL matters only to a stage made here for the
// first time.
PhoneStage& PhoneStage::stage(const Project& project)
{
    auto& stages = phoneStages();
    std::shared_ptr<DevServer> server = ProjectDevServer::server(project);
    auto held = stages.find(project.id);
    if (held != stages.end()) {
        // A moved project has a new server; the panel reads the stage's.
        held->second->setServer(std::move(server));
        return *held->second;
    }
    const HarnessStage* browserStage = HarnessStage::existing(project.id);
    auto made = std::make_unique<PhoneStage>(project.id, std::move(server),
                                             browserStage ? browserStage->lastURL() : std::nullopt);
    // Taken before the pointer moves into the map. Moving the pointer does not move the stage, so
    // the reference stays good until the entry is dropped.
    PhoneStage& stage = *made;
    stages[project.id] = std::move(made);
    return stage;
}

PhoneStage::PhoneStage(const QUuid& projectID, std::shared_ptr<DevServer> server,
                       const std::optional<QString>& lastStageAddress, QObject* parent)
    : QObject(parent)
    , projectID(projectID)
    , m_server(std::move(server))
{
    const Defaults& defaults = Defaults::standard();
    // The stored address wins, then the browser stage's last one, then an empty string. Nothing is
    // loaded here; the page is made by the first show that has an address.
    m_address = defaults.storedString(key("phoneAddress.")).value_or(lastStageAddress.value_or(QString()));
    m_device = PhoneDevice::named(defaults.storedString(key("phoneDevice.")).value_or(QString()));
    m_showsChrome = defaults.storedBool(key("phoneChrome.")).value_or(true);
    connect(m_server.get(), &DevServer::changed, this, &PhoneStage::changed);
}

PhoneStage::~PhoneStage() = default;

// The old server may be shared with other holders and outlive this exchange, so its connections to
// this stage are cut first; otherwise its signals would still be passed on as changes of this
// stage.
void PhoneStage::setServer(std::shared_ptr<DevServer> server)
{
    if (server == m_server)
        return;
    disconnect(m_server.get(), nullptr, this, nullptr);
    m_server = std::move(server);
    connect(m_server.get(), &DevServer::changed, this, &PhoneStage::changed);
    Q_EMIT changed();
}

QString PhoneStage::key(const char* prefix) const
{
    // The format is part of the stored data: the prefix, then the UUID in upper case without
    // braces. Another spelling would no longer find the values saved earlier.
    return QLatin1String(prefix) + projectID.toString(QUuid::WithoutBraces).toUpper();
}

WebController* PhoneStage::web() const
{
    return m_web.get();
}

void PhoneStage::setDevice(const PhoneDevice& device)
{
    if (device == m_device)
        return;
    m_device = device;
    Defaults::standard().setValue(key("phoneDevice."), device.id);
    applyZoom();
    Q_EMIT changed();
}

void PhoneStage::setShowsChrome(bool shows)
{
    if (shows == m_showsChrome)
        return;
    m_showsChrome = shows;
    Defaults::standard().setValue(key("phoneChrome."), shows);
    Q_EMIT changed();
}

// The product of the two factors is the clamped scale. A scale of 0.2 gives 0.25 for the engine
// and 0.8 for the document; 0.05 is first raised to 0.1 and gives 0.25 and 0.4; 1.5 gives 1.5 and
// 1.
std::pair<double, double> PhoneStage::zooms(double scale)
{
    const double zoom = std::clamp(scale, 0.1, 3.0);
    const double engine = std::max(zoom, 0.25);
    return {engine, zoom / engine};
}

void PhoneStage::applyZoom()
{
    if (!m_web)
        return;
    m_web->setFitsDesktop(false);
    m_web->setPageZoom(zooms(scale).first);
    m_web->apply();
    applyDocumentZoom();
}

void PhoneStage::applyDocumentZoom()
{
    if (!m_web)
        return;
    const double document = zooms(scale).second;
    // A factor below 1 is written with four decimals, such as 0.8000. A factor of 1 writes an
    // empty string, which removes the inline zoom a smaller scale may have left on the document.
    m_web->evaluateJS(QStringLiteral("document.documentElement.style.zoom = '%1'")
                          .arg(document < 1 ? QString::number(document, 'f', 4) : QString()),
                      [](const QString&) {});
}

QWebEngineProfile* PhoneStage::phoneProfile()
{
    // A profile's user agent is every one of its pages': the phone has its own website data.
    QWebEngineProfile*& profile = phoneWebsiteData();
    // The user agent is set before the profile is first returned, so even the first page asks for
    // its address as a phone. The profile has no parent; closeAll deletes it.
    if (!profile) {
        profile = new QWebEngineProfile(QStringLiteral("Phone"));
        profile->setHttpUserAgent(QLatin1String(phoneUserAgent));
    }
    return profile;
}

void PhoneStage::closeAll()
{
    // Pages go before the website data they use, and both before the web engine.
    phoneStages().clear();
    // The slot is emptied before the delete, so it never holds a dangling pointer.
    delete std::exchange(phoneWebsiteData(), nullptr);
}

void PhoneStage::show(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return;
    // Stored before loading, so the address is remembered even when the page fails to load.
    m_address = trimmed;
    Defaults::standard().setValue(key("phoneAddress."), trimmed);
    if (!m_web) {
        m_web = std::make_unique<WebController>(QUuid::createUuid(), trimmed, phoneProfile(), false, true);
        m_web->recordsHistory = false;
        // Set by hand so that the end of the first load counts as a step from loading to idle. The
        // handler below acts on that step alone, not on the other changes the controller reports.
        m_webLoading = true;
        connect(m_web.get(), &WebController::changed, this, [this] {
            // Each new document starts without the zoom the last one had.
            if (m_webLoading && !m_web->isLoading())
                applyDocumentZoom();
            m_webLoading = m_web->isLoading();
        });
        applyZoom();
    } else {
        // The controller is reused, so its handler stays connected and sets the document's zoom
        // again when this load ends.
        m_web->load(trimmed);
    }
    Q_EMIT changed();
}

// Compares with the address last given to show, not with where the page has gone since. Following
// the same address therefore leaves a page the user has navigated where it is.
void PhoneStage::follow(const QString& address)
{
    if (address != m_address || !m_web)
        show(address);
}

void PhoneStage::reload()
{
    // With no page the stored address is shown again, which also makes the controller; an empty
    // one ends in show without effect.
    if (m_web)
        m_web->reload();
    else
        show(m_address);
}

void PhoneStage::sampleBackground()
{
    if (!m_web)
        return;
    // The script's answer comes later, when the stage may be gone, so the callback holds a guarded
    // pointer. The answer is two colours joined by a bar, top first.
    m_web->evaluateJS(QLatin1String(phoneSampleScript), [stage = QPointer(this)](const QString& result) {
        if (!stage)
            return;
        const QStringList parts = result.split(QLatin1Char('|'));
        const auto colour = [](const QString& css) {
            // An empty or unreadable part becomes white, and so does a missing one, since value
            // returns an empty string past the end of the list.
            const QColor parsed(css.trimmed());
            return parsed.isValid() ? parsed : QColor(Qt::white);
        };
        const QColor top = colour(parts.value(0));
        const QColor bottom = colour(parts.value(1));
        // Sampling a page whose colours have not changed emits nothing, so this can be called
        // often without making the panel redraw.
        if (top == stage->m_topTint && bottom == stage->m_bottomTint)
            return;
        stage->m_topTint = top;
        stage->m_bottomTint = bottom;
        Q_EMIT stage->changed();
    });
}

// The address, device and tints stay, so a later reload or show brings the page back with a new
// controller.
void PhoneStage::close()
{
    if (!m_web)
        return;
    m_web->stop();
    m_web.reset();
    Q_EMIT changed();
}

} // namespace mirovanti
