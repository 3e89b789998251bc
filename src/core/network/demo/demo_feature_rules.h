#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <optional>

namespace tallimor::demo {

// The till's own rules the demo back end answers by, so it refuses and
// counts what the till itself would. The program gives them at start.
struct FeatureRules {
  // How many of the back end's orders (JSON) the daily orders board lists on `day`.
  std::function<int(const QJsonArray& orders, const QDate& day)> boardOrdersOn;
  // The stored booking a new one clashes with, if any. Throws DemoStoreError
  // for a booking without a readable date or times.
  std::function<std::optional<QJsonObject>(const QJsonArray& bookings, const QJsonObject& candidate)> hallClash;
};

void defineFeatureRules(FeatureRules rules);
// Rules the program did not give count no orders and find no clash.
const FeatureRules& featureRules();

}  // namespace tallimor::demo
