/*
 * Shows what a running meeting has on its stage: a header with the sharing state, then either a
 * listening page or the shared browser, and a caption strip below. The session holds the state;
 * the buttons here just call it, and its signals lead back to refresh, which derives the whole
 * view anew. Refresh goes through refreshPage, which builds and drops the browser surface. Parts
 * that come and go pass through transition, which does nothing when a part is already as wanted,
 * so refresh may run as often as signals arrive. The text getters at the end report a part that is
 * fading out as already gone.
 */
#include "app/Views/MeetRoom/MeetStageView.h"

#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Host/HostRegistry.h"
#include "app/Meet/MeetSession.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserSurface/BrowserSurface.h"
#include "app/Views/Meet/MeetEntrance.h"
#include "app/Views/Meet/MeetLobbyView.h"
#include "app/Views/Meet/MeetPalette.h"
#include "app/Views/Meet/MeetTiles.h"
#include "app/Web/ProjectBrowser.h"
#include "app/Web/WebRegistry.h"
#include "core/Host/LocalHost.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace mirovanti {

namespace {

// Also the start of each caption: CaptionStrip puts it before the text, and refresh rebuilds the
// same prefix to tell whether a caption is new.
const QString agentName = QStringLiteral("Gemini Live");
const QString pointerCapability = QStringLiteral("browser-highlight");
// Set on a part while it goes out.
constexpr const char* leavingProperty = "meetLeaving";

// Plain text is forced because some of these labels show names and notices from outside this view,
// which must not be read as markup.
QLabel* stageLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

// A line of the header: an optional symbol and a text on one line, cut at the
// end when short of room, on an optional capsule.
class StageLine : public QWidget {
public:
    // The height is fixed by the hint, while the width may shrink below it, down to
    // minimumSizeHint; the text is then cut.
    StageLine(const QFont& font, QWidget* parent) : QWidget(parent), m_font(font)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Text, symbol and capsule all go into the size hint, so the layout is told as well as the
    // painter.
    void set(const QString& symbol, qreal symbolSize, const QString& text, const QColor& colour,
        std::optional<QColor> fill = std::nullopt, qreal spacing = 5)
    {
        m_symbol = symbol;
        m_symbolSize = symbolSize;
        m_text = text;
        m_colour = colour;
        m_fill = fill;
        m_spacing = spacing;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    const QString& text() const { return m_text; }

    // Without a capsule, a symbol of 10 with spacing 4 and a text 80.2 wide give 94.2, rounded up
    // to 95, plus 1. The spare pixel keeps rounding from cutting a text that has its full room.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(m_font);
        return {int(std::ceil(padding() * 2 + lead() + metrics.horizontalAdvance(m_text))) + 1,
            int(std::ceil(metrics.height())) + (m_fill ? 4 : 0)};
    }
    // Leaves 12 for the text beside padding and symbol: with a capsule, a symbol of 11 and spacing
    // 5 that is 16 + 16 + 12 = 44.
    QSize minimumSizeHint() const override { return {int(padding() * 2 + lead()) + 12, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        if (m_fill) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(*m_fill);
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        qreal x = padding();
        if (!m_symbol.isEmpty()) {
            painter.drawPixmap(QPointF(x, box.center().y() - m_symbolSize / 2),
                symbolPixmap(m_symbol, m_colour, m_symbolSize, devicePixelRatioF()));
            x += m_symbolSize + m_spacing;
        }
        painter.setFont(m_font);
        painter.setPen(m_colour);
        // When the line is narrower than its padding and symbol, the width is held at zero rather
        // than going negative.
        const QRectF textBox(x, 0, std::max<qreal>(0, width() - padding() - x), height());
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, textBox.width()));
    }

private:
    qreal padding() const { return m_fill ? 8 : 0; }
    qreal lead() const { return m_symbol.isEmpty() ? 0 : m_symbolSize + m_spacing; }

    QFont m_font;
    QString m_symbol;
    qreal m_symbolSize = 11;
    QString m_text;
    QColor m_colour;
    std::optional<QColor> m_fill;
    qreal m_spacing = 5;
};

// The stage's small capsule button.
class StageButton : public QAbstractButton {
public:
    // The text is drawn by hand in paintEvent, so the title is also set as the accessible name.
    // The fixed policy keeps the header's layout from squeezing or stretching the capsule.
    StageButton(const QString& title, bool prominent, QWidget* parent) : QAbstractButton(parent), m_prominent(prominent)
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Ten on each side of the text and one spare pixel for rounding. The font must be the one used
    // in paintEvent, or the title would not fit its capsule.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(systemFont(12, QFont::DemiBold));
        return {int(std::ceil(metrics.horizontalAdvance(text()))) + 20 + 1, int(std::ceil(metrics.height())) + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(m_prominent ? Brand::accent : withOpacity(Qt::white, 0.08));
        painter.setPen(m_prominent ? QPen(Qt::NoPen) : QPen(withOpacity(Qt::white, 0.1), 1));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setFont(systemFont(12, QFont::DemiBold));
        painter.setPen(m_prominent ? Brand::onAccent : MeetPalette::g100);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    // Chooses the accent fill without an outline; otherwise the button is a faint white capsule
    // with a thin edge.
    bool m_prominent;
};

// The agent's question whether to share the browser.
class OfferCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(MeetPalette::g900);
        painter.setPen(QPen(withOpacity(Brand::accent, 0.35), 1));
        // A path of radius 11.5 inset by half a pixel gives the 1 wide outline an outer radius of
        // 12.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    }
};

// What the agent points at, over the page's bottom-leading corner.
class PointerChip : public QWidget {
public:
    // The chip lies over a live page, so mouse events pass through it to the page.
    explicit PointerChip(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    // No layout manages the chip, so it sizes itself here. Its place depends on its height, so
    // placeChip has to run after a new text.
    void setText(const QString& text)
    {
        m_text = text;
        setAccessibleName(text);
        resize(sizeHint());
        update();
    }
    const QString& text() const { return m_text; }
    // Room for the shadow around the capsule.
    static constexpr int shadow = 8;
    // The sum is inset, symbol, gap, text and inset, the same steps paintEvent draws by. A text
    // 100 wide gives 137, plus 1 spare and 8 of shadow on each side: 154.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(systemFont(11.5, QFont::Medium));
        return {int(std::ceil(10 + 11 + 6 + metrics.horizontalAdvance(m_text) + 10)) + 1 + 2 * shadow,
            int(std::ceil(metrics.height())) + 10 + 2 * shadow};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = QRectF(rect()).adjusted(shadow, shadow, -shadow, -shadow);
        const qreal radius = capsule.height() / 2;
        // A soft shadow, 2 down: rings fading out to 6 around.
        painter.setPen(Qt::NoPen);
        // The rings overlap, so the shade builds up towards the capsule: about 0.04 under the
        // outermost ring alone, about 0.23 where all six lie on each other. The largest reaches 2
        // + 6 = 8 below the capsule, which is exactly the margin kept for the shadow.
        for (int ring = 6; ring >= 1; --ring) {
            painter.setBrush(withOpacity(Qt::black, 0.25 / 6));
            const QRectF spread = capsule.translated(0, 2).adjusted(-ring, -ring, ring, ring);
            painter.drawRoundedRect(spread, radius + ring, radius + ring);
        }
        painter.setBrush(withOpacity(MeetPalette::g900, 0.92));
        painter.setPen(QPen(withOpacity(Qt::white, 0.1), 1));
        painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.drawPixmap(QPointF(capsule.left() + 10, capsule.center().y() - 5.5),
            symbolPixmap(QStringLiteral("cursorarrow"), MeetPalette::pointer, 11, devicePixelRatioF()));
        painter.setFont(systemFont(11.5, QFont::Medium));
        painter.setPen(MeetPalette::g100);
        // The left inset skips the symbol and its gap, and must match the sum in sizeHint.
        painter.drawText(capsule.adjusted(10 + 11 + 6, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};

// The page while the browser is shared: the browser, with the chip over its corner.
class BrowserPage : public QWidget {
public:
    using QWidget::QWidget;
    // Set once the chip has been made as a child of this page; until then placeChip does nothing.
    QWidget* chip = nullptr;
    // The shadow margin is taken off, so that the visible capsule and not the widget sits 12 from
    // both edges. In a page 600 high a chip of 40 goes to y = 556; it ends at 596 and its capsule
    // at 588. Raising it keeps it above a browser surface added later.
    void placeChip()
    {
        if (chip) {
            chip->move(12 - PointerChip::shadow, height() - 12 - chip->height() + PointerChip::shadow);
            chip->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        placeChip();
    }
};

// The latest caption, after the agent's name, centred, three lines at most.
class CaptionStrip : public QWidget {
public:
    explicit CaptionStrip(QWidget* parent) : QWidget(parent)
    {
        setAccessibleName(QStringLiteral("Caption"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // The accessible description doubles as the record of the caption on show: refresh compares
    // with it and captionText returns it.
    void setCaption(const QString& caption)
    {
        m_caption = caption;
        setAccessibleDescription(prefix() + caption);
        relayout();
    }
    QStringList lines() const { return m_lines; }

    bool hasHeightForWidth() const override { return true; }
    // Ten above and ten below the lines. With three lines of 18.5 that is 55.5, rounded up to 56,
    // plus 20: 76.
    int heightForWidth(int width) const override { return int(std::ceil(layoutLines(width).size() * lineHeight())) + 20; }
    // Before the first layout the strip has no useful width, so the height is worked out for at
    // least 200.
    QSize sizeHint() const override { return {200, heightForWidth(std::max(width(), 200))}; }

protected:
    // Line breaks depend on the width, so the stored lines are made again whenever it changes.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, width(), 1), withOpacity(Qt::white, 0.06));
        qreal y = 10;
        const QFont plain = font13();
        QFont named = plain;
        named.setWeight(QFont::Medium);
        for (int index = 0; index < m_lines.size(); ++index) {
            const QString& line = m_lines[index];
            // Only the first line carries the name.
            const int named_ = index == 0 ? std::min<int>(prefix().size(), line.size()) : 0;
            // Name and text have different weights, so each part is measured in its own font;
            // otherwise the line would sit off centre.
            const qreal width = QFontMetricsF(named).horizontalAdvance(line.left(named_))
                + QFontMetricsF(plain).horizontalAdvance(line.mid(named_));
            qreal x = (this->width() - width) / 2;
            // The extra 1 is half of the 2 that lineHeight adds, so the text sits in the middle of
            // its line.
            const qreal baseline = y + QFontMetricsF(plain).ascent() + 1;
            painter.setFont(named);
            painter.setPen(Brand::accentHover);
            painter.drawText(QPointF(x, baseline), line.left(named_));
            x += QFontMetricsF(named).horizontalAdvance(line.left(named_));
            painter.setFont(plain);
            painter.setPen(MeetPalette::g100);
            painter.drawText(QPointF(x, baseline), line.mid(named_));
            y += lineHeight();
        }
    }

private:
    static QString prefix() { return agentName + QStringLiteral(": "); }
    static QFont font13() { return systemFont(13.5); }
    static qreal lineHeight() { return QFontMetricsF(font13()).height() + 2; }

    // The text wrapped to the width less the padding, the third line cut with "…".
    QStringList layoutLines(int width) const
    {
        // QTextLayout does not break at a newline character, but it does at a line separator.
        const QString text = prefix() + QString(m_caption).replace(QLatin1Char('\n'), QChar::LineSeparator);
        // Sixteen is kept free on each side, and at least 20 is left for text, so a strip without
        // width yet still wraps.
        const qreal room = std::max(20, width - 32);
        QTextLayout layout(text, font13());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        int cutAt = -1;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            // Two lines are taken as wrapped. From the start of the third, all remaining text is
            // joined into one line and cut to the width; it gets its "…" just when it does not
            // fit.
            if (lines.size() == 2) {
                cutAt = line.textStart();
                break;
            }
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (cutAt >= 0)
            lines << QFontMetricsF(font13()).elidedText(text.mid(cutAt).simplified(), Qt::ElideRight, room);
        return lines;
    }
    // The lines may change in number, so the layout is asked for a new height before the repaint.
    void relayout()
    {
        m_lines = layoutLines(width());
        updateGeometry();
        update();
    }

    QString m_caption;
    QStringList m_lines;
};

} // namespace

// Builds all parts once, except the browser surface, which refreshPage makes when sharing starts.
// The final refresh gives the parts their first state.
MeetStageView::MeetStageView(MeetSession& session, bool reduceMotion,
    std::optional<QSet<QString>> capabilitiesOverride, QWidget* parent)
    : QWidget(parent)
    , m_session(&session)
    , m_reduceMotion(reduceMotion)
    , m_capabilitiesOverride(std::move(capabilitiesOverride))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(36);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 12, 0);
    headerRow->setSpacing(8);
    m_badge = new StageLine(systemFont(12), header);
    headerRow->addWidget(m_badge);
    m_driving = new StageLine(systemFont(12), header);
    static_cast<StageLine*>(m_driving)->set(QStringLiteral("sparkle"), 10, agentName + QStringLiteral(" is driving"),
        Brand::accentHover, std::nullopt, 4);
    headerRow->addWidget(m_driving);
    m_notice = stageLabel(QString(), systemFont(12), MeetPalette::g400, header);
    m_notice->setMinimumWidth(0);
    // An ignored width keeps a long notice from widening the header; it takes what room is left
    // and is clipped there.
    m_notice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(m_notice, 1);
    headerRow->addStretch();
    headerRow->addSpacing(8);
    m_tabs = stageLabel(QString(), systemFont(12), MeetPalette::g500, header);
    headerRow->addWidget(m_tabs);
    m_stop = new StageButton(QStringLiteral("Stop sharing"), false, header);
    m_stop->setObjectName(QStringLiteral("meet-stage-stop-sharing"));
    // The click just asks the session. The view follows when the session reports the change, so
    // the agent's side and this button take the same path.
    connect(m_stop, &QAbstractButton::clicked, this, [this] {
        if (m_session)
            m_session->stopSharingBrowser();
    });
    headerRow->addWidget(m_stop);
    m_share = new StageButton(QStringLiteral("Share browser"), false, header);
    m_share->setObjectName(QStringLiteral("meet-stage-share"));
    connect(m_share, &QAbstractButton::clicked, this, [this] {
        if (m_session)
            m_session->shareBrowser();
    });
    headerRow->addWidget(m_share);
    column->addWidget(header);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, withOpacity(Qt::white, 0.06));
    divider->setPalette(line);
    column->addWidget(divider);

    auto* page = new QWidget(this);
    m_pages = new QStackedLayout(page);
    column->addWidget(page, 1);

    m_listening = new QWidget(page);
    auto* listening = new QVBoxLayout(m_listening);
    listening->setContentsMargins(24, 24, 24, 24);
    listening->setSpacing(8);
    listening->addStretch();
    listening->addWidget(new MeetOrb(160, true, m_listening), 0, Qt::AlignHCenter);
    m_listeningText = stageLabel(QString(), systemFont(13), MeetPalette::g400, m_listening);
    m_listeningText->setObjectName(QStringLiteral("meet-stage-listening"));
    m_listeningText->setAlignment(Qt::AlignCenter);
    m_listeningText->setWordWrap(true);
    listening->addWidget(m_listeningText);
    // A key that does not work is changed from here, as from the lobby.
    m_changeKey = new QLabel(m_listening);
    m_changeKey->setObjectName(QStringLiteral("meet-stage-change-key"));
    m_changeKey->setFont(systemFont(13));
    m_changeKey->setTextFormat(Qt::RichText);
    m_changeKey->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_changeKey->setAccessibleName(QStringLiteral("Change Gemini API key"));
    // The callback is set by the owner and may be empty; the link then does nothing.
    connect(m_changeKey, &QLabel::linkActivated, this, [this] {
        if (changeKey)
            changeKey();
    });
    listening->addWidget(m_changeKey, 0, Qt::AlignHCenter);

    // The card lives on the listening page, so it disappears along with that page when the browser
    // is shown. Its size is set in resizeEvent.
    m_offer = new OfferCard(m_listening);
    m_offer->setAccessibleName(QStringLiteral("Share the browser with the meeting?"));
    auto* card = new QVBoxLayout(m_offer);
    card->setContentsMargins(16, 16, 16, 16);
    card->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addStretch();
    titleRow->addWidget(symbolLabel(QStringLiteral("rectangle.on.rectangle"), Brand::accentHover, 12, m_offer));
    titleRow->addWidget(stageLabel(QStringLiteral("Share the browser with the meeting?"),
        systemFont(13, QFont::DemiBold), MeetPalette::g50, m_offer));
    titleRow->addStretch();
    card->addLayout(titleRow);
    auto* offerText = stageLabel(agentName
            + QStringLiteral(" is using the browser. You will both see and use it. Sign in to sites yourself, right "
                             "on the page."),
        systemFont(12), MeetPalette::g400, m_offer);
    offerText->setAlignment(Qt::AlignCenter);
    offerText->setWordWrap(true);
    card->addWidget(offerText);
    auto* answers = new QHBoxLayout;
    answers->setSpacing(8);
    answers->addStretch();
    auto* decline = new StageButton(QStringLiteral("Not now"), false, m_offer);
    decline->setObjectName(QStringLiteral("meet-share-decline"));
    connect(decline, &QAbstractButton::clicked, this, [this] {
        if (m_session)
            m_session->declineShare();
    });
    answers->addWidget(decline);
    auto* accept = new StageButton(QStringLiteral("Share browser"), true, m_offer);
    accept->setObjectName(QStringLiteral("meet-share-accept"));
    connect(accept, &QAbstractButton::clicked, this, [this] {
        if (m_session)
            m_session->shareBrowser();
    });
    answers->addWidget(accept);
    answers->addStretch();
    card->addLayout(answers);
    listening->addSpacing(8);
    listening->addWidget(m_offer, 0, Qt::AlignHCenter);
    listening->addStretch();
    m_pages->addWidget(m_listening);

    auto* browserPage = new BrowserPage(page);
    m_browserPage = browserPage;
    auto* browserColumn = new QVBoxLayout(m_browserPage);
    browserColumn->setContentsMargins(0, 0, 0, 0);
    // A child of the page but not in its column, so it floats over the browser and is placed by
    // BrowserPage.
    m_pointer = new PointerChip(m_browserPage);
    browserPage->chip = m_pointer;
    m_pages->addWidget(m_browserPage);

    m_caption = new CaptionStrip(this);
    column->addWidget(m_caption);

    // Each state that refresh reads from the session needs its signal here; one left out would
    // show only after some other change.
    for (auto signal : {&MeetSession::browserSharedChanged, &MeetSession::shareOfferedChanged,
             &MeetSession::pointerChanged, &MeetSession::agentWorkingChanged, &MeetSession::captionsOnChanged,
             &MeetSession::captionChanged, &MeetSession::voiceLinkChanged, &MeetSession::voiceNoticeChanged})
        connect(&session, signal, this, &MeetStageView::refresh);
    // Tabs opened, closed or chosen by either party.
    if (ProjectStore* store = ProjectStore::current())
        for (auto signal : {&ProjectStore::projectsChanged, &ProjectStore::agentBrowserTabsChanged})
            connect(store, signal, this, &MeetStageView::refresh);
    // Signals tell of later changes, so the state the session already has is read once here.
    refresh();
}

// Falls back to a general word when the project has no host id or the registry no longer lists
// that host.
QString MeetStageView::hostName(const Project& project)
{
    if (project.hostID)
        for (const HostRecord& host : HostRegistry::shared().hosts)
            if (host.id == *project.hostID)
                return host.displayName;
    return QStringLiteral("server");
}

// Zero takes the plural: "0 tabs", "1 tab", "2 tabs".
QString MeetStageView::tabCount(int tabs)
{
    return tabs == 1 ? QStringLiteral("1 tab") : QString::number(tabs) + QStringLiteral(" tabs");
}

QString MeetStageView::pointerText(const BrowserPointer::Mark& mark)
{
    const QString who = mark.label.isEmpty() ? agentName : mark.label;
    QString what = mark.text.isEmpty() ? mark.target : mark.text;
    if (what.isEmpty())
        what = QStringLiteral("the page");
    return who + QStringLiteral(" is pointing at ") + what;
}

// Answers whether the host lacks the pointing capability. A given set decides at once, without
// asking any host; a local project or one without a binding never needs the notice.
QFuture<bool> MeetStageView::hostNeedsUpdate(const Project& project, const std::optional<QSet<QString>>& capabilities)
{
    if (capabilities)
        return QtFuture::makeReadyFuture(!capabilities->contains(pointerCapability));
    if (!project.hostID || *project.hostID == LocalHost::shared().id())
        return QtFuture::makeReadyFuture(false);
    RemoteSessionBinding* binding = RemoteSessionBinding::of(*project.hostID);
    if (!binding)
        return QtFuture::makeReadyFuture(false);
    using Kind = RemoteSessionBinding::CapabilityState::Kind;
    return binding->readCapabilities(false).then([](const RemoteSessionBinding::CapabilityState& state) {
        switch (state.kind) {
        // An unknown state is no evidence of an old host, so no notice is raised; an absent list
        // counts as lacking the capability.
        case Kind::unknown: return false;
        case Kind::absent: return true;
        case Kind::known: return !state.names.contains(pointerCapability);
        }
        return false;
    });
}

// Runs once for the view's life. The flag is set before the answer arrives, so hiding and showing
// the stage meanwhile does not ask twice.
void MeetStageView::checkHost()
{
    if (!m_session || m_checked)
        return;
    m_checked = true;
    // With this view as context the answer is handled on its thread, and dropped if the view is
    // gone by then.
    hostNeedsUpdate(m_session->project(), m_capabilitiesOverride).then(this, [this](bool needs) {
        m_needsUpdate = needs;
        refresh();
    });
}

// The host is asked when the stage is first shown, not when it is built.
void MeetStageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    checkHost();
}

// The card gets 360 in a stage 800 wide and 252 in one 300 wide; below 48 it is held at 0.
void MeetStageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // At most 360 wide, its text wrapping within.
    const int cardWidth = std::clamp(width() - 48, 0, 360);
    m_offer->setFixedWidth(cardWidth);
    // Its labels wrap, so the height follows from the width just set. A layout that cannot tell
    // answers with a negative number, and the height is then left alone.
    if (const int height = m_offer->layout()->heightForWidth(cardWidth); height > 0)
        m_offer->setFixedHeight(height);
}

// Safe to repeat in any state is what the signals need: plain parts are simply set again, and
// animated ones are left to transition, which ignores a part that does not change.
void MeetStageView::refresh()
{
    if (!m_session)
        return;
    const bool shared = m_session->browserShared();
    auto* badge = static_cast<StageLine*>(m_badge);
    if (shared)
        badge->set(QStringLiteral("rectangle.on.rectangle"), 11, QStringLiteral("Browser shared · you can use it too"),
            Brand::accentHover, withOpacity(Brand::accent, 0.15));
    else
        badge->set(QStringLiteral("rectangle.on.rectangle.slash"), 11, QStringLiteral("Browser not shared"),
            MeetPalette::g400);
    // Working alone is not enough: the line is shown while the agent works in a browser that is
    // shared.
    transition(m_driving, shared && m_session->agentWorking(), false, 180, meetEaseOut());
    m_notice->setText(m_needsUpdate ? QStringLiteral("Update Mirovanti host on ") + hostName(m_session->project())
                + QStringLiteral(" to let the agent point at things")
                                    : QString());
    m_notice->setVisible(m_needsUpdate);
    // Counted from the store's current entry for the project; without a store or an entry the
    // count stays 0.
    int tabs = 0;
    if (ProjectStore* store = ProjectStore::current())
        if (const std::optional<Project> project = store->project(m_session->project().id))
            tabs = int(project->browserTabs.size());
    m_tabs->setText(tabCount(tabs));
    m_tabs->setVisible(shared);
    m_stop->setVisible(shared);
    // While the agent's offer is open its card carries the accepting button, so the one in the
    // header steps aside.
    m_share->setVisible(!shared && !m_session->shareOffered());
    // The link's markup is built from the palette, so it is made anew on each pass to follow a
    // change of colours.
    m_changeKey->setText(MeetLobbyView::changeKeyLink(palette()));
    m_changeKey->setVisible(m_session->voiceLink() == MeetSession::VoiceLink::notConnected);
    switch (m_session->voiceLink()) {
    case MeetSession::VoiceLink::ready:
        m_listeningText->setText(agentName + QStringLiteral(" is listening. Ask it to show you something."));
        break;
    case MeetSession::VoiceLink::connecting: m_listeningText->setText(QStringLiteral("Connecting…")); break;
    case MeetSession::VoiceLink::notConnected:
        m_listeningText->setText(m_session->voiceNotice().isEmpty()
                ? QStringLiteral("Not connected")
                : QStringLiteral("Not connected\n") + m_session->voiceNotice());
        break;
    }
    refreshPage();

    const QString caption = m_session->caption();
    const bool captioned = m_session->captionsOn() && !caption.isEmpty();
    auto* strip = static_cast<CaptionStrip*>(m_caption);
    // Compared before setCaption overwrites the description. A caption that is not to be shown is
    // never new, and the strip keeps its last text while it fades out.
    const bool newText = captioned && m_caption->accessibleDescription() != agentName + QStringLiteral(": ") + caption;
    if (captioned)
        strip->setCaption(caption);
    transition(m_caption, captioned, newText, 180, meetEaseOut());
}

// Relies on refresh having checked the session. From the page switch on, the surface and not the
// shared flag decides what is shown.
void MeetStageView::refreshPage()
{
    const bool shared = m_session->browserShared();
    if (shared && !m_surface) {
        // When no browser can be made for the project the surface stays null, the listening page
        // stays up, and the next refresh tries again.
        if (std::optional<ProjectBrowser> browser = ProjectBrowser::make(m_session->project().id)) {
            BrowserSurfaceOptions options;
            options.projectTint = m_session->project().tint;
            options.isInset = false;
            m_surface = new BrowserSurface(std::make_shared<ProjectBrowser>(*browser), options, WebRegistry::shared(),
                m_browserPage);
            // The surface follows the store by itself, so changes to the project reach it without
            // passing through this view.
            if (ProjectStore* store = ProjectStore::current())
                for (auto signal : {&ProjectStore::projectsChanged, &ProjectStore::generalChanged,
                         &ProjectStore::agentBrowserTabsChanged})
                    m_surface->follow(store, signal);
            m_browserPage->layout()->addWidget(m_surface);
        }
    } else if (!shared && m_surface) {
        // Deleted on a later turn of the event loop, as the change may have been set off from
        // within the surface. The pointer is cleared now, so the page switches at once.
        m_surface->deleteLater();
        m_surface = nullptr;
    }
    // Switched before the transitions below, because isShown counts a part on a hidden page as not
    // shown.
    m_pages->setCurrentWidget(m_surface ? m_browserPage : m_listening);
    transition(m_offer, !m_surface && m_session->shareOffered(), false, 220, meetEntranceCurve(), {}, 0.97);
    const std::optional<BrowserPointer::Mark>& mark = m_session->pointer();
    auto* chip = static_cast<PointerChip*>(m_pointer);
    const bool pointing = m_surface && mark;
    // A chip going out keeps its text.
    const bool newMark = pointing && chip->text() != pointerText(*mark);
    if (pointing)
        chip->setText(pointerText(*mark));
    // After setText, which may have changed the chip's height.
    static_cast<BrowserPage*>(m_browserPage)->placeChip();
    transition(chip, pointing, newMark, 200, meetEaseOut(), QPointF(0, 6));
}

// A part fading out is still visible to Qt, so the property marks it as already gone. Visibility
// is asked relative to the stage, so the answer also holds while the stage itself is hidden.
bool MeetStageView::isShown(const QWidget* part) const
{
    return part->isVisibleTo(this) && !part->property(leavingProperty).toBool();
}

// Brings a part in or out by fade, shift and scale. With again set, a part already shown plays its
// entrance once more; for one going out it has no effect.
void MeetStageView::transition(QWidget* part, bool shown, bool again, int ms, const QEasingCurve& curve, QPointF shift,
    qreal scale)
{
    if (shown == isShown(part) && !(shown && again))
        return;
    // A part still moving starts again; its old effect goes with the new one.
    for (QVariantAnimation* running : part->findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly))
        running->stop();
    // The stopped motion can no longer clear its mark, so it is cleared here.
    part->setProperty(leavingProperty, false);
    part->setGraphicsEffect(nullptr);
    if (m_reduceMotion || !isVisible()) {
        part->setVisible(shown);
        return;
    }
    // Marked before the motion starts, so isShown gives the target state from now on and a
    // repeated refresh does not restart the fade.
    part->setProperty(leavingProperty, !shown);
    part->show();
    auto* effect = new MeetEntranceEffect(part);
    part->setGraphicsEffect(effect);
    auto* motion = new QVariantAnimation(part);
    motion->setStartValue(shown ? 0.0 : 1.0);
    motion->setEndValue(shown ? 1.0 : 0.0);
    motion->setDuration(ms);
    motion->setEasingCurve(curve);
    // A shift of 6 has 4.5 left when a quarter is seen, and a scale from 0.97 stands at 0.985
    // halfway. The guarded pointer covers the effect being replaced by a later transition.
    const auto frame = [effect = QPointer(effect), shift, scale](qreal seen) {
        if (effect)
            effect->setFrame(seen, shift * (1 - seen), scale + (1 - scale) * seen);
    };
    // Set before the start, so the part is not painted at full strength for a moment.
    frame(shown ? 0 : 1);
    connect(motion, &QVariantAnimation::valueChanged, part, [frame](const QVariant& value) { frame(value.toReal()); });
    // The effect is removed at rest. A part going out is hidden just now, since hiding it earlier
    // would cut the fade short.
    connect(motion, &QVariantAnimation::finished, part, [part, shown] {
        part->setGraphicsEffect(nullptr);
        if (!shown) {
            part->setProperty(leavingProperty, false);
            part->hide();
        }
    });
    // One pointer for all parts: it holds the motion started last.
    m_entrance = motion;
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

QString MeetStageView::badgeText() const { return static_cast<StageLine*>(m_badge)->text(); }

bool MeetStageView::showsDriving() const { return isShown(m_driving); }

// Notice and tab count are switched without animation, so plain visibility is enough for them.
QString MeetStageView::hostNotice() const { return m_notice->isVisibleTo(this) ? m_notice->text() : QString(); }

QString MeetStageView::tabCountText() const { return m_tabs->isVisibleTo(this) ? m_tabs->text() : QString(); }

QString MeetStageView::pointerChipText() const
{
    return isShown(m_pointer) ? static_cast<PointerChip*>(m_pointer)->text() : QString();
}

// Includes the agent's name, as the description is stored with its prefix.
QString MeetStageView::captionText() const
{
    return isShown(m_caption) ? m_caption->accessibleDescription() : QString();
}

// Counts the lines as wrapped for the current width, from 1 to 3 while a caption is shown.
int MeetStageView::captionLines() const
{
    return isShown(m_caption) ? int(static_cast<CaptionStrip*>(m_caption)->lines().size()) : 0;
}

void MeetStageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(MeetPalette::stage);
    painter.setPen(QPen(withOpacity(Qt::white, 0.08), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
}

} // namespace mirovanti
