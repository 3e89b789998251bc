#pragma once

#include "core/platform/preferences_store.h"
#include "core/utils/logging.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>

namespace tallimor {

// This till's number among the shop's tills (four digits), drawn once and
// kept with the device: what one till makes in the same millisecond as
// another is told apart by it.
inline QString tillId() {
  static const QString kKey = QStringLiteral("device_hold_till_id");
  static const QRegularExpression kept(QRegularExpression::anchoredPattern(QStringLiteral("[1-9][0-9]{3}")));
  auto prefs = PreferencesStore::instance();
  const QString stored = prefs->getString(kKey, QString());
  if (kept.match(stored).hasMatch()) return stored;
  const QString drawn = QString::number(QRandomGenerator::system()->bounded(1000, 10000));
  // Unwritten, the number still serves this run; the next run draws another.
  if (!prefs->setString(kKey, drawn)) TWARN(lcStorage) << "The till's number could not be kept";
  return drawn;
}

}  // namespace tallimor
