#include "app/Canvas/BrisentaArtboardView.h"

#include "app/Canvas/BrisentaPreviewProfile.h"
#include "app/Design/DesignRuntime.h"
#include "app/OffscreenWeb/ArtboardWebPage.h"
#include "core/Brisenta/BRDebug.h"
#include "core/Brisenta/BrisentaPreviewShell.h"

#include <QJsonObject>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>

namespace mirovanti {

BrisentaArtboardView::BrisentaArtboardView(Value value, QWidget* parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_profile(BrisentaPreviewProfile::forDesignDir(m_value.designDir))
{
    m_page = new ArtboardWebPage(m_profile->profile(), this);
    // The transparent page shows the tile behind it.
    m_page->setBackgroundColor(Qt::transparent);
    // The tile takes the page's height, so nothing scrolls inside it; a bar
    // would only show while a new height is on its way.
    m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    connect(m_page, &ArtboardWebPage::messagePosted, this, &BrisentaArtboardView::received);
    // Every load starts a page that knows nothing of the inspect mode: it is told once it has drawn,
    // and again at the end of its load, by which its script has set itself up, as not every page says
    // it drew (one of text alone, one whose first messages found no channel).
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok && m_inspecting)
            sendInspect();
    });
    m_webView = new QWebEngineView(this);
    m_webView->setPage(m_page);
    m_webView->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);
    resize(std::max(1, static_cast<int>(safeInt(m_value.width))), 400);
    applyLoadRule();
    setInspect(m_value.inspecting);
}

BrisentaArtboardView::~BrisentaArtboardView()
{
    // The page goes before the view and its document before the profile.
    m_webView->setPage(nullptr);
    delete m_page;
    m_profile->handler()->forgetDocument(m_document);
}

QString BrisentaArtboardView::loadKey(const Value& value)
{
    return QString::number(value.refreshKey) + QLatin1Char('\n') + value.theme.surface + QLatin1Char('\n')
        + value.library.value_or(QString()) + QLatin1Char('\n') + value.code;
}

void BrisentaArtboardView::setValue(Value value)
{
    BRDebug::log(QStringLiteral("update frame=%1x%2 bounds=%3 visible=%4 want=%5")
                     .arg(width())
                     .arg(height())
                     .arg(rect().height())
                     .arg(visibleRegion().boundingRect().height())
                     .arg(safeInt(value.width)));
    m_value = std::move(value);
    applyLoadRule();
    setInspect(m_value.inspecting);
}

void BrisentaArtboardView::applyLoadRule()
{
    const QString key = loadKey(m_value);
    if (m_loaded == key)
        return;
    const bool reload = m_loaded.has_value();
    m_loaded = key;
    const QString html = BrisentaPreviewShell::html(m_value.code, m_value.refreshKey, m_value.theme,
                                                    m_value.building && reload, m_value.library, true);
    // One address per page, never setHtml, which cannot carry more than 2 MB.
    DesignRuntime::SchemeHandler* handler = m_profile->handler();
    const QUrl previous = m_document;
    m_document = handler->serveDocument(html.toUtf8());
    m_page->load(m_document);
    handler->forgetDocument(previous);
}

void BrisentaArtboardView::setInspect(bool on)
{
    if (on == m_inspecting)
        return;
    m_inspecting = on;
    // At once; a page still loading hears it again when it has drawn and when its load has finished.
    sendInspect();
}

void BrisentaArtboardView::sendInspect()
{
    m_page->runJavaScript(QStringLiteral("window.__setInspect && window.__setInspect(%1)")
                              .arg(m_inspecting ? QStringLiteral("true") : QStringLiteral("false")));
}

void BrisentaArtboardView::received(const QJsonObject& message)
{
    const QJsonValue type = message.value(QStringLiteral("type"));
    if (!type.isString())
        return;
    if (type.toString() == QLatin1String("artifact-height")) {
        const QJsonValue height = message.value(QStringLiteral("height"));
        if (height.isDouble() && height.toDouble() > 0 && m_value.onHeight)
            m_value.onHeight(height.toDouble());
    } else if (type.toString() == QLatin1String("artboard-drawn")) {
        // Before the load ends, when what it loads is slow.
        if (m_inspecting)
            sendInspect();
        if (!m_drawn) {
            m_drawn = true;
            if (m_value.onDrawn)
                m_value.onDrawn();
        }
    } else if (type.toString() == QLatin1String("inspect-pick")) {
        const QJsonValue info = message.value(QStringLiteral("info"));
        if (info.isObject() && m_value.onPick)
            m_value.onPick(info.toObject().toVariantMap());
    }
}

} // namespace mirovanti
