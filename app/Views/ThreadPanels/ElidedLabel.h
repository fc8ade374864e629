#pragma once

#include <QLabel>

namespace mirovanti {

// One line of text cut to the width it is given, where the mode says, with
// the whole text (its first toolTipLimit characters) in its tooltip; it asks
// for no width of its own.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    // A path is cut at its separators, never inside a folder's name: in its
    // middle, or at its head for Qt::ElideLeft.
    void setCutsPathAtSeparators(bool cuts);
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    static constexpr qsizetype measuredLimit = 1000;
    static constexpr qsizetype toolTipLimit = 2000;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void cut();

    Qt::TextElideMode m_mode;
    QString m_full;
    QString m_measured;
    bool m_cutsPath = false;
};

} // namespace mirovanti
