#pragma once

class QQmlEngine;

// What a process that runs the app's start-up or shows its views sets up: `main`, the
// benchmarks and the walk tests share it.

// At the start of main, before any other thread runs: local times then cost no look at the zone
// file each, and the bells play through GStreamer (the ffmpeg backend crashes on machines
// without an audio device; the backend is chosen once, by the first multimedia object).
void prepareProcessEnvironment();

// An engine that loads the app's views: where their module is.
void prepareQmlEngine(QQmlEngine &engine);
