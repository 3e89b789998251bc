#pragma once

#include <QString>

namespace tallimor {

// How a change a person asked for ended: the back end took it, it waits on
// this device for the back end, or the back end refused it (with its words).
struct DeliveryAnswer {
  enum class Kind { Recorded, Queued, Refused };
  Kind kind = Kind::Refused;
  QString error;  // the refusal as plain text; empty otherwise

  static DeliveryAnswer recorded() { return {Kind::Recorded, {}}; }
  static DeliveryAnswer queued() { return {Kind::Queued, {}}; }
  static DeliveryAnswer refused(QString why) { return {Kind::Refused, std::move(why)}; }
  bool ok() const { return kind != Kind::Refused; }
};

// The one text for a change kept here until the back end can take it.
inline const QString kQueuedOnlyText = QStringLiteral("Saved on this device; will sync when online.");

}  // namespace tallimor
