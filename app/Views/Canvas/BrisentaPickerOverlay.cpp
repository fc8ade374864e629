/*
 * Lays a dimmed layer with a panel of cards over its parent while the picker has a request, and
 * hands the person's answer back to the picker. requestChanged leads to showRequest(), which
 * compares the request with the id in m_shown and then fades the layer out, leaves it alone or
 * builds new cards. Each card loads its own picture over the network, decodes it off the window's
 * thread and ends in settle() whether that worked or not. Clicking a card or dismissing the layer
 * only calls finish() on the picker; the layer goes when the picker's request does.
 */
#include "app/Views/Canvas/BrisentaPickerOverlay.h"

#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/PictureFill.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Canvas/CanvasButton.h"
#include "app/Widgets/Spinner.h"
#include "app/Widgets/WorkingRing.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace mirovanti {

namespace {

constexpr int cardWidth = 220;
constexpr int thumbnailHeight = 148;
constexpr int cardSpacing = 14;
constexpr int panelPadding = 20;
constexpr int panelMargin = 32;
constexpr int panelMaxWidth = 1040;
constexpr int cardRadius = 12;

// Plain text in at most `lines` lines at a fixed width, the last one elided.
class LinesText : public QWidget {
public:
    LinesText(const QString& text, const QFont& font, int lines, LabelLevel level, int width, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
        , m_lines(lines)
        , m_level(level)
    {
        // The font and the width must be set before layoutText(), which reads both. The text is
        // laid out once, here, and painting reuses the stored lines.
        setFont(font);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedWidth(width);
        layoutText();
    }

    QString shownText() const
    {
        QStringList lines;
        for (const auto& [line, _] : m_laid)
            lines << line;
        return lines.join(QLatin1Char('\n'));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(labelColor(m_level, palette()));
        painter.setFont(font());
        const QFontMetricsF metrics(font());
        // The stored y is the top of a line while drawText() expects the baseline, so the ascent
        // is added.
        for (const auto& [line, y] : m_laid)
            painter.drawText(QPointF(0, y + metrics.ascent()), line);
    }

private:
    void layoutText()
    {
        const QFontMetricsF metrics(font());
        QTextLayout layout(m_text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        while (int(m_laid.size()) < m_lines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width decides where the line breaks, so it must be set before the start and
            // length of the line are read.
            line.setLineWidth(width());
            QString text = m_text.mid(line.textStart(), line.textLength());
            // When text is left over on the last permitted line, that line takes everything from
            // its own start, with line breaks and runs of spaces folded, and is elided to the
            // width. With two lines allowed and text for three, the first stays as wrapped and the
            // second ends in an ellipsis.
            if (int(m_laid.size()) == m_lines - 1 && line.textStart() + line.textLength() < m_text.size())
                text = metrics.elidedText(m_text.mid(line.textStart()).simplified(), Qt::ElideRight, width());
            m_laid.push_back({text.trimmed(), y});
            y += metrics.lineSpacing();
        }
        layout.endLayout();
        // The height is rounded up so the last line is not cut, and it is never less than one
        // line.
        setFixedHeight(qCeil(std::max<qreal>(y, metrics.lineSpacing())));
    }

    QString m_text;
    int m_lines;
    LabelLevel m_level;
    std::vector<std::pair<QString, qreal>> m_laid;
};

// The panel: the surface in a rounded rectangle with a fine edge; clicks on it stop here.
class PickPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintSurfaceCard(painter, QRectF(rect()), 12, palette(), 0.09);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// The thumbnail's ground and picture, aspect-filled and clipped.
class Thumbnail : public QWidget {
public:
    // Keeps a pointer to the card's image and no copy. The card can therefore replace the image in
    // place and only has to ask for a repaint, but the image must live as long as this widget is
    // painted.
    Thumbnail(const QImage* image, QWidget* parent)
        : QWidget(parent)
        , m_image(image)
    {
        setFixedSize(cardWidth, thumbnailHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Whether the photo symbol stands in for a null image. The card turns it off while a picture
    // is loading, so the symbol does not lie under the spinner.
    bool fallback = true;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The card's rounded top corners.
        QPainterPath clip;
        // The rectangle reaches 12 below the widget, to 148 + 12 = 160, so its lower round corners
        // fall outside. The top corners are clipped round and the bottom edge stays straight
        // against the text.
        clip.addRoundedRect(QRectF(0, 0, width(), height() + cardRadius), cardRadius, cardRadius);
        painter.setClipPath(clip);
        painter.fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
        if (!m_image->isNull()) {
            painter.drawImage(pictureFill(m_image->deviceIndependentSize(), size()), *m_image);
        } else if (fallback) {
            const QColor colour = withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65);
            const QPixmap symbol = symbolPixmap(QStringLiteral("photo"), colour, 20, devicePixelRatioF());
            // The source rectangle is the whole pixmap in its own pixels, drawn into 20 by 20
            // points around the centre at any pixel ratio.
            painter.drawPixmap(QRectF(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20), symbol,
                               QRectF(QPointF(), QSizeF(symbol.size())));
        }
    }

private:
    const QImage* m_image;
};

// The card's edge, over its picture: the accent at 60 % while hovered.
class CardEdge : public QWidget {
public:
    CardEdge(HoverButton* card)
        : QWidget(card)
        , m_card(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = m_card->isHovering() ? withOpacity(Brand::accent, 0.6)
                                                   : withOpacity(labelColor(LabelLevel::primary, palette()), 0.09);
        painter.setPen(QPen(colour, 1));
        // The half-point inset keeps the one-point pen wholly inside the widget, and the radius
        // shrinks by the same half, from 12 to 11.5, to stay parallel to the card's outline.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cardRadius - 0.5, cardRadius - 0.5);
    }

private:
    HoverButton* m_card;
};

// Runs on a pool thread, so it works on QImage and touches no widget. Bytes that cannot be read,
// or a picture above the allocation limit, give a null image, which settle() turns into the
// fallback symbol.
QImage decodeCardImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Megabytes a decoded picture may take.
    reader.setAllocationLimit(128);
    return reader.read();
}

} // namespace

BrisentaPickCard::BrisentaPickCard(const BrisentaPickOption& option, QNetworkAccessManager& network, QWidget* parent)
    : HoverButton(parent)
    , m_option(option)
{
    setFixedWidth(cardWidth);
    const bool hasNote = option.note && !option.note->isEmpty();
    // The agent's text as it is, never as markup.
    setToolTip(Qt::convertFromPlainText(hasNote ? *option.note : option.label));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* thumbnail = new Thumbnail(&m_image, this);
    m_thumbnail = thumbnail;
    column->addWidget(thumbnail);
    auto* text = new QWidget(this);
    // Lets the mouse through to the card, which is the button; otherwise a press on the text would
    // land on this child.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* textColumn = new QVBoxLayout(text);
    textColumn->setContentsMargins(10, 10, 10, 10);
    textColumn->setSpacing(4);
    // The text is 220 - 20 = 200 wide, the card without the column's margins of 10 on either side.
    textColumn->addWidget(new LinesText(option.label, systemFont(12.5, QFont::DemiBold), 2, LabelLevel::primary,
                                        cardWidth - 20, text));
    if (hasNote)
        textColumn->addWidget(new LinesText(*option.note, systemFont(11), 3, LabelLevel::secondary, cardWidth - 20, text));
    column->addWidget(text);
    column->addStretch();
    auto* edge = new CardEdge(this);
    // The edge is a widget of its own that reads the card's hover state when it paints, so both
    // have to be updated.
    connect(this, &HoverButton::hoveringChanged, this, [this, edge] {
        update();
        edge->update();
    });
    m_edge = edge;

    // A missing or refused address starts no request, and the card keeps the photo symbol from the
    // beginning.
    if (const auto address = imageAddress(option.imageURL)) {
        m_fallback = false;
        thumbnail->fallback = false;
        m_loading = true;
        m_spinner = new Spinner(14, thumbnail);
        // The spinner is 14 wide and sits in no layout, so it is centred by hand: 220 / 2 - 7 =
        // 103 across and 148 / 2 - 7 = 67 down.
        m_spinner->move(cardWidth / 2 - 7, thumbnailHeight / 2 - 7);
        load(network, *address);
    }
}

void BrisentaPickCard::resizeEvent(QResizeEvent* event)
{
    HoverButton::resizeEvent(event);
    // The edge is in no layout, so it has to follow the card's size here. It is raised because it
    // must be drawn over the picture.
    m_edge->setGeometry(rect());
    m_edge->raise();
}

std::optional<QUrl> BrisentaPickCard::imageAddress(const std::optional<QString>& imageURL)
{
    if (!imageURL)
        return std::nullopt;
    const QUrl address(*imageURL, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || address.host().isEmpty())
        return std::nullopt;
    return address;
}

void BrisentaPickCard::load(QNetworkAccessManager& network, const QUrl& address)
{
    QNetworkRequest request(address);
    // Manual handling on both sides means that no stored cookies are sent and none from the answer
    // are kept.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // A redirect from https to http is refused, and so is a chain of more than five. Either one
    // ends as an error and leads to the fallback.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(15000);
    QNetworkReply* reply = network.get(request);
    // The manager belongs to the overlay and outlives the card. Making the card the reply's parent
    // ends the request together with the card.
    reply->setParent(this);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The announced total can be missing or wrong, so the bytes received are checked as well.
        // Aborting still raises finished, so the card settles by the usual path.
        if (received > maxImageBytes || total > maxImageBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // A redirect may have gone elsewhere; only http and https are read.
        const bool ok = reply->error() == QNetworkReply::NoError && imageAddress(reply->url().toString());
        // Asks for one byte more than the limit, so a body that is too long shows up as a size
        // above maxImageBytes instead of being cut to fit.
        const QByteArray bytes = ok ? reply->read(maxImageBytes + 1) : QByteArray();
        if (bytes.isEmpty() || bytes.size() > maxImageBytes) {
            settle({});
            return;
        }
        // Decoding a large picture on the window's thread would stall it. Only the finished image
        // comes back to the card.
        receivedBy(this, QtConcurrent::run(decodeCardImage, bytes))
            .then(this, [this](const QImage& image) { settle(image); });
    });
}

// The one place where loading ends. A null image stands for every kind of failure, so the spinner
// goes and the fallback appears without telling the causes apart.
void BrisentaPickCard::settle(const QImage& image)
{
    m_loading = false;
    delete m_spinner;
    m_spinner = nullptr;
    m_image = image;
    m_fallback = image.isNull();
    static_cast<Thumbnail*>(m_thumbnail)->fallback = m_fallback;
    m_thumbnail->update();
    Q_EMIT imageSettled();
}

void BrisentaPickCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(area, cardRadius, cardRadius);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    painter.fillPath(shape, withOpacity(primary, isHovering() ? 0.07 : 0.035));
}


BrisentaPickerOverlay::BrisentaPickerOverlay(BrisentaPicker& picker, QWidget* parent)
    : QWidget(parent)
    , m_picker(picker)
    , m_network(new QNetworkAccessManager(this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_panel = new PickPanel(this);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(panelPadding, panelPadding, panelPadding, panelPadding);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new QLabel(m_panel);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(systemFont(15, QFont::DemiBold));
    m_title->setWordWrap(true);
    auto* subtitle = new QLabel(QStringLiteral("The agent is waiting on you to pick one before it carries on."), m_panel);
    subtitle->setFont(systemFont(11.5));
    m_subtitle = subtitle;
    texts->addWidget(m_title);
    texts->addWidget(subtitle);
    header->addLayout(texts, 1);
    header->addSpacing(12);
    CanvasButton::Look close;
    close.symbol = QStringLiteral("xmark");
    close.symbolSize = 11;
    close.size = QSize(26, 26);
    close.radius = -1;
    close.foreground = secondaryAt(1);
    close.fill = primaryAt(0.05);
    m_close = new CanvasButton(close, {}, m_panel);
    m_close->setToolTip(QStringLiteral("Dismiss without choosing"));
    m_close->setAccessibleName(QStringLiteral("Dismiss"));
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);
    connect(m_close, &QAbstractButton::clicked, this, &BrisentaPickerOverlay::dismiss);

    m_scroll = new QScrollArea(m_panel);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own size instead of being fitted to the viewport, so it can be wider than
    // the panel and scroll.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The viewport is watched for the wheel, and the parent further down for its size;
    // eventFilter() handles both.
    m_scroll->viewport()->installEventFilter(this);
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(2, 2, 2, 2);
    m_rowLayout->setSpacing(cardSpacing);
    m_rowLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_scroll->setWidget(m_row);
    column->addWidget(m_scroll);

    connect(&m_picker, &BrisentaPicker::requestChanged, this, &BrisentaPickerOverlay::showRequest);
    if (parent)
        parent->installEventFilter(this);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(150);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_faded)
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_faded->graphicsEffect()))
                effect->setOpacity(value.toDouble());
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        // At rest the layer draws without an effect.
        if (m_faded)
            m_faded->setGraphicsEffect(nullptr);
        // Hides only after a fade out with no pick showing. After a fade in, the layer has to
        // stay.
        if (!m_fading && !m_shown)
            hide();
    });
    applyColours();
    hide();
    // A request may already be waiting when the overlay is made, and no signal would come for it.
    showRequest();
}

// The cards are found through the layout, so they come in the order of the request's options, and
// cards already taken out for deletion are not among them.
QList<BrisentaPickCard*> BrisentaPickerOverlay::cards() const
{
    QList<BrisentaPickCard*> found;
    for (int i = 0; i < m_rowLayout->count(); ++i)
        if (auto* card = qobject_cast<BrisentaPickCard*>(m_rowLayout->itemAt(i)->widget()))
            found << card;
    return found;
}

void BrisentaPickerOverlay::showRequest()
{
    const auto& request = m_picker.request();
    if (!request) {
        if (m_shown) {
            m_shown.reset();
            // Gone at once for clicks; the picture fades.
            setAttribute(Qt::WA_TransparentForMouseEvents);
            fade(false);
        }
        return;
    }
    // A repeated signal for the same pick changes nothing, which keeps the loaded pictures and the
    // scroll position.
    if (m_shown == request->id)
        return;
    // Must be read before m_shown is overwritten, since it decides whether the whole layer or just
    // the panel fades in.
    const bool appearing = !m_shown;
    m_shown = request->id;
    m_title->setText(request->title);
    while (QLayoutItem* item = m_rowLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // A card may still be inside its own click when a newer pick replaces it, so it is
            // hidden now and deleted on a later turn. The layout item belongs to the caller after
            // takeAt() and is deleted directly.
            widget->deleteLater();
        }
        delete item;
    }
    const QUuid requestID = request->id;
    for (const BrisentaPickOption& option : request->options) {
        auto* card = new BrisentaPickCard(option, *m_network, m_row);
        // The choice belongs to the pick the card was drawn for; a newer pick ignores it.
        connect(card, &QAbstractButton::clicked, this, [this, requestID, id = option.id] {
            m_picker.finish(requestID, BrisentaPicker::Outcome::chose(id));
        });
        m_rowLayout->addWidget(card, 0, Qt::AlignTop);
    }
    m_row->adjustSize();
    m_scroll->horizontalScrollBar()->setValue(0);
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    // Undoes the click-through state left by the previous pick's fade out; without this the new
    // cards could not be clicked.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    show();
    raise();
    // Called directly because setting an unchanged geometry raises no resize event, while the new
    // cards and title still need a new panel size.
    layoutPanel();
    // The layer needs the keyboard focus for Escape to reach keyPressEvent().
    setFocus(Qt::OtherFocusReason);
    // The layer fades in; a newer pick in its place fades its panel in.
    fade(true, appearing ? static_cast<QWidget*>(this) : m_panel);
}

void BrisentaPickerOverlay::fade(bool in, QWidget* target)
{
    // Stopping early does not raise finished, so a fade out that is cut short by a new pick cannot
    // hide the layer afterwards.
    m_fade->stop();
    // The last fade may have run on either widget, so both lose their effect; one left behind
    // would hold its widget at a partial opacity.
    for (QWidget* faded : {static_cast<QWidget*>(this), m_panel})
        faded->setGraphicsEffect(nullptr);
    m_fading = in;
    // Without an animation there is no finished signal, so a fade out has to hide the layer here.
    // Fading in needs nothing more, as the widgets are opaque once their effects are gone.
    if (reduceMotion()) {
        if (!in)
            hide();
        return;
    }
    QWidget* faded = target ? target : this;
    auto* effect = new QGraphicsOpacityEffect(faded);
    effect->setOpacity(in ? 0 : 1);
    faded->setGraphicsEffect(effect);
    m_faded = faded;
    m_fade->setStartValue(in ? 0.0 : 1.0);
    m_fade->setEndValue(in ? 1.0 : 0.0);
    m_fade->start();
}

void BrisentaPickerOverlay::layoutPanel()
{
    m_row->adjustSize();
    const int available = std::max(0, width() - 2 * panelMargin);
    // Three cards make a row of 3 * 220 + 2 * 14 + 4 = 692, so 732 with the padding. In a window
    // 800 wide 736 is available, and the panel gets its 732. Five cards ask for 1200 and are held
    // to 1040, or to less in a narrow window, and the row scrolls. A single card asks for 264 and
    // gets 320.
    const int wanted = std::max(m_row->sizeHint().width() + 2 * panelPadding, 320);
    const int panelWidth = std::min({panelMaxWidth, wanted, available});
    // The scroll area is as tall as the row, so the cards only ever need to move sideways.
    m_scroll->setFixedHeight(m_row->sizeHint().height());
    m_panel->setFixedWidth(panelWidth);
    // The layout is run now so that the size hint read next reflects the new width and the new
    // height of the scroll area.
    m_panel->layout()->activate();
    const int panelHeight = std::min(m_panel->sizeHint().height(), std::max(0, height() - 2 * panelMargin));
    m_panel->setGeometry((width() - panelWidth) / 2, (height() - panelHeight) / 2, panelWidth, panelHeight);
}

// Does not hide anything itself: it reports the cancellation, and the fade out follows when the
// picker's request is gone. With no pick showing, as during the fade out, it does nothing.
void BrisentaPickerOverlay::dismiss()
{
    if (m_shown)
        m_picker.finish(*m_shown, BrisentaPicker::Outcome::cancelled());
}

void BrisentaPickerOverlay::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void BrisentaPickerOverlay::applyColours()
{
    // Set only when it changed: setting it raises the next palette change.
    const QColor dim = withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65);
    if (m_subtitle->palette().color(QPalette::WindowText) == dim)
        return;
    QPalette own = m_subtitle->palette();
    own.setColor(QPalette::WindowText, dim);
    m_subtitle->setPalette(own);
}

void BrisentaPickerOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An opacity of 0.45 becomes 114.75, rounded to an alpha of 115.
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.45 * 255)));
}

void BrisentaPickerOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPanel();
}

void BrisentaPickerOverlay::mousePressEvent(QMouseEvent* event)
{
    // Remembers that the left button went down outside the panel. Dismissing needs the release
    // there too, so a drag from the panel to the backdrop, or the other way round, leaves the pick
    // open.
    m_pressedBackdrop = event->button() == Qt::LeftButton && !m_panel->geometry().contains(event->position().toPoint());
}

void BrisentaPickerOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    const bool backdrop = m_pressedBackdrop && !m_panel->geometry().contains(event->position().toPoint());
    m_pressedBackdrop = false;
    if (backdrop)
        dismiss();
}

void BrisentaPickerOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool BrisentaPickerOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The overlay is in no layout of its parent, so it copies the parent's size. While hidden it
    // can skip this, because showRequest() sets the geometry before showing it.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        setGeometry(parentWidget()->rect());
    // A vertical wheel over the cards moves the row sideways.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        // Touchpads that give pixel distances are followed exactly. Otherwise the angle is divided
        // by four, so a usual wheel notch of 120 moves the row by 30.
        const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 4 : wheel->pixelDelta();
        // A sideways movement wins over a vertical one. Turning the wheel down gives a negative
        // value, say -30, which raises the bar by 30 and shows cards further right.
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()));
        // Consumed here, so the scroll area does not handle the same wheel event a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mirovanti
