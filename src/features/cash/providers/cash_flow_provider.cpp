/*
 * Turns the stored cash-flow texts into a sorted list of entries. loadEntries takes the string
 * list from the preferences store, parses each text and hands the object to fromMap, which throws
 * at the first field that does not fit. The new list is published only once the whole of it has
 * been read, because an exception leaves the loop before setState and the state then stays as it
 * was.
 */
#include "features/cash/providers/cash_flow_provider.h"

#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "features/orders/models/order_model.h"

#include <QJsonDocument>
#include <algorithm>
#include <stdexcept>

namespace tallimor {
namespace {

QString requiredText(const QJsonObject& m, const char* key) {
  const QJsonValue v = m.value(QLatin1String(key));
  if (!v.isString()) throw std::runtime_error(std::string("cash-flow entry without a text ") + key);
  return v.toString();
}

}  // namespace

CashFlowEntry CashFlowEntry::fromMap(const QJsonObject& m) {
  CashFlowEntry e;
  e.id = requiredText(m, "id");
  e.type = requiredText(m, "type");
  e.category = requiredText(m, "category");
  const QJsonValue amount = m.value(QStringLiteral("amount"));
  if (!amount.isUndefined() && !amount.isNull() && !amount.isDouble())
    throw std::runtime_error("cash-flow amount is not a number");
  e.amount = amount.toDouble(0);
  const QJsonValue description = m.value(QStringLiteral("description"));
  if (!description.isUndefined() && !description.isNull() && !description.isString())
    throw std::runtime_error("cash-flow description is not a text");
  e.description = description.toString();
  const std::optional<QDateTime> date = readDateTime(QJsonValue(requiredText(m, "date")));
  if (!date) throw std::runtime_error("cash-flow date cannot be read");
  e.date = *date;
  return e;
}

void CashFlowNotifier::loadEntries() {
  try {
    const QStringList texts =
        PreferencesStore::instance()->getStringList(kKey).value_or(QStringList());
    QList<CashFlowEntry> entries;
    for (const QString& t : texts) {
      const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8());
      if (!doc.isObject()) throw std::runtime_error("cash-flow entry is not a JSON object");
      entries.append(CashFlowEntry::fromMap(doc.object()));
    }
    // Stable, so that entries with the same date keep the order in which they were stored.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CashFlowEntry& a, const CashFlowEntry& b) { return a.date > b.date; });
    setState(std::move(entries));
  } catch (const std::exception&) {
  }
}

const Provider<CashFlowNotifier> cashFlowProvider{
    QStringLiteral("cashFlowProvider"), [](ProviderContainer&) { return std::make_shared<CashFlowNotifier>(); }};

}  // namespace tallimor
