/*
 * Ties each module interface to the name its module is loaded by; both answer null when that
 * fails.
 */
#include "core/platform/barcode_module.h"
#include "core/platform/late_module.h"
#include "core/platform/media_module.h"

namespace tallimor {

BarcodeModule* barcodeModule(QString* why) { return lateModule<BarcodeModule>(QStringLiteral("tallimor_barcodes"), why); }

MediaModule* mediaModule(QString* why) { return lateModule<MediaModule>(QStringLiteral("tallimor_multimedia"), why); }

}  // namespace tallimor
