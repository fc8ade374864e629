#pragma once

// An engine account as the account menus show it: the engine's mark in a
// ring that fills with the account's usage, with a signed-in dot; and the
// panel of its usage-limit windows.

#include "core/Harness/HarnessProvider.h"
#include "app/Views/SessionPane/UsageLimitBadge.h"

#include <QWidget>

class QPainter;

namespace mirovanti {

struct EngineAccountLogoContent {
    HarnessProvider provider = HarnessProvider::claude;
    QString profileName;
    bool isSignedIn = false;
    std::optional<UsageLimit> usage;
    std::optional<QString> usageNote;

    // "<Engine> — <profile>", the sign-in line, then the usage's help, the note
    // or "Usage limits unavailable".
    QString summary() const;
    bool operator==(const EngineAccountLogoContent&) const = default;
};

// Draws the logo into `square`: track, usage arc, mark and status dot.
void paintEngineAccountLogo(QPainter& painter, const QRectF& square, const EngineAccountLogoContent& logo,
                            const QPalette& palette);

class EngineAccountLogo : public QWidget {
public:
    explicit EngineAccountLogo(EngineAccountLogoContent content, int size = 20, QWidget* parent = nullptr);
    const EngineAccountLogoContent& content() const { return m_content; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EngineAccountLogoContent m_content;
    int m_size;
};

// The usage-limit windows of an account with bars, percents and reset times.
class EngineAccountLimits : public QWidget {
public:
    struct ScopeGroup {
        QString name; // the scope label; empty for windows without one
        std::vector<EngineUsageWindow> windows;
        bool operator==(const ScopeGroup&) const = default;
    };

    explicit EngineAccountLimits(const std::optional<EngineUsageState>& state, QWidget* parent = nullptr);

    // By scope, session windows first, once a scoped session window exists; else none.
    static std::optional<std::vector<ScopeGroup>> groups(const std::vector<EngineUsageWindow>& windows);
    // The texts shown, top to bottom (for tests and accessibility).
    QStringList texts() const;

protected:
    void changeEvent(QEvent* event) override;
};

} // namespace mirovanti
