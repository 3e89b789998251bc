#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <functional>
#include <optional>
#include <vector>

namespace tallimor::demo {

// Local time as the demo records carry it: ISO-8601 with milliseconds, no zone.
QString isoLocalTime(const QDateTime& at);

// A whole number written in a text ("12", "-3"); nullopt for anything else.
std::optional<qint64> parseWholeNumber(const QString& text);

// One request as the demo route tables read it.
struct DemoCall {
  DemoCall(const QString& method, QString path, QJsonValue body, const QDateTime& at);

  QString method;        // upper case
  QString path;          // as given, still percent-encoded
  QStringList rawParts;  // path split at "/", still encoded
  QStringList segments;  // the same parts, each percent-decoded on its own
  QJsonValue body;
  QUrlQuery query;       // the address's query, when the caller sent one
  QString now;           // local time of the request, ISO-8601 with milliseconds, no zone

  QString decodedPart(qsizetype i) const { return segments.value(i); }
  std::optional<qint64> lastSegmentId() const {
    return segments.isEmpty() ? std::nullopt : parseWholeNumber(segments.last());
  }
  // The body as a JSON object; throws when it is none.
  QJsonObject bodyMap() const;
};

// A demo answer: a status and a JSON body.
struct DemoAnswer {
  int status = 200;
  QJsonValue data;
};

// One row of a demo route table. A row answers when its method (any when
// `methods` is empty) and its path test match; an answer of nullopt sends the
// search on to the next row.
struct DemoRoute {
  std::function<bool(const DemoCall&)> matches;
  QStringList methods;
  std::function<std::optional<DemoAnswer>(const DemoCall&)> answer;
};

// The answer of the first row that takes the call; nullopt when none does.
// Failures of a row pass to the caller.
std::optional<DemoAnswer> dispatch(const std::vector<DemoRoute>& routes, const DemoCall& call);

std::function<bool(const DemoCall&)> pathEndsWith(const QString& text);
std::function<bool(const DemoCall&)> pathContains(const QString& text);

// The answer of the shared client's route table (the one DemoDioInterceptor
// uses); nullopt when no row takes the call. Failures of a row pass on.
std::optional<DemoAnswer> answerSharedRoute(const DemoCall& call);

// What a call no route takes gets: 404 with an `error` that names it, so a
// caller never reads a made-up success.
DemoAnswer unknownRoute(const DemoCall& call);

// The routes of the shop's day-to-day records that the first table lacks
// (wallets, tables, attendance, cash counts, settings, support, queues ...).
void addShopRoutes(std::vector<DemoRoute>& routes);

}  // namespace tallimor::demo
