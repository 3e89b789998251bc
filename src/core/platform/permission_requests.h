#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

namespace tallimor {

// The operating system's request for device permissions. This desktop grants
// nothing by asking, so the request does nothing; the layer keeps the place
// where a platform that asks would answer.
class PermissionRequests {
 public:
  static inline const QStringList kLaunchPermissions = {
      QStringLiteral("camera"),   QStringLiteral("bluetooth"), QStringLiteral("bluetoothConnect"),
      QStringLiteral("bluetoothScan"), QStringLiteral("location"), QStringLiteral("storage")};

  static QCoro::Task<void> request(QStringList permissions);
};

}  // namespace tallimor
