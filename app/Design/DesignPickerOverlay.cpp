/*
 * Draws a pending pick question over its parent widget and sends the answer back to the picker.
 * Each requestChanged runs follow, which fades the overlay out or, for a new id, builds one card
 * per option and has placePanel centre the panel. A card starts loading in its constructor: a file
 * is read from a permitted folder, a web picture goes through an optional address check and fetch,
 * and both end in settle with a decoded or a null image. Clicks and Escape only call choose or
 * cancel; hiding follows from the picker's signal.
 */
#include "app/Design/DesignPickerOverlay.h"

#include "app/Style/AppFonts.h"
#include "app/Style/PictureFill.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/Spinner.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QHostInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <algorithm>

namespace mirovanti {

namespace {

constexpr int textMargin = 10;
constexpr int labelLines = 2;
constexpr int noteLines = 3;
constexpr int panelMargin = 18;
constexpr int outerMargin = 24;
constexpr int cardSpacing = 12;

QFont labelFont() { return systemFont(12, QFont::DemiBold); }
QFont noteFont() { return systemFont(11); }

// The text in at most `lines` lines of `width`, the last one elided; draws when given a painter.
int layOutLines(const QString& text, const QFont& font, int width, int lines, QPainter* painter = nullptr,
                QPointF origin = {})
{
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    int height = 0;
    // Without a painter the loop only adds up heights, so textHeight measures just what paintEvent
    // later draws.
    for (int index = 0; index < lines; ++index) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool last = index == lines - 1;
        if (painter) {
            const QPointF at = origin + QPointF(0, height);
            // The last permitted line is elided only when text remains after it. It takes
            // everything from its own start, with line breaks folded into spaces, and cuts that to
            // the width.
            if (last && line.textStart() + line.textLength() < text.size()) {
                painter->setFont(font);
                painter->drawText(QRectF(at, QSizeF(width, metrics.height())), Qt::AlignLeft | Qt::AlignTop,
                                  metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            } else {
                line.setPosition(QPointF(0, 0));
                line.draw(painter, at);
            }
        }
        height += metrics.height();
    }
    layout.endLayout();
    return height;
}

QColor separatorColor(const QPalette& palette) { return withOpacity(labelColor(LabelLevel::primary, palette), 0.12); }

// The panel swallows clicks, so none reaches the backdrop.
class PickPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // A press that a widget ignores goes on to its parent, here the overlay, where it would cancel
    // the question.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Half a pixel in, the one-pixel outline stays within the widget and falls on whole
        // pixels.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(shape, appSurface(colorScheme(palette())));
        painter.setPen(QPen(separatorColor(palette()), 1));
        painter.drawPath(shape);
    }
};

// The "xmark" in a small filled circle.
class DismissButton : public QAbstractButton {
public:
    explicit DismissButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setAccessibleName(QStringLiteral("Dismiss"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(separatorColor(palette()), 1));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const QPixmap mark = symbolPixmap(QStringLiteral("xmark"), labelColor(LabelLevel::secondary, palette()), 10,
                                          devicePixelRatioF());
        painter.drawPixmap(QPoint((width() - 10) / 2, (height() - 10) / 2), mark);
    }
};

// Cards in a row that scrolls sideways with any wheel.
class CardScroller : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint delta = event->angleDelta();
        // A sideways delta wins, otherwise the vertical one moves the row. A wheel notch of 120
        // scrolls 60 pixels, and the scroll bar clamps the value at both ends.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
        event->accept();
    }
};

} // namespace

DesignPickCard::DesignPickCard(DesignPickOption option, DesignPickPictures pictures, QNetworkAccessManager& network,
                               QWidget* parent)
    : QAbstractButton(parent)
    , m_option(std::move(option))
    , m_pictures(std::move(pictures))
    , m_network(network)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    const bool hasNote = m_option.note && !m_option.note->isEmpty();
    // The painted note is cut to three lines and the label to two, so the tooltip carries the text
    // whole.
    setToolTip(hasNote ? *m_option.note : m_option.label);
    setAccessibleName(m_option.label);
    if (hasNote)
        setAccessibleDescription(*m_option.note);
    // The height depends on this card's texts and is fixed once here; follow reads it to size the
    // row.
    setFixedSize(sizeHint());
    load();
}

int DesignPickCard::textHeight() const
{
    // 220 less 10 on each side leaves 200. The width, the fonts and the gap of 3 have to match
    // paintEvent, or the text no longer fits the card.
    const int width = cardWidth - 2 * textMargin;
    int height = layOutLines(m_option.label, labelFont(), width, labelLines);
    if (m_option.note && !m_option.note->isEmpty())
        height += 3 + layOutLines(*m_option.note, noteFont(), width, noteLines);
    return height + 2 * textMargin;
}

QSize DesignPickCard::sizeHint() const
{
    return {cardWidth, thumbnailHeight + textHeight()};
}

bool DesignPickCard::isInside(const QString& file, const QStringList& folders)
{
    return holdingFolder(file, folders).has_value();
}

std::optional<std::pair<QString, QString>> DesignPickCard::holdingFolder(const QString& file, const QStringList& folders)
{
    // The canonical path is empty for a file that does not exist, which then counts as outside
    // every folder.
    const QString resolved = QFileInfo(file).canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    for (const QString& folder : folders) {
        const QString base = QFileInfo(folder).canonicalFilePath();
        // The slash keeps out siblings with the same beginning: /work/shots holds
        // /work/shots/a.png but not /work/shots-old/a.png. As both paths are canonical, a link in
        // the folder that leads out of it does not match.
        if (!base.isEmpty() && resolved.startsWith(base + u'/'))
            return std::pair(base, resolved);
    }
    return std::nullopt;
}

bool DesignPickCard::isPrivateAddress(const QHostAddress& address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) {
        const auto in = [v4](quint32 network, int bits) { return (v4 >> (32 - bits)) == (network >> (32 - bits)); };
        return in(0x00000000, 8) || in(0x0A000000, 8) || in(0x7F000000, 8) || in(0x64400000, 10)
               || in(0xA9FE0000, 16) || in(0xAC100000, 12) || in(0xC0A80000, 16);
    }
    // An address that was never set counts as private, so the caller refuses it.
    return address.isNull() || address.isLoopback() || address.isLinkLocal() || address.isSiteLocal()
           || address.isUniqueLocalUnicast() || address == QHostAddress(QHostAddress::AnyIPv6);
}

QImage DesignPickCard::decode(const QByteArray& bytes, qreal devicePixelRatio)
{
    if (bytes.size() > pictureByteLimit)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The size is asked for before any pixels are decoded, so an oversized picture is turned away
    // without memory for them. A format that cannot tell its size ends in the fallback as well.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > picturePixelLimit || size.height() > picturePixelLimit)
        return {};
    // Scaled while read: to fill the box, what overflows its right and its foot cropped.
    const QSize box = (QSizeF(cardWidth, thumbnailHeight) * devicePixelRatio).toSize();
    // expandedTo makes up for a side that rounding left a pixel short, so the copy below is filled
    // to its edges. At a ratio of 2 the box is 440 by 296.
    reader.setScaledSize(pictureFill(size, box).size().toSize().expandedTo(box));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    QImage cropped = image.copy(QRect(QPoint(0, 0), box));
    // With the ratio set, 440 by 296 pixels count as 220 by 148 in widget coordinates.
    cropped.setDevicePixelRatio(devicePixelRatio);
    return cropped;
}

void DesignPickCard::load()
{
    // Leaving before m_loading is set keeps the picture null and the card idle, which paintEvent
    // shows as the photo symbol.
    if (!m_option.image)
        return;
    const QUrl& address = *m_option.image;
    if (address.isLocalFile()) {
        const auto held = holdingFolder(address.toLocalFile(), m_pictures.folders);
        if (!held)
            return;
        m_loading = true;
        // Read here and captured by value, so the decoding function never touches the card.
        const qreal ratio = devicePixelRatioF();
        // A FIFO or a file grown past the limit gives the fallback, never a wait.
        receivedBy(this, withHostFiles(LocalHost::sharedHost(), held->first,
                                       [file = held->second, ratio](HostFiles& files) {
                                           try {
                                               return decode(files.read(file, pictureByteLimit), ratio);
                                           } catch (const std::exception&) {
                                               // A failed read becomes a null image, so settle
                                               // still runs and ends the loading state.
                                               return QImage();
                                           }
                                       }))
            .then(this, [this](const QImage& image) { settle(image); });
        return;
    }
    const QString scheme = address.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return;
    m_loading = true;
    m_spinner = new Spinner(16, this);
    // Centres the 16 pixel spinner in the thumbnail: 110 - 8 = 102 across and 74 - 8 = 66 down.
    m_spinner->move(cardWidth / 2 - 8, thumbnailHeight / 2 - 8);
    if (!m_pictures.publicWebOnly) {
        fetch(address);
        return;
    }
    // The card is the context object, so deleting it drops the callback. One private address among
    // several is enough to refuse the host, and so is a lookup that fails or finds nothing.
    QHostInfo::lookupHost(address.host(), this, [this, address](const QHostInfo& info) {
        const QList<QHostAddress> found = info.addresses();
        if (info.error() != QHostInfo::NoError || found.isEmpty()
            || std::any_of(found.begin(), found.end(), [](const QHostAddress& a) { return isPrivateAddress(a); })) {
            settle({});
            return;
        }
        fetch(address);
    });
}

void DesignPickCard::fetch(const QUrl& address)
{
    QNetworkRequest request(address);
    // A server design's picture may not be sent on to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         m_pictures.publicWebOnly ? QNetworkRequest::ManualRedirectPolicy
                                                  : QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = m_network.get(request);
    // As a child of the card, the reply goes away with it when follow replaces the cards.
    reply->setParent(this);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Checked as the bytes arrive, since a server need not announce the length. abort finishes
        // the reply with an error, and the handler below then settles the card.
        if (received > pictureByteLimit)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Under the manual policy a redirect finishes without an error but with a 3xx status, so
        // the range check is what turns it into the fallback.
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            settle({});
            return;
        }
        decodeLater(reply->readAll());
    });
}

void DesignPickCard::decodeLater(QByteArray bytes)
{
    // The ratio is read before the work goes to the pool; the lambda owns the bytes and calls a
    // static function, so it needs nothing from the card.
    const qreal ratio = devicePixelRatioF();
    receivedBy(this, QtConcurrent::run(QThreadPool::globalInstance(),
        [bytes = std::move(bytes), ratio] { return decode(bytes, ratio); }))
        .then(this, [this](const QImage& image) { settle(image); });
}

void DesignPickCard::settle(const QImage& picture)
{
    // Each started load ends here, with a null image on failure. For files the spinner is null and
    // the delete does nothing.
    m_loading = false;
    delete m_spinner;
    m_picture = picture;
    update();
}

void DesignPickCard::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void DesignPickCard::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

void DesignPickCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, m_hovering ? withOpacity(colours.color(QPalette::Highlight), 0.18)
                                       : colours.color(QPalette::Base));
    // The clip rounds the thumbnail's upper corners and is lifted again before the text and the
    // outline are drawn.
    painter.save();
    painter.setClipPath(shape);
    const QRect box(0, 0, cardWidth, thumbnailHeight);
    // Painted under everything else in the thumbnail, so it shows while loading and through
    // transparent pictures.
    painter.fillRect(box, colours.color(QPalette::Window).darker(colorScheme(colours) == ColorScheme::dark ? 120 : 106));
    if (!m_picture.isNull()) {
        painter.drawImage(box, m_picture);
    } else if (!m_loading) {
        const QPixmap photo =
            symbolPixmap(QStringLiteral("photo"), labelColor(LabelLevel::tertiary, colours), 28, devicePixelRatioF());
        painter.drawPixmap(box.center() - QPoint(14, 14), photo);
    }
    painter.restore();

    const int width = cardWidth - 2 * textMargin;
    painter.setPen(labelColor(LabelLevel::primary, colours));
    // QRect::bottom is 147 for a height of 148, hence the + 1: the label starts at 148 + 10 = 158,
    // and the note 3 pixels below the label's end.
    const int labelHeight =
        layOutLines(m_option.label, labelFont(), width, labelLines, &painter, QPointF(textMargin, box.bottom() + 1 + textMargin));
    if (m_option.note && !m_option.note->isEmpty()) {
        painter.setPen(labelColor(LabelLevel::secondary, colours));
        layOutLines(*m_option.note, noteFont(), width, noteLines, &painter,
                    QPointF(textMargin, box.bottom() + 1 + textMargin + labelHeight + 3));
    }
    painter.setPen(QPen(m_hovering ? withOpacity(colours.color(QPalette::Highlight), 0.7) : separatorColor(colours), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

DesignPickerOverlay::DesignPickerOverlay(DesignPicker& picker, std::function<DesignPickPictures()> pictures,
                                         QWidget* parent)
    : QWidget(parent)
    , m_picker(&picker)
    , m_pictures(std::move(pictures))
    , m_network(new QNetworkAccessManager(this))
    , m_panel(new PickPanel(this))
    , m_title(new QLabel(m_panel))
    , m_waiting(new QLabel(QStringLiteral("The agent is waiting on you to pick one before it carries on."), m_panel))
    , m_dismiss(new DismissButton(m_panel))
    , m_scroller(new CardScroller(m_panel))
    , m_row(new QWidget)
    , m_fade(new QGraphicsOpacityEffect(this))
    , m_fading(new QPropertyAnimation(m_fade, "opacity", this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(systemFont(14, QFont::DemiBold));
    m_title->setWordWrap(true);
    m_waiting->setFont(systemFont(11));
    m_waiting->setForegroundRole(QPalette::PlaceholderText);
    m_dismiss->setToolTip(QStringLiteral("Dismiss without choosing"));
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] {
        if (m_picker)
            m_picker->cancel();
    });

    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(panelMargin, panelMargin, panelMargin, panelMargin);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(m_title);
    titles->addWidget(m_waiting);
    header->addLayout(titles, 1);
    header->addWidget(m_dismiss, 0, Qt::AlignTop);
    column->addLayout(header);
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps the size follow gives it, so it can be wider than the view and scroll.
    m_scroller->setWidgetResizable(false);
    m_scroller->viewport()->setAutoFillBackground(false);
    // setWidget takes ownership of m_row, which had no parent, and switches its background fill
    // on, so the fill has to be turned off after this call.
    m_scroller->setWidget(m_row);
    // The scroll area fills what it holds; the cards lie on the panel.
    m_row->setAutoFillBackground(false);
    column->addWidget(m_scroller);

    m_fade->setOpacity(1);
    setGraphicsEffect(m_fade);
    m_fading->setDuration(150);
    m_fading->setEasingCurve(QEasingCurve::OutCubic);
    // The signal also comes at the end of a fade-in, hence the check that no request is shown.
    connect(m_fading, &QPropertyAnimation::finished, this, [this] {
        if (!m_shownID)
            hide();
    });

    // The parent's resizes reach placePanel through this filter, so parent must not be null.
    parent->installEventFilter(this);
    connect(&picker, &DesignPicker::requestChanged, this, &DesignPickerOverlay::follow);
    // Hidden at first, the overlay then asks the picker itself, in case a question was pending
    // before it was connected.
    hide();
    follow();
}

void DesignPickerOverlay::follow()
{
    const std::optional<DesignPicker::Request> request = m_picker ? m_picker->request() : std::nullopt;
    if (!request) {
        // The picker also signals when it had nothing pending, as at each first present; that must
        // not start a fade.
        if (!m_shownID)
            return;
        // The cards stay, so the fade still has something to show; the next request deletes them.
        m_shownID.reset();
        // Fading out, it lets every click through.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // Focus goes back to the parent, or keys would keep going to a panel that is on its way
        // out.
        if (hasFocus() || isAncestorOf(QApplication::focusWidget()))
            parentWidget()->setFocus(Qt::OtherFocusReason);
        m_fading->stop();
        // Starts at the present opacity, so a fade-in cut short at 0.4 goes down from 0.4 without
        // a jump.
        m_fading->setStartValue(m_fade->opacity());
        m_fading->setEndValue(0.0);
        m_fading->start();
        return;
    }
    // Read before the id is set below: true when the overlay was hidden or fading out.
    const bool fresh = !m_shownID;
    // Another signal for the same id keeps the cards and their pictures.
    if (m_shownID != request->id) {
        m_shownID = request->id;
        for (DesignPickCard* card : m_cards)
            delete card;
        m_cards.clear();
        const DesignPickPictures pictures = m_pictures ? m_pictures() : DesignPickPictures {};
        int x = 2;
        for (const DesignPickOption& option : request->options) {
            auto* card = new DesignPickCard(option, pictures, *m_network, m_row);
            const QString id = option.id;
            connect(card, &QAbstractButton::clicked, this, [this, id] {
                if (m_picker)
                    m_picker->choose(id);
            });
            card->move(x, 2);
            // A child added to a parent that is already visible stays hidden until it is shown
            // itself.
            card->show();
            x += card->width() + cardSpacing;
            m_cards.push_back(card);
        }
        int height = 0;
        for (DesignPickCard* card : m_cards)
            height = std::max(height, card->height());
        // x has one spacing too many. Two cards leave it at 466, so the width is 466 - 12 + 2 =
        // 456: two cards, one gap and 2 pixels at each end. No cards give -8, raised to 0.
        m_row->resize(std::max(0, x - cardSpacing + 2), height + 4);
        m_title->setText(request->title);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    placePanel();
    if (fresh) {
        show();
        raise();
        setFocus(Qt::OtherFocusReason);
        m_fading->stop();
        // A fade-out caught at 0.4 is reversed from there; otherwise the fade starts at 0.
        m_fading->setStartValue(m_fade->opacity() < 1 && isVisible() ? m_fade->opacity() : 0.0);
        m_fading->setEndValue(1.0);
        m_fading->start();
    }
}

void DesignPickerOverlay::placePanel()
{
    if (QWidget* parent = parentWidget())
        setGeometry(parent->rect());
    const int room = std::max(0, width() - 2 * outerMargin);
    const int natural = m_row->width() + 2 * panelMargin;
    // One card needs 224 + 36 = 260 and is raised to 360, three need 724, and five need 1188 and
    // are held to 1040. In a narrow parent room is the smallest, and the cards scroll.
    const int panelWidth = std::min({panelWidthLimit, room, std::max(natural, 360)});
    m_scroller->setFixedSize(panelWidth - 2 * panelMargin, m_row->height());
    // The width comes before the height, which depends on how the title wraps.
    m_panel->setFixedWidth(panelWidth);
    m_panel->adjustSize();
    const int panelHeight = std::min(m_panel->sizeHint().height(), std::max(0, height() - 2 * outerMargin));
    m_panel->setGeometry((width() - panelWidth) / 2, (height() - panelHeight) / 2, panelWidth, panelHeight);
}

bool DesignPickerOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // A resize while nothing is shown can be skipped, as follow places the panel anew for the next
    // request.
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_shownID)
        placePanel();
    return QWidget::eventFilter(watched, event);
}

void DesignPickerOverlay::keyPressEvent(QKeyEvent* event)
{
    // Escape on a focused card gets here too, since a key that a child ignores passes to its
    // parent.
    if (event->key() == Qt::Key_Escape && m_shownID && m_picker) {
        m_picker->cancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DesignPickerOverlay::mousePressEvent(QMouseEvent* event)
{
    // Accepted for every button, so no press reaches the widgets below, though only the left one
    // cancels. Presses within the panel stop at PickPanel.
    event->accept();
    if (event->button() == Qt::LeftButton && m_picker && m_shownID)
        m_picker->cancel();
}

void DesignPickerOverlay::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 115));
}

} // namespace mirovanti
