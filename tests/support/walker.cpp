/*
 * Finds items in a Qt Quick window by object name or text, and drives the window with mouse, wheel
 * and key events as a user would. A lookup walks the visual and the object tree afresh, and the
 * searches by name or text keep what passes isShown. The wait functions repeat a lookup through
 * waitFor, which turns the event loop between tries, and the taps stand on them: find, hold still,
 * then click at the centre. A pointer handed back is good only as long as the scene keeps that
 * item. A small event filter at the end counts the pointer input a window receives.
 */
#include "support/walker.h"

#include "support/type_text.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The visual item that stands for an object: the item itself, or a popup's content.
QQuickItem *itemOf(QObject *object) {
    // The cast comes first because a control is an item and has a contentItem too: it has to stand
    // for itself, not for its content.
    if (auto *item = qobject_cast<QQuickItem *>(object))
        return item;
    if (!object)
        return nullptr;
    // A popup is not an item, so its place and size are read from its content. An object without
    // this property gives null, which isShown turns down.
    const QVariant content = object->property("contentItem");
    return content.isValid() ? content.value<QQuickItem *>() : nullptr;
}

// Visits the visual tree and the object tree below root (popups live only in the latter), each
// object once, until visit returns true.
bool visit(QObject *root, const std::function<bool(QObject *)> &visitFn, QSet<QObject *> *seen) {
    // An item is often both a visual and an object child of the same parent. Without `seen` its
    // whole subtree would be walked again at each such level.
    if (!root || seen->contains(root))
        return false;
    seen->insert(root);
    // Parents come before their children, so a search that stops at the first match gets the
    // outermost one on a path.
    if (visitFn(root))
        return true;
    if (auto *item = qobject_cast<QQuickItem *>(root))
        for (QQuickItem *child : item->childItems())
            if (visit(child, visitFn, seen))
                return true;
    // This runs over the live child list, so a visitor must not create, delete or reparent
    // objects.
    for (QObject *child : root->children())
        if (visit(child, visitFn, seen))
            return true;
    return false;
}

} // namespace

Walker::Walker(QQuickWindow *window) : m_window(window), m_pointer(window) {}

bool Walker::isShown(const QQuickItem *item) const {
    // isVisible already takes hidden parents into account; opacity does not, hence the climb
    // below.
    if (!item || !m_window || item->window() != m_window || !item->isVisible())
        return false;
    // Only an item with neither width nor height is turned down: 200 x 0 passes, 0 x 0 does not.
    if (item->width() <= 0 && item->height() <= 0)
        return false;
    const QPointF centre = centreOf(item);
    // The centre decides, since taps land there. An item 40 high with its top at y = -15 has its
    // centre at 5 and passes; at -25 the centre is -5 and it fails.
    if (!QRectF(QPointF(0, 0), QSizeF(m_window->size())).contains(centre))
        return false;
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (at->opacity() <= 0.01)
            return false;
        // A row scrolled beyond a clipping list's edge may still lie inside the window, so each
        // clipping parent must hold the centre too.
        if (at != item && at->clip() && !at->mapRectToScene(at->boundingRect()).contains(centre))
            return false;
    }
    return true;
}

namespace {

// The topmost item under `root` that draws at `point` (window coordinates): children in the
// order they are drawn, last first, each above its parent.
QQuickItem *topDrawingAt(QQuickItem *root, const QPointF &point) {
    if (!root->isVisible() || root->opacity() <= 0.01)
        return nullptr;
    const QPointF local = root->mapFromScene(point);
    // Only a clipping item rules out its children here: without clip they may draw outside their
    // parent's box.
    if (root->clip() && !root->contains(local))
        return nullptr;
    QList<QQuickItem *> children = root->childItems();
    // The sort is stable so that siblings of equal z keep their order. A, B, C with z 0, 1, 0
    // become A, C, B and are tried as B, C, A.
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if (QQuickItem *found = topDrawingAt(*it, point))
            return found;
    // A bare Item that only groups others draws nothing, so it does not count as covering what
    // lies below.
    if (root->flags().testFlag(QQuickItem::ItemHasContents) && root->contains(local))
        return root;
    return nullptr;
}

} // namespace

QQuickItem *Walker::topAt(const QPointF &point) const {
    return m_window ? topDrawingAt(m_window->contentItem(), point) : nullptr;
}

bool Walker::isOnTop(const QQuickItem *item) const {
    if (!isShown(item))
        return false;
    // The topmost item is often a part of the wanted one, such as a button's label, so the climb
    // goes from there upwards.
    for (const QQuickItem *at = topAt(centreOf(item)); at; at = at->parentItem())
        if (at == item)
            return true;
    return false;
}

QPointF Walker::centreOf(const QQuickItem *item) {
    if (!item) {
        // qFail records the failure but does not by itself leave the function, so a point outside
        // the window is returned as well.
        QTest::qFail("Walker::centreOf: no item", __FILE__, __LINE__);
        return QPointF(-1, -1);
    }
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

namespace {
void failMissing(const QString &name) {
    QTest::qFail(qPrintable(QStringLiteral("never showed: ") + name), __FILE__, __LINE__);
}
} // namespace

QPointF Walker::centreOfNamed(const QString &name, QObject *under) const {
    if (QQuickItem *item = waitNamed(name, under))
        return centreOf(item);
    failMissing(name);
    return QPointF(-1, -1);
}

// Empty both for a missing item and for an empty text; waitTextOf fails the case when the item is
// missing.
QString Walker::textOf(const QString &name, QObject *under) const {
    const QQuickItem *item = named(name, under);
    return item ? item->property("text").toString() : QString();
}

QString Walker::waitTextOf(const QString &name, QObject *under) const {
    if (const QQuickItem *item = waitNamed(name, under))
        return item->property("text").toString();
    failMissing(name);
    return {};
}

// Unlike `named`, this also finds hidden objects and popups themselves; scrollTo needs that for
// items out of view.
QObject *Walker::object(const QString &name, QObject *under) const {
    QObject *root = under ? under : (m_window ? m_window->contentItem() : nullptr);
    QObject *found = nullptr;
    QSet<QObject *> seen;
    visit(
        root,
        [&](QObject *o) {
            if (o->objectName() != name)
                return false;
            found = o;
            return true;
        },
        &seen);
    return found;
}

QList<QQuickItem *> Walker::allNamed(const QString &name, QObject *under) const {
    QObject *root = under ? under : (m_window ? m_window->contentItem() : nullptr);
    QList<QQuickItem *> found;
    QSet<QObject *> seen;
    visit(
        root,
        [&](QObject *o) {
            if (o->objectName() == name) {
                QQuickItem *item = itemOf(o);
                // `seen` tells objects apart, not the items they stand for: a popup and its
                // content with the same name both lead to one item, listed once.
                if (isShown(item) && !found.contains(item))
                    found << item;
            }
            return false;
        },
        &seen);
    return found;
}

QQuickItem *Walker::named(const QString &name, QObject *under) const {
    return allNamed(name, under).value(0);
}

namespace {
QQuickItem *firstWithText(const Walker &walker, QObject *root,
                          const std::function<bool(const QString &)> &match) {
    QQuickItem *found = nullptr;
    QSet<QObject *> seen;
    visit(
        root,
        [&](QObject *o) {
            auto *item = qobject_cast<QQuickItem *>(o);
            if (!item)
                return false;
            const QVariant text = item->property("text");
            // A hidden match does not end the search. Where a button and its label carry the same
            // text, the button is met first.
            if (!text.isValid() || !match(text.toString()) || !walker.isShown(item))
                return false;
            found = item;
            return true;
        },
        &seen);
    return found;
}
} // namespace

QQuickItem *Walker::withText(const QString &text, QObject *under) const {
    return firstWithText(*this, under ? under : (m_window ? m_window->contentItem() : nullptr),
                         [&](const QString &t) { return t == text; });
}

QQuickItem *Walker::withTextContaining(const QString &part, QObject *under) const {
    return firstWithText(*this, under ? under : (m_window ? m_window->contentItem() : nullptr),
                         [&](const QString &t) { return t.contains(part); });
}

QQuickItem *Walker::waitNamed(const QString &name, QObject *under, int timeoutMs) const {
    QQuickItem *found = nullptr;
    return waitFor([&] { return (found = named(name, under)) != nullptr; }, timeoutMs) ? found : nullptr;
}

QQuickItem *Walker::waitText(const QString &text, QObject *under, int timeoutMs) const {
    QQuickItem *found = nullptr;
    return waitFor([&] { return (found = withText(text, under)) != nullptr; }, timeoutMs) ? found : nullptr;
}

QQuickItem *Walker::waitTextContaining(const QString &part, QObject *under, int timeoutMs) const {
    QQuickItem *found = nullptr;
    return waitFor([&] { return (found = withTextContaining(part, under)) != nullptr; }, timeoutMs) ? found
                                                                                                    : nullptr;
}

// Gone means no longer shown: hidden, scrolled out or destroyed. It is true at once for an item
// that has not appeared yet, so wait for it to show first.
bool Walker::waitGone(const QString &name, QObject *under, int timeoutMs) const {
    return waitFor([&] { return named(name, under) == nullptr; }, timeoutMs);
}

void Walker::tapAt(const QPointF &point) {
    const QPoint at = point.toPoint();
    QTest::mouseMove(m_window, at);
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, at);
}

bool Walker::waitStill(const QQuickItem *item, int timeoutMs) const {
    // A sheet that slides in moves its contents, and a popup that fades in takes no clicks
    // reliably until it is fully there: the place, the size and the opacity all hold still.
    QPointer<QQuickItem> target(const_cast<QQuickItem *>(item));
    QRectF last;
    qreal lastOpacity = -1;
    QElapsedTimer still;
    return waitFor(
        [&] {
            // The event loop turns between looks and may delete the item; the QPointer then reads
            // null. A null item never counts as still, so the wait runs out and gives false.
            if (!target || !isShown(target)) {
                still.invalidate();
                return false;
            }
            const QRectF box = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
            // A popup's fade may run on a parent, so the opacities up the chain are multiplied.
            qreal opacity = 1;
            for (const QQuickItem *at = target; at; at = at->parentItem())
                opacity *= at->opacity();
            // The first look only records; after that, each change restarts the clock, so kStillMs
            // must pass without one.
            if (!still.isValid() || box != last || opacity != lastOpacity) {
                last = box;
                lastOpacity = opacity;
                still.start();
                return false;
            }
            return still.elapsed() >= kStillMs;
        },
        timeoutMs);
}

QString Walker::focusName() const {
    const QQuickItem *at = focus();
    return at ? at->objectName() : QStringLiteral("no focus");
}

bool Walker::tap(QQuickItem *item) {
    QPointer<QQuickItem> target(item);
    if (!waitStill(target) || !target)
        return false;
    // The centre is read after the wait, where the item came to rest. The click goes to the
    // window, so whatever lies on top at that point receives it.
    tapAt(centreOf(target));
    return true;
}

bool Walker::tapNamed(const QString &name, QObject *under) {
    return tap(waitNamed(name, under));
}

bool Walker::tapText(const QString &text, QObject *under) {
    return tap(waitText(text, under));
}

QQuickItem *Walker::scrollTo(const QString &name, QObject *under) {
    for (int step = 0; step < 60; ++step) {
        if (QQuickItem *shown = named(name, under))
            return shown;
        QQuickItem *item = itemOf(object(name, under));
        QQuickItem *view = item ? item->parentItem() : nullptr;
        // `inherits` also accepts subclasses such as ListView. The climb starts at the item's
        // parent, so a list sought by name is scrolled within an outer view, not in itself.
        while (view && !view->inherits("QQuickFlickable"))
            view = view->parentItem();
        // With no such item yet, or no shown view around it, there is nothing to scroll and only
        // waiting can help.
        if (!view || !isShown(view))
            return waitNamed(name, under);
        // Down when the item lies below the view's middle, up when above.
        const qreal itemY = item->mapToItem(view, QPointF(0, item->height() / 2)).y();
        // 120 is one notch of a common wheel, and a negative delta moves down the content. In a
        // view 400 high, an item centred at 650 lies below 200, so the delta is -120.
        const int delta = itemY > view->height() / 2 ? -120 : 120;
        const QPointF at = centreOf(view);
        QWheelEvent wheel(at, m_window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_window, &wheel);
        // Gives the view time to move before the next look and the next choice of direction.
        QTest::qWait(30);
    }
    // The last notch may still be moving the view, so one short wait follows.
    return waitNamed(name, under, 1000);
}

void Walker::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(m_window, key, modifiers);
}

void Walker::type(const QString &text) {
    typeText(m_window, text);
}

QQuickItem *Walker::focus() const {
    return m_window ? m_window->activeFocusItem() : nullptr;
}

// Focus often sits on an inner part of a named control, so the parents' names count too.
bool Walker::focusIn(const QString &name) const {
    for (QQuickItem *at = focus(); at; at = at->parentItem())
        if (at->objectName() == name)
            return true;
    return false;
}

bool Walker::tabTo(const QString &name, bool backwards, int maxPresses) {
    // Looks before pressing, so a focus already in place costs no key. With maxPresses 3 there are
    // four looks, the last one after the third press.
    for (int i = 0; i < maxPresses; ++i) {
        if (focusIn(name))
            return true;
        key(backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return focusIn(name);
}

PointerEventCounter::PointerEventCounter(QQuickWindow *window) {
    if (window)
        window->installEventFilter(this);
}

bool PointerEventCounter::eventFilter(QObject *watched, QEvent *event) {
    // Moves are not counted: a tapAt adds two, its press and its release.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        ++m_count;
        break;
    default:
        break;
    }
    // The base filter returns false, so the events counted still reach the window.
    return QObject::eventFilter(watched, event);
}
