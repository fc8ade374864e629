// What the composer does when the person sends, pastes, drops or walks back
// through the prompts already sent.

#include "app/Views/Composer/HarnessComposer.h"

#include "core/Foundation/SupportFiles.h"
#include "app/Harness/Session/HarnessSession.h"
#include "core/Harness/HarnessText.h"
#include "app/Terminal/DropInbox.h"
#include "app/Views/Composer/BrowserComposerControls.h"
#include "app/Views/Composer/HarnessComposerEditor.h"
#include "app/Harness/Parts/HarnessPastedText.h"
#include "app/Harness/Parts/HarnessTextImports.h"
#include "app/Web/GlobalBrowser.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTimer>

namespace mirovanti {

namespace {

// Below this many UTF-8 bytes text becomes an import only by its lines or length.
constexpr qsizetype importBytes = 800;

} // namespace

// Each early return leaves the draft as written, except where an oversized draft is swapped for
// its import marker. The message is worked out from the draft and its imports first; only then are
// both cleared, and the callback gets the finished text last.
void HarnessComposer::submit()
{
    HarnessTextImports& imports = m_session.textImports();
    if (imports.isBlocked(m_session.draft()))
        return;
    const QString trimmed = m_session.draft().trimmed();
    // The limit counts UTF-8 bytes, not characters. A draft that already holds a marker is not
    // wrapped in another one.
    if (!containsTextMarkers(trimmed) && trimmed.toUtf8().size() > HarnessTextImports::messageLimit) {
        // Too large to send as written: it becomes an import, sent once prepared.
        if (const auto marker = importText(trimmed)) {
            m_session.setDraft(*marker);
            return;
        }
    }
    const auto message = imports.message(trimmed, m_session.pastedTexts());
    if (!message)
        return;
    // An empty message still goes out when attachments accompany it or, in a browser agent, when a
    // skill is chosen.
    if (message->isEmpty() && m_session.attachments().empty()
        && (!m_session.isBrowserAgent() || !browserSkill))
        return;
    m_session.setDraft(QString());
    imports.clear();
    if (m_session.isBrowserAgent()) {
        const auto tabs = BrowserComposerControls::contextTabs(GlobalBrowser::shared(), browserContextIDs);
        const QString text = BrowserComposerControls::message(*message, browserSkill, tabs);
        // Reset only after the message was built from it, so a skill counts for one send; the
        // context tab ids are not cleared here.
        browserSkill.reset();
        refresh();
        if (m_in.onSend)
            m_in.onSend(text);
        return;
    }
    if (m_in.onSend)
        m_in.onSend(*message);
}

// Returns the marker of a newly begun import, or nothing when the text is to stay as it is.
// Callers put the marker into the draft in place of the text.
std::optional<QString> HarnessComposer::importText(const QString& text)
{
    // Spares the UTF-8 conversion below: one UTF-16 unit becomes at most three bytes, so 199 units
    // give at most 597, short of the 800 that force an import.
    if (text.size() < importBytes / 3 && HarnessPastedText::lineCount(text) <= 2 && text.size() < 200)
        return std::nullopt; // fast path for typing: short and at most two lines
    // Under 800 bytes the placeholder rule decides. The number 0 is only a probe, since the result
    // is tested and then dropped.
    if (text.toUtf8().size() < importBytes && !HarnessPastedText::placeholder(text, 0))
        return std::nullopt;
    int number = m_session.nextPastedTextNumber;
    const QString& draft = m_session.draft();
    // Skips numbers whose marker the draft already contains: with 3 next and markers 3 and 4
    // present, this import gets 5 and the counter moves on to 6.
    while (draft.contains(HarnessPastedText::marker(number)))
        ++number;
    m_session.nextPastedTextNumber = number + 1;
    return m_session.textImports().begin(text, number);
}

// Looks for the markers of current imports first, then for the keys of the session's pasted texts,
// which are markers too.
bool HarnessComposer::containsTextMarkers(const QString& text) const
{
    for (const HarnessTextImports::Entry& entry : m_session.textImports().entries())
        if (text.contains(entry.marker))
            return true;
    const QMap<QString, QString>& legacy = m_session.pastedTexts();
    for (auto it = legacy.cbegin(); it != legacy.cend(); ++it)
        if (text.contains(it.key()))
            return true;
    return false;
}

// Appends at the end of the draft, not at the caret, with a space on either side: "see" plus
// "a.txt" gives "see a.txt ". The trailing space keeps the next insertion apart without doubling
// the gap.
void HarnessComposer::insert(const QString& text)
{
    QString draft = m_session.draft();
    if (!draft.isEmpty() && !draft.endsWith(QLatin1Char(' ')))
        draft += QLatin1Char(' ');
    m_session.setDraft(draft + text + QLatin1Char(' '));
    setFocused();
}

void HarnessComposer::add(const HarnessAttachment& attachment)
{
    std::vector<HarnessAttachment> attachments = m_session.attachments();
    attachments.push_back(attachment);
    m_session.setAttachments(std::move(attachments));
    setFocused();
}

namespace {

// The first image data of the paste, in the order PNG, TIFF, JPEG, with its type.
std::optional<std::pair<QByteArray, QString>> pastedImage(const QMimeData& data)
{
    for (const char* type : {"image/png", "image/tiff", "image/jpeg"})
        if (data.hasFormat(QLatin1String(type)))
            return std::pair {data.data(QLatin1String(type)), QString::fromLatin1(type)};
    // Reached only when none of the three encoded formats is offered; a picture that cannot be
    // saved as PNG counts as no image.
    if (data.hasImage()) {
        // An image the platform holds only as a picture: handed over as PNG.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (qvariant_cast<QImage>(data.imageData()).save(&buffer, "PNG"))
            return std::pair {png, QStringLiteral("image/png")};
    }
    return std::nullopt;
}

// Web links are left out, so data with nothing but those yields an empty list and the callers go
// on to look for an image or text.
std::vector<QUrl> fileURLs(const QMimeData& data)
{
    std::vector<QUrl> out;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            out.push_back(url);
    return out;
}

} // namespace

// True means something was attached. False covers both data without files or images and an image
// that could not be staged; in the second case a notice has been shown.
bool HarnessComposer::paste(const QMimeData& data)
{
    // Files go before image data, because a copied file may bring a picture along and would
    // otherwise be attached as that picture.
    if (const auto urls = fileURLs(data); !urls.empty()) {
        std::vector<HarnessAttachment> attachments = m_session.attachments();
        for (const QUrl& url : urls)
            attachments.push_back(HarnessAttachment::make(url));
        m_session.setAttachments(std::move(attachments));
        setFocused();
        return true;
    }
    const auto image = pastedImage(data);
    if (!image)
        return false;
    if (const auto staged = stage(image->first, image->second)) {
        add(HarnessAttachment::make(QUrl::fromLocalFile(*staged)));
        return true;
    }
    showNotice(QStringLiteral("Could not attach the pasted image."));
    return false;
}

// Unlike paste, this takes text as well, and it reports an image that failed to stage as handled,
// since the notice already answers the drop.
bool HarnessComposer::accept(const QMimeData& data)
{
    if (const auto urls = fileURLs(data); !urls.empty()) {
        for (const QUrl& url : urls)
            add(HarnessAttachment::make(url));
        return true;
    }
    // Text is taken only when no picture comes with it; data offering both is attached as an
    // image.
    if (data.hasText() && !data.hasImage() && !pastedImage(data)) {
        const QString text = data.text();
        insert(importText(text).value_or(text));
        return true;
    }
    const auto image = pastedImage(data);
    if (!image)
        return false;
    if (const auto staged = stage(image->first, image->second))
        add(HarnessAttachment::make(QUrl::fromLocalFile(*staged)));
    else
        showNotice(QStringLiteral("Could not attach the dropped image."));
    return true;
}

// Writes image bytes to a fresh file in the drop inbox and returns its path. TIFF is re-encoded as
// PNG; bytes of other types are written unchanged, and nothing is returned if decoding or writing
// fails.
std::optional<QString> HarnessComposer::stage(const QByteArray& data, const QString& type)
{
    QByteArray bytes = data;
    QString name = QStringLiteral("drop.png");
    if (type == QLatin1String("image/tiff")) {
        const QImage image = QImage::fromData(data, "TIFF");
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "PNG"))
            return std::nullopt;
    } else if (type == QLatin1String("image/jpeg")) {
        name = QStringLiteral("drop.jpg");
    }
    const QString path = DropInbox::uniqueURL(name);
    try {
        // Mode 0600 lets only the owner read and write the file. A write error arrives as an
        // exception and becomes an empty result, which the callers turn into a notice.
        writeSupportFile(path, bytes, 0600);
    } catch (const std::exception& error) {
        qWarning("Mirovanti: a pasted image could not be written: %s", error.what());
        return std::nullopt;
    }
    return path;
}

// Turns paths of temporary images found in the text into attachments and takes them out of the
// draft. Without a path that exists on disk, draft and attachments stay untouched.
void HarnessComposer::adoptDroppedTemporaryImages(const QString& text)
{
    QStringList kept;
    // A path named twice is attached once, while the removal below strikes out all its
    // occurrences.
    for (const QString& path : HarnessPastedText::temporaryImagePaths(text, m_inbox))
        if (QFileInfo::exists(path) && !kept.contains(path))
            kept << path;
    if (kept.isEmpty())
        return;
    QString rest = text;
    std::vector<HarnessAttachment> attachments = m_session.attachments();
    for (const QString& path : std::as_const(kept)) {
        attachments.push_back(HarnessAttachment::make(QUrl::fromLocalFile(path)));
        rest.remove(path);
    }
    m_session.setAttachments(std::move(attachments));
    m_session.setDraft(mirovanti::text::trimmedSpacesAndTabs(rest)); // line breaks at the ends stay
    setFocused();
}

// The texts of the user's rows in session order, so the newest is last. Rows whose text is blank
// once split and trimmed are skipped and never come up in the recall.
QStringList HarnessComposer::sentPrompts() const
{
    QStringList out;
    for (const HarnessItem& row : m_session.items()) {
        if (row.kind() != HarnessItem::Kind::user)
            continue;
        const QString text = HarnessMessageContent::split(row.text(), {}).text.trimmed();
        if (!text.isEmpty())
            out << text;
    }
    return out;
}

// The history index counts back from the newest prompt, and 0 stands for the unsent draft. With
// three prompts the first step up shows prompts[2], the third prompts[0]; a step down from 1
// restores the stash. False means nothing was done with the key.
bool HarnessComposer::recallHistory(bool older)
{
    const QString draft = m_session.draft();
    // Without focus the caret counts as being at the end of the draft.
    const int caret = m_editor->hasFocus() ? m_editor->textCursor().selectionStart() : int(draft.size());
    const QStringList prompts = sentPrompts();
    const int count = int(prompts.size());
    int index = 0;
    QString text;
    if (older) {
        // Up recalls only from the first line, and Down below only from the last, so in between
        // the keys can still move the caret.
        if (draft.left(caret).contains(QLatin1Char('\n')) || count == 0)
            return false;
        const int k = m_historyIndex.value_or(0);
        if (k >= count)
            return true; // the oldest prompt is showing
        // Stashed on the first step only; later steps would overwrite the unsent draft with a
        // recalled prompt.
        if (!m_historyIndex)
            m_historyStash = draft;
        index = k + 1;
        text = prompts[count - index];
    } else {
        if (!m_historyIndex || draft.mid(caret).contains(QLatin1Char('\n')) || count == 0)
            return false;
        index = *m_historyIndex - 1;
        text = index == 0 ? m_historyStash : prompts[count - index];
    }
    if (index > 0)
        text = importText(text).value_or(text); // a long prompt comes back as a fresh import
    // Index and recalled text are set before the draft, so code that runs on the draft's change
    // finds them current.
    m_historyIndex = index > 0 ? std::optional(index) : std::nullopt;
    m_recalledText = text;
    m_session.setDraft(text);
    // Waits for a later turn of the event loop before moving the caret. The editor is the timer's
    // context, so the call is dropped if the editor is destroyed first.
    QTimer::singleShot(0, m_editor, [editor = m_editor] { editor->moveCursor(QTextCursor::End); });
    return true;
}

} // namespace mirovanti
