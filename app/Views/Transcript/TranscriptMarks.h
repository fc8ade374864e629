#pragma once

// The marks the transcript places around its rows: the working line while the
// agent works, and the pill that offers earlier messages.

#include "core/Models/TintColor.h"
#include "core/Session/EngineRetry.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace mirovanti {

class ActivityMarkView;
class ComposerText;

// A breathing dot in the tint, with "working" after it when labelled, or
// what the engine said of the retry it is waiting for.
class WorkingLine : public QWidget {
    Q_OBJECT
public:
    WorkingLine(TintColor tint, bool showsLabel, QWidget* parent = nullptr);
    void setTint(TintColor tint);
    // None: plainly working.
    void setRetry(std::optional<EngineRetry> retry);
    ActivityMarkView* mark() const { return m_mark; }
    QString label() const;
    // "Retrying — attempt 3, in 8 s", with only the parts the retry carries.
    static QString retryLabel(const EngineRetry& retry, const QDateTime& now);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyMark();
    void showLabel();

    TintColor m_tint;
    ActivityMarkView* m_mark;
    ComposerText* m_label = nullptr;
    std::optional<EngineRetry> m_retry;
    // Counts the wait down while there is one.
    QTimer m_tick;
};

// A centred capsule: "N earlier messages", revealing up to `step` more.
class EarlierMessagesPill : public QWidget {
    Q_OBJECT
public:
    EarlierMessagesPill(int count, int step, std::function<void()> action, QWidget* parent = nullptr);
    void setValues(int count, int step, std::function<void()> action);
    void setActionEnabled(bool enabled);
    QAbstractButton* button() const { return m_button; }
    QString text() const;

    // "N earlier message(s)" and the tooltip "Show N more".
    static QString label(int count);
    static QString tooltip(int count, int step);

private:
    QAbstractButton* m_button;
    std::function<void()> m_action;
};

} // namespace mirovanti
