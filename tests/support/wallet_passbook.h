#pragma once

#include "support/fake_backend.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <functional>

namespace tallimor::test {

// One holder (wallet 5, customer 50). A request may be applied and its answer
// dropped, dropped before it is applied, or refused; `keys` records every
// Idempotency-Key that reached it. With `honourKeys` a key already applied is
// answered again without moving the balance, as the real back end does;
// without it every request moves money, which shows any resend. Its
// passbook lists each purchase with its bill and each refill with its mode
// and notes.
class Passbook {
 public:
  // Busy: turned away unread (429), so the move stays queued.
  enum class Fault { None, DropAfterApply, DropBeforeApply, Refuse, Unavailable, Busy };

  ScriptedResponse answer(const RecordedRequest& r) {
    if (r.path == "/api/sync-log") return ScriptedResponse::json(QJsonObject{});
    if (r.method == "GET" && r.path == "/api/wallet")
      return ScriptedResponse::json(
          QJsonArray{QJsonObject{{"id", 5}, {"customer_id", 50}, {"customer_name", "Asha"}, {"balance_after", balance}}});
    if (r.method == "GET" && r.path == "/api/wallet/transactions")
      return passbookDown ? ScriptedResponse::json(503, QJsonObject{}) : ScriptedResponse::json(entries);
    if (r.method != "POST") return ScriptedResponse::json(QJsonArray{});
    const QString key = QString::fromUtf8(r.header("Idempotency-Key"));
    keys.append(key);
    if (honourKeys && !key.isEmpty() && applied.contains(key)) return applied.value(key);
    const Fault fault = faults.isEmpty() ? Fault::None : faults.takeFirst();
    if (fault == Fault::DropBeforeApply) return ScriptedResponse::dropped();
    if (fault == Fault::Unavailable) return ScriptedResponse::json(503, QJsonObject{});
    if (fault == Fault::Busy) return ScriptedResponse::json(429, QJsonObject{});
    if (fault == Fault::Refuse)
      return ScriptedResponse::json(QJsonObject{{"success", false}, {"error", "Insufficient balance"}});
    const QJsonObject b = r.json().toObject();
    const double amount = b.value("amount").toDouble();
    if (r.path == "/api/wallet/pay") {
      balance -= amount;
      entries.append(QJsonObject{{"type", "PURCHASE"}, {"amount", amount}, {"bill_number", b.value("bill_number")}});
    } else {
      balance += amount;
      entries.append(QJsonObject{
          {"type", "REFILL"}, {"amount", amount}, {"payment_mode", b.value("payment_mode")}, {"notes", b.value("notes")}});
    }
    if (onApplied) onApplied();
    const ScriptedResponse done = r.path == "/api/wallet/pay"
                                      ? ScriptedResponse::json(QJsonObject{{"success", true}})
                                      : ScriptedResponse::json(QJsonObject{{"id", 5}, {"customer_id", 50}, {"balance_after", balance}});
    if (!key.isEmpty()) applied.insert(key, done);
    if (fault == Fault::DropAfterApply) return ScriptedResponse::dropped();
    return done;
  }

  double balance = 100;
  QJsonArray entries;
  QList<Fault> faults;
  QStringList keys;
  bool honourKeys = false;
  // The passbook cannot be read (503) while set.
  bool passbookDown = false;
  QHash<QString, ScriptedResponse> applied;
  std::function<void()> onApplied;
};

}  // namespace tallimor::test
