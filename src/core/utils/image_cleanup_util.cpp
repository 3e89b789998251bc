#include "core/utils/image_cleanup_util.h"

namespace tallimor {

// Placeholder: the receipt clean-up lands with the cache files work.
void ImageCleanupUtil::cleanupOldReceipts() {}

}  // namespace tallimor
