#pragma once

#include "data/sync/auth_service.h"

#include <QCoreApplication>

// Stands in a signed-in user (or nobody) without a backend.
class FakeAuth : public AuthService {
public:
    std::optional<QString> userId;
    AuthStateSnapshot current() const override {
        AuthStateSnapshot s;
        s.configured = true;
        if (userId)
            s.user = AuthUser{*userId, std::nullopt};
        return s;
    }
};

// Delivers queued events (write events are posted), so a spy holds everything published so far.
inline void settleEvents() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
