#pragma once

#include "support/fake_backend.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>

namespace tallimor::test {

// A creation route of a back end that honours Idempotency-Key: one record per
// key (a request without a key always makes a new one). `loseAnswers` tries
// are stored and then answered by a dropped connection, as when the reply is
// lost on the way back.
class KeyedCreations {
 public:
  KeyedCreations(FakeBackend& backend, QString method, QString path, qint64 firstId)
      : backend_(backend), method_(std::move(method)), path_(std::move(path)), nextId_(firstId) {
    backend.off(method_, path_);
    backend.setFallback([this](const RecordedRequest& r) { return answer(r); });
  }
  // A request arriving after the test's end must not reach a gone store.
  ~KeyedCreations() { backend_.setFallback({}); }
  KeyedCreations(const KeyedCreations&) = delete;
  KeyedCreations& operator=(const KeyedCreations&) = delete;

  int loseAnswers = 0;
  // Each answer comes only after this long, so a second press can meet the first on its way.
  int answerDelayMs = 0;
  int created() const { return created_; }

 private:
  ScriptedResponse answer(const RecordedRequest& r) {
    if (r.method != method_ || r.path != path_)
      return ScriptedResponse::json(404, QJsonObject{{QStringLiteral("error"), QStringLiteral("Not found")}});
    const QByteArray key = r.header("Idempotency-Key");
    qint64 id = 0;
    if (!key.isEmpty() && byKey_.contains(key)) {
      id = byKey_.value(key);
    } else {
      id = nextId_++;
      ++created_;
      if (!key.isEmpty()) byKey_.insert(key, id);
    }
    ScriptedResponse out = ScriptedResponse::dropped();
    if (loseAnswers > 0) {
      --loseAnswers;
    } else {
      QJsonObject body = r.json().toObject();
      body.insert(QStringLiteral("id"), id);
      out = ScriptedResponse::json(201, body);
    }
    out.delayMs = answerDelayMs;
    return out;
  }

  FakeBackend& backend_;
  QString method_;
  QString path_;
  qint64 nextId_;
  int created_ = 0;
  QHash<QByteArray, qint64> byKey_;
};

// The keys a back end that honours Idempotency-Key has taken on a write
// route: a request whose key it saw before changes nothing, and its answer
// says it was seen before.
class SeenKeys {
 public:
  // True when `r` carries a key taken before; else takes its key (if any).
  bool seenBefore(const RecordedRequest& r) {
    const QByteArray key = r.header("Idempotency-Key");
    if (key.isEmpty()) return false;
    if (keys_.contains(key)) return true;
    keys_.insert(key);
    return false;
  }
  static ScriptedResponse replayed(ScriptedResponse answer) {
    if (!answer.drop) answer.headers.append({QByteArrayLiteral("Idempotent-Replayed"), QByteArrayLiteral("true")});
    return answer;
  }
  void clear() { keys_.clear(); }

 private:
  QSet<QByteArray> keys_;
};

}  // namespace tallimor::test
