#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>

// The first object called `name` below `root`, searching both the visual tree and the object
// tree (popups live only in the latter). A child item that is also a child object is searched
// once: searched twice at every level, a deep view would cost twice as much per level.
inline QObject *findNamed(QObject *root, const QString &name) {
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    auto *item = qobject_cast<QQuickItem *>(root);
    if (item) {
        for (QQuickItem *child : item->childItems())
            if (QObject *found = findNamed(child, name))
                return found;
    }
    for (QObject *child : root->children()) {
        auto *childItem = qobject_cast<QQuickItem *>(child);
        if (item && childItem && childItem->parentItem() == item)
            continue;
        if (QObject *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}
