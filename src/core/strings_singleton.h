#pragma once

#include "core/strings.h"

#include <QtQml/qqml.h>

// Declares Strings as the singleton `Strings` of the module. It lives apart from strings.h: the
// generated registration code includes each declaring header by its bare file name, and that
// one's name is also a system header's.
struct StringsSingleton {
    Q_GADGET
    QML_FOREIGN(Strings)
    QML_NAMED_ELEMENT(Strings)
    QML_SINGLETON

public:
    // The run's texts; without them, a new instance (Chinese) that the engine owns.
    static Strings *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
};
