pragma Singleton
import QtQuick

// What the message bar and the bottom sheets tell each other. The bar shows its messages above
// every sheet and dialog; while a bottom sheet is shown the bar stands at the window's bottom
// edge, and the sheet moves up by the room the message takes so that it covers none of the
// sheet's controls.
QtObject {
    // Bottom sheets shown now.
    property int sheetsShown: 0
    // The height the message shown takes at the window's bottom edge, with a gap above it; 0
    // while none shows.
    property real height: 0
}
