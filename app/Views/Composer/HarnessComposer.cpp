// The message box: its stack down to the editor, and the reactions that keep
// it in step with the conversation.

#include "app/Views/Composer/HarnessComposer.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Session/HarnessSession.h"
#include "core/Harness/HarnessText.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Terminal/AppSurface.h"
#include "app/Terminal/DropInbox.h"
#include "app/Views/Composer/ComposerPopover.h"
#include "app/Views/Composer/ComposerSendButton.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Composer/HarnessComposerEditor.h"
#include "app/Views/Composer/HarnessComposerObservation.h"
#include "app/Views/Composer/HarnessTextImportChip.h"
#include "app/Harness/Parts/HarnessTextImports.h"
#include "app/Views/Transcript/QueuedTurnCard.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/LayoutClearing.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace mirovanti {

using namespace ComposerStyle;

namespace {

// One attachment: its thumbnail or a document symbol, its name, and remove.
class ComposerAttachmentChip : public QWidget {
public:
    // The chip copies what it needs from the attachment, that is its path and a scaled thumbnail,
    // and keeps no reference to it. Removal is left to the callback, so the chip never changes the
    // conversation itself.
    ComposerAttachmentChip(const HarnessAttachment& attachment, std::function<void()> onRemove, QWidget* parent)
        : QWidget(parent)
    {
        const QString path = attachment.url.toLocalFile();
        setToolTip(path);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 4, 6, 4);
        row->setSpacing(6);
        auto* picture = new QWidget(this);
        picture->setFixedSize(24, 24);
        // Scaling by expanding makes the shorter side 48 and lets the longer one run over: a 200
        // by 100 image becomes 96 by 48, and painting crops the rest. The picture is 24 wide, so
        // there are two image pixels to each of its units, which keeps it sharp on a display
        // scaled to 200%.
        if (attachment.isImage && attachment.thumbnail)
            m_thumbnail = QPixmap::fromImage(
                attachment.thumbnail->scaled(48, 48, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        // The picture is a plain QWidget without a paint method of its own; its painting is done
        // in eventFilter below. Without this filter the square stays blank.
        picture->installEventFilter(this);
        row->addWidget(picture);
        auto* name = new ComposerText(QFileInfo(path).fileName(), systemFont(10.5), primary, this);
        // Eliding in the middle keeps the end of a long name, and with it the file's extension, in
        // view.
        name->setElide(Qt::ElideMiddle);
        name->setMaximumWidth(150);
        row->addWidget(name);
        auto* remove = new ComposerGlyphButton(QStringLiteral("xmark"), 8,
                                               [](const QWidget* w) { return withOpacity(secondary(w), 0.65); },
                                               QSize(14, 14), this);
        remove->setAccessibleName(QStringLiteral("Remove attachment"));
        connect(remove, &QAbstractButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
        row->addWidget(remove);
    }

protected:
    // Draws the picture on its behalf. Returning true for Paint ends the event here, while false
    // for the others lets the picture handle them as usual. The cast holds because the filter is
    // installed on a widget only.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        QPainter painter(widget);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(widget->rect()), 4, 4);
        painter.setClipPath(clip);
        if (!m_thumbnail.isNull()) {
            const QRect target = widget->rect();
            const QPixmap scaled = m_thumbnail;
            // The centred 48 by 48 part of the scaled thumbnail. For one of 96 by 48 it starts at
            // x = (96 - 48) / 2 = 24 and y = 0, so equal strips are cut from left and right.
            const QRectF source((scaled.width() - 48) / 2.0, (scaled.height() - 48) / 2.0, 48, 48);
            painter.drawPixmap(QRectF(target), scaled, source);
        } else {
            painter.fillRect(widget->rect(), withOpacity(primary(this), 0.05));
            drawSymbol(painter, QRectF(widget->rect()), QStringLiteral("doc"), 10, secondary(this), widget);
        }
        return true;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary(this), 0.05));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }

private:
    QPixmap m_thumbnail;
};

// "Drop to attach" over the middle of the box while a drag is over it.
class ComposerDropHint : public QWidget {
public:
    ComposerDropHint(QColor tint, QWidget* parent)
        : QWidget(parent)
        , m_tint(std::move(tint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The width is measured with the font and the words that paintEvent uses, so the three
        // must change together. It adds up from the left: margin 12, symbol 12, gap 6, the words,
        // margin 12. The words therefore start at 30.
        const int text = QFontMetrics(systemFont(11.5, QFont::Medium)).horizontalAdvance(QStringLiteral("Drop to attach"));
        setFixedSize(12 + 12 + 6 + text + 12, 7 + 16 + 7);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(appSurface(colorScheme(palette())));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        drawSymbol(painter, QRectF(12, 0, 12, height()), QStringLiteral("arrow.down.doc"), 11, m_tint, this);
        painter.setFont(systemFont(11.5, QFont::Medium));
        painter.setPen(m_tint);
        painter.drawText(QRectF(12 + 12 + 6, 0, width(), height()), Qt::AlignVCenter, QStringLiteral("Drop to attach"));
    }

private:
    QColor m_tint;
};

// What a waiting turn says to the person: their own words, not the wrapper the engine gets, and a peer's
// message without its envelope.
QString waitingTurnWords(const EngineTurn& turn)
{
    // The order is the rule: words set for showing win, then a peer's message, then the raw
    // prompt. The result may be empty, as for a turn of attachments alone, and refreshQueue() puts
    // its own words in place of that.
    if (turn.shown)
        return *turn.shown;
    // A throwaway user item is built just to have the prompt parsed as a thread message. One from
    // "Planner" with the body "Done" reads "Planner: Done".
    if (const auto message = HarnessItem(QString(), HarnessItem::Kind::user, turn.prompt).threadMessage())
        return message->from + QStringLiteral(": ") + message->body;
    return turn.prompt;
}

// A text that changes when a turn is added, removed, moved, or gets another prompt or number of
// attachments. The refresh methods compare it with the one they last built from. No turns give an
// empty string, which still differs from the unset signature of a new composer, so the first
// refresh hides the empty area.
QString turnsSignature(const std::vector<EngineTurn>& turns)
{
    QString out;
    for (const EngineTurn& turn : turns)
        out += uuidText(turn.id) + QLatin1Char(':') + QString::number(turn.attachments.size()) + QLatin1Char(':')
             + turn.prompt + QChar(0x1F);
    return out;
}

} // namespace

// The conversation is held by reference and not owned. Parts go into the stack from top to bottom
// in the order they are made here, and refresh() is first called once the editor and the bar
// exist, since it touches them all. Taking the current focus ticket at the start means that a
// focus request made before this composer existed does not pull the focus to it.
HarnessComposer::HarnessComposer(HarnessSession& session, Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_live(&session)
    , m_in(std::move(inputs))
    , m_observation(new HarnessComposerObservation(session, this))
    , m_inbox(DropInbox::directory())
    , m_stallTimer(new QTimer(this))
    , m_seenFocusTicket(session.focusTicket())
{
    setAcceptDrops(true);
    // As high as its content: the editor grows the box, not the host.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(12, 12, 12, 12);
    m_stack->setSpacing(9);

    m_queuedArea = new QWidget(this);
    auto* queued = new QVBoxLayout(m_queuedArea);
    queued->setContentsMargins(0, 0, 0, 0);
    queued->setSpacing(6);
    m_stack->addWidget(m_queuedArea);

    m_continue = new QPushButton(QStringLiteral("Continue"), this);
    m_continue->setFont(systemFont(11));
    m_continue->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_continue, &QPushButton::clicked, this, &HarnessComposer::drainStalledQueue);
    m_stack->addWidget(m_continue, 0, Qt::AlignLeft);

    m_uncertainArea = new QWidget(this);
    auto* uncertain = new QVBoxLayout(m_uncertainArea);
    uncertain->setContentsMargins(0, 0, 0, 0);
    uncertain->setSpacing(8);
    m_stack->addWidget(m_uncertainArea);

    // With both scroll bars off and a fixed height, many attachments never make the box taller.
    // The 24 high picture, the chip's margins of 4 and 4 and the row's bottom margin of 1 come to
    // 33, which fits in the 40.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(40);
    scroll->viewport()->setAutoFillBackground(false);
    m_attachmentRow = new QWidget(scroll);
    m_attachmentRow->setAutoFillBackground(false);
    auto* chips = new QHBoxLayout(m_attachmentRow);
    chips->setContentsMargins(0, 0, 0, 1);
    chips->setSpacing(6);
    scroll->setWidget(m_attachmentRow);
    m_attachmentScroll = scroll;
    m_stack->addWidget(m_attachmentScroll);

    m_importArea = new QWidget(this);
    auto* imports = new QVBoxLayout(m_importArea);
    imports->setContentsMargins(0, 0, 0, 0);
    imports->setSpacing(6);
    m_stack->addWidget(m_importArea);

    // The chosen browser skill.
    m_skillChip = new QWidget(this);
    // The chip is a plain QWidget, so its capsule is painted from this composer's eventFilter.
    m_skillChip->installEventFilter(this);
    auto* skill = new QHBoxLayout(m_skillChip);
    skill->setContentsMargins(8, 5, 8, 5);
    skill->setSpacing(5);
    const auto tint = [color = m_in.tint](const QWidget*) { return color; };
    skill->addWidget(new ComposerSymbol(QStringLiteral("wand.and.stars"), 11, tint, m_skillChip));
    m_skillLabel = new ComposerText(QString(), systemFont(11), tint, m_skillChip);
    skill->addWidget(m_skillLabel);
    auto* removeSkill = new ComposerGlyphButton(QStringLiteral("xmark"), 9, tint, QSize(14, 14), m_skillChip);
    removeSkill->setToolTip(QStringLiteral("Remove skill"));
    removeSkill->setAccessibleName(QStringLiteral("Remove skill"));
    connect(removeSkill, &QAbstractButton::clicked, this, [this] { setBrowserSkill(std::nullopt); });
    skill->addWidget(removeSkill);
    m_stack->addWidget(m_skillChip, 0, Qt::AlignLeft);

    const QColor red(255, 69, 58);
    m_noticeLabel = new ComposerText(QString(), systemFont(11), [red](const QWidget*) { return red; }, this);
    m_noticeLabel->setWrapping(true);
    m_noticeLabel->hide();
    m_stack->addWidget(m_noticeLabel);

    m_editor = new HarnessComposerEditor(this);
    m_editor->setMinimumEditorHeight(m_session.isBrowserAgent() ? 20 : 38);
    m_editor->importText = [this](const QString& text) { return importText(text); };
    m_editor->pasteAttachments = [this](const QMimeData& data) { return paste(data); };
    m_editor->acceptProviders = [this](const QMimeData& data) { return accept(data); };
    m_editor->submit = [this] { submit(); };
    m_editor->recall = [this](bool older) { return recallHistory(older); };
    m_editor->installEventFilter(this);
    // The saved draft is put in, and noted as last seen, before textChanged is connected.
    // Restoring it is thus no edit: the first refresh finds no difference, so it neither warms up
    // the engine nor emits draftChanged.
    m_editor->showDraft(m_session.draft(), containsTextMarkers(m_session.draft()));
    m_lastDraft = m_session.draft();
    connect(m_editor, &QPlainTextEdit::textChanged, this, &HarnessComposer::editorTextChanged);
    // A child of the editor that lies over its text area. It lets mouse events through, so a click
    // on the words still places the cursor in the editor.
    m_placeholder = new ComposerText(QString(), systemFont(12.5), tertiary, m_editor);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->move(0, 3);
    m_stack->addWidget(m_editor);

    buildBar();

    m_dropHint = new ComposerDropHint(m_in.tint, this);
    m_dropHint->hide();

    // A queue has to stay stalled for a whole second before Continue is offered. watchStall()
    // starts and stops this timer; single shot, it fires once for each stall.
    m_stallTimer->setSingleShot(true);
    m_stallTimer->setInterval(1000);
    m_stallTimer->setTimerType(Qt::PreciseTimer);
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        m_queueNeedsContinuation = true;
        refresh();
    });

    chooseFiles = [this](const QString& folder) {
        return QFileDialog::getOpenFileNames(this, QString(), folder);
    };

    connect(m_observation, &HarnessComposerObservation::changed, this, &HarnessComposer::refresh);
    connect(&m_session.textImports(), &HarnessTextImports::changed, this, &HarnessComposer::refresh);
    refresh();
    // Said once, until the next edit: the conversation forgets it once shown.
    if (!m_session.unreadableNotice.isEmpty())
        showNotice(std::exchange(m_session.unreadableNotice, QString()));
}

HarnessComposer::~HarnessComposer() = default;

// ---- State -----------------------------------------------------------------------------

QString HarnessComposer::composerPlaceholder() const
{
    return placeholderForms().first;
}

// The cases are tried in order: a chosen skill outranks a running turn, and a running turn
// outranks the design agent's wording. Outside the browser agent both forms are the same, busy or
// not.
std::pair<QString, QString> HarnessComposer::placeholderForms() const
{
    if (!m_session.isBrowserAgent())
        return {QStringLiteral("Message the agent"), QStringLiteral("Message the agent")};
    if (browserSkill)
        return {QStringLiteral("Add details, e.g. Kutaisi → Milan, Dec 3"), QStringLiteral("Add details…")};
    if (m_session.isBusy())
        return {QStringLiteral("Queue a message for when it finishes…"), QStringLiteral("Queue a message…")};
    // A design chat has no browser skills.
    if (m_session.isDesignAgent)
        return {QStringLiteral("Ask the design agent…"), QStringLiteral("Ask the design agent…")};
    return {QStringLiteral("Ask the browser agent…  Type / for skills"), QStringLiteral("Ask the browser agent…")};
}

QString HarnessComposer::shownPlaceholder() const
{
    const auto [full, shortened] = placeholderForms();
    const QFontMetrics metrics(m_placeholder->font());
    const int room = m_editor->width();
    if (metrics.horizontalAdvance(full) <= room)
        return full;
    // A sentence cut short reads as unfinished ("for when it…"): its short form says it whole.
    if (metrics.horizontalAdvance(shortened) <= room)
        return shortened;
    // Half a word reads as a typo.
    QStringList words = QString(shortened).remove(QChar(0x2026)).split(u' ', Qt::SkipEmptyParts);
    // Drops one word at a time from the end until the rest fits. "Queue a message…" is tried as
    // "Queue a…" and then "Queue…". The ellipsis was taken off before the split, so that only one
    // is ever shown.
    while (words.size() > 1) {
        words.removeLast();
        const QString cut = words.join(u' ') + QChar(0x2026);
        if (metrics.horizontalAdvance(cut) <= room)
            return cut;
    }
    // Reached only when even the first word with its ellipsis is too wide; now the cut may fall
    // inside a word.
    return metrics.elidedText(shortened, Qt::ElideRight, room);
}

// A blocked import comes first and holds back everything, even a draft with other text or with
// attachments. After that any one thing is enough: text other than blanks, an attachment, or, in a
// browser agent only, a chosen skill with no text at all.
bool HarnessComposer::isReady() const
{
    const QString& draft = m_session.draft();
    if (m_session.textImports().isBlocked(draft))
        return false;
    if (!draft.trimmed().isEmpty())
        return true;
    if (!m_session.attachments().empty())
        return true;
    if (!m_session.isBrowserAgent())
        return false;
    return browserSkill.has_value();
}

// In a plain chat, anything that can be sent turns Stop back into Send, so a message can be queued
// during a turn. A browser agent looks at the text and the skill alone: with an empty draft and
// one attachment, isReady() is true and the button still stops the turn.
bool HarnessComposer::showsStop() const
{
    if (!m_session.isBusy())
        return false;
    if (!m_session.isBrowserAgent())
        return !isReady();
    return m_session.draft().trimmed().isEmpty() && !browserSkill;
}

bool HarnessComposer::isFocused() const
{
    return m_editor->hasFocus();
}

void HarnessComposer::setFocused()
{
    m_editor->setFocus(Qt::OtherFocusReason);
}

// browserSkill is a public field, and writing to it directly redraws nothing. Going through here
// updates the chip, the placeholder and the bar at once.
void HarnessComposer::setBrowserSkill(std::optional<AgentDefinition> skill)
{
    browserSkill = std::move(skill);
    refresh();
}

// ---- Keeping in step ---------------------------------------------------------------------

void HarnessComposer::editorTextChanged()
{
    const QString text = m_editor->toPlainText();
    // The comparison breaks a circle: refresh() may put the conversation's draft into the editor,
    // which signals textChanged and comes back here. The texts are then equal, and the draft is
    // not set again.
    if (text != m_session.draft())
        m_session.setDraft(text);
}

void HarnessComposer::refresh()
{
    // A copy, so that the reactions below work on one steady text. The draft is read from the
    // conversation again for the signal and for the editor, so a change made by a reaction is what
    // gets shown.
    const QString draft = m_session.draft();
    if (draft != m_lastDraft) {
        const bool wasEmpty = m_lastDraft.isEmpty();
        // Noted before the reactions run: should one of them lead back into refresh(), the same
        // edit is not handled twice.
        m_lastDraft = draft;
        // Only the step from empty to some text warms up the engine: typing "h" does, going on to
        // "he" does not.
        if (wasEmpty && !draft.isEmpty())
            m_session.warmUp();
        // Editing a recalled prompt ends the walk through the history.
        if (m_historyIndex && (!m_recalledText || *m_recalledText != draft))
            m_historyIndex.reset();
        // An edit clears an ordinary notice. One marked to stay until the next pick outlives
        // typing.
        if (!m_noticeText.isEmpty() && !m_noticeUntilPicked)
            showNotice({});
        // Only short drafts are scanned for dropped images.
        if (draft.toUtf8().size() < 4096)
            adoptDroppedTemporaryImages(draft);
        Q_EMIT draftChanged(m_session.draft());
    }
    // Each new ticket number asks for the focus once. Several requests between two refreshes count
    // as one, and the number is stored before the focus moves, as gaining focus calls into the
    // conversation again.
    if (m_session.focusTicket() != m_seenFocusTicket) {
        m_seenFocusTicket = m_session.focusTicket();
        setFocused();
    }
    const QString shown = m_session.draft();
    // While the person types, the editor already holds the draft and is left alone. It is
    // rewritten only when the draft was changed elsewhere, as when removing an import takes its
    // marker out.
    if (m_editor->toPlainText() != shown)
        m_editor->showDraft(shown, containsTextMarkers(shown));
    m_placeholder->resize(std::max(0, m_editor->width()), m_placeholder->sizeHint().height());
    m_placeholder->setText(shownPlaceholder());
    m_placeholder->setVisible(shown.isEmpty());
    m_editor->setMinimumEditorHeight(m_session.isBrowserAgent() ? 20 : 38);

    refreshQueue();
    // Must run before the Continue button is set: it clears m_queueNeedsContinuation as soon as
    // the stall begins or ends, and the next line reads that flag.
    watchStall();
    m_continue->setVisible(m_queueNeedsContinuation && !m_session.isBusy() && !m_session.queuedUserTurns().empty()
                           && m_session.uncertainTurns().empty());
    refreshUncertain();
    refreshAttachments();
    refreshImports();
    refreshSkill();
    refreshBar();
    update();
}

// Acts only when the stalled state changes, so the many refreshes during one stall do not restart
// the timer. If a turn ends with one message queued, the second starts to run; if the queue moves
// on after 200 ms, the timer is stopped and Continue does not appear. Turns of uncertain delivery
// keep the queue from counting as stalled, since they wait for an answer of their own.
void HarnessComposer::watchStall()
{
    const bool stalled
        = !m_session.isBusy() && !m_session.queuedUserTurns().empty() && m_session.uncertainTurns().empty();
    if (m_stalled == stalled)
        return;
    m_stalled = stalled;
    m_stallTimer->stop();
    m_queueNeedsContinuation = false;
    if (stalled)
        m_stallTimer->start();
}

void HarnessComposer::drainStalledQueue()
{
    if (m_session.remoteLink) {
        m_session.remoteLink->drain(m_session);
        return;
    }
    // An exception from queue() is reported through the conversation, and drainTurns() is then not
    // reached. Letting it escape would carry it out of a Qt slot.
    try {
        m_session.queue();
    } catch (const std::exception& error) {
        m_session.engineFailure(QString::fromUtf8(error.what()));
        return;
    }
    m_session.drainTurns();
}

void HarnessComposer::refreshQueue()
{
    const std::vector<EngineTurn> turns = m_session.queuedUserTurns();
    const bool canSendNow = m_session.canSendQueuedTurnNow();
    // Whether a turn can be sent now belongs to the signature because it decides if the cards get
    // that action. Without it, cards built earlier would keep the wrong choice when only this
    // changes.
    const QString signature = turnsSignature(turns) + (canSendNow ? u'1' : u'0');
    if (signature == m_queueSignature)
        return;
    m_queueSignature = signature;
    auto* layout = static_cast<QVBoxLayout*>(m_queuedArea->layout());
    clearLayout(layout);
    for (const EngineTurn& turn : turns) {
        // The handlers keep the id by value: the turns are a local copy that is gone when this
        // method returns, long before a click.
        const QUuid id = turn.id;
        std::function<void()> sendNow;
        if (canSendNow)
            sendNow = [this, id] { m_session.sendQueuedTurnNow(id); };
        const QString words = waitingTurnWords(turn);
        layout->addWidget(new QueuedTurnCard(
            words.isEmpty() ? QStringLiteral("Attached files") : words, int(turn.attachments.size()),
            m_in.tint,
            [this, id] {
                m_session.editQueuedTurn(id);
                m_historyIndex.reset();
                setFocused();
            },
            [this, id] { m_session.cancelQueuedTurn(id); }, std::move(sendNow), m_queuedArea));
    }
    m_queuedArea->setVisible(!turns.empty());
}

void HarnessComposer::refreshUncertain()
{
    const std::vector<EngineTurn>& turns = m_session.uncertainTurns();
    const QString signature = turnsSignature(turns);
    if (signature == m_uncertainSignature)
        return;
    m_uncertainSignature = signature;
    auto* layout = static_cast<QVBoxLayout*>(m_uncertainArea->layout());
    clearLayout(layout);
    for (const EngineTurn& turn : turns) {
        auto* notice = new QWidget(m_uncertainArea);
        auto* column = new QVBoxLayout(notice);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* text = new ComposerText(QStringLiteral("Delivery was interrupted. Check the conversation before sending again."),
                                      systemFont(11), primary, notice);
        text->setWrapping(true);
        column->addWidget(text);
        auto* words = new ComposerText(mirovanti::text::leadingCharacters(waitingTurnWords(turn), 120), systemFont(11),
                                       secondary, notice);
        words->setObjectName(QStringLiteral("sendAgainWords"));
        column->addWidget(words);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        const QUuid id = turn.id;
        auto* again = new ActionButton(QStringLiteral("Send again"), ActionButton::Size::small, notice);
        again->setAccent();
        again->setObjectName(QStringLiteral("sendAgain"));
        // The composer's eventFilter knows this button by its object name and notes its place each
        // time it is painted; both the name and the filter are needed.
        again->installEventFilter(this);
        auto* discard = new ActionButton(QStringLiteral("Discard"), ActionButton::Size::small, notice);
        buttons->addWidget(again);
        buttons->addWidget(discard);
        buttons->addStretch(1);
        // The flag is the person's answer: true for Send again, false for Discard. The notice is
        // not removed here; it goes when a refresh finds the turn no longer in the list.
        connect(again, &QAbstractButton::clicked, this, [this, id] { m_session.resolveUncertainTurn(id, true); });
        connect(discard, &QAbstractButton::clicked, this, [this, id] { m_session.resolveUncertainTurn(id, false); });
        column->addLayout(buttons);
        layout->addWidget(notice);
    }
    m_uncertainArea->setVisible(!turns.empty());
}

void HarnessComposer::refreshAttachments()
{
    const std::vector<HarnessAttachment>& attachments = m_session.attachments();
    QString signature;
    for (const HarnessAttachment& attachment : attachments)
        signature += uuidText(attachment.id);
    if (signature == m_attachmentSignature)
        return;
    m_attachmentSignature = signature;
    auto* layout = static_cast<QHBoxLayout*>(m_attachmentRow->layout());
    clearLayout(layout);
    for (const HarnessAttachment& attachment : attachments) {
        const QUuid id = attachment.id;
        layout->addWidget(new ComposerAttachmentChip(attachment, [this, id] {
            // Works on a copy of the list as it is at the click and looks for the id, not a
            // position, so chips removed earlier do not shift the target. If the id is already
            // gone, the list is set back unchanged.
            std::vector<HarnessAttachment> kept = m_session.attachments();
            std::erase_if(kept, [&](const HarnessAttachment& a) { return a.id == id; });
            m_session.setAttachments(std::move(kept));
        }, m_attachmentRow));
    }
    // Takes up the spare width, so the chips stay together at the left.
    layout->addStretch(1);
    m_attachmentScroll->setVisible(!attachments.empty());
}

void HarnessComposer::refreshImports()
{
    HarnessTextImports& imports = m_session.textImports();
    const QString& draft = m_session.draft();
    QString signature;
    std::vector<const HarnessTextImports::Entry*> shown;
    for (const HarnessTextImports::Entry& entry : imports.entries()) {
        // An import has a chip only while its marker stands in the draft. Deleting the marker in
        // the editor hides the chip but does not remove the entry here, so the chip returns if the
        // marker does.
        if (!draft.contains(entry.marker))
            continue;
        shown.push_back(&entry);
        // The letter records the entry's state, so a chip is rebuilt when its import moves from
        // waiting (w) to prepared (p) or to an error (e). Prepared is checked first and wins over
        // an error.
        signature += uuidText(entry.id) + (entry.prepared ? u'p' : entry.error ? u'e' : u'w');
    }
    if (signature == m_importSignature)
        return;
    m_importSignature = signature;
    auto* layout = static_cast<QVBoxLayout*>(m_importArea->layout());
    clearLayout(layout);
    // The pointers lead into the conversation's own entries and are used only during this call.
    // What the handlers need later, the id and the marker, they hold by value.
    for (const HarnessTextImports::Entry* entry : shown) {
        const QUuid id = entry->id;
        const QString marker = entry->marker;
        layout->addWidget(new HarnessTextImportChip(
            *entry,
            [this, id, marker] {
                // QString::remove changes the string it is called on, hence the copy. The marker
                // leaves the draft before the entry is dropped, so the draft never names an import
                // that no longer exists.
                m_session.setDraft(QString(m_session.draft()).remove(marker));
                m_session.textImports().remove(id);
            },
            [this, id] { m_session.textImports().retry(id); }, m_importArea));
    }
    m_importArea->setVisible(!shown.empty());
}

// A skill set on a conversation that is no browser agent stays stored but is not shown, just as
// isReady() does not count it.
void HarnessComposer::refreshSkill()
{
    const bool shows = m_session.isBrowserAgent() && browserSkill;
    if (shows)
        m_skillLabel->setText(QStringLiteral("/") + browserSkill->slug);
    m_skillChip->setVisible(shows);
}

// Empty text hides the label. The mark that keeps a notice until the next pick is cleared each
// time, so a caller that wants it must set it after this call.
void HarnessComposer::showNotice(const QString& text)
{
    m_noticeText = text;
    m_noticeUntilPicked = false;
    m_noticeLabel->setText(text);
    m_noticeLabel->setVisible(!text.isEmpty());
}

// ---- The box -------------------------------------------------------------------------------

void HarnessComposer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen border;
    if (m_isDropTargeted)
        border = QPen(m_in.tint, 1.5);
    else if (isFocused())
        border = QPen(withOpacity(m_in.tint, 0.5), 1);
    else
        border = QPen(withOpacity(primary(this), 0.09), 1);
    // A pen draws half its width to either side of the line. Moving the box in by that half, 0.75
    // for the 1.5 wide drop border, keeps the stroke inside the widget, where it would otherwise
    // be clipped.
    const qreal inset = border.widthF() / 2;
    painter.setPen(border);
    painter.setBrush(appSurface(colorScheme(palette())));
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);
}

// A press on the bare parts of the box, such as its margins, also puts the cursor in the editor.
void HarnessComposer::mousePressEvent(QMouseEvent* event)
{
    setFocused();
    QWidget::mousePressEvent(event);
}

bool HarnessComposer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::FocusIn) {
            m_session.warmUp();
            update();
        } else if (event->type() == QEvent::FocusOut) {
            update();
        } else if (event->type() == QEvent::Resize) {
            // Another width may call for another form of the placeholder, so it is chosen again
            // here; a resize alone need not bring a refresh().
            m_placeholder->resize(m_editor->width(), m_placeholder->sizeHint().height());
            m_placeholder->setText(shownPlaceholder());
        }
    } else if (watched == m_skillChip && event->type() == QEvent::Paint) {
        QPainter painter(m_skillChip);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(m_in.tint, 0.10));
        const QRectF box(m_skillChip->rect());
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    } else if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("sendAgain")) {
        // Where a cut-off turn's "Send again" is drawn in this conversation, for drivers from outside the program.
        Diagnostics::notePlace(QStringLiteral("place.composer.sendAgain.") + uuidText(m_session.id),
                               *static_cast<QWidget*>(watched));
    }
    // The events are only looked at, not consumed: the skill chip and the button go on to their
    // own painting after this, unlike the attachment picture, whose filter ends the event.
    return QWidget::eventFilter(watched, event);
}

void HarnessComposer::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData& data = *event->mimeData();
    if (!data.hasText() && !carriesFilesOrImages(data))
        return;
    // Accepting the enter event is what makes Qt send the later move and drop events to this
    // widget. A drag without text, files or images returned above, and the box keeps its usual
    // look.
    event->acceptProposedAction();
    m_isDropTargeted = true;
    m_dropHint->move((width() - m_dropHint->width()) / 2, (height() - m_dropHint->height()) / 2);
    m_dropHint->raise();
    m_dropHint->show();
    update();
}

// Needs no check of its own, since moves arrive only for a drag that was accepted on entering.
void HarnessComposer::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void HarnessComposer::dragLeaveEvent(QDragLeaveEvent*)
{
    m_isDropTargeted = false;
    m_dropHint->hide();
    update();
}

// Qt sends no leave event after a drop, so the highlight and the hint are cleared here as well.
// The enter check only looked at the kinds of data; accept() decides whether something was really
// taken, and the source of the drag is told accordingly.
void HarnessComposer::dropEvent(QDropEvent* event)
{
    m_isDropTargeted = false;
    m_dropHint->hide();
    update();
    if (accept(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void HarnessComposer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimized, and leaves
    // the prewarming alone. m_live is tested first because m_session is a plain reference and must
    // not be used once the conversation is gone.
    if (!event->spontaneous() && m_live)
        m_session.cancelPrewarm();
}

} // namespace mirovanti
