#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <optional>

namespace tallimor::demo {

// The stored booking a new one clashes with, if any.
//
// The demo's booking route asks only this (the program hands it over at
// start), and this asks the program's one clash rule for halls (past midnight, touching slots free, unreadable
// neighbours skipped). A booking without a readable date or times is refused.
std::optional<QJsonObject> demoHallClash(const QJsonArray& bookings, const QJsonObject& candidate);

}  // namespace tallimor::demo
