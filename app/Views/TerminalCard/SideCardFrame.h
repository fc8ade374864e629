#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace mirovanti {

class SymbolButton;

// The unfolded form every side card shares: a rounded card on the panels'
// surface with a header row, a thin divider and the body, clipped to the
// card's shape. The header's leading items and its glyph buttons belong to
// the card; the frame makes the widen toggle and the fold button.
class SideCardFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 12;

    explicit SideCardFrame(QWidget* parent = nullptr);

    // Empties the header; the card then adds its leading items, `addGap()` and its buttons.
    void clearHeader();
    QHBoxLayout* header() const { return m_header; }
    void addGap();
    QWidget* headerWidget() const { return m_headerWidget; }
    QVBoxLayout* body() const { return m_body; }

    // A header glyph button: 20 points square, the symbol in the secondary colour.
    SymbolButton* addGlyphButton(const QString& symbol, const QString& help, std::function<void()> action,
                                 int symbolSize = 11);
    // "Give … most of the pane" while narrow, "Give the width back to the conversation" in the tint while wide.
    SymbolButton* addWidenToggle(bool wide, const QString& narrowHelp, QColor tint, std::function<void(bool)> setWide);
    // The host has no room to widen the card: a narrow card's toggle is off, its hover text `why`.
    void refuseWidening(const QString& why);
    // "chevron.down", "Fold away": sets the expanded flag to false.
    SymbolButton* addFoldButton(const QString& accessibleName, std::function<void()> fold);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_headerWidget;
    QHBoxLayout* m_header;
    QVBoxLayout* m_body;
    QPointer<SymbolButton> m_narrowToggle;
    QString m_wideningRefusal;
};

} // namespace mirovanti
