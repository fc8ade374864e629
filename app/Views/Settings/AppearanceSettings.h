#pragma once

#include "app/Widgets/SettingsBlocks.h"

#include <QStringList>

class QComboBox;
class QLabel;
class QSlider;

namespace mirovanti {

class SegmentedControl;
class SwitchButton;

// The Appearance pane: light or dark, the terminal font and size, and the
// reading emphasis of replies. While it is shown it keeps the terminals and
// the section wheel in step with the settings that affect them, wherever
// those settings change.
class AppearanceSettings : public SettingsForm {
public:
    // `fonts` are the families offered, in their order.
    explicit AppearanceSettings(const QStringList& fonts, QWidget* parent = nullptr);

    SegmentedControl* appearancePicker() const { return m_appearance; }
    QComboBox* fontPicker() const { return m_font; }
    SwitchButton* readingEmphasisSwitch() const { return m_emphasis; }
    QSlider* sizeSlider() const { return m_size; }
    QLabel* sizeLabel() const { return m_sizeLabel; }

private:
    void settingChanged(const QString& key);
    void showAppearance();
    void showFont();
    void showSize();

    SegmentedControl* m_appearance;
    QComboBox* m_font;
    SwitchButton* m_emphasis;
    QSlider* m_size;
    QLabel* m_sizeLabel;
};

} // namespace mirovanti
