#pragma once

#include <QJSEngine>
#include <QPointer>

class QQmlEngine;

// The one object of type T that this run's views share: the run (start-up, or a test) sets it
// before the first view compiles, and keeps it alive while the views run. QML reaches it as the
// declared singleton of T, whose create() hands it out; objects that QML makes (view models)
// take it with get(). A destroyed object is never handed out.
template <typename T> class RunInstance {
public:
    static void set(T *object) {
        s_object = object;
        // The run owns it, not the engines that hand it out.
        if (object)
            QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    }
    static T *get() { return s_object.data(); }
    // The singleton factory of T.
    static T *create(QQmlEngine *, QJSEngine *) { return get(); }

private:
    static inline QPointer<T> s_object;
};
