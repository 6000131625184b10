#pragma once

#include <QRegularExpression>
#include <QTest>

// The warnings QML writes when a screen or a route is broken for the user: a script error, a
// type or singleton that could not be registered, a binding loop, a value of the wrong type, a
// component that failed to load, a view left half built when the engine went.
inline const QRegularExpression &qmlWarningPattern() {
    static const QRegularExpression pattern(QStringLiteral(
        "TypeError|ReferenceError|SyntaxError|RangeError|Cannot install|is not defined|is not a type|"
        "[Bb]inding loop|Unable to assign|Cannot assign|Cannot read property|QQmlComponent|"
        "Component is not ready|module \".*\" is not installed|being created at engine destruction"));
    return pattern;
}

// Called from a test's init(): any such warning while a test function runs fails it.
inline void failOnQmlWarnings() {
    QTest::failOnWarning(qmlWarningPattern());
}
