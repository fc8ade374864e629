#include "app/Design/DesignArtboardView.h"

#include "app/Design/DesignPreviewProfile.h"
#include "app/OffscreenWeb/ArtboardWebPage.h"
#include "app/OffscreenWeb/PageRenderer.h"
#include "app/Widgets/ActionButton.h"
#include "core/Design/DesignFiles.h"
#include "core/System/FileWatch.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace mirovanti {

std::chrono::milliseconds& DesignArtboardView::drawLimit()
{
    static std::chrono::milliseconds limit = std::chrono::seconds(25);
    return limit;
}

DesignArtboardView::DesignArtboardView(Value value, QWidget* parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_profile(DesignPreviewProfile::forRoot(m_value.root))
    , m_notice(new QLabel(this))
    , m_retry(new ActionButton(QStringLiteral("Try Again"), ActionButton::Size::regular, m_notice))
{
    m_pending.setSingleShot(true);
    m_pending.setInterval(debounceMs);
    m_pending.setTimerType(Qt::PreciseTimer);
    connect(&m_pending, &QTimer::timeout, this, [this] {
        load();
        watch();
    });

    m_page = new ArtboardWebPage(m_profile->profile(), this);
    connect(m_page, &ArtboardWebPage::messagePosted, this, &DesignArtboardView::received);
    m_webView = new QWebEngineView(this);
    m_webView->setPage(m_page);
    m_webView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_webView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = m_webView->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addSeparator();
        menu->addAction(QStringLiteral("Inspect"), this, &DesignArtboardView::openInspector);
        menu->popup(m_webView->mapToGlobal(at));
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);

    // A page whose script never ends, or whose artboard waits on what never
    // comes, stays blank and says nothing itself.
    m_notice->setObjectName(QStringLiteral("artboard-draw-notice"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);
    m_notice->setMargin(24);
    m_notice->setAutoFillBackground(true);
    m_notice->setForegroundRole(QPalette::PlaceholderText);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->hide();
    connect(m_retry, &QAbstractButton::clicked, this, &DesignArtboardView::reload);
    m_drawing.setSingleShot(true);
    connect(&m_drawing, &QTimer::timeout, this, &DesignArtboardView::gaveUp);
    // A renderer ended for a page shown elsewhere may have drawn this one too. After one ended here, a
    // load asked for in the meantime is made now.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        if (std::exchange(m_endedRenderer, false)) {
            if (std::exchange(m_loadAfterEnd, false))
                m_page->load(m_document);
        } else {
            reload();
        }
    });

    resize(std::max(1, m_value.width), 400);
    load();
    watch();
}

DesignArtboardView::~DesignArtboardView()
{
    stopWatching();
    m_profile->handler()->forgetDocument(m_document);
    // The inspector and the page go before the view that shows the page, and all before the profile.
    if (m_inspector) {
        m_page->setDevToolsPage(nullptr);
        m_inspector.reset();
    }
    m_webView->setPage(nullptr);
    delete m_page;
}

void DesignArtboardView::setValue(Value value)
{
    m_value = std::move(value);
    load();
    syncReducedMotion();
    watch();
}

void DesignArtboardView::openInspector()
{
    // Developer tools in a window of the app, never on a debugging port.
    if (!m_inspector) {
        m_inspector = std::make_unique<QWebEngineView>();
        m_inspector->setWindowTitle(QStringLiteral("Inspect ") + m_value.artboard);
        m_inspector->resize(960, 640);
        auto* tools = new QWebEnginePage(m_profile->profile(), m_inspector.get());
        m_inspector->setPage(tools);
        m_page->setDevToolsPage(tools);
    }
    m_inspector->show();
    m_inspector->raise();
    m_inspector->activateWindow();
}

void DesignArtboardView::setZoom(double zoom)
{
    // The engine zooms no further out than a quarter.
    m_page->setZoomFactor(std::max(0.25, zoom));
}

void DesignArtboardView::report(const Status& status)
{
    // After the current work, with the callback of this moment.
    QTimer::singleShot(0, this, [onStatus = m_value.onStatus, status] {
        if (onStatus)
            onStatus(status);
    });
}

void DesignArtboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeNotice();
}

void DesignArtboardView::placeNotice()
{
    m_notice->setGeometry(rect());
    // The text stands centred over the page, the button under it.
    const int text = m_notice->heightForWidth(width());
    const QSize button = m_retry->sizeHint();
    m_retry->setGeometry((width() - button.width()) / 2, (height() + text) / 2 - m_notice->margin() + 12,
                         button.width(), button.height());
}

void DesignArtboardView::drawEnded()
{
    m_drawing.stop();
    m_notice->hide();
}

void DesignArtboardView::gaveUp()
{
    // A script that never returns keeps its renderer busy for as long as the page is kept.
    m_endedRenderer = endPageRenderer(*m_page);
    const qint64 seconds = std::max<qint64>(1, std::chrono::ceil<std::chrono::seconds>(drawLimit()).count());
    const QString text = QFileInfo(m_value.artboard).fileName() + QStringLiteral(" didn't finish drawing within %1 %2.")
                             .arg(seconds)
                             .arg(seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds"));
    m_notice->setText(text);
    placeNotice();
    m_notice->show();
    m_notice->raise();
    report(Status::error(text));
}

void DesignArtboardView::reload()
{
    m_loaded.reset();
    load();
}

void DesignArtboardView::showDocument(const QString& html)
{
    DesignRuntime::SchemeHandler* handler = m_profile->handler();
    const QUrl previous = m_document;
    // Never through setHtml, which cannot carry more than 2 MB.
    m_document = handler->serveDocument(html.toUtf8());
    // A load handed to a renderer that was ended, before the engine has seen it end, is dropped with it:
    // no load signal, no document, nothing ever reported.
    if (m_endedRenderer)
        m_loadAfterEnd = true;
    else
        m_page->load(m_document);
    handler->forgetDocument(previous);
}

void DesignArtboardView::load()
{
    const DesignFiles files(m_value.root);
    std::optional<QString> artboardText;
    QString problem = QStringLiteral("Could not read ") + m_value.artboard;
    try {
        artboardText = files.readText(m_value.artboard);
    } catch (const std::exception& error) {
        problem += QStringLiteral(": ") + QString::fromUtf8(error.what());
    }
    std::optional<QString> library;
    const QString libraryFile = QStringLiteral("design-system.tsx");
    if (files.exists(libraryFile)) {
        try {
            library = files.readText(libraryFile);
        } catch (const std::exception&) {
            // An unreadable design system counts as none.
        }
    }
    Signature signature {m_value.mode,   m_value.phoneFrame, m_value.refreshKey, m_value.width,
                         m_value.root,   m_value.artboard,   artboardText,        library,
                         DesignTheme::read(m_value.root)};
    if (m_loaded == signature)
        return;
    m_loaded = signature;
    m_reducedMotion = m_value.reducedMotion;
    m_shownReducedMotion = m_value.reducedMotion;
    drawEnded();
    if (!artboardText) {
        showDocument(QString());
        report(Status::error(problem));
        return;
    }
    report(Status::loading());
    m_drawing.start(drawLimit());
    // A phone's page scrolls without bars, as on the phone.
    m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, !m_value.phoneFrame);
    DesignPreviewShell::Arguments arguments;
    arguments.artboard = *artboardText;
    arguments.artboardFile = m_value.artboard;
    arguments.library = library;
    arguments.libraryFile = libraryFile;
    arguments.theme = signature.theme;
    arguments.width = m_value.width;
    arguments.reducedMotion = m_value.reducedMotion;
    arguments.refreshKey = m_value.refreshKey;
    arguments.shot = false;
    arguments.mode = m_value.mode;
    arguments.phoneFrame = m_value.phoneFrame;
    showDocument(DesignPreviewShell::html(arguments, m_profile->runtime()));
}

void DesignArtboardView::syncReducedMotion()
{
    if (m_reducedMotion == m_value.reducedMotion)
        return;
    m_reducedMotion = m_value.reducedMotion;
    runReducedMotion(m_value.reducedMotion);
}

void DesignArtboardView::runReducedMotion(bool on)
{
    // Only a page that differs renders again. The answer names the page once
    // its own script has run, which sets the value it was built with first.
    const QString value = on ? QStringLiteral("true") : QStringLiteral("false");
    m_page->runJavaScript(QStringLiteral("window.__setReducedMotion ? (window.__REDUCED !== %1 && "
                                         "window.__setReducedMotion(%1), location.href) : ''")
                              .arg(value),
                          QWebEngineScript::MainWorld, [this, on](const QVariant& reached) {
                              if (QUrl(reached.toString()) == m_document)
                                  m_shownReducedMotion = on;
                          });
}

void DesignArtboardView::received(const QJsonObject& message)
{
    // The page being replaced may still speak (a late measure, its pagehide): only the one loaded now
    // says whether it drew.
    if (QUrl(message.value(QStringLiteral("document")).toString()) != m_document)
        return;
    // A switch made while a page loaded may have reached the page before it.
    // A page that replaces one still loading can come with no load signal of
    // its own, but every page reports once it has run.
    if (m_reducedMotion && *m_reducedMotion != m_shownReducedMotion)
        runReducedMotion(*m_reducedMotion);
    const QString type = message.value(QStringLiteral("type")).toString();
    const auto deliver = [this](const Status& status) {
        if (m_value.onStatus)
            m_value.onStatus(status);
    };
    if (type == QLatin1String("ok")) {
        const QJsonValue width = message.value(QStringLiteral("width"));
        const QJsonValue height = message.value(QStringLiteral("height"));
        if (!height.isDouble() || int(height.toDouble()) < 1)
            return;
        drawEnded();
        deliver(Status::ok(width.isDouble() ? int(width.toDouble()) : m_value.width, int(height.toDouble())));
    } else if (type == QLatin1String("error")) {
        drawEnded();
        const QJsonValue text = message.value(QStringLiteral("message"));
        deliver(Status::error(text.isString() ? text.toString() : QStringLiteral("The artboard failed to render.")));
    }
}

void DesignArtboardView::watch()
{
    const DesignFiles files(m_value.root);
    QStringList candidates {QDir::cleanPath(m_value.root), QDir::cleanPath(m_value.root + QStringLiteral("/artboards"))};
    try {
        candidates << QFileInfo(files.url(m_value.artboard)).absolutePath();
    } catch (const std::exception&) {
        // A path the root refuses names no folder to follow.
    }
    QStringList folders;
    for (const QString& path : candidates)
        if (!folders.contains(path) && QFileInfo(path).isDir())
            folders << path;
    if (folders == m_watched)
        return;
    stopWatching();
    m_watched = folders;
    for (const QString& path : folders) {
        try {
            // The handler runs on the watch's thread; the reload is scheduled on this one.
            m_sources.push_back(std::make_unique<FileWatch>(path, [self = QPointer(this)](FileWatch::Changes changes) {
                if (!(changes & (FileWatch::Write | FileWatch::Rename | FileWatch::Delete | FileWatch::Link)))
                    return;
                QMetaObject::invokeMethod(
                    self, [self] { if (self) self->changed(); }, Qt::QueuedConnection);
            }));
        } catch (const std::exception&) {
            // A folder that cannot be watched stays listed without a source.
        }
    }
}

void DesignArtboardView::changed()
{
    m_pending.start();
}

void DesignArtboardView::stopWatching()
{
    m_pending.stop();
    m_sources.clear();
    m_watched.clear();
}

} // namespace mirovanti
