/*
 * Keeps one program-wide table of route factories, filled by `define` and read by `named`.
 */
#include "core/widgets/routes.h"

#include <QHash>
#include <stdexcept>

namespace tallimor::routes {

namespace {
QHash<QString, RouteFactory>& table() {
  // Built on first use, so definitions made during static initialisation find it ready.
  static QHash<QString, RouteFactory> t;
  return t;
}
}  // namespace

void define(const QString& name, RouteFactory factory) { table().insert(name, std::move(factory)); }

ScreenBuilder named(ProviderContainer& ref, const QString& name, const RouteArgs& args) {
  const auto it = table().constFind(name);
  // An unknown name throws only when the builder runs.
  if (it == table().constEnd())
    return [name](Navigator&) -> QWidget* {
      throw std::logic_error("No screen is defined for the route " + name.toStdString());
    };
  return (*it)(ref, args);
}

}  // namespace tallimor::routes
