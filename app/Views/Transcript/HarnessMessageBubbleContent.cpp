/*
 * Sorts a message's attachments into drawable pictures and other files, builds a child widget for
 * each and lays them out by hand under the text. arrange() computes all the frames, and both the
 * height calculation and the resize handler use it, so the reported height matches what is placed.
 * idealWidth() supplies the width for the size hint. Clicking a thumbnail opens the lightbox at
 * that picture, and clicking a chip shows its file in the file manager.
 */
#include "app/Views/Transcript/HarnessMessageBubbleContent.h"

#include "app/System/AppActions.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Transcript/HarnessImageLightbox.h"
#include "app/Views/Transcript/HarnessLocalImage.h"
#include "app/Views/Transcript/TranscriptParts.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace mirovanti {

namespace {

// A cell and its gap take 96 + 6 = 102 points, the number written out in idealWidth() and
// arrange(); change them together.
constexpr int bubbleCellWidth = 96;
constexpr int bubbleCellSpacing = 6;
constexpr int bubbleGridMaxWidth = 420;
constexpr int bubbleSpacing = 9;

// One picture: the thumbnail in a 60-point frame over its name.
class BubbleThumbnail : public PlainButton {
public:
    // The picture is decoded with a longest side of up to 240 pixels, four times the height of its
    // 60-point frame.
    BubbleThumbnail(const HarnessMessageAttachment& image, QWidget* parent)
        : PlainButton(parent), m_picture(new HarnessLocalImage(image, 240, false, this))
    {
        setText(image.name);
        setToolTip(QStringLiteral("Open ") + image.name);
        setAccessibleName(QStringLiteral("Open image: ") + image.name);
        // The picture's clicks go to the cell.
        m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Margin, picture, gap, name line and margin: a name 12.3 points high rounds up to 13 and
    // gives 87. The offsets in paintEvent() rely on the same parts, with the name at 5 + 60 + 4 =
    // 69 and 87 - 74 = 13 points left for it.
    static int cellHeight() { return 5 + 60 + 4 + int(std::ceil(QFontMetricsF(systemFont(10)).height())) + 5; }
    HarnessLocalImage* picture() const { return m_picture; }

protected:
    void resizeEvent(QResizeEvent*) override { m_picture->setGeometry(5, 5, width() - 10, 60); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintRoundedCard(painter, QRectF(rect()), 10, withOpacity(labelColor(LabelLevel::primary, palette()), 0.035), withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
        QPainterPath clip;
        clip.addRoundedRect(QRectF(5, 5, width() - 10, 60), 8, 8);
        // This backing stays visible beside a picture whose proportions do not fill the frame,
        // since the child view paints only the picture itself.
        painter.fillPath(clip, withOpacity(labelColor(LabelLevel::primary, palette()), 0.035));
        const QFont font = systemFont(10);
        painter.setFont(font);
        painter.setPen(labelColor(LabelLevel::secondary, palette()));
        const QRectF name(5, 69, width() - 10, height() - 74);
        painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(text(), Qt::ElideMiddle, name.width()));
    }

private:
    HarnessLocalImage* m_picture;
};

// One other file: a document symbol and its name.
class BubbleFileChip : public PlainButton {
public:
    BubbleFileChip(const HarnessMessageAttachment& file, QWidget* parent) : PlainButton(parent), m_file(file)
    {
        setText(file.name);
        setToolTip(file.url ? file.url->toLocalFile() : file.name);
        setAccessibleName(QStringLiteral("Show in File Manager: ") + file.name);
        setFont(systemFont(11));
        // A file without a URL still gets a chip, but clicking it does nothing.
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_file.url)
                AppActions::revealInFileManager(m_file.url->toLocalFile());
        });
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Margin, symbol, gap, name and margin. A name 50 points wide gives 84, and paintEvent()
        // starts it at 25 and leaves it 84 - 34 = 50, so it is not shortened at this width.
        return {int(std::ceil(9 + 11 + 5 + metrics.horizontalAdvance(text()) + 9)),
                int(std::ceil(metrics.height() + 12))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintRoundedCard(painter, QRectF(rect()), 7, withOpacity(labelColor(LabelLevel::primary, palette()), 0.035), withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
        const QColor color = labelColor(LabelLevel::secondary, palette());
        ComposerStyle::drawSymbol(painter, QRectF(9, 0, 11, height()), QStringLiteral("doc"), 11, color, this);
        painter.setPen(color);
        const QRectF name(25, 0, width() - 34, height());
        painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font()).elidedText(text(), Qt::ElideMiddle, name.width()));
    }

private:
    HarnessMessageAttachment m_file;
};

} // namespace

HarnessMessageBubbleContent::HarnessMessageBubbleContent(HarnessMessageContent content,
                                                         const std::function<bool(const QString&)>& showsImage,
                                                         QWidget* parent)
    : QWidget(parent)
{
    for (HarnessMessageAttachment& attachment : content.attachments) {
        // The checks run in this order so that showsImage is asked only about images with a local
        // file. The result is settled before the attachment is moved away below.
        const bool drawn = attachment.isImage && attachment.url && attachment.url->isLocalFile()
                           && showsImage(attachment.url->toLocalFile());
        (drawn ? m_images : m_files).push_back(std::move(attachment));
    }
    // Empty text creates no view, so m_text stays null and the layout methods must test it.
    if (!content.text.isEmpty())
        m_text = new SelectableText(content.text, systemFont(13), [](const QPalette& palette) {
            return labelColor(LabelLevel::primary, palette);
        }, this);
    for (std::size_t index = 0; index < m_images.size(); ++index) {
        auto* cell = new BubbleThumbnail(m_images[index], this);
        // The captured index is a position in m_images, the same list the lightbox receives, so
        // cells and pictures must keep one order.
        connect(cell, &QAbstractButton::clicked, this, [this, index] { openLightbox(int(index)); });
        m_cells << cell;
    }
    for (const HarnessMessageAttachment& file : m_files)
        m_chips << new BubbleFileChip(file, this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth() only when the size policy says so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

HarnessMessageBubbleContent::~HarnessMessageBubbleContent()
{
    // The lightbox is created with the window rather than this view, so it is removed here. The
    // pointer is null if it has already gone, and deleting null does nothing.
    delete m_lightbox;
}

HarnessImageLightbox* HarnessMessageBubbleContent::lightbox() const
{
    return m_lightbox;
}

QList<QAbstractButton*> HarnessMessageBubbleContent::thumbnails() const
{
    return m_cells;
}

QList<QAbstractButton*> HarnessMessageBubbleContent::fileChips() const
{
    return m_chips;
}

// Does nothing while a lightbox is open, so a second click cannot stack another over it.
void HarnessMessageBubbleContent::openLightbox(int index)
{
    if (m_lightbox)
        return;
    // The lightbox pages through the message's pictures only.
    m_lightbox = new HarnessImageLightbox(m_images, index, [this] {
        // Deletion waits for the event loop because the lightbox may still be running its own code
        // when it calls this. Clearing the pointer at once lets a new one open straight away.
        if (m_lightbox)
            m_lightbox->deleteLater();
        m_lightbox = nullptr;
    }, window());
    m_lightbox->setWindowModality(Qt::WindowModal);
    m_lightbox->resize(m_lightbox->sizeHint());
    m_lightbox->show();
}

int HarnessMessageBubbleContent::idealWidth() const
{
    int ideal = 0;
    if (m_text) {
        const QFontMetrics metrics(m_text->font());
        for (const QString& line : m_text->text().split(QLatin1Char('\n')))
            ideal = std::max(ideal, metrics.horizontalAdvance(line) + 2);
    }
    // The gap after the last cell is taken off: three cells want 306 - 6 = 300, and five are
    // capped at 420 - 6 = 414.
    if (!m_cells.isEmpty())
        ideal = std::max(ideal, std::min<int>(102 * int(m_cells.size()), bubbleGridMaxWidth) - bubbleCellSpacing);
    for (const QAbstractButton* chip : m_chips)
        ideal = std::max(ideal, chip->sizeHint().width());
    return ideal;
}

std::vector<HarnessMessageBubbleContent::Placed> HarnessMessageBubbleContent::arrange(int width) const
{
    std::vector<Placed> out;
    int y = 0;
    // Reserves the next block and returns its top, with spacing before every block but the first.
    // It tells the first by the list being empty, so call it before adding the block's widgets.
    const auto next = [&](int height) {
        const int top = out.empty() ? y : y + bubbleSpacing;
        y = top + height;
        return top;
    };
    if (m_text) {
        const int height = m_text->heightForWidth(std::max(width, 1));
        out.push_back({m_text, QRect(0, next(height), width, height)});
    }
    if (!m_cells.isEmpty()) {
        const int gridWidth = std::min({width, 102 * int(m_cells.size()), bubbleGridMaxWidth});
        // Adding one gap to the width makes up for the last column having none. At 414 this is 420
        // / 102 = 4 columns, so five cells take (5 + 3) / 4 = 2 rows. At least one column remains
        // however narrow the view is.
        const int columns = std::max(1, (gridWidth + bubbleCellSpacing) / (bubbleCellWidth + bubbleCellSpacing));
        const int rows = (int(m_cells.size()) + columns - 1) / columns;
        const int cellHeight = BubbleThumbnail::cellHeight();
        // The whole grid counts as one block, so its rows are set apart by the cell spacing
        // instead of the block spacing.
        const int top = next(rows * cellHeight + (rows - 1) * bubbleCellSpacing);
        for (int index = 0; index < m_cells.size(); ++index) {
            const int column = index % columns;
            const int row = index / columns;
            out.push_back({m_cells[index], QRect(column * (bubbleCellWidth + bubbleCellSpacing),
                                                  top + row * (cellHeight + bubbleCellSpacing), bubbleCellWidth,
                                                  cellHeight)});
        }
    }
    for (QAbstractButton* chip : m_chips) {
        const QSize hint = chip->sizeHint();
        // A chip wider than the view is cut to its width, and its painting then shortens the name
        // in the middle.
        out.push_back({chip, QRect(0, next(hint.height()), std::min(hint.width(), width), hint.height())});
    }
    return out;
}

int HarnessMessageBubbleContent::heightForWidth(int width) const
{
    int bottom = 0;
    for (const Placed& placed : arrange(width))
        bottom = std::max(bottom, placed.frame.bottom() + 1);
    // QRect::bottom() is top + height - 1, hence the added one above. A message with nothing to
    // show has height 0.
    return bottom;
}

QSize HarnessMessageBubbleContent::sizeHint() const
{
    const int width = std::max(idealWidth(), 1);
    return {width, heightForWidth(width)};
}

void HarnessMessageBubbleContent::resizeEvent(QResizeEvent*)
{
    for (const Placed& placed : arrange(width()))
        placed.widget->setGeometry(placed.frame);
}

} // namespace mirovanti
