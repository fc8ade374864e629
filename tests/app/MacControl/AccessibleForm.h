#pragma once

// The window of another application that the accessibility tests read: this
// program again, started with MAC_CONTROL_FORM_APP naming it, showing a form
// whose widgets stand for each case the snapshot writes and each way an
// element is acted on.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <csignal>

namespace mirovanti::test {

// Takes typed keys, but offers no editable text over the bus.
class TypedField : public QWidget {
public:
    explicit TypedField(QLabel* echo)
        : m_echo(echo)
    {
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(200, 24);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        m_text += event->text();
        m_echo->setText(QStringLiteral("Notes: ") + m_text);
    }

private:
    QLabel* m_echo;
    QString m_text;
};

// A button-like element with nothing to press and no extent on the screen.
class BareElement : public QWidget {
public:
    BareElement()
    {
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(0, 0);
    }
};

// Stops its own process at the first reading of its name, as an application
// that hangs in the middle of answering.
class FreezingElement : public QWidget {
public:
    FreezingElement() { setFixedSize(20, 20); }
};

class NamedAccessible : public QAccessibleWidget {
public:
    NamedAccessible(QWidget* widget, QAccessible::Role role, QString name, bool freezes = false)
        : QAccessibleWidget(widget, role)
        , m_name(std::move(name))
        , m_freezes(freezes)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name)
            return QAccessibleWidget::text(kind);
        if (m_freezes)
            ::raise(SIGSTOP);
        return m_name;
    }

private:
    QString m_name;
    bool m_freezes;
};

inline QAccessibleInterface* formAccessible(const QString&, QObject* object)
{
    if (auto* field = dynamic_cast<TypedField*>(object))
        return new NamedAccessible(field, QAccessible::EditableText, QStringLiteral("Notes"));
    if (auto* bare = dynamic_cast<BareElement*>(object))
        return new NamedAccessible(bare, QAccessible::Button, QStringLiteral("Bare"));
    if (auto* freezing = dynamic_cast<FreezingElement*>(object))
        return new NamedAccessible(freezing, QAccessible::Button, QStringLiteral("Frozen"), true);
    return nullptr;
}

class AccessibleForm : public QWidget {
public:
    // `extraButtons` more buttons at the end; `freezing` puts the element
    // that hangs its process between a first and a last button; a form
    // without `menus` has no menu bar.
    AccessibleForm(const QString& title, int extraButtons, bool freezing, bool menus = true)
    {
        QAccessible::installFactory(formAccessible);
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        if (menus)
            addMenus(layout);
        if (freezing) {
            layout->addWidget(new QPushButton(QStringLiteral("Before")));
            layout->addWidget(new FreezingElement);
            layout->addWidget(new QPushButton(QStringLiteral("After")));
            return;
        }
        addForm(layout, extraButtons);
    }

private:
    void addMenus(QVBoxLayout* layout)
    {
        auto* menus = new QMenuBar(this);
        layout->setMenuBar(menus);
        QMenu* file = menus->addMenu(QStringLiteral("File"));
        file->addAction(QStringLiteral("New"), QKeySequence(QStringLiteral("Ctrl+N")), [] {});
        file->addAction(QStringLiteral("Save"))->setEnabled(false);
        file->addMenu(QStringLiteral("Recent"))->addAction(QStringLiteral("notes.txt"));
        menus->addMenu(QStringLiteral("Edit"))->addAction(QStringLiteral("Copy"));
    }

    void addForm(QVBoxLayout* layout, int extraButtons)
    {
        auto* send = new QPushButton(QStringLiteral("Send"));
        layout->addWidget(send);
        auto* status = new QLabel(QStringLiteral("Not sent"));
        layout->addWidget(status);
        QObject::connect(send, &QPushButton::clicked, status,
                         [status, sent = 0]() mutable { status->setText(QStringLiteral("Sent %1").arg(++sent)); });
        auto* name = new QLineEdit;
        name->setAccessibleName(QStringLiteral("Name"));
        layout->addWidget(name);
        auto* echo = new QLabel(QStringLiteral("Notes:"));
        layout->addWidget(new TypedField(echo));
        layout->addWidget(echo);
        auto* remember = new QCheckBox(QStringLiteral("Remember"));
        remember->setChecked(true);
        layout->addWidget(remember);
        layout->addWidget(new QCheckBox(QStringLiteral("Notify")));
        auto* remove = new QPushButton(QStringLiteral("Delete"));
        remove->setEnabled(false);
        layout->addWidget(remove);
        layout->addWidget(new QLabel(QString(80, QLatin1Char('x'))));
        layout->addWidget(new QLabel(QStringLiteral("    ")));
        // A container without a name: what it holds stands at its level.
        auto* box = new QWidget;
        auto* inner = new QVBoxLayout(box);
        inner->addWidget(new QPushButton(QStringLiteral("Nested")));
        layout->addWidget(box);
        layout->addWidget(new BareElement);
        if (extraButtons == 0)
            return;
        auto* grid = new QWidget;
        auto* cells = new QGridLayout(grid);
        for (int n = 0; n < extraButtons; ++n)
            cells->addWidget(new QPushButton(QStringLiteral("Button %1").arg(n + 1)), n / 25, n % 25);
        layout->addWidget(grid);
    }
};

} // namespace mirovanti::test
