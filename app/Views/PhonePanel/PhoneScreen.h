#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QLineEdit;
class QVBoxLayout;

namespace mirovanti {

class PhoneStage;
class WebContainerView;

// What the drawn phone's screen shows: the stage's page once it has one,
// before that what the development server is doing and the next step, in
// black on white whatever the app's appearance.
class PhoneScreen : public QWidget {
    Q_OBJECT
public:
    enum class State { page, fixOffered, stopped, starting, noWebApp, readyToStart };

    // `typedAddress` is the panel's address text, read and written here.
    PhoneScreen(PhoneStage& stage, QString& typedAddress, QWidget* parent = nullptr);

    State state() const { return m_state; }
    // The texts shown now, top to bottom.
    QStringList texts() const;
    // None unless the no-web-app state shows.
    QLineEdit* addressField() const { return m_field; }

    // What the screen shows for the stage's page and its server now.
    static State stateFor(const PhoneStage& stage);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void buildWaiting();
    void dropWaiting();
    // Where the address field stands, for the end-to-end runs; once laid out.
    void noteAddressField();

    QPointer<PhoneStage> m_stage;
    QString& m_typedAddress;
    State m_state = State::readyToStart;
    // What the waiting view was built from; a change builds it again.
    QString m_builtFrom;
    WebContainerView* m_page;
    QWidget* m_waiting = nullptr;
    QLineEdit* m_field = nullptr;
};

} // namespace mirovanti
