#pragma once

#include "app/Style/SystemStyle.h"

#include <QLabel>
#include <optional>

namespace mirovanti {

// Plain text in the Storage section's fonts, in a label level at an opacity
// or in a tint, taken afresh from the palette whenever the appearance changes.
class StorageText : public QLabel {
public:
    StorageText(const QString& text, qreal size, QFont::Weight weight, QWidget* parent);

    void setTone(LabelLevel level, qreal opacity = 1);
    void setTint(TintColor tint);
    // At most this many lines at whatever width the layout gives, the last
    // one ending in an ellipsis when the text is longer; the whole text is
    // the tooltip.
    void setLineLimit(int lines);
    // Whether the whole text fits its line limit at that width, no word cut.
    bool fitsWhole(int width) const;
    // Under a line limit, as tall as the lines the text takes at that width.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColour();
    void fitLines();

    std::optional<LabelLevel> m_level;
    qreal m_opacity = 1;
    std::optional<TintColor> m_tint;
    bool m_applying = false;
    int m_lineLimit = 0;
    QString m_whole;
};

} // namespace mirovanti
