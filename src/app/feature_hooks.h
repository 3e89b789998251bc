#pragma once

namespace tallimor {

// Gives core what it runs of the features: the synchroniser's table and the
// demo back end's rules. Once, before the first synchroniser or demo client
// is made.
void installFeatureHooks();

}  // namespace tallimor
