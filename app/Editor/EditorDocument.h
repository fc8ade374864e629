#pragma once

#include "app/Editor/CodeLanguage.h"
#include "app/Editor/EditorFileText.h"
#include "core/Foundation/NewestAnswer.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class QLabel;

namespace mirovanti {

class CodeTextView;

class HostError;
class HostWatchSubscription;
class ProjectHost;

// One open file of the editor: read and written through its project's host
// in the background (this machine's files too), edited in its
// own CodeTextView, highlighted after a pause in typing, and watched for
// changes made on disk. Main thread.
//
// The buffer is the text the person sees; the file's encoding and line ends
// are restored on save (EditorFileText).
class EditorDocument : public QObject {
    Q_OBJECT
public:
    EditorDocument(const QString& path, std::shared_ptr<ProjectHost> host, QObject* parent = nullptr);
    ~EditorDocument() override;

    static constexpr qint64 sizeLimit = 5'000'000;
    static constexpr qsizetype binaryProbe = 4096;
    static constexpr qsizetype highlightLimit = 400'000;

    const QString& path() const { return m_path; }
    CodeLanguage language() const { return m_language; }
    const std::shared_ptr<ProjectHost>& host() const { return m_host; }
    QString hostID() const;

    // The buffer's text (LF line ends).
    QString text() const;
    // Replaces the buffer's text as one undoable edit, as typing would.
    void setText(const QString& text);

    bool isDirty() const { return m_isDirty; }
    // The file's read is on its way, and nothing was typed since it was asked for.
    bool isLoading() const { return m_loading; }
    // Why the file could not be opened; the editor then shows no text.
    const std::optional<QString>& loadError() const { return m_loadError; }
    // Why the last save failed, shown over the text; cleared by the next successful one.
    const std::optional<QString>& saveError() const { return m_saveError; }
    // The file changed on disk while the buffer had edits.
    bool conflictsWithDisk() const { return m_conflictsWithDisk; }
    int caretLine() const { return m_caretLine; }
    int caretColumn() const { return m_caretColumn; }
    int selectionLength() const { return m_selectionLength; }
    // The file's date as last read, saved or accepted with "Keep Mine".
    const std::optional<QDateTime>& diskModified() const { return m_diskModified; }

    // The editing surface (find bar, save banner and text), moved into
    // whichever view shows the document; owned by the document.
    QWidget* contentView() const { return m_content; }
    CodeTextView* textView() const { return m_textView; }
    // The save failure with "Retry", shown over the text while `saveError` is set.
    QWidget* saveBanner() const { return m_banner; }

    // Reads the file into the buffer.
    void load();
    // Starts a write of the buffer; a failure shows as saveError. What acts on
    // the write's outcome (a close after it) awaits saveFinished instead.
    void save();
    // Writes the buffer, once the saves asked before have landed; finishes
    // with whether the write succeeded.
    QFuture<bool> saveFinished();
    // Takes over a renamed file's unsaved edits: its buffer, saved text,
    // encoding and line ends, so they are kept at the new path. Nothing for a
    // document without edits.
    void carryEdits(const EditorDocument& from);
    // Reads the file again, dropping edits, keeping caret and scroll.
    void reloadFromDisk();
    // "Keep Mine": the date of the version on disk when it is clicked becomes
    // the baseline (read on the host's pool; saves asked for meanwhile wait
    // for it), so the next save overwrites that version; only a change made
    // after the click is a conflict of its own.
    void dismissConflict();
    // Compares the host's cached date of the file with the baseline.
    void checkForExternalChange();
    // Stops the watch of a server's file.
    void close();
    // Moves the document to another host (a server's new connection).
    void rebind(std::shared_ptr<ProjectHost> host);

    void scheduleHighlight(bool immediately);
    void highlightNow();
    void applyAppearance();

    // The file, caret, selection and unsaved state, for the editor's agent.
    QString situationNote(const QString& projectRoot) const;

    // The message for a failed host call.
    static QString describe(const std::exception& error, const QString& path, bool writing);

Q_SIGNALS:
    // Unsaved state, errors, conflict or text changed.
    void changed();
    void caretChanged();

private:
    struct Loaded;
    struct SaveOutcome;
    struct CarriedEdits {
        QString text;
        QString savedText;
        EditorFileText::Encoding encoding;
        bool usesCRLF;
    };
    void applyCarried(const CarriedEdits& carried);
    void applyLoaded(const Loaded& loaded);
    void applySaved(const SaveOutcome& outcome, const QString& text);
    void applyExternalChange(const std::optional<QDateTime>& stamp);
    void textDidChange();
    void refreshCaret();
    void refreshDirtyState();
    void startRemoteWatch();
    bool isBlocking() const;
    void setLoadError(std::optional<QString> error);
    void setSaveError(std::optional<QString> error);
    // The file on disk, dated `modified`, is not what the buffer was read from.
    void raiseConflict(const std::optional<QDateTime>& modified);
    void clearConflict();
    void setDirty(bool dirty);
    // Loads, then puts caret and scroll back.
    void reloadKeepingPlace(QFuture<void> loaded, int caret, int scroll);
    QFuture<void> loadFuture();
    QFuture<bool> startSave();

    QString m_path;
    CodeLanguage m_language;
    std::shared_ptr<ProjectHost> m_host;
    bool m_isDirty = false;
    std::optional<QString> m_loadError;
    std::optional<QString> m_saveError;
    bool m_conflictsWithDisk = false;
    // The date of the newest version on disk seen while the conflict stands.
    std::optional<QDateTime> m_conflictModified;
    int m_caretLine = 1;
    int m_caretColumn = 1;
    int m_selectionLength = 0;
    QPointer<QWidget> m_content;
    CodeTextView* m_textView = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    bool m_loading = false;
    std::optional<CarriedEdits> m_carried;
    QString m_savedText;
    std::optional<QDateTime> m_diskModified;
    NewestAnswer m_loads;
    // The newest save asked for: while it is on its way the file's date is
    // ours to learn, so an outside change waits for the next check.
    QFuture<void> m_writesAhead;
    QTimer m_highlightTimer;
    // Set while the document changes the view's text or formats itself.
    bool m_quiet = false;
    std::shared_ptr<HostWatchSubscription> m_remoteWatch;
    // Bumped by close(): watch callbacks of an older watch do nothing.
    int m_watchGeneration = 0;
    EditorFileText m_shape; // the file's encoding and line ends; its text unused
};

} // namespace mirovanti
