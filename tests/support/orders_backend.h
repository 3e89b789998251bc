#pragma once

#include "support/fake_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <numeric>
#include <functional>

namespace tallimor::test {

// A back end that keeps the bills posted to it, on a FakeBackend: POST
// /api/orders stores, GET /api/orders lists, PUT /api/orders/<id>[/status]
// changes a stored bill and DELETE /api/orders/<id> removes one (404 for an
// id it does not hold).
//   lenient: stores every post, even one it holds already;
//   honoursKeys: a post under an Idempotency-Key it stored a bill for before
//   stores nothing and is answered as that bill's post was;
//   strict: answers 409 "Duplicate entry" for a number it holds;
//   renumber: stores bill n as B-<100 + n> and answers final_order_number;
//   answerIds: the post's answer carries the stored id;
//   dropAfterStore: the next so many posts are stored and their answers lost;
//   dropPosts: the next so many posts are neither stored nor answered;
//   refusePosts: the next so many posts are refused for good (422), not stored;
//   dropChanges: the next so many changes are neither applied nor answered
//   (the till stopped while they travelled);
//   dropChangeAnswers: the next so many changes are applied and their answers lost;
//   refuseChanges: changes are refused for good (422 "The bill is closed");
//   loseLists: list reads are lost (the connection drops);
//   statusByItsRoute: a bill's status changes only by PUT .../status.
// A list read answers the newest bills, as many as its `limit` asks (all
// when it names none), in the order they were stored.
class OrdersBackend {
 public:
  bool strict = false;
  bool honoursKeys = false;
  bool renumber = false;
  bool answerIds = true;
  int dropAfterStore = 0;
  int dropPosts = 0;
  int refusePosts = 0;
  int dropChanges = 0;
  int dropChangeAnswers = 0;
  bool refuseChanges = false;
  bool loseLists = false;
  bool statusByItsRoute = false;
  // Runs when a post arrives, before it is stored (a cashier acting meanwhile).
  std::function<void(const QJsonObject& posted)> onPost;
  // Runs when a change of a stored bill arrives, before it is applied.
  std::function<void(const RecordedRequest& change)> onChange;

  explicit OrdersBackend(FakeBackend& b) : b_(b) {
    b_.off("GET", "/api/orders");
    b_.off("POST", "/api/orders");
    b_.setFallback([this](const RecordedRequest& r) { return answer(r); });
  }

  QJsonArray stored() const { return stored_; }
  // How many stored bills came from the bill made with `localId`.
  int copiesOf(const QJsonValue& localId) const {
    int n = 0;
    for (const QJsonValue& v : stored_) n += v.toObject().value("local_id") == localId;
    return n;
  }
  QString statusOf(const QJsonValue& localId) const {
    QString s;
    for (const QJsonValue& v : stored_)
      if (v.toObject().value("local_id") == localId) s = v.toObject().value("status").toString();
    return s;
  }
  int posts() const { return b_.requestsTo("POST", "/api/orders").size(); }

  // A bill another till made: stored as the back end holds it.
  void hold(const QJsonObject& bill) { stored_.append(bill); }
  // Another till deleted the bill (or changed it) in the back office.
  void deleteElsewhere(qint64 id) {
    for (qsizetype i = 0; i < stored_.size(); ++i)
      if (stored_[i].toObject().value("id").toInteger() == id) return stored_.removeAt(i);
  }
  void changeElsewhere(qint64 id, const std::function<void(QJsonObject&)>& change) {
    for (qsizetype i = 0; i < stored_.size(); ++i) {
      if (stored_[i].toObject().value("id").toInteger() != id) continue;
      QJsonObject o = stored_[i].toObject();
      change(o);
      stored_[i] = o;
    }
  }

  // What a list read asking for `limit` bills answers.
  QJsonArray newest(int limit) const {
    if (stored_.size() <= limit) return stored_;
    QList<qsizetype> order(stored_.size());
    std::iota(order.begin(), order.end(), 0);
    // Creation texts sort as their times do.
    std::stable_sort(order.begin(), order.end(), [this](qsizetype a, qsizetype b) {
      const QJsonObject x = stored_[a].toObject(), y = stored_[b].toObject();
      const QString xt = x.value("created_at").toString(), yt = y.value("created_at").toString();
      return xt != yt ? xt > yt : x.value("id").toInteger() > y.value("id").toInteger();
    });
    order.resize(limit);
    std::sort(order.begin(), order.end());
    QJsonArray out;
    for (qsizetype i : order) out.append(stored_[i]);
    return out;
  }

 private:
  ScriptedResponse answer(const RecordedRequest& r) {
    static const QRegularExpression change(QStringLiteral("^/api/orders/(\\d+)(/status)?$"));
    if (r.method == "GET" && r.path == "/api/orders")
      {
      bool limited = false;
      const int limit = r.query.queryItemValue("limit").toInt(&limited);
      return loseLists ? ScriptedResponse::dropped() : ScriptedResponse::json(limited ? newest(limit) : stored_);
    }
    if (r.method == "POST" && r.path == "/api/orders") return post(r.json().toObject(), r.header("Idempotency-Key"));
    const auto m = change.match(r.path);
    if (r.method == "DELETE" && m.hasMatch() && !m.hasCaptured(2)) {
      for (qsizetype i = 0; i < stored_.size(); ++i) {
        if (QString::number(stored_[i].toObject().value("id").toInteger()) != m.captured(1)) continue;
        stored_.removeAt(i);
        return ScriptedResponse::json(200, QJsonObject{{"message", "Order deleted"}});
      }
    }
    if (r.method == "PUT" && m.hasMatch()) {
      if (onChange) onChange(r);
      if (refuseChanges) return ScriptedResponse::json(422, QJsonObject{{"error", "The bill is closed"}});
      if (dropChanges > 0) {
        --dropChanges;
        return ScriptedResponse::dropped();
      }
      for (qsizetype i = 0; i < stored_.size(); ++i) {
        QJsonObject o = stored_[i].toObject();
        if (QString::number(o.value("id").toInteger()) != m.captured(1)) continue;
        const QJsonObject body = r.json().toObject();
        for (auto it = body.begin(); it != body.end(); ++it) {
          if (statusByItsRoute && it.key() == "status" && !m.hasCaptured(2)) continue;
          o.insert(it.key(), it.value());
        }
        stored_[i] = o;
        if (dropChangeAnswers > 0) {
          --dropChangeAnswers;
          return ScriptedResponse::dropped();
        }
        return ScriptedResponse::json(o);
      }
    }
    return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
  }

  ScriptedResponse post(QJsonObject bill, const QByteArray& key) {
    if (onPost) onPost(bill);
    if (dropPosts > 0) {
      --dropPosts;
      return ScriptedResponse::dropped();
    }
    if (refusePosts > 0) {
      --refusePosts;
      return ScriptedResponse::json(422, QJsonObject{{"error", "Bill is not valid"}});
    }
    if (honoursKeys && !key.isEmpty() && answered_.contains(key)) {
      if (dropAfterStore > 0) {
        --dropAfterStore;
        return ScriptedResponse::dropped();
      }
      return answered_.value(key);
    }
    const QString number = bill.value("order_number").toString();
    if (strict) {
      for (const QJsonValue& v : stored_) {
        if (v.toObject().value("sent_number").toString() != number) continue;
        return ScriptedResponse::json(
            409, QJsonObject{{"error", "Database error"},
                             {"details", QStringLiteral("Duplicate entry '%1' for key 'order_number'").arg(number)}});
      }
    }
    const int id = 500 + int(stored_.size()) + 1;
    QJsonObject kept = bill;
    kept.insert("local_id", bill.value("id"));
    kept.insert("sent_number", number);
    kept.insert("id", id);
    if (renumber) kept.insert("order_number", QStringLiteral("B-%1").arg(100 + stored_.size() + 1));
    stored_.append(kept);
    QJsonObject body;
    if (answerIds) body.insert("id", id);
    if (renumber) body.insert("final_order_number", kept.value("order_number"));
    const ScriptedResponse answer = ScriptedResponse::json(201, body);
    if (!key.isEmpty()) answered_.insert(key, answer);
    if (dropAfterStore > 0) {
      --dropAfterStore;
      return ScriptedResponse::dropped();
    }
    return answer;
  }

  FakeBackend& b_;
  QJsonArray stored_;
  QHash<QByteArray, ScriptedResponse> answered_;
};

}  // namespace tallimor::test
