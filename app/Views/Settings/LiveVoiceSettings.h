#pragma once

// The Voice pane: the person's Gemini API key, saved in or deleted from the
// keychain. A saved key is never read back into the field, and what was typed
// is cleared once saved or deleted and whenever the pane goes off screen.

#include "app/Widgets/SettingsBlocks.h"

#include <memory>

class QLabel;
class QLineEdit;

namespace mirovanti {

class ActionButton;
class LiveVoiceKeyStorage;

class LiveVoiceSettings : public SettingsForm {
public:
    explicit LiveVoiceSettings(std::shared_ptr<const LiveVoiceKeyStorage> storage, QWidget* parent = nullptr);

    QLineEdit* keyField() const { return m_key; }
    ActionButton* saveButton() const { return m_save; }
    ActionButton* deleteButton() const { return m_delete; }
    QLabel* notice() const { return m_notice; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void save();
    void remove();
    void setNotice(const QString& text);

    std::shared_ptr<const LiveVoiceKeyStorage> m_storage;
    QLineEdit* m_key;
    ActionButton* m_save;
    ActionButton* m_delete;
    QLabel* m_notice;
    // Counts the notices, so a read that answers late never covers a newer one.
    quint64 m_notices = 0;
};

} // namespace mirovanti
