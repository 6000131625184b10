#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether the user is working the app by keyboard: true from a key press until the next press of
// a mouse button, touch or pen. The focus ring follows it, so that the focus a keyboard action
// hands on (a tab switch, a sheet closed with Escape, a choice made in a dropdown) shows its ring
// as Tab's does, while a click shows none. It watches every event of the application, ahead of
// the windows. QML reads it as the singleton `InputModality`.
class InputModality : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool keyboard READ keyboard NOTIFY keyboardChanged)

public:
    explicit InputModality(QObject *parent = nullptr);

    bool keyboard() const { return m_keyboard; }

signals:
    void keyboardChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setKeyboard(bool keyboard);

    // Until the first key press: the focus a window gives itself as it opens shows no ring.
    bool m_keyboard = false;
};
