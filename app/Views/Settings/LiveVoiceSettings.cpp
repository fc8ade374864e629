/*
 * Builds the pane where a Gemini API key is typed, saved or deleted, and reports the outcome in
 * one notice line. Showing the pane asks the key storage on a worker thread whether a key exists,
 * while saving and deleting call the storage directly. The three paths end in setNotice, whose
 * counter decides whether a late answer from the worker may still be shown. Hiding the pane
 * empties the field.
 */
#include "app/Views/Settings/LiveVoiceSettings.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Widgets/ActionButton.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Security/KeychainStore.h"
#include "core/Voice/LiveVoiceKey.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QtConcurrent>

namespace mirovanti {

namespace {

// Shared by the read on show and by save, so both describe a key held without a keychain in the
// same words.
const QString keptUntilQuitText = QStringLiteral("No Secret Service answers, so the key is kept only until you quit.");

} // namespace

LiveVoiceSettings::LiveVoiceSettings(std::shared_ptr<const LiveVoiceKeyStorage> storage, QWidget* parent)
    : SettingsForm(parent)
    , m_storage(std::move(storage))
{
    auto* group = new SettingsGroup(QStringLiteral("Gemini Live"));
    m_key = new QLineEdit;
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setFixedWidth(300);
    group->addLabeled(QStringLiteral("Gemini API key"), m_key);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    m_save = new ActionButton(QStringLiteral("Save key"), ActionButton::Size::regular);
    // The field starts empty; the textChanged handler below turns the button on once something
    // other than white space is typed.
    m_save->setEnabled(false);
    m_delete = new ActionButton(QStringLiteral("Delete key"), ActionButton::Size::regular);
    buttonRow->addWidget(m_save);
    buttonRow->addWidget(m_delete);
    buttonRow->addStretch();
    group->addWidget(buttons);

    group->addWidget(settingsCaption(QStringLiteral("Talk sends microphone audio and short chat replies to Gemini using "
                                                    "your own API key. Gemini API charges apply.")));
    group->addWidget(settingsCaption(QStringLiteral("Voice transcripts stay in memory and are not added to the coding "
                                                    "agent's context. Work requests are sent to the current chat.")));
    m_notice = settingsLabel(QString(), 10, QFont::Normal, false);
    m_notice->setWordWrap(true);
    m_notice->setObjectName(QStringLiteral("voiceKeyNotice"));
    m_notice->hide();
    group->addWidget(m_notice);
    addSection(group);

    connect(m_key, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_save->setEnabled(!text.trimmed().isEmpty());
        // How much is typed, never what.
        Diagnostics::note(QStringLiteral("voicePane.typed"), QString::number(text.size()));
    });
    // Installed after both widgets exist, because eventFilter compares the sender with m_key and
    // m_save.
    m_key->installEventFilter(this);
    m_save->installEventFilter(this);
    // Return obeys the same condition as the button, so an empty or blank field is not saved.
    connect(m_key, &QLineEdit::returnPressed, this, [this] {
        if (m_save->isEnabled())
            save();
    });
    connect(m_save, &QAbstractButton::clicked, this, &LiveVoiceSettings::save);
    connect(m_delete, &QAbstractButton::clicked, this, &LiveVoiceSettings::remove);
}

// Only observes: the event goes on to the base class, whose answer is returned, so neither control
// loses an event.
bool LiveVoiceSettings::eventFilter(QObject* watched, QEvent* event)
{
    // Where a driver from outside clicks.
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Resize || type == QEvent::Move || type == QEvent::EnabledChange) {
        if (watched == m_key)
            Diagnostics::noteControl(QStringLiteral("voicePane.keyField"), m_key);
        else if (watched == m_save)
            Diagnostics::noteControl(QStringLiteral("voicePane.saveKey"), m_save);
    }
    return SettingsForm::eventFilter(watched, event);
}

// The worker captures its own shared pointer to the storage and not the pane, so the storage
// outlives a pane that is destroyed during the read.
void LiveVoiceSettings::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    // The keychain may take its time to answer; the window never waits for it.
    receivedBy(this, QtConcurrent::run([storage = m_storage] {
        try {
            // Only whether a key exists matters here; its value is dropped on the worker and does
            // not reach the notice.
            if (!storage->get())
                return QStringLiteral("No key saved.");
            return storage->keptOnlyUntilQuit() ? keptUntilQuitText : QStringLiteral("A key is saved in the keychain.");
        } catch (const KeychainStore::Failure&) {
            return QStringLiteral("Could not read the keychain.");
        }
    })).then(this, [this, asked = m_notices](const QString& notice) {
        // The counter was copied when the read began. If it began at 0 and a save has since raised
        // the counter to 1, the answer is dropped, so "No key saved." cannot replace the news of
        // the save. Of two reads begun at the same count, only the first to answer is shown.
        if (asked == m_notices)
            setNotice(notice);
    });
}

void LiveVoiceSettings::hideEvent(QHideEvent* event)
{
    // Clearing typed text also fires textChanged, which disables the save button again.
    m_key->clear();
    SettingsForm::hideEvent(event);
}

// Stores the key without white space around it. On failure it returns before the field is cleared,
// so the typed key is still there for another try.
void LiveVoiceSettings::save()
{
    try {
        m_storage->set(m_key->text().trimmed());
    } catch (const KeychainStore::Failure&) {
        setNotice(QStringLiteral("Could not save the key in the keychain."));
        return;
    }
    m_key->clear();
    setNotice(m_storage->keptOnlyUntilQuit() ? keptUntilQuitText : QStringLiteral("Key saved in the system keychain."));
}

// Success also clears whatever was typed but not saved; failure leaves it in the field.
void LiveVoiceSettings::remove()
{
    try {
        m_storage->remove();
    } catch (const KeychainStore::Failure&) {
        setNotice(QStringLiteral("Could not delete the key from the keychain."));
        return;
    }
    m_key->clear();
    setNotice(QStringLiteral("Key deleted."));
}

// Every notice has to pass through here, since a label changed directly would not raise the
// counter and a late read could overwrite it. The text is also written to the diagnostics, so it
// must not contain the key. An empty text hides the label.
void LiveVoiceSettings::setNotice(const QString& text)
{
    ++m_notices;
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
    Diagnostics::note(QStringLiteral("voicePane.notice"), text);
}

} // namespace mirovanti
