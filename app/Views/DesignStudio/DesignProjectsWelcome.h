#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

namespace mirovanti {

class PaneChipButton;

// The right column while no design is open: the illustration, what the
// studio does, its four features two per row, "New Project" and a hint. It
// fades in unless the desktop or "designReducedMotion" asks for less motion.
class DesignProjectsWelcome : public QWidget {
    Q_OBJECT
public:
    struct Feature {
        QString symbol;
        QString title;
        QString detail;
    };
    static const std::vector<Feature>& features();
    // The bundled picture, read once; none when it is missing or unreadable.
    static const std::optional<QImage>& illustration();
    // The desktop's animation setting is off, or "designReducedMotion" is on.
    static bool reducesMotion();

    explicit DesignProjectsWelcome(std::function<void()> onNewProject, QWidget* parent = nullptr);

    QLabel* illustrationLabel() const { return m_illustration; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* paragraphLabel() const { return m_paragraph; }
    // The feature cards, in the grid's reading order.
    const std::vector<QWidget*>& featureCards() const { return m_cards; }
    PaneChipButton* newProjectButton() const { return m_newProject; }
    QLabel* hintLabel() const { return m_hint; }
    // The opacity now, 0 to 1; 1 once it has appeared.
    double opacity() const;
    bool isFading() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_illustration = nullptr;
    QLabel* m_title;
    QLabel* m_paragraph;
    QWidget* m_grid;
    std::vector<QWidget*> m_cards;
    PaneChipButton* m_newProject;
    QLabel* m_hint;
    QGraphicsOpacityEffect* m_fade;
    QPropertyAnimation* m_fading;
    bool m_appeared = false;
};

} // namespace mirovanti
