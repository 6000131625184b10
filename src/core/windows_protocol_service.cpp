/*
 * Both functions hand out the same process-wide object.
 */
#include "core/windows_protocol_service.h"

WindowsProtocolService &WindowsProtocolService::instance() {
    // Built on the first call; concurrent callers wait until it is ready.
    static WindowsProtocolService service;
    return service;
}

WindowsProtocolService &windowsProtocolService() { return WindowsProtocolService::instance(); }
