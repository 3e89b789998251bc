#pragma once

namespace tallimor {

// Says how each named screen is built (see `core/widgets/routes.h`); the
// program and the screen tests call it once before any screen opens.
void defineAppRoutes();

}  // namespace tallimor
