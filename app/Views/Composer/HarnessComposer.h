#pragma once

#include "app/Harness/Parts/HarnessAttachment.h"
#include "core/Harness/ThreadOptions.h"
#include "app/Models/AgentLibrary.h"

#include <QColor>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QMimeData;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QHBoxLayout;

namespace mirovanti {

class BrainPresentation;
class ComposerPopover;
class ComposerSendButton;
class ComposerText;
class HarnessChip;
class HarnessComposerEditor;
class HarnessComposerObservation;
class HarnessSession;

// The message box at the foot of an agent chat: queued turns, attachments,
// pasted-text imports, the editor and the bar with the menus and the send
// button. The draft, attachments and imports live in the conversation, so
// every composer of one conversation shows the same; the composer re-draws
// only when one of the conversation values it shows changes.
class HarnessComposer : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QColor tint = QColor(10, 132, 255);
        // Called with the final text of each message sent.
        std::function<void(const QString&)> onSend;
        bool isShowingTrajectory = false;
        // Given only by hosts that can show a trajectory.
        std::function<void()> onToggleTrajectory;
        // A view of the host's own, shown in the bar.
        QWidget* providerAccessory = nullptr;
        // Whose model-roles window the Brain chip presents.
        BrainPresentation* brainPresentation = nullptr;
    };

    HarnessComposer(HarnessSession& session, Inputs inputs, QWidget* parent = nullptr);
    ~HarnessComposer() override;

    HarnessSession& session() const { return m_session; }

    // ---- What the box shows -------------------------------------------------
    QString composerPlaceholder() const;
    // The placeholder as the box has room for it: whole, else its short form, else that cut between words.
    QString shownPlaceholder() const;
    // The placeholder whole and in its short form.
    std::pair<QString, QString> placeholderForms() const;
    // There is something to send.
    bool isReady() const;
    // The send button stops the running turn instead of sending.
    bool showsStop() const;
    bool queueNeedsContinuation() const { return m_queueNeedsContinuation; }
    bool isDropTargeted() const { return m_isDropTargeted; }
    bool isFocused() const;
    void setFocused();
    // The trajectory switch reads "Back to chat" while the host shows the trajectory.
    void setShowingTrajectory(bool showing);

    // ---- Input path -----------------------------------------------------------
    void submit();
    // The marker that stands for the text when it becomes an import; none otherwise.
    std::optional<QString> importText(const QString& text);
    bool containsTextMarkers(const QString& text) const;
    // Appends text to the draft with a space before and after it.
    void insert(const QString& text);
    void add(const HarnessAttachment& attachment);
    // Files or images of a paste become attachments; false leaves the paste to the text.
    bool paste(const QMimeData& data);
    // Dropped items: files, text or image data; true when one was taken.
    bool accept(const QMimeData& data);
    // Writes pasted image data ("image/png", "image/tiff", "image/jpeg") into
    // the drop inbox; the file's path, none when it could not be written.
    std::optional<QString> stage(const QByteArray& data, const QString& type);
    // Turns paths of images in the drop inbox that the draft names into attachments.
    void adoptDroppedTemporaryImages(const QString& text);
    QStringList sentPrompts() const;
    bool recallHistory(bool older);
    const std::optional<int>& historyIndex() const { return m_historyIndex; }

    // ---- Menus ----------------------------------------------------------------------
    void pickFile();
    void chooseModel(const ThreadRole& role);
    QString defaultsNote() const;
    // Opens the model menu (the main model picker or the Claude model menu).
    void showModels();
    void showAttachMenu();
    bool isShowingModels() const;
    bool isShowingAttach() const;
    ComposerPopover* modelPopover() const;
    ComposerPopover* attachPopover() const;

    // ---- Browser agent choices ------------------------------------------------------
    std::optional<AgentDefinition> browserSkill;
    std::optional<QSet<QUuid>> browserContextIDs;
    void setBrowserSkill(std::optional<AgentDefinition> skill);

    // The file chooser behind the attach menu; tests replace it.
    std::function<QStringList(const QString& folder)> chooseFiles;

    // ---- Parts, for hosts and tests ---------------------------------------------------
    HarnessComposerEditor* editor() const { return m_editor; }
    ComposerText* placeholder() const { return m_placeholder; }
    ComposerSendButton* sendButton() const { return m_sendButton; }
    QWidget* queuedCards() const { return m_queuedArea; }
    QWidget* attachmentRow() const { return m_attachmentScroll; }
    QWidget* importChips() const { return m_importArea; }
    QPushButton* continueButton() const { return m_continue; }
    HarnessChip* modelChip() const { return m_modelChip; }
    QWidget* bar() const { return m_bar; }
    // The least width at which the bar shows the model's name whole, the brain chip given way to its disc.
    int leastWidth() const;
    const QString& notice() const { return m_noticeText; }

Q_SIGNALS:
    // The draft changed (after the composer's own reactions ran).
    void draftChanged(const QString& draft);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshQueue();
    void refreshUncertain();
    void refreshAttachments();
    void refreshImports();
    void refreshSkill();
    void refreshBar();
    void buildBar();
    void watchStall();
    void drainStalledQueue();
    void editorTextChanged();
    void showNotice(const QString& text);
    void refuseChoice(const QString& problem);
    QWidget* makeAttachButton();
    HarnessChip* makeRolesChip();
    QWidget* makeModelControl();
    QWidget* makeThreadChip();
    QWidget* makeTrajectoryButton();
    void showClaudeModels();
    void showMainModels();

    HarnessSession& m_session;
    // Cleared when the conversation goes: the composer may be hidden after it.
    QPointer<HarnessSession> m_live;
    Inputs m_in;
    HarnessComposerObservation* m_observation = nullptr;
    QString m_inbox;

    QVBoxLayout* m_stack = nullptr;
    QWidget* m_queuedArea = nullptr;
    QPushButton* m_continue = nullptr;
    QWidget* m_uncertainArea = nullptr;
    QWidget* m_attachmentScroll = nullptr;
    QWidget* m_attachmentRow = nullptr;
    QWidget* m_importArea = nullptr;
    QWidget* m_skillChip = nullptr;
    ComposerText* m_skillLabel = nullptr;
    ComposerText* m_noticeLabel = nullptr;
    HarnessComposerEditor* m_editor = nullptr;
    ComposerText* m_placeholder = nullptr;
    QWidget* m_dropHint = nullptr;
    QWidget* m_bar = nullptr;
    ComposerSendButton* m_sendButton = nullptr;
    HarnessChip* m_modelChip = nullptr;
    // The roles chip of the main bar, none in a thread's or a design agent's.
    HarnessChip* m_brainChip = nullptr;
    QPointer<ComposerPopover> m_modelPopover;
    QPointer<ComposerPopover> m_attachPopover;

    bool m_isDropTargeted = false;
    bool m_queueNeedsContinuation = false;
    std::optional<bool> m_stalled;
    QTimer* m_stallTimer = nullptr;
    std::optional<int> m_historyIndex;
    QString m_historyStash;
    std::optional<QString> m_recalledText;
    QString m_lastDraft; // the draft the reactions last saw
    int m_seenFocusTicket;
    QString m_noticeText;
    // The notice is a refused engine choice's, kept until the next pick.
    bool m_noticeUntilPicked = false;
    // What the rebuilt parts were made from, so they are made again only when it changes.
    // They start as no signature at all, so the first refresh makes every part.
    std::optional<QString> m_queueSignature, m_uncertainSignature, m_attachmentSignature, m_importSignature,
        m_barSignature;
};

} // namespace mirovanti
