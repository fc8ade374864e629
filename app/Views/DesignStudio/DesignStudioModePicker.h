#pragma once

#include "core/Foundation/Json.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>
#include <array>

namespace mirovanti {

class Defaults;

// The studio pane's modes, stored by their raw values.
enum class DesignStudioMode { preview, assets, team };

template <>
struct EnumNames<DesignStudioMode> {
    static constexpr std::pair<DesignStudioMode, const char*> table[] = {
        {DesignStudioMode::preview, "preview"}, {DesignStudioMode::assets, "assets"}, {DesignStudioMode::team, "team"}};
};

namespace DesignStudioModes {
inline constexpr std::array all {DesignStudioMode::preview, DesignStudioMode::assets, DesignStudioMode::team};
inline const QString key = QStringLiteral("designStudioMode");
// The kept mode; preview when none is kept or the text names no mode.
DesignStudioMode stored(const Defaults& defaults);
void store(Defaults& defaults, DesignStudioMode mode);
QString symbol(DesignStudioMode mode);
QString title(DesignStudioMode mode);
QString toolTip(DesignStudioMode mode, bool teamActive);
QString accessibleName(DesignStudioMode mode, bool teamActive);
} // namespace DesignStudioModes

// One segment of the picker: its icon, and its title while selected; the
// team's carries a dot while a job is under way.
class DesignStudioModeSegment : public QAbstractButton {
public:
    DesignStudioModeSegment(DesignStudioMode mode, QWidget* parent);

    DesignStudioMode mode() const { return m_mode; }
    void setState(bool selected, bool teamActive);
    bool showsDot() const { return m_dot; }
    QSize sizeHint() const override;

    // How far the selected look is drawn, 0 to 1; it eases over 0.15 s on a change unless motion is reduced.
    qreal selection() const { return m_selection; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int widthAt(qreal selection) const;

    DesignStudioMode m_mode;
    bool m_dot = false;
    bool m_styled = false;
    qreal m_selection = 0;
    QVariantAnimation* m_animation;
};

// The studio's switch between preview, assets and team. It holds no state:
// the pane sets the mode and whether a job is under way, and hears the
// mode a click asks for through modeChosen.
class DesignStudioModePicker : public QWidget {
    Q_OBJECT
public:
    explicit DesignStudioModePicker(QWidget* parent = nullptr);

    DesignStudioMode mode() const { return m_mode; }
    void setMode(DesignStudioMode mode);
    bool teamActive() const { return m_teamActive; }
    void setTeamActive(bool active);

    DesignStudioModeSegment* segment(DesignStudioMode mode) const;
    // The separators shown, each as the pair of modes it stands between.
    QList<std::pair<DesignStudioMode, DesignStudioMode>> separators() const;

Q_SIGNALS:
    // A click, also on the selected segment.
    void modeChosen(DesignStudioMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    DesignStudioMode m_mode = DesignStudioMode::preview;
    bool m_teamActive = false;
    QList<DesignStudioModeSegment*> m_segments;
    QList<QWidget*> m_separators; // before the second and the third segment
};

} // namespace mirovanti
