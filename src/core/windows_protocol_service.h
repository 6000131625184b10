#pragma once

// The place of the link-protocol registration. On this desktop the desktop entry registers the
// quillmere:// scheme when the app is installed, so there is nothing to do at run time.
class WindowsProtocolService {
public:
    static WindowsProtocolService &instance();

private:
    WindowsProtocolService() = default;
};

WindowsProtocolService &windowsProtocolService();
