#pragma once

#include "core/Harness/CompactionThreshold.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QObject>
#include <vector>

class QComboBox;

namespace mirovanti {

class SwitchButton;

// The compaction choices while the Conversation pane is shown; every change
// goes straight to the user defaults.
class CompactionSettingsModel : public QObject {
    Q_OBJECT
public:
    explicit CompactionSettingsModel(QObject* parent = nullptr);

    CompactionThreshold threshold() const { return m_threshold; }
    // Writes all four limits when any of them differs; an equal value writes nothing.
    void setThreshold(const CompactionThreshold& threshold);
    bool nativeEngineCompaction() const { return m_nativeEngineCompaction; }
    void setNativeEngineCompaction(bool on);

    // "1 MB", "1.5 MB": decimal megabytes.
    static QString bytesLabel(long long bytes);

Q_SIGNALS:
    void changed();

private:
    CompactionThreshold m_threshold;
    bool m_nativeEngineCompaction;
};

// The Conversation pane: when long conversations are offered compaction,
// whether it happens on its own, and whether engines compact natively.
class ConversationSettings : public SettingsForm {
public:
    explicit ConversationSettings(QWidget* parent = nullptr);

    // The offered values, with a current value that is none of them added in its place.
    static std::vector<long long> choices(const std::vector<long long>& offered, long long current);

    CompactionSettingsModel& model() { return m_model; }
    SwitchButton* offerSwitch() const { return m_offer; }
    QComboBox* rowsPicker() const { return m_rows; }
    QComboBox* sizePicker() const { return m_size; }
    SwitchButton* automaticSwitch() const { return m_automatic; }
    SwitchButton* nativeSwitch() const { return m_native; }

private:
    void showModel();

    CompactionSettingsModel m_model;
    SwitchButton* m_offer;
    QWidget* m_limits;
    QComboBox* m_rows;
    QComboBox* m_size;
    SwitchButton* m_automatic;
    SwitchButton* m_native;
};

} // namespace mirovanti
