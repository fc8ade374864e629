/*
 * Shows one picture of a list in a dialog whose state is the index and the zoom. Paging and
 * zooming change that state and call refresh, which rewrites the labels, the button states and the
 * picture widget, then ends in placePicture, which sets the parent and geometry of the picture.
 * Each way to close runs the callback given to the constructor; the dialog does not hide itself.
 * Buttons are found by object name, so the header and footer must exist before the first refresh.
 */
#include "app/Views/Transcript/HarnessImageLightbox.h"

#include "app/System/AppActions.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Transcript/HarnessLocalImage.h"
#include "app/Views/Transcript/TranscriptParts.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostError.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

namespace mirovanti {

namespace {

// A plain button: an optional symbol and an optional title in the primary colour.
class LightboxButton : public PlainButton {
public:
    LightboxButton(const QString& name, const QString& symbol, const QString& title, qreal size, QWidget* parent)
        : PlainButton(parent), m_symbol(symbol), m_size(size)
    {
        // The object name is the key that HarnessImageLightbox::button searches for, so it must be
        // unique within the dialog.
        setObjectName(name);
        setText(title);
        setFont(systemFont(size));
    }

    // Adds up the same parts that paintEvent draws, plus 4 pixels of slack. A symbol of size 13
    // without a title gives 13 + 4 + 4 = 21 pixels; with a title, 5 more for the gap and the width
    // of the text.
    QSize sizeHint() const override
    {
        const qreal symbolWidth = m_symbol.isEmpty() ? 0 : m_size + 4 + (text().isEmpty() ? 0 : 5);
        const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
        return {int(std::ceil(std::max(symbolWidth + textWidth + 4, m_minimumWidth))),
                int(std::ceil(QFontMetricsF(font()).height() + 4))};
    }
    // A floor for the whole hint, not for the text alone. It does not announce a changed hint, so
    // set it before the button joins its layout.
    void setMinimumTextWidth(qreal width) { m_minimumWidth = width; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(isEnabled() ? (isDown() ? 0.6 : 1.0) : 0.35);
        const QColor color = labelColor(LabelLevel::primary, palette());
        const qreal symbolWidth = m_symbol.isEmpty() ? 0 : m_size + 4;
        const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
        const qreal gap = !m_symbol.isEmpty() && !text().isEmpty() ? 5 : 0;
        // Centres symbol, gap and text as one group: a button 48 wide with only a 30 pixel text
        // starts drawing at 9.
        qreal x = (width() - symbolWidth - gap - textWidth) / 2;
        if (!m_symbol.isEmpty()) {
            ComposerStyle::drawSymbol(painter, QRectF(x, 0, symbolWidth, height()), m_symbol, m_size, color, this);
            x += symbolWidth + gap;
        }
        painter.setPen(color);
        // The extra pixel keeps a fractional text width from clipping the last glyph.
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
    qreal m_size;
    qreal m_minimumWidth = 0;
};

// Header and footer: a faint rounded card.
class LightboxBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The bars are in front of the surface: a click on them closes nothing.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintRoundedCard(painter, QRectF(rect()), 10, withOpacity(labelColor(LabelLevel::primary, palette()), 0.035), withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
    }
};

class LightboxDivider : public QWidget {
public:
    explicit LightboxDivider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), 0.15));
    }
};

} // namespace

// An empty list takes index 0 without std::clamp, whose upper bound of -1 would lie below the
// lower one, which is undefined. With three pictures, an initial index of 7 becomes 2. The close
// callback must not be empty, since calling an empty std::function throws.
HarnessImageLightbox::HarnessImageLightbox(std::vector<HarnessMessageAttachment> images, int initialIndex,
                                           std::function<void()> close, QWidget* parent)
    : QDialog(parent)
    , m_images(std::move(images))
    , m_close(std::move(close))
    , m_index(m_images.empty() ? 0 : std::clamp(initialIndex, 0, int(m_images.size()) - 1))
    , m_title(new QLabel)
    , m_position(new QLabel)
    , m_imageArea(new QWidget)
    , m_scroll(new QScrollArea(m_imageArea))
    , m_zoomed(new QWidget)
{
    setWindowTitle(QStringLiteral("Image"));
    setMinimumSize(640, 440);
    // Lets the dialog itself hold the keyboard focus, which showEvent gives it so that the arrow
    // keys reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* header = new LightboxBar;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 12, 12, 12);
    headerRow->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    m_title->setFont(systemFont(13, QFont::Medium));
    m_position->setFont(systemFont(11));
    m_position->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(m_title);
    titles->addWidget(m_position);
    headerRow->addLayout(titles, 1);
    headerRow->addSpacing(12);
    auto* reveal = new LightboxButton(QStringLiteral("reveal"), QStringLiteral("folder"), QStringLiteral("Show in File Manager"),
                                      11, header);
    auto* copyButton = new LightboxButton(QStringLiteral("copy"), QStringLiteral("doc.on.doc"), QStringLiteral("Copy"),
                                          11, header);
    auto* closeButton = new LightboxButton(QStringLiteral("close"), QStringLiteral("xmark"), QString(), 11, header);
    closeButton->setToolTip(QStringLiteral("Close (Esc)"));
    closeButton->setAccessibleName(QStringLiteral("Close image viewer"));
    headerRow->addWidget(reveal);
    headerRow->addWidget(copyButton);
    headerRow->addWidget(closeButton);
    // Asks for the current picture at the click, as paging may have changed it since the button
    // was made.
    connect(reveal, &QAbstractButton::clicked, this, [this] {
        if (const auto* picture = current(); picture && picture->url)
            AppActions::revealInFileManager(picture->url->toLocalFile());
    });
    connect(copyButton, &QAbstractButton::clicked, this, &HarnessImageLightbox::copy);
    connect(closeButton, &QAbstractButton::clicked, this, [this] { m_close(); });
    column->addWidget(header);

    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of m_zoomed and, not being set to resize its widget, leaves
    // the size to placePicture, which thereby sets the scroll range.
    m_scroll->setWidget(m_zoomed);
    // The surface shows through the scroll area.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which turns this property on for the widget it takes.
    m_zoomed->setAutoFillBackground(false);
    m_scroll->hide();
    m_imageArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The image area has no layout of its own, so its resizes reach placePicture through this
    // filter.
    m_imageArea->installEventFilter(this);
    column->addWidget(m_imageArea, 1);

    auto* footer = new LightboxBar;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(12, 12, 12, 12);
    footerRow->setSpacing(18);
    // The list stays as it is after construction, so this choice holds for the life of the dialog.
    // The arrow keys work without these buttons, which is why move checks the count as well.
    if (m_images.size() >= 2) {
        auto* previous = new LightboxButton(QStringLiteral("previous"), QStringLiteral("chevron.left"), QString(), 13,
                                            footer);
        previous->setToolTip(QStringLiteral("Previous image (\u2190)"));
        previous->setAccessibleName(QStringLiteral("Previous image"));
        auto* next = new LightboxButton(QStringLiteral("next"), QStringLiteral("chevron.right"), QString(), 13, footer);
        next->setToolTip(QStringLiteral("Next image (\u2192)"));
        next->setAccessibleName(QStringLiteral("Next image"));
        connect(previous, &QAbstractButton::clicked, this, [this] { move(-1); });
        connect(next, &QAbstractButton::clicked, this, [this] { move(1); });
        footerRow->addWidget(previous);
        footerRow->addWidget(next);
        footerRow->addWidget(new LightboxDivider(footer));
    }
    auto* zoomOutButton = new LightboxButton(QStringLiteral("zoomOut"), QStringLiteral("minus.magnifyingglass"),
                                             QString(), 13, footer);
    zoomOutButton->setAccessibleName(QStringLiteral("Zoom out"));
    // Has no text yet: refresh writes the current zoom into it.
    auto* fitButton = new LightboxButton(QStringLiteral("fit"), QString(), QString(), 13, footer);
    fitButton->setFont(systemFont(13));
    // Labels whose hint stays below 48 all get the same width, so the neighbouring buttons keep
    // their place as the percentage changes.
    fitButton->setMinimumTextWidth(48);
    fitButton->setToolTip(QStringLiteral("Fit image"));
    auto* zoomInButton = new LightboxButton(QStringLiteral("zoomIn"), QStringLiteral("plus.magnifyingglass"), QString(),
                                            13, footer);
    zoomInButton->setAccessibleName(QStringLiteral("Zoom in"));
    connect(zoomOutButton, &QAbstractButton::clicked, this, &HarnessImageLightbox::zoomOut);
    connect(fitButton, &QAbstractButton::clicked, this, &HarnessImageLightbox::fit);
    connect(zoomInButton, &QAbstractButton::clicked, this, &HarnessImageLightbox::zoomIn);
    footerRow->addWidget(zoomOutButton);
    footerRow->addWidget(fitButton);
    footerRow->addWidget(zoomInButton);
    column->addWidget(footer, 0, Qt::AlignHCenter);

    // Comes last, since refresh looks up the buttons by name and uses the results without a null
    // check.
    refresh();
}

// Gives null for an empty list, where index 0 is already past the end. The pointer leads into
// m_images, so it holds only as long as that vector is unchanged.
const HarnessMessageAttachment* HarnessImageLightbox::current() const
{
    if (m_index < 0 || m_index >= int(m_images.size()))
        return nullptr;
    return &m_images[std::size_t(m_index)];
}

QString HarnessImageLightbox::title() const
{
    const auto* picture = current();
    return picture ? picture->name : QStringLiteral("Image unavailable");
}

QString HarnessImageLightbox::position() const
{
    if (m_images.size() < 2)
        return {};
    return QStringLiteral("%1 / %2").arg(m_index + 1).arg(m_images.size());
}

QString HarnessImageLightbox::zoomText() const
{
    // The zoom moves in halves, which a double holds exactly, so the cast cuts nothing off: 1.5
    // gives 150%.
    return QString::number(int(m_zoom * 100)) + QLatin1Char('%');
}

// Searches all descendants and returns null for an unknown name, such as "previous" when there is
// only one picture.
QAbstractButton* HarnessImageLightbox::button(const QString& name) const
{
    return findChild<QAbstractButton*>(name);
}

void HarnessImageLightbox::move(int step)
{
    const int count = int(m_images.size());
    if (count < 2)
        return;
    // Adding count first keeps the left side from going negative, as % in C++ keeps the sign. With
    // three pictures, a step of -1 from index 0 gives (0 - 1 + 3) % 3 = 2, and a step of 1 from
    // index 2 wraps to 0. This holds for steps down to -count.
    m_index = (m_index + step + count) % count;
    m_zoom = 1;
    refresh();
}

void HarnessImageLightbox::zoomIn()
{
    // Stops at 4: from 3.5 the next step gives 4, and a further one changes nothing.
    m_zoom = std::min(m_zoom + 0.5, 4.0);
    refresh();
}

void HarnessImageLightbox::zoomOut()
{
    // Stops at 1, the value that placePicture takes to mean fitted.
    m_zoom = std::max(m_zoom - 0.5, 1.0);
    refresh();
}

void HarnessImageLightbox::fit()
{
    m_zoom = 1;
    refresh();
}

void HarnessImageLightbox::copy()
{
    const auto* picture = current();
    if (!picture || !picture->url)
        return;
    // The read ends later, so the job gets its own copy of the path. Paging in the meantime still
    // copies the picture that was current at the click.
    const QString path = picture->url->toLocalFile();
    // Read as a file the person picked: a FIFO or a device in its place never waits.
    receivedBy(this, withPickedFile(LocalHost::sharedHost(), [path](HostFiles& files) {
        // A failed read becomes an empty array, which decodes to a null image and ends at the
        // isNull check below.
        try {
            return files.read(path);
        } catch (const HostError&) {
            return QByteArray();
        }
    })).then(this, [](const QByteArray& bytes) {
        // The full picture from the file, not the thumbnail on screen.
        const QImage image = QImage::fromData(bytes);
        if (image.isNull())
            return;
        // Reached only with a decoded image, so a failed read or an unknown format leaves the
        // clipboard as it was.
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setImage(image);
    });
}

void HarnessImageLightbox::refresh()
{
    const auto* picture = current();
    // Keeps 360 pixels of the dialog's width for the rest of the header: at 860 wide the title may
    // take 500, and below 480 it still gets 120.
    m_title->setText(QFontMetrics(m_title->font()).elidedText(title(), Qt::ElideMiddle, std::max(width() - 360, 120)));
    m_position->setText(position());
    m_position->setVisible(m_images.size() >= 2);
    // Without a URL there is no file to show or read, so both actions are off.
    const bool located = picture && picture->url;
    button(QStringLiteral("reveal"))->setEnabled(located);
    button(QStringLiteral("copy"))->setEnabled(located);
    button(QStringLiteral("zoomOut"))->setEnabled(m_zoom > 1);
    button(QStringLiteral("zoomIn"))->setEnabled(m_zoom < 4);
    button(QStringLiteral("fit"))->setText(zoomText());

    // Each page turn shows a fresh view, which starts from the cache.
    const int shownIndex = m_picture ? m_picture->property("index").toInt() : -1;
    // The index stored on the widget tells which picture it was built for. Zooming and resizing
    // leave it equal to m_index and keep the widget; -1 stands for no widget.
    if (!picture) {
        delete m_picture;
        m_picture = nullptr;
    } else if (!m_picture || shownIndex != m_index) {
        delete m_picture;
        m_picture = new HarnessLocalImage(*picture, 4096, true);
        m_picture->setProperty("index", m_index);
    }
    placePicture();
}

// Fits the picture widget into the area with a 24 pixel margin on each side, then scales it. An
// area of 600 by 400 gives 552 by 352 at zoom 1; at zoom 2 it gives 1104 by 704 inside a scrolled
// widget of 1152 by 752. The lower bound of 1 covers an area smaller than its margins.
void HarnessImageLightbox::placePicture()
{
    const QSize area = m_imageArea->size();
    const qreal width = std::max(area.width() - 48, 1) * m_zoom;
    const qreal height = std::max(area.height() - 48, 1) * m_zoom;
    const bool zoomed = m_zoom != 1;
    m_scroll->setVisible(zoomed);
    m_scroll->setGeometry(QRect(QPoint(), area));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (!m_picture)
        return;
    QWidget* host = zoomed ? m_zoomed : m_imageArea;
    // Fitted, the picture sits directly in the image area; zoomed, it moves into the scrolled
    // widget. setParent hides a widget, so it runs only on a real change and show follows at the
    // end.
    if (m_picture->parentWidget() != host)
        m_picture->setParent(host);
    if (zoomed)
        m_zoomed->resize(int(width) + 48, int(height) + 48);
    m_picture->setGeometry(24, 24, int(width), int(height));
    m_picture->show();
}

// Handled keys are accepted here and go no further; the default branch returns early so that
// QDialog decides about the others.
void HarnessImageLightbox::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape: m_close(); break;
    case Qt::Key_Left: move(-1); break;
    case Qt::Key_Right: move(1); break;
    default: QDialog::keyPressEvent(event); return;
    }
    event->accept();
}

// QDialog comes here when its window is closed. The base version is not called, so hiding the
// dialog is up to the callback.
void HarnessImageLightbox::reject()
{
    m_close();
}

// Qt passes a press that a child ignores on to its parent, so presses on the plain image area
// arrive here, while LightboxBar accepts its own.
void HarnessImageLightbox::mousePressEvent(QMouseEvent* event)
{
    // The surface around the picture: a click there closes.
    event->accept();
    m_close();
}

void HarnessImageLightbox::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

void HarnessImageLightbox::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A full refresh, not just a new placement, because the shortened title depends on the width.
    refresh();
}

bool HarnessImageLightbox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_imageArea && event->type() == QEvent::Resize)
        placePicture();
    // The base result lets the resize go on to the image area itself.
    return QDialog::eventFilter(watched, event);
}

void HarnessImageLightbox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    // The refresh in the constructor ran before a layout pass had sized the image area, so the
    // picture is placed again.
    placePicture();
}

} // namespace mirovanti
