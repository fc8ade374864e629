#pragma once

#include "app/Harness/Session/EngineProfileSwitch.h"
#include "core/Models/TintColor.h"

#include <QAbstractButton>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

// One row of a profile picker: a profile with what is known of its sign-in.
struct EngineProfileItem {
    QUuid id;
    QString name;
    QString initial; // the trimmed name's first character, upper-cased; empty for a blank name
    TintColor tint = TintColor::gray;
    QString detail; // the account, or the sign-in state, as text
    bool isSignedIn = false;

    static QString initialOf(const QString& name);
};

// A profile in the picker: avatar, name (with a seal when signed in), the
// detail line and a check mark when it is the one shown as chosen.
class EngineProfileRow : public QAbstractButton {
    Q_OBJECT
public:
    EngineProfileRow(EngineProfileItem profile, bool selected, QWidget* parent = nullptr);

    const EngineProfileItem& profile() const { return m_profile; }
    bool isSelected() const { return m_selected; }
    // What assistive technology reads: name, detail and sign-in; its value.
    QString accessibleText() const;
    QString accessibleValue() const { return m_selected ? QStringLiteral("Selected") : QString(); }
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    EngineProfileItem m_profile;
    bool m_keyboardFocus = false; // a ring only for focus reached by the keyboard
    bool m_selected;
    // Laid out per width, painted as they are.
    QString m_shownName, m_shownDetail;
    QRectF m_sealRect;
};

// An action under the rows: a symbol, the title and a chevron.
class EnginePickerAction : public QAbstractButton {
    Q_OBJECT
public:
    EnginePickerAction(const QString& title, const QString& icon, QWidget* parent = nullptr);
    // Kept apart from the button's text, where an "&" of a name would make a shortcut.
    const QString& title() const { return m_title; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_keyboardFocus = false;
    QString m_title;
    QString m_icon;
};

// The panel from which an engine's account is chosen, signed in or managed;
// every row choice runs through the account switch flow.
class EngineProfilePicker : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        HarnessProvider provider = HarnessProvider::claude;
        std::vector<EngineProfileItem> profiles;
        QUuid activeID;
        EngineProfileSwitch::Impact switchImpact;
        // Only then is choosing the active row a no-op.
        bool isCurrentProvider = false;
        std::function<void(const QUuid&)> onSelect;
        std::function<void(const QUuid&)> onSignIn;
        std::function<void()> onManage;
        std::function<void()> dismiss;
        // When present it takes the place of `onSelect`.
        std::function<void(const QUuid&, EngineProfileSwitch::Scope)> onSelectScope;
    };

    explicit EngineProfilePicker(Fields fields, QWidget* parent = nullptr);

    const Fields& fields() const { return m_fields; }
    // "<signed in> of <all> accounts signed in".
    QString countLine() const;
    // The profile offered for sign-in: the active one, else the first; none
    // when it is signed in or there are no profiles.
    std::optional<EngineProfileItem> signInCandidate() const;
    std::vector<EngineProfileRow*> rows() const { return m_rows; }
    std::vector<EnginePickerAction*> actions() const { return m_actions; }
    // A row was chosen.
    void choose(const EngineProfileItem& item);

protected:
    void showEvent(QShowEvent* event) override;

private:
    Fields m_fields;
    std::vector<EngineProfileRow*> m_rows;
    std::vector<EnginePickerAction*> m_actions;
};

} // namespace mirovanti
