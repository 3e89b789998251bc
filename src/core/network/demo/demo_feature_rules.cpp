/*
 * Keeps one process-wide set of rules, starting with neutral defaults, and hands that same set to
 * its readers.
 */
#include "core/network/demo/demo_feature_rules.h"

namespace tallimor::demo {
namespace {

FeatureRules& given() {
  static FeatureRules rules{[](const QJsonArray&, const QDate&) { return 0; },
                            [](const QJsonArray&, const QJsonObject&) { return std::optional<QJsonObject>(); }};
  return rules;
}

}  // namespace

void defineFeatureRules(FeatureRules rules) {
  // An empty function leaves the rule already held in place, so a caller may give only one.
  if (rules.boardOrdersOn) given().boardOrdersOn = std::move(rules.boardOrdersOn);
  if (rules.hallClash) given().hallClash = std::move(rules.hallClash);
}

const FeatureRules& featureRules() { return given(); }

}  // namespace tallimor::demo
