#pragma once

#include <QWidget>

class QLabel;

namespace mirovanti {

class SymbolView;

// A warning of a move: an orange triangle and its text, wrapping.
class MoveWarningLine : public QWidget {
public:
    MoveWarningLine(const QString& text, QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void colour();
    SymbolView* m_icon;
    QLabel* m_label;
};

} // namespace mirovanti
