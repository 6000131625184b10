/*
 * Gives the abstract bell player its virtual destructor, defined out of line.
 */
#include "core/bell_player_backend.h"

BellPlayerBackend::~BellPlayerBackend() = default;
