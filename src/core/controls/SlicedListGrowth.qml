import QtQuick

// Brings a ListModel that a Repeater shows to `count` entries. The Repeater makes a delegate as
// each entry comes, so the entries beyond those the model has are added only for a few
// milliseconds per turn of the event loop, the rest in the turns after: the ten tiles of a range's
// first ranking made at once held the window for 20 ms and more. Entries beyond `count` go at
// once. `entryAt(i)` gives what entry i holds, read when it is added.
Timer {
    id: growth

    required property ListModel target
    property var entryAt: index => ({})
    property int count: 0
    readonly property int sliceMs: 3

    function keep(n) {
        count = n;
        if (target.count > n)
            target.remove(n, target.count - n);
        step();
    }

    function step() {
        const start = Date.now();
        while (target.count < count) {
            target.append(entryAt(target.count));
            if (target.count < count && Date.now() - start >= sliceMs) {
                restart();
                return;
            }
        }
    }

    interval: 0
    repeat: false
    onTriggered: step()
}
