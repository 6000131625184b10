#include "core/async_value.h"

#include <stdexcept>

