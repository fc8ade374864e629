/*
 * Extends the terminal so that files, images and text can be dropped on it or pasted. Both ways
 * share `stagedPaths`, which turns the data into local paths and saves a bare image as a file.
 * `insert` then quotes those paths for the shell and types them at the prompt. Data that yields no
 * path is handled as text, by the base class when pasting and by `pasteText` when dropping. The
 * drag handlers also switch a frame that `paintEvent` draws over the terminal.
 */
#include "app/Terminal/AppTerminalView.h"

#include "app/Style/Brand.h"
#include "app/Terminal/DropInbox.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/SupportFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace mirovanti {

namespace {

void appendScalar(QString& text, char32_t scalar)
{
    text += QString::fromUcs4(&scalar, 1);
}

} // namespace

AppTerminalView::AppTerminalView(QWidget* parent)
    : TerminalView(parent)
{
    setAcceptDrops(true);
    connect(&session(), &TerminalSession::outputArrived, this, [this] {
        // Tested at each signal, so the callback may be set after construction.
        if (onOutput)
            onOutput();
    });
}

QString AppTerminalView::shellEscaped(const QString& path)
{
    static const QString safe = QStringLiteral("/._-+=@:,%");
    const QList<uint> scalars = path.toUcs4();
    const bool hasControl = std::any_of(scalars.begin(), scalars.end(), [](uint c) { return c < 0x20 || c == 0x7f; });
    if (hasControl) {
        // A backslash before a line break only continues the line; $'…' carries any byte.
        QString quoted = QStringLiteral("$'");
        for (const uint scalar : scalars) {
            // A control character becomes exactly two hex digits, so a digit after it is not read
            // as part of the code: a tab followed by "1" gives \x091, which is \x09 and then "1".
            if (scalar == '\\' || scalar == '\'')
                quoted += QLatin1Char('\\') + QChar(char16_t(scalar));
            else if (scalar < 0x20 || scalar == 0x7f)
                quoted += QStringLiteral("\\x%1").arg(scalar, 2, 16, QLatin1Char('0'));
            else
                appendScalar(quoted, scalar);
        }
        return quoted + QLatin1Char('\'');
    }
    QString escaped;
    for (const uint scalar : scalars) {
        const bool plain = scalar > 127 || (scalar >= 'a' && scalar <= 'z') || (scalar >= 'A' && scalar <= 'Z')
            || (scalar >= '0' && scalar <= '9') || safe.contains(QChar(char16_t(scalar)));
        if (!plain)
            escaped += QLatin1Char('\\');
        appendScalar(escaped, scalar);
    }
    return escaped;
}

std::vector<QString> AppTerminalView::stagedPaths(const QMimeData& data)
{
    std::vector<QString> paths;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = QDir::cleanPath(url.toLocalFile());
        // If staging fails, the original path is used rather than losing the file.
        if (DropInbox::needsStaging(path))
            paths.push_back(DropInbox::stage(path).value_or(path));
        else
            paths.push_back(path);
    }
    // Files win over image data, so a copied file that also carries a picture is not saved a
    // second time.
    if (!paths.empty())
        return paths;
    if (const std::optional<QString> image = stageImageData(data))
        paths.push_back(*image);
    return paths;
}

std::optional<QString> AppTerminalView::stageImageData(const QMimeData& data)
{
    QByteArray png;
    // PNG bytes are written as they came; other image data is first encoded as PNG.
    if (data.hasFormat(QStringLiteral("image/png"))) {
        png = data.data(QStringLiteral("image/png"));
    } else if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        QBuffer buffer(&png);
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    const QString path = DropInbox::uniqueURL(QStringLiteral("drop.png"));
    try {
        writeSupportFile(path, png);
    } catch (const Error&) {
        // With no path returned, the caller goes on to treat the data as text.
        return std::nullopt;
    }
    return path;
}

void AppTerminalView::insert(const std::vector<QString>& paths)
{
    if (paths.empty())
        return;
    setFocus(Qt::OtherFocusReason);
    QStringList words;
    for (const QString& path : paths)
        words << shellEscaped(path);
    // The trailing space separates the paths from what is typed next. No line break is sent, even
    // for a name containing one, so the command waits for the user.
    send(words.join(QLatin1Char(' ')) + QLatin1Char(' '));
}

void AppTerminalView::paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const std::vector<QString> paths = data ? stagedPaths(*data) : std::vector<QString> {};
    if (!paths.empty())
        insert(paths);
    else
        TerminalView::paste();
}

// Looks only at the formats offered, since staging during a drag would write files. The drop can
// therefore still be ignored after the drag was accepted.
bool AppTerminalView::canAccept(const QMimeData* data)
{
    return data && (data->hasUrls() || data->hasImage() || data->hasFormat(QStringLiteral("image/png")) || data->hasText());
}

void AppTerminalView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!canAccept(event->mimeData())) {
        event->ignore();
        return;
    }
    setDropHighlight(true);
    // Forced to a copy, so the source does not remove its file as it might after a move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void AppTerminalView::dragMoveEvent(QDragMoveEvent* event)
{
    if (canAccept(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void AppTerminalView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropHighlight(false);
    event->accept();
}

void AppTerminalView::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the frame has to be cleared here.
    setDropHighlight(false);
    const QMimeData* data = event->mimeData();
    if (!data) {
        event->ignore();
        return;
    }
    if (const std::vector<QString> paths = stagedPaths(*data); !paths.empty()) {
        insert(paths);
    } else if (const QString text = data->text(); !text.isEmpty()) {
        setFocus(Qt::OtherFocusReason);
        pasteText(text);
    } else {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void AppTerminalView::setDropHighlight(bool on)
{
    // Skips the repaint when nothing changes.
    if (on == m_dropHighlight)
        return;
    m_dropHighlight = on;
    update();
}

void AppTerminalView::paintEvent(QPaintEvent* event)
{
    TerminalView::paintEvent(event);
    if (!m_dropHighlight)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Brand::accent, 2));
    painter.setBrush(Qt::NoBrush);
    // The two-pixel pen is centred on the outline; moving it in by one pixel keeps its full width
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

} // namespace mirovanti
