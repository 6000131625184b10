#pragma once

#include "core/providers.h"
#include "support/temp_home.h"

#include <memory>

// The app's container over a private database, signed in (or not) through `Auth`.
template <typename Auth> struct ContainerRig {
    TempHome home;
    Auth auth;
    std::unique_ptr<AppContainer> container;

    ContainerRig() {
        AppContainer::Options o;
        o.databasePath = home.databasePath();
        o.authService = &auth;
        container = std::make_unique<AppContainer>(std::move(o));
    }
};
