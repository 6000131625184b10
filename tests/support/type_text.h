#pragma once

#include <QString>
#include <QTest>
#include <QWindow>

// Types text into a window key by key (QTest::keyClicks takes widgets only).
inline void typeText(QWindow *window, const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(window, char(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Press, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}
