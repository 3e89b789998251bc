#include "core/services/startup_sanitizer.h"

namespace tallimor {

// Placeholder: the repair of the preferences file and the stranded write-ahead
// log lands with the durable local files work.
void StartupSanitizer::run() {}

}  // namespace tallimor
