#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>

// The first object called `name` below `root`, searching both the visual tree and the object
// tree (popups live only in the latter).
inline QObject *findNamed(QObject *root, const QString &name) {
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems())
            if (QObject *found = findNamed(child, name))
                return found;
    }
    for (QObject *child : root->children())
        if (QObject *found = findNamed(child, name))
            return found;
    return nullptr;
}
