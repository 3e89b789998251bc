/*
 * Turns a request into a DemoCall and walks a route table in order until a row gives an answer.
 * Path tests compare the path as it was sent, still encoded, while handlers can read ids from the
 * decoded segments. Errors thrown by a row are not caught here.
 */
#include "core/network/demo/demo_routing.h"

#include "core/network/demo/demo_database.h"

#include <QRegularExpression>
#include <QUrl>

namespace tallimor::demo {

QString isoLocalTime(const QDateTime& at) { return at.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")); }

std::optional<qint64> parseWholeNumber(const QString& text) {
  static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
  if (!whole.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  // The pattern also lets through digit runs too long for 64 bits; toLongLong clears ok for those
  // and they become nullopt.
  const qint64 n = text.toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

// rawParts is split from the member path, since p has been moved from by then, so path must stay
// declared before rawParts.
DemoCall::DemoCall(const QString& m, QString p, QJsonValue b, const QDateTime& at)
    : method(m.toUpper()),
      path(std::move(p)),
      rawParts(path.split(QLatin1Char('/'))),
      body(std::move(b)),
      now(isoLocalTime(at)) {
  // Split before decoding, so an encoded "/" inside an id stays in its segment.
  for (const QString& part : rawParts) segments.append(QUrl::fromPercentEncoding(part.toUtf8()));
}

QJsonObject DemoCall::bodyMap() const {
  if (!body.isObject()) throw DemoStoreError(QStringLiteral("The request body is not a JSON object"));
  return body.toObject();
}

std::optional<DemoAnswer> dispatch(const std::vector<DemoRoute>& routes, const DemoCall& call) {
  for (const DemoRoute& route : routes) {
    // The method first: a path test may read the store.
    if (!route.methods.isEmpty() && !route.methods.contains(call.method)) continue;
    if (!route.matches(call)) continue;
    if (auto answer = route.answer(call)) return answer;
  }
  return std::nullopt;
}

std::function<bool(const DemoCall&)> pathEndsWith(const QString& text) {
  // The text is captured by copy, because the test runs long after the caller's argument may be
  // gone.
  return [text](const DemoCall& c) { return c.path.endsWith(text); };
}

DemoAnswer unknownRoute(const DemoCall& call) {
  return {404, QJsonObject{{QStringLiteral("error"),
                            QStringLiteral("The demo has no answer for ") + call.method + QLatin1Char(' ') + call.path}}};
}

std::function<bool(const DemoCall&)> pathContains(const QString& text) {
  return [text](const DemoCall& c) { return c.path.contains(text); };
}

}  // namespace tallimor::demo
