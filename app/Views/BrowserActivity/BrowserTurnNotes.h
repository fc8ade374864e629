#pragma once

#include "app/Web/BrowserAgentActivity.h"

#include <QWidget>

namespace mirovanti {

// The notes under a turn: one when the read-only mode blocked anything, and
// one per interactive step the unrestricted mode let through without asking.
class BrowserTurnNotes : public QWidget {
    Q_OBJECT
public:
    using Step = BrowserAgentActivity::Step;

    explicit BrowserTurnNotes(QWidget* parent = nullptr);
    void setSteps(const std::vector<Step>& steps);

    // Successful unrestricted steps with an interactive verb, in journal order.
    static std::vector<Step> unrestricted(const std::vector<Step>& steps);
    // Whether a read-only step was refused as such.
    static bool showsReadOnly(const std::vector<Step>& steps);
    static bool isInteractive(const QString& verb);
    // "Unrestricted: clicked “Buy” without asking."
    static QString unrestrictedText(const Step& step);
    static const QString readOnlyText;

    // The texts shown, top to bottom.
    QStringList texts() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Note {
        bool readOnly;
        QString text;
    };
    int noteHeight(const Note& note, int width) const;

    std::vector<Note> m_notes;
};

} // namespace mirovanti
