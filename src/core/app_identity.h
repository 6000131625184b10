#pragma once

// Sets the organisation and application names that fix where the app keeps its files.
void setApplicationIdentity();

// What desktops show of a running app and match its windows by: the painted tomato as the icon of
// every window, and the desktop entry's name ("quillmere", for quillmere.desktop). Needs a
// QGuiApplication.
void setApplicationDesktopIdentity();
