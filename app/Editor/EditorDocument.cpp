/*
 * Keeps one file's text in an editor widget in step with its copy on a project host. Work on the
 * host runs on copied values and answers with a Loaded or a SaveOutcome, which applyLoaded and
 * applySaved turn into state and signals. The baseline they share is m_diskModified: loads and
 * saves set it, and saves, watch events and polls hold fresh dates against it to spot another
 * writer. Changes the document makes itself run under m_quiet, so they do not count as typing.
 * Saves queue behind m_writesAhead, and a ticket from m_loads tells a read that typing has
 * overtaken.
 */
#include "app/Editor/EditorDocument.h"

#include "app/Editor/CodeTextView.h"
#include "app/Editor/EditorTheme.h"
#include "app/Editor/SyntaxHighlighter.h"
#include "app/Models/AppSettings.h"
#include "core/Foundation/ByteCountText.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFiles.h"
#include "core/Host/HostFutures.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <utility>

namespace mirovanti {

namespace {

QString editorFileName(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// "/home/src/a.txt" is cut to "/home/src" and then to its last part, "src".
QString editorFolderName(const QString& path)
{
    const QString folder = path.left(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 0));
    return editorFileName(folder.isEmpty() ? QStringLiteral("/") : folder);
}

QString editorQuoted(const QString& value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString editorConflictMessage(const QString& path)
{
    return QStringLiteral("“%1” changed on disk since it was last read; nothing was saved.").arg(editorFileName(path));
}

// The attributes of what the path names, through links (a few hops); `look`
// gives those of one item, or none.
template <typename Look>
std::optional<HostFileAttributes> editorFollowedAttributes(QString path, Look look)
{
    std::optional<HostFileAttributes> attributes = look(path);
    // The walk ends at the first item that is no link, at an item without attributes, or after 8
    // hops. The bound keeps links that point at each other from looping forever; the caller then
    // gets the attributes of the link reached last.
    for (int hop = 0; hop < 8 && attributes && attributes->kind == HostFileKind::Symlink && attributes->symlinkTarget;
         ++hop) {
        const QString target = *attributes->symlinkTarget;
        // A relative target counts from the link's own folder: "/a/b/link" pointing to "c.txt"
        // becomes "/a/b/c.txt".
        path = target.startsWith(QLatin1Char('/')) ? target
                                                   : path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + target;
        attributes = look(path);
    }
    return attributes;
}

HostFileAttributes editorFileAttributes(HostFiles& files, const QString& path)
{
    // The lambda wraps each result in an optional that holds a value, so the dereference is valid.
    // What stat throws passes through to the caller.
    return *editorFollowedAttributes(path, [&](const QString& item) { return std::optional(files.stat(item)); });
}

// Later than the baseline by more than half a second: another writer.
bool editorIsNewer(const std::optional<QDateTime>& stamp, const std::optional<QDateTime>& baseline)
{
    // At 500 ms the stamp still counts as the same version, at 501 ms as a newer one. An earlier
    // date is not newer, and a date missing on either side makes the answer false.
    return stamp && baseline && baseline->msecsTo(*stamp) > 500;
}
} // namespace

// A read's answer, built in loadFuture and used up by applyLoaded. A refusal for size or binary
// content still carries the date, while a host failure carries none, so the old baseline stays in
// place.
struct EditorDocument::Loaded {
    std::optional<QDateTime> modified;
    std::optional<QString> error; // limits and host errors
    std::optional<EditorFileText> file;
    bool hostFailed = false; // the date could not be read either
};

struct EditorDocument::SaveOutcome {
    // Starting as failed lets the save return early with just an error filled in.
    enum class Kind { written, conflict, failed } kind = Kind::failed;
    // The file's date once written, or that of the version on disk that refused the write.
    std::optional<QDateTime> modified;
    // Shown for a failed save; a conflict gets its message from applySaved, even if the host's
    // words are stored here.
    QString error;
};

// The view and the banner have to exist before load(), because a read that finishes at once is
// applied inside the constructor and touches both.
EditorDocument::EditorDocument(const QString& path, std::shared_ptr<ProjectHost> host, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_language(detectCodeLanguage(path))
    , m_host(std::move(host))
{
    const CodeTextView::Surface surface = CodeTextView::make(m_language);
    m_textView = surface.text;
    // The save banner stands over the text, under the find bar: the failure and "Retry".
    m_banner = new QWidget(surface.container);
    m_banner->setAutoFillBackground(true);
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(10, 6, 10, 6);
    bannerRow->setSpacing(10);
    m_bannerText = new QLabel(m_banner);
    // Plain text keeps a file name that looks like markup from being rendered as such.
    m_bannerText->setTextFormat(Qt::PlainText);
    m_bannerText->setWordWrap(true);
    bannerRow->addWidget(m_bannerText, 1);
    auto* retry = new QPushButton(QStringLiteral("Retry"), m_banner);
    retry->setObjectName(QStringLiteral("retrySave"));
    // Retry takes the same path as any other save, so while a conflict stands it is refused again.
    connect(retry, &QPushButton::clicked, this, [this] { save(); });
    bannerRow->addWidget(retry, 0, Qt::AlignVCenter);
    m_banner->hide();
    // The cast relies on the container having a QVBoxLayout. Index 1 is the place after the find
    // bar.
    static_cast<QVBoxLayout*>(surface.container->layout())->insertWidget(1, m_banner);
    m_content = surface.container;

    // One timer serves every request: each edit starts it again, so a burst of typing ends in a
    // single pass.
    m_highlightTimer.setSingleShot(true);
    connect(&m_highlightTimer, &QTimer::timeout, this, &EditorDocument::highlightNow);
    // The signal also comes for text the document loads and for formats it marks dirty; m_quiet
    // filters those out.
    connect(m_textView->document(), &QTextDocument::contentsChange, this, [this] {
        if (!m_quiet)
            textDidChange();
    });
    connect(m_textView, &QPlainTextEdit::cursorPositionChanged, this, &EditorDocument::refreshCaret);
    connect(m_textView, &QPlainTextEdit::selectionChanged, this, &EditorDocument::refreshCaret);

    // The load goes first because applyAppearance does nothing while a load error stands, and a
    // blocking host may already have answered with one.
    load();
    applyAppearance();
    if (!isBlocking())
        startRemoteWatch();
}

EditorDocument::~EditorDocument()
{
    // Closing cancels the watch before the widgets go. The container has no parent, so it is
    // deleted here together with the text view and banner inside it.
    close();
    delete m_content;
}

QString EditorDocument::hostID() const
{
    return m_host->id();
}

bool EditorDocument::isBlocking() const
{
    return dynamic_cast<BlockingProjectHost*>(m_host.get()) != nullptr;
}

QString EditorDocument::text() const
{
    return m_textView->bufferText();
}

void EditorDocument::setText(const QString& text)
{
    // Goes in as an ordinary edit, so unlike a load it can be undone and passes through
    // textDidChange.
    m_textView->replaceBufferText(text);
}

// ---- Published state ---------------------------------------------------------------------------

void EditorDocument::setDirty(bool dirty)
{
    // Highlighting rechecks the dirty state after every pause in typing; this test keeps listeners
    // from hearing about it when nothing has changed.
    if (m_isDirty == dirty)
        return;
    m_isDirty = dirty;
    Q_EMIT changed();
}

void EditorDocument::setLoadError(std::optional<QString> error)
{
    if (m_loadError == error)
        return;
    m_loadError = std::move(error);
    Q_EMIT changed();
}

void EditorDocument::setSaveError(std::optional<QString> error)
{
    if (m_saveError == error)
        return;
    m_saveError = std::move(error);
    // The banner's text and visibility follow m_saveError from here, so the error has to be set
    // through this method.
    m_bannerText->setText(m_saveError.value_or(QString()));
    m_banner->setVisible(m_saveError.has_value());
    Q_EMIT changed();
}

void EditorDocument::raiseConflict(const std::optional<QDateTime>& modified)
{
    // The banner follows the newest version seen while it stands.
    if (modified && (!m_conflictModified || *modified > *m_conflictModified))
        m_conflictModified = modified;
    if (m_conflictsWithDisk)
        return;
    // The signal goes out once per conflict; later calls can only move the date that
    // dismissConflict will adopt.
    m_conflictsWithDisk = true;
    Q_EMIT changed();
}

void EditorDocument::clearConflict()
{
    if (!m_conflictsWithDisk)
        return;
    m_conflictsWithDisk = false;
    // Dropping the date lets the next conflict start from its own. Whoever still needs it must
    // copy it before this call.
    m_conflictModified.reset();
    Q_EMIT changed();
}

// ---- Messages ----------------------------------------------------------------------------------

QString EditorDocument::describe(const std::exception& error, const QString& path, bool writing)
{
    // Errors that did not come from the host have no kind, so their own text is shown.
    const auto* host = dynamic_cast<const HostError*>(&error);
    if (!host)
        return QString::fromUtf8(error.what());
    const QString name = editorFileName(path);
    // The writing flag changes the words only for a missing file and for denied permission; the
    // other kinds read the same both ways. Every case returns, so the line after the switch serves
    // only a value outside the enum.
    switch (host->kind()) {
    case HostError::Kind::NotFound:
        return writing ? QStringLiteral("The file “%1” doesn’t exist.").arg(name)
                       : QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(name);
    case HostError::Kind::AlreadyExists:
        return QStringLiteral("The file “%1” couldn’t be saved because a file with the same name already exists.")
            .arg(name);
    case HostError::Kind::PermissionDenied:
        return writing ? QStringLiteral("You don’t have permission to save the file “%1” in the folder “%2”.")
                             .arg(name, editorFolderName(path))
                       : QStringLiteral("The file “%1” couldn’t be opened because you don’t have permission to view it.")
                             .arg(name);
    case HostError::Kind::Remote:
    case HostError::Kind::Transport: return host->detail();
    case HostError::Kind::NotADirectory: return QStringLiteral("notADirectory(%1)").arg(editorQuoted(host->path()));
    case HostError::Kind::FileTooLarge:
        return QStringLiteral("fileTooLarge(path: %1, size: %2, limit: %3)")
            .arg(editorQuoted(host->path()), QString::number(host->size()), QString::number(host->limit()));
    case HostError::Kind::ModifiedSince: return QStringLiteral("modifiedSince(%1)").arg(editorQuoted(host->path()));
    case HostError::Kind::GitSubcommandNotAllowed:
        return QStringLiteral("gitSubcommandNotAllowed(%1)").arg(editorQuoted(host->detail()));
    case HostError::Kind::Unsupported: return QStringLiteral("unsupported(%1)").arg(editorQuoted(host->detail()));
    case HostError::Kind::NotConnected: return QStringLiteral("notConnected");
    case HostError::Kind::Unauthorized: return QStringLiteral("unauthorized");
    case HostError::Kind::TimedOut: return QStringLiteral("timedOut");
    case HostError::Kind::Cancelled: return QStringLiteral("cancelled");
    case HostError::Kind::NotRegularFile:
    case HostError::Kind::RanPastTimeLimit:
    case HostError::Kind::OutputTooLarge: return host->message();
    }
    return QString::fromUtf8(error.what());
}

// ---- Loading -----------------------------------------------------------------------------------

QFuture<void> EditorDocument::loadFuture()
{
    // Stays set until the answer is applied or the person types; carryEdits reads it to decide
    // whether its edits must wait.
    m_loading = true;
    // Taken before the read starts, so that any typing from here on makes the ticket stale.
    const NewestAnswer::Ticket ticket = m_loads.ask();
    // The closure holds a copy of the path and not the document. What goes wrong during the read
    // comes back as a value in Loaded, not as an exception.
    QFuture<Loaded> read = withPickedFile(m_host, [path = m_path](HostFiles& files) {
        Loaded loaded;
        try {
            const HostFileAttributes attributes = editorFileAttributes(files, path);
            loaded.modified = attributes.modified;
            // Checking the size first spares reading a file that will be refused. The date is
            // already noted by then, so a later change on disk can still be recognised.
            if (attributes.size > sizeLimit) {
                loaded.error = QStringLiteral("File is too large to open here (%1).").arg(byteCountText(attributes.size));
                return loaded;
            }
            const QByteArray bytes = files.read(path, sizeLimit);
            // Only the first binaryProbe bytes are searched for a zero byte; one further in does
            // not stop the file from opening as text.
            if (bytes.left(binaryProbe).contains('\0')) {
                loaded.error = QStringLiteral("Binary file.");
                return loaded;
            }
            loaded.file = EditorFileText::decode(bytes);
        } catch (const std::exception& error) {
            // Starting over drops a date that may have been read before the failure, so a
            // half-finished read cannot move the baseline.
            loaded = Loaded {};
            loaded.error = describe(error, path, false);
            loaded.hostFailed = true;
        }
        return loaded;
    });
    // An answer that is already there is applied before returning. Nothing could be typed in
    // between, so the ticket needs no check.
    if (read.isFinished()) {
        applyLoaded(awaitHostResult(read));
        return QtFuture::makeReadyFuture();
    }
    return receivedBy(this, read).then(this, [this, ticket](const Loaded& loaded) {
        // Text typed after the read was asked for stays; a file that moved on meanwhile, or one never
        // read before, is a conflict, so a save does not overwrite what the person has not seen.
        if (!m_loads.isCurrent(ticket)) {
            // A stale answer never replaces the text; at most it raises a conflict. With no
            // unsaved edits there is nothing to protect, and a failed read has no date to judge
            // by.
            if (m_isDirty && !loaded.hostFailed && (!m_diskModified || editorIsNewer(loaded.modified, m_diskModified)))
                raiseConflict(loaded.modified);
            return;
        }
        applyLoaded(loaded);
        scheduleHighlight(true);
    });
}

void EditorDocument::load()
{
    loadFuture();
}

void EditorDocument::applyLoaded(const Loaded& loaded)
{
    m_loading = false;
    // Edits carried over from a renamed file win over what the file holds.
    const std::optional<CarriedEdits> carried = std::exchange(m_carried, std::nullopt);
    if (carried && !loaded.hostFailed && !loaded.error) {
        // The baseline is the date of the file at the new path, while the saved text to compare
        // with comes from the old document.
        m_diskModified = loaded.modified;
        applyCarried(*carried);
        return;
    }
    // Returns before the baseline is touched, since there is no date to put in its place.
    if (loaded.hostFailed) {
        setLoadError(loaded.error);
        return;
    }
    m_diskModified = loaded.modified;
    if (loaded.error) {
        setLoadError(loaded.error);
        return;
    }
    // Keeps what encode needs to write the file back in its own form. The text in this copy is
    // cleared below, as m_savedText already holds it.
    m_shape = *loaded.file;
    m_savedText = loaded.file->text;
    // Without this the load would count as typing, which marks the buffer dirty and makes reads in
    // progress stale.
    m_quiet = true;
    m_textView->loadBufferText(m_savedText);
    m_quiet = false;
    m_shape.text.clear();
    setLoadError(std::nullopt);
    setSaveError(std::nullopt);
    clearConflict();
    setDirty(false);
    m_textView->document()->clearUndoRedoStacks();
    // The caret goes to the top on every load; reloadKeepingPlace puts it back afterwards.
    m_textView->moveCursor(QTextCursor::Start);
    m_textView->gutter()->refresh();
    refreshCaret();
    // Sent even when none of the setters saw a difference, because the text itself may be new.
    Q_EMIT changed();
}

void EditorDocument::carryEdits(const EditorDocument& from)
{
    if (from.m_loadError || !from.m_isDirty)
        return;
    CarriedEdits carried {from.text(), from.m_savedText, from.m_shape.encoding, from.m_shape.usesCRLF};
    // While the first read is on its way the edits are parked, because its answer would otherwise
    // overwrite them; applyLoaded picks them up.
    if (m_loading)
        m_carried = std::move(carried);
    else if (!m_loadError)
        applyCarried(carried);
}

void EditorDocument::applyCarried(const CarriedEdits& carried)
{
    // The encoding and line ends of the old document come along, so the next save writes the file
    // in that form.
    m_shape.encoding = carried.encoding;
    m_shape.usesCRLF = carried.usesCRLF;
    // Keeping the old saved text gives the dirty check its reference: saved "a" with carried "ab"
    // comes out as unsaved.
    m_savedText = carried.savedText;
    m_quiet = true;
    m_textView->loadBufferText(carried.text);
    m_quiet = false;
    m_textView->document()->clearUndoRedoStacks();
    m_textView->gutter()->refresh();
    setLoadError(std::nullopt);
    setSaveError(std::nullopt);
    clearConflict();
    refreshDirtyState();
    refreshCaret();
    scheduleHighlight(true);
    Q_EMIT changed();
}

// ---- Saving ------------------------------------------------------------------------------------

void EditorDocument::save()
{
    // The future is dropped here; the outcome shows in the dirty state, the banner and the
    // conflict state.
    saveFinished();
}

QFuture<bool> EditorDocument::saveFinished()
{
    // A save asked for while another is on its way starts once that one has landed: it compares the
    // file's date with the one that save wrote, and their answers land in the order they were asked.
    // (Watched, not continued: the caller of an earlier save may continue its future.)
    QFuture<bool> saved = m_writesAhead.isFinished()
        ? startSave()
        : receivedBy(this, m_writesAhead).then(this, [this](QFuture<void>) { return startSave(); }).unwrap();
    // The newest save becomes the tail of the queue. Until it finishes, the next save waits and
    // applyExternalChange ignores dates.
    m_writesAhead = QFuture<void>(saved);
    return saved;
}

QFuture<bool> EditorDocument::startSave()
{
    if (m_loadError)
        return QtFuture::makeReadyFuture(false);
    // A change on disk the person has not seen is never overwritten: while it is shown, Keep Mine comes first.
    if (m_conflictsWithDisk) {
        setSaveError(editorConflictMessage(m_path));
        return QtFuture::makeReadyFuture(false);
    }
    // The text is taken when the save starts, not when it was asked for, so a queued save includes
    // what was typed while it waited.
    const QString text = this->text();
    const std::optional<QByteArray> bytes = m_shape.encode(text);
    if (!bytes)
        return QtFuture::makeReadyFuture(false);
    // Bytes and baseline are copies, so typing on or a change of baseline does not reach a write
    // under way.
    QFuture<SaveOutcome> written = withPickedFile(
        m_host, [path = m_path, data = *bytes, baseline = m_diskModified](HostFiles& files) {
            SaveOutcome outcome;
            try {
            // A change on disk the person has not seen is never overwritten:
            // the date is read afresh and the write refused if it moves on.
            std::optional<QDateTime> now;
            // For a missing file the date stays empty. The newer test is then false and the write
            // carries no date condition, which lets the file be created again.
            try {
                now = editorFileAttributes(files, path).modified;
            } catch (const HostError& error) {
                // A file that is gone is written anew.
                if (error.kind() != HostError::Kind::NotFound) {
                    outcome.error = describe(error, path, true);
                    return outcome;
                }
            }
            // With a baseline of 10:00:00.000, a file dated 10:00:00.300 is still written over,
            // while one dated 10:00:01.000 is a conflict.
            if (editorIsNewer(now, baseline)) {
                outcome.kind = SaveOutcome::Kind::conflict;
                outcome.modified = now;
                return outcome;
            }
            HostWriteMode mode;
            mode.atomic = true;
            // The condition uses the date just read and not the baseline. A difference of under
            // half a second, already accepted above, would otherwise make the host refuse the
            // write.
            mode.ifUnmodifiedSince = now;
            try {
                files.write(path, data, mode);
            } catch (const HostError& error) {
                outcome.error = describe(error, path, true);
                if (error.kind() != HostError::Kind::ModifiedSince)
                    return outcome;
                // Changed between the check and the write: the version that refused it is the one read now.
                outcome.kind = SaveOutcome::Kind::conflict;
                // If this read fails too, the outcome stays a conflict without a date, and
                // raiseConflict leaves its own date alone.
                try {
                    outcome.modified = editorFileAttributes(files, path).modified;
                } catch (const std::exception&) {
                }
                return outcome;
            } catch (const std::exception& error) {
                outcome.error = describe(error, path, true);
                return outcome;
            }
            outcome.kind = SaveOutcome::Kind::written;
            // The write has succeeded by now, so failing to read the date must not turn it into a
            // failed save.
            try {
                outcome.modified = editorFileAttributes(files, path).modified;
            } catch (const std::exception&) {
            }
            // The current time stands in so that later checks still have a baseline; with none,
            // editorIsNewer would report no outside change.
            if (!outcome.modified)
                outcome.modified = QDateTime::currentDateTimeUtc();
            } catch (const std::exception& error) {
                // Catches what the inner handlers let through, such as an error from the first
                // date check that is no HostError. The reset returns the kind to failed.
                outcome = SaveOutcome {};
                outcome.error = describe(error, path, true);
            }
            return outcome;
        });
    if (written.isFinished()) {
        // The outcome is applied before the method returns, so the caller finds the dirty state
        // and the banner up to date.
        const SaveOutcome outcome = awaitHostResult(written);
        applySaved(outcome, text);
        return QtFuture::makeReadyFuture(outcome.kind == SaveOutcome::Kind::written);
    }
    return receivedBy(this, written).then(this, [this, text](const SaveOutcome& outcome) {
        applySaved(outcome, text);
        return outcome.kind == SaveOutcome::Kind::written;
    });
}

void EditorDocument::applySaved(const SaveOutcome& outcome, const QString& text)
{
    switch (outcome.kind) {
    case SaveOutcome::Kind::written:
        // The text that was sent becomes the reference, not what the view holds now.
        m_savedText = text;
        // Adopting the date of our own write keeps the watch from taking it for somebody else's.
        m_diskModified = outcome.modified;
        setSaveError(std::nullopt);
        clearConflict();
        // Typing may have gone on while a server wrote.
        setDirty(this->text() != text);
        return;
    case SaveOutcome::Kind::conflict:
        // The buffer, the saved text and the dirty state stay as they are, so the unsaved edits
        // survive the refusal.
        raiseConflict(outcome.modified);
        setSaveError(editorConflictMessage(m_path));
        return;
    case SaveOutcome::Kind::failed: setSaveError(outcome.error); return;
    }
}

// ---- Highlighting and appearance ---------------------------------------------------------------

void EditorDocument::scheduleHighlight(bool immediately)
{
    // Zero runs the pass on the next turn of the event loop. Starting a timer that is already
    // running replaces its delay.
    m_highlightTimer.start(immediately ? 0 : 90);
}

void EditorDocument::highlightNow()
{
    // A reload calls this directly, so a pass still waiting on the timer would only repeat the
    // work.
    m_highlightTimer.stop();
    if (m_loadError)
        return;
    const EditorTheme theme = EditorTheme::current();
    const QFont font = AppSettings::shared().nsFont();
    // A new font lays the text out again, which the document reports as a change of its contents.
    m_quiet = true;
    // The font and the tab stop are set only when they differ, which spares the whole text a new
    // layout on every pass.
    if (m_textView->font() != font)
        m_textView->setFont(font);
    // Qt wants the tab stop in pixels: a space 8.5 pixels wide and an indent of 4 give 34.
    const qreal tabStop = QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * m_textView->indentWidth();
    if (!qFuzzyCompare(m_textView->tabStopDistance(), tabStop))
        m_textView->setTabStopDistance(tabStop);
    m_quiet = false;

    QTextDocument* document = m_textView->document();
    // The raw text has one character per document position, and each separator is swapped for a
    // single line feed. Offsets in this string, and so the tokens' locations, can therefore be
    // used as document positions.
    QString text = document->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    std::vector<SyntaxHighlighter::Token> tokens;
    // Beyond the limit there are no tokens, yet the loop still runs, so old colours are removed
    // and the marks keep theirs.
    if (text.size() <= highlightLimit)
        tokens = SyntaxHighlighter::tokens(text, m_language);
    const auto roleColor = [&](TokenRole role) {
        switch (role) {
        case TokenRole::comment: return theme.comment;
        case TokenRole::string: return theme.string;
        case TokenRole::number: return theme.number;
        case TokenRole::keyword: return theme.keyword;
        case TokenRole::type: return theme.type;
        case TokenRole::function: return theme.function;
        case TokenRole::attribute: return theme.attribute;
        }
        return theme.foreground;
    };
    QTextCharFormat markFormat;
    markFormat.setForeground(theme.gutterText);

    // Formats go on the blocks' layouts, as a syntax highlighter sets them:
    // no undo step, no change of the text, the caret or the scroll.
    int changedFrom = -1, changedTo = -1;
    // Blocks and tokens are walked side by side, which relies on the tokens being in text order.
    // The index only moves forward, so no line searches from the first token again.
    std::size_t next = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int start = block.position();
        // A block's length counts its separator. "int x" at position 0 has length 6, so its text
        // ends at 5 and the next block starts at 6.
        const int end = start + block.length() - 1;
        QList<QTextLayout::FormatRange> ranges;
        // Skips tokens that end before this line. One that runs on, such as a block comment, stays
        // at the index for the following lines, which is why the inner loop counts with its own.
        while (next < tokens.size() && tokens[next].location + tokens[next].length <= start)
            ++next;
        for (std::size_t at = next; at < tokens.size() && tokens[at].location < end; ++at) {
            // A token is cut to the line. One covering 4 to 14, over lines at 0–8 and 9–20, gives
            // a range at 4 of length 4 in the first and one at 0 of length 5 in the second.
            const int from = std::max<int>(int(tokens[at].location), start);
            const int to = std::min<int>(int(tokens[at].location + tokens[at].length), end);
            if (to <= from)
                continue;
            QTextLayout::FormatRange range;
            range.start = from - start;
            range.length = to - from;
            range.format.setForeground(roleColor(tokens[at].role));
            ranges << range;
        }
        // Only a line holding a mark's character can hold a mark.
        const QStringView line = QStringView(text).mid(start, end - start);
        if (line.contains(QChar(CodeTextView::carriageReturnMark))
            || line.contains(QChar(CodeTextView::paragraphSeparatorMark)))
            for (auto piece = block.begin(); !piece.atEnd(); ++piece)
                if (const QTextFragment fragment = piece.fragment(); CodeTextView::standsIn(fragment.charFormat()))
                    ranges << QTextLayout::FormatRange {fragment.position() - start, fragment.length(), markFormat};
        // Lines whose ranges are unchanged are left alone, so a small edit redraws little. The
        // dirty stretch runs from the first changed line to the end of the last, including any
        // unchanged lines between them.
        if (block.layout()->formats() != ranges) {
            block.layout()->setFormats(ranges);
            changedFrom = changedFrom < 0 ? start : changedFrom;
            changedTo = end + 1;
        }
    }
    if (changedFrom >= 0) {
        m_quiet = true;
        // Setting formats on a layout does not redraw it; this call does. The document reports it
        // as a change of contents, hence the quiet flag.
        document->markContentsDirty(changedFrom, changedTo - changedFrom);
        m_quiet = false;
    }
    // Typing marks the buffer dirty without comparing. The comparison happens here, so undoing
    // back to the saved text clears the mark once the pass has run.
    refreshDirtyState();
}

void EditorDocument::applyAppearance()
{
    if (m_loadError)
        return;
    const EditorTheme theme = EditorTheme::current();
    const QFont font = AppSettings::shared().nsFont();
    QPalette colors = m_textView->palette();
    colors.setColor(QPalette::Base, theme.background);
    colors.setColor(QPalette::Text, theme.foreground);
    colors.setColor(QPalette::Highlight, theme.selection);
    colors.setColor(QPalette::HighlightedText, theme.foreground);
    m_textView->setPalette(colors);
    m_textView->setCurrentLineColor(theme.currentLine);
    // The save banner: a red wash over the editor's ground, in its text colour.
    QPalette bannerColors = m_banner->palette();
    const QColor ground = theme.background.toRgb(), red(0xd9, 0x4b, 0x3d);
    // Each channel takes four fifths of the ground and one fifth of the red. On white, the red
    // channel becomes 0.8 + 0.851 × 0.2, about 0.97.
    bannerColors.setColor(QPalette::Window, QColor::fromRgbF(float(ground.redF() * 0.8 + red.redF() * 0.2),
                                                           float(ground.greenF() * 0.8 + red.greenF() * 0.2),
                                                           float(ground.blueF() * 0.8 + red.blueF() * 0.2)));
    bannerColors.setColor(QPalette::WindowText, theme.foreground);
    m_banner->setPalette(bannerColors);
    m_textView->viewport()->update();
    LineNumberGutter& gutter = *m_textView->gutter();
    gutter.backgroundColor = theme.background;
    gutter.textColor = theme.gutterText;
    gutter.highlightColor = theme.foreground;
    QFont digits = font;
    // A 13 point font gives 11 point digits, a 10 point one stops at 9. A font sized in pixels
    // reports -1 points and also ends at 9.
    digits.setPointSizeF(std::max(font.pointSizeF() - 2, 9.0));
    gutter.digitFont = digits;
    // Called once the fields are filled, so the gutter measures itself with the new digit font.
    gutter.refresh();
    // The palette covers only plain text; the token colours of the new theme arrive with this
    // pass.
    scheduleHighlight(true);
}

void EditorDocument::refreshDirtyState()
{
    // Compares the whole text, which is why it waits for the highlighting pass and does not run on
    // every key.
    setDirty(text() != m_savedText);
}

// ---- Edits and caret ---------------------------------------------------------------------------

void EditorDocument::textDidChange()
{
    // What is typed is never replaced by a read asked for before it.
    m_loads.change();
    // The overtaken read will not reach applyLoaded, so the flag has to be cleared here.
    m_loading = false;
    setDirty(true);
    refreshCaret();
    scheduleHighlight(false);
}

void EditorDocument::refreshCaret()
{
    const QTextCursor cursor = m_textView->textCursor();
    // With a selection, the place reported is its start, whichever end the caret is at.
    const QTextBlock block = m_textView->document()->findBlock(cursor.selectionStart());
    const int line = block.blockNumber() + 1;
    const int column = cursor.selectionStart() - block.position() + 1;
    const int length = cursor.selectionEnd() - cursor.selectionStart();
    // One move can arrive through both cursor signals and through textDidChange; the test lets
    // only the first report it.
    if (line == m_caretLine && column == m_caretColumn && length == m_selectionLength)
        return;
    m_caretLine = line;
    m_caretColumn = column;
    m_selectionLength = length;
    Q_EMIT caretChanged();
}

QString EditorDocument::situationNote(const QString& projectRoot) const
{
    QString relative = m_path;
    // With an empty root the path stays whole.
    if (!projectRoot.isEmpty() && m_path.startsWith(projectRoot)) {
        relative = m_path.mid(projectRoot.size());
        while (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
    }
    QStringList lines {QStringLiteral("Open file: ") + relative,
                       QStringLiteral("Caret: line %1, column %2").arg(m_caretLine).arg(m_caretColumn)};
    if (m_selectionLength > 0) {
        // Up to 3999 characters are quoted in full; from 4000 on only the count is given, which
        // keeps the note short.
        if (m_selectionLength > 3999) {
            lines << QStringLiteral("Selection: %1 characters").arg(m_selectionLength);
        } else {
            const QTextCursor cursor = m_textView->textCursor();
            lines << QStringLiteral("Selected text:\n")
                    + m_textView->bufferText(cursor.selectionStart(), cursor.selectionEnd());
        }
    }
    if (m_isDirty)
        lines << QStringLiteral("The buffer has unsaved changes.");
    return lines.join(QLatin1Char('\n'));
}

// ---- Outside changes ---------------------------------------------------------------------------

void EditorDocument::applyExternalChange(const std::optional<QDateTime>& stamp)
{
    // While a save is on its way, the newer date may be our own.
    if (m_loadError || !m_writesAhead.isFinished() || !editorIsNewer(stamp, m_diskModified))
        return;
    // Unsaved edits turn the outside change into a conflict for the person to settle; a buffer
    // without any simply takes the new text.
    if (m_isDirty)
        raiseConflict(stamp);
    else
        reloadFromDisk();
}

void EditorDocument::checkForExternalChange()
{
    if (m_loadError)
        return;
    // A link's own date stays put while its target is rewritten.
    if (const auto attributes = editorFollowedAttributes(m_path, [this](const QString& item) {
            // An item the host has no attributes for ends the walk with none, and then nothing is
            // compared.
            return m_host->cachedAttributes(item);
        }))
        applyExternalChange(attributes->modified);
}

void EditorDocument::reloadFromDisk()
{
    // Caret and scroll are read before the load starts, because a read that finishes at once has
    // already moved the caret to the top.
    const int caret = m_textView->textCursor().selectionStart();
    const int scroll = m_textView->verticalScrollBar()->value();
    reloadKeepingPlace(loadFuture(), caret, scroll);
}

void EditorDocument::reloadKeepingPlace(QFuture<void> loaded, int caret, int scroll)
{
    const auto restore = [this, caret, scroll] {
        // After a failed read the old text is still in the view, so its caret and scroll need no
        // repair.
        if (m_loadError)
            return;
        highlightNow();
        QTextCursor cursor = m_textView->textCursor();
        // The count includes the closing separator. If the caret was at 50 and the new text has 20
        // characters, the count is 21 and the caret lands at 20, the end.
        cursor.setPosition(std::min(caret, m_textView->document()->characterCount() - 1));
        m_textView->setTextCursor(cursor);
        // Set after the caret, so that the old scroll position has the last word on what is shown.
        m_textView->verticalScrollBar()->setValue(scroll);
        m_textView->gutter()->refresh();
    };
    if (loaded.isFinished())
        restore();
    else
        loaded.then(this, restore);
}

void EditorDocument::dismissConflict()
{
    if (!m_conflictsWithDisk)
        return;
    // The newest version seen stands in until the date on disk is read, and
    // saves asked for meanwhile wait for that read: the version on disk when
    // Keep Mine was clicked is settled, and only a later change is a new conflict.
    m_diskModified = m_conflictModified;
    // Has to follow the assignment above, because clearing also resets m_conflictModified.
    clearConflict();
    // Only reads the date and writes nothing; the person's text reaches the disk with the next
    // save.
    const auto adopt = [this] {
        return receivedBy(this, withPickedFile(m_host, [path = m_path](HostFiles& files) -> std::optional<QDateTime> {
                   try {
                       return editorFileAttributes(files, path).modified;
                   } catch (const std::exception&) {
                       return std::nullopt; // outside changes go unnoticed until the next load or save
                   }
               }))
            .then(this, [this](const std::optional<QDateTime>& modified) { m_diskModified = modified; });
    };
    // Putting the read in the save queue makes later saves wait for the new baseline and keeps
    // applyExternalChange quiet until it is there.
    m_writesAhead = m_writesAhead.isFinished()
        ? adopt()
        : receivedBy(this, m_writesAhead).then(this, [adopt](QFuture<void>) { return adopt(); }).unwrap();
}

void EditorDocument::startRemoteWatch()
{
    // Each callback below keeps this number. close() raises it, so an answer belonging to an
    // earlier watch can be told apart and dropped.
    const int generation = m_watchGeneration;
    // Keeping at least one character makes "/a.txt" watch "/", while "/src/a.txt" watches "/src".
    const QString folder = m_path.left(std::max<qsizetype>(m_path.lastIndexOf(QLatin1Char('/')), 1));
    receivedBy(this, m_host->watch(folder, HostWatchEvents::Write | HostWatchEvents::Rename | HostWatchEvents::Remove,
        false))
        .then(this, [this, generation, folder](QFuture<std::shared_ptr<HostWatchSubscription>> started) {
            std::shared_ptr<HostWatchSubscription> subscription;
            try {
                subscription = awaitHostResult(started);
            } catch (const std::exception&) {
                return; // no live watch; polling still runs
            }
            if (!subscription)
                return;
            // The document was closed or given another host while the watch was being set up.
            // close() had no subscription to cancel then, so it is cancelled here.
            if (generation != m_watchGeneration) {
                subscription->cancel();
                return;
            }
            m_remoteWatch = subscription;
            subscription->events()->consume(this, [this, generation, folder](const HostWatchEvent& event) {
                // Events naming the folder count as well, since the file may have changed; events
                // for its neighbours do not.
                if (generation != m_watchGeneration || (event.path != m_path && event.path != folder))
                    return;
                // The event only prompts a look: whether the file really changed is decided by a
                // date read afresh, following links.
                receivedBy(this, withPickedFile(m_host, [path = m_path](HostFiles& files) {
                    return editorFileAttributes(files, path).modified;
                })).then(this, [this, generation](QFuture<std::optional<QDateTime>> stamp) {
                    // Checked a second time, because the document may have been closed or rebound
                    // while the date was being read.
                    if (generation != m_watchGeneration)
                        return;
                    try {
                        applyExternalChange(awaitHostResult(stamp));
                    } catch (const std::exception&) {
                        // Removed or unreachable: the buffer stays.
                    }
                });
            });
        });
}

void EditorDocument::close()
{
    // Raised even without a subscription, so that a watch still being set up is dropped when it
    // arrives.
    ++m_watchGeneration;
    // The exchange leaves the member empty, so closing again, as the destructor may, cancels
    // nothing twice.
    if (std::shared_ptr<HostWatchSubscription> watch = std::exchange(m_remoteWatch, nullptr))
        watch->cancel();
}

void EditorDocument::rebind(std::shared_ptr<ProjectHost> host)
{
    if (isSameProjectHost(m_host.get(), host.get()))
        return;
    // Ends the old host's watch before the switch; events still on their way from it fail the
    // generation test.
    close();
    m_host = std::move(host);
    // Without unsaved edits, or after a failed load, the file is read from the new host. With them
    // the text and the baseline stay, and only the conflict found through the old host is dropped.
    if (m_loadError || !m_isDirty)
        load();
    else
        clearConflict();
    // Comes after close(), so the new watch takes the raised generation.
    if (!isBlocking())
        startRemoteWatch();
}

} // namespace mirovanti
