#pragma once

#include "core/Models/TintColor.h"

#include <QColor>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace mirovanti {

class HarnessStage;
class StageBrowser;
class StageToolbar;
class SymbolView;
class WebController;

// What an agent puts beside a conversation: the stage's page under its
// toolbar and the banner with the agent's reason. Everything shown is read
// from the stage and its page; every control calls straight into them.
class HarnessStageView : public QWidget {
    Q_OBJECT
public:
    // `openExternal` opens an address in the person's browser; the desktop's by default.
    HarnessStageView(HarnessStage& stage, TintColor tint, QWidget* parent = nullptr,
                     std::function<void(const QUrl&)> openExternal = {});

    // None while not shown.
    StageToolbar* toolbar() const;
    QWidget* banner() const { return m_banner; }
    QLabel* reasonText() const { return m_reasonText; }
    QAbstractButton* dismissButton() const { return m_dismiss; }
    StageBrowser* browser() const;
    // The regions from top to bottom, as laid out now ("toolbar", "divider", "banner", "page").
    QStringList regions() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QWidget* divider(qreal opacity);

    QPointer<HarnessStage> m_stage;
    TintColor m_tint;
    std::function<void(const QUrl&)> m_openExternal;
    QVBoxLayout* m_column;
    QPointer<StageToolbar> m_toolbar;
    QWidget* m_banner;
    SymbolView* m_sparkles;
    QLabel* m_reasonText;
    QAbstractButton* m_dismiss;
    QPointer<StageBrowser> m_browser;
    // The page the toolbar and the page region were made for.
    QPointer<WebController> m_shown;
    QWidget* m_empty;
};

} // namespace mirovanti
