#pragma once

#include "core/platform/share_service.h"

namespace tallimor {

// The desktop has no share sheet: a text goes to the clipboard for the person
// to paste where they want, a file is saved where they choose (its text is
// copied as well). Closing the save dialog is a dismissed share.
class DesktopShareService : public ShareService {
 public:
  QCoro::Task<Outcome> share(ShareRequest request) override;

  // The name a file is offered under: only letters, digits, ".", "-" and
  // "_", so a bill number never points the file into another folder.
  static QString safeFileName(const QString& name);
};

}  // namespace tallimor
