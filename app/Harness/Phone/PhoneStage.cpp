#include "app/Harness/Phone/PhoneStage.h"

#include "app/Harness/Workspaces/HarnessStage.h"
#include "app/Models/Project.h"
#include "app/Harness/Workspaces/ProjectDevServer.h"
#include "app/Web/WebController.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/StoredFile.h"
#include "core/Models/AppPaths.h"

#include <QDir>
#include <QRegularExpression>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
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

QWebEngineProfile*& phoneWebsiteData()
{
    static QWebEngineProfile* profile = nullptr;
    return profile;
}

// Replaced or removed stages: widgets may still hold them, so they are kept, without their pages.
std::vector<std::unique_ptr<PhoneStage>>& retiredPhoneStages()
{
    static auto* retired = new std::vector<std::unique_ptr<PhoneStage>>;
    return *retired;
}

const char* const phoneUserAgent = "Mozilla/5.0 (iPhone; CPU iPhone OS 18_5 like Mac OS X) AppleWebKit/605.1.15 "
                                   "(KHTML, like Gecko) Version/18.5 Mobile/15E148 Safari/604.1";

// The computed background colours behind the page's top and bottom middle
// points, 6 pixels in, and the body's: for each, the first element up from
// there that has one; "" for none. Answers "top|bottom|body".
const char* const phoneSampleScript = R"((() => {
  const walk = (e) => {
    for (; e; e = e.parentElement) {
      const c = getComputedStyle(e).backgroundColor;
      if (c && c !== 'rgba(0, 0, 0, 0)' && c !== 'transparent') return c;
    }
    return '';
  };
  const x = Math.floor(innerWidth / 2);
  const h = innerHeight;
  const body = walk(document.body) || walk(document.documentElement);
  const top = walk(document.elementFromPoint(x, 6)) || body;
  const bottom = walk(document.elementFromPoint(x, h - 6)) || body;
  return [top, bottom, body].join('|');
})())";

} // namespace

PhoneStage& PhoneStage::stage(const Project& project)
{
    auto& stages = phoneStages();
    auto held = stages.find(project.id);
    if (held != stages.end()) {
        if (held->second->projectPath == project.path)
            return *held->second;
        // Moved: a fresh stage. The old one is kept for whoever still shows it.
        retiredPhoneStages().push_back(std::move(held->second));
        stages.erase(held);
    }
    const HarnessStage* browserStage = HarnessStage::existing(project.id);
    auto made = std::make_unique<PhoneStage>(project.id, project.path, ProjectDevServer::server(project),
                                             browserStage ? browserStage->lastURL() : std::nullopt);
    PhoneStage& stage = *made;
    stages[project.id] = std::move(made);
    return stage;
}

PhoneStage::PhoneStage(const QUuid& projectID, const QString& projectPath, std::shared_ptr<DevServer> server,
                       const std::optional<QString>& lastStageAddress, QObject* parent)
    : QObject(parent)
    , projectID(projectID)
    , projectPath(projectPath)
    , m_server(std::move(server))
{
    const Defaults& defaults = Defaults::standard();
    m_address = defaults.storedString(key("phoneAddress.")).value_or(lastStageAddress.value_or(QString()));
    m_device = PhoneDevice::named(defaults.storedString(key("phoneDevice.")).value_or(QString()));
    m_showsChrome = defaults.storedBool(key("phoneChrome.")).value_or(true);
    connect(m_server.get(), &DevServer::changed, this, &PhoneStage::changed);
}

PhoneStage::~PhoneStage() = default;

QString PhoneStage::key(const char* prefix) const
{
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
    Defaults::standard().setValue(key("phoneChrome."), shows);
    if (shows == m_showsChrome)
        return;
    m_showsChrome = shows;
    Q_EMIT changed();
}

void PhoneStage::zoom(double scale)
{
    if (scale <= 0 || std::abs(scale - m_scale) <= 0.001)
        return;
    m_scale = scale;
    applyZoom();
}

double PhoneStage::pageZoom() const
{
    return std::clamp(m_scale, 0.1, 3.0);
}

std::pair<double, double> PhoneStage::zooms(double scale)
{
    const double zoom = std::clamp(scale, 0.1, 3.0);
    // The engine takes no zoom under 0.25: the document gets the rest.
    const double engine = std::max(zoom, 0.25);
    return {engine, zoom / engine};
}

void PhoneStage::applyZoom()
{
    if (!m_web)
        return;
    m_web->setFitsDesktop(false);
    m_web->setPageZoom(zooms(m_scale).first);
    m_web->apply();
    applyDocumentZoom();
}

void PhoneStage::applyDocumentZoom()
{
    if (!m_web)
        return;
    const double document = zooms(m_scale).second;
    m_web->evaluateJS(QStringLiteral("document.documentElement.style.zoom = '%1'")
                          .arg(document < 1 ? QString::number(document, 'f', 4) : QString()),
                      [](const QString&) {});
}

QWebEngineProfile* PhoneStage::phoneProfile()
{
    // A profile's user agent is every one of its pages': the phone has website data of its
    // own, with an iPhone's user agent, apart from the browsing profiles, in a private folder.
    QWebEngineProfile*& profile = phoneWebsiteData();
    if (!profile) {
        const QString folder = AppPaths::support(QStringLiteral("PhoneWebsiteData"), true);
        makePrivateFolder(folder);
        profile = new QWebEngineProfile(QStringLiteral("Phone"));
        profile->setPersistentStoragePath(folder);
        profile->setCachePath(QDir(folder).filePath(QStringLiteral("Cache")));
        // A local page can neither read other local files nor send them out.
        profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    }
    return profile;
}

void PhoneStage::closeAll()
{
    // Pages go before the website data they use, and both before the web engine.
    phoneStages().clear();
    retiredPhoneStages().clear();
    delete std::exchange(phoneWebsiteData(), nullptr);
}

void PhoneStage::show(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return;
    m_address = trimmed;
    Defaults::standard().setValue(key("phoneAddress."), trimmed);
    if (!m_web) {
        QWebEngineProfile* profile = phoneProfile();
        m_web = std::make_unique<WebController>(QUuid::createUuid(), trimmed, profile, false, false);
        // A controller gives its profile the browser's user agent: the phone's goes on after it.
        profile->setHttpUserAgent(QLatin1String(phoneUserAgent));
        m_web->recordsHistory = false;
        m_webLoading = true;
        connect(m_web.get(), &WebController::changed, this, [this] {
            // Each new document starts without the zoom the last one had.
            if (m_webLoading && !m_web->isLoading())
                applyDocumentZoom();
            m_webLoading = m_web->isLoading();
        });
        applyZoom();
    }
    m_web->load(trimmed);
    Q_EMIT changed();
}

void PhoneStage::follow(const QString& address)
{
    if (address != m_address || !m_web)
        show(address);
}

void PhoneStage::reload()
{
    if (m_web)
        m_web->reload();
    else
        show(m_address);
}

std::optional<QColor> PhoneStage::parse(const QString& css)
{
    static const QRegularExpression separators(QStringLiteral("[^0-9.]+"));
    QList<double> numbers;
    for (const QString& piece : css.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const double number = piece.toDouble(&ok);
        if (ok)
            numbers << number;
    }
    if (numbers.size() < 3 || (numbers.size() > 3 && numbers[3] <= 0.05))
        return std::nullopt;
    const auto channel = [](double value) { return std::clamp(value / 255.0, 0.0, 1.0); };
    return QColor::fromRgbF(float(channel(numbers[0])), float(channel(numbers[1])), float(channel(numbers[2])));
}

void PhoneStage::sampleBackground()
{
    if (!m_web)
        return;
    m_web->evaluateJS(QLatin1String(phoneSampleScript), [stage = QPointer(this)](const QString& result) {
        if (!stage)
            return;
        const QStringList parts = result.split(QLatin1Char('|'));
        if (parts.size() != 3)
            return;
        const std::optional<QColor> body = parse(parts[2]);
        const std::optional<QColor> top = parse(parts[0]) ? parse(parts[0]) : body;
        const std::optional<QColor> bottom = parse(parts[1]) ? parse(parts[1]) : body;
        const QColor topTint = top.value_or(stage->m_topTint);
        const QColor bottomTint = bottom.value_or(stage->m_bottomTint);
        if (topTint == stage->m_topTint && bottomTint == stage->m_bottomTint)
            return;
        stage->m_topTint = topTint;
        stage->m_bottomTint = bottomTint;
        Q_EMIT stage->changed();
    });
}

void PhoneStage::close()
{
    if (!m_web)
        return;
    m_web->stop();
    m_web.reset();
    Q_EMIT changed();
}

} // namespace mirovanti
