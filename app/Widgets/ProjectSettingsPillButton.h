#pragma once

#include <QAbstractButton>
#include <QColor>
#include <optional>

namespace mirovanti {

// A capsule with a text and an optional symbol after it: tinted for the
// action that matters, plain otherwise. The pages of a project's settings
// and the sheets they open are built with it.
class ProjectSettingsPillButton : public QAbstractButton {
public:
    ProjectSettingsPillButton(const QString& text, const QString& symbol = {}, std::optional<QColor> tint = {},
                              QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setSymbol(const QString& symbol);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    std::optional<QColor> m_tint;
};

} // namespace mirovanti
