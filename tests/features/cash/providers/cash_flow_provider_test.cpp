/*
 * Writes entry texts to preferences, reads them back through the cash-flow provider and checks the
 * resulting list: newest first, and empty as soon as one entry cannot be read.
 */
#include "features/cash/providers/cash_flow_provider.h"

#include "core/state/provider_container.h"
#include "support/app_test.h"

#include <QJsonDocument>

namespace tallimor {
namespace {

class CashFlowTest : public test::AppTest {
 protected:
  // A new container for each call makes the provider read the texts just written, not an earlier
  // state. The list is returned by value, so it outlives the container.
  QList<CashFlowEntry> entriesFrom(const QStringList& texts) {
    prefs().setStringList(CashFlowNotifier::kKey, texts);
    ProviderContainer ref;
    return ref.read(cashFlowProvider).state();
  }
  static QString entry(const QString& id, const QString& date, const QJsonValue& amount = 10) {
    QJsonObject o{{"id", id}, {"type", "income"}, {"category", "Sales"}, {"date", date}};
    // Passing Undefined leaves the field out altogether, which reads as an amount of 0.
    if (!amount.isUndefined()) o.insert("amount", amount);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
  }
};

TEST_F(CashFlowTest, EntriesAreNewestFirstAndOneBrokenEntryEmptiesTheList) {
  EXPECT_TRUE(entriesFrom({}).isEmpty());

  const QList<CashFlowEntry> sorted = entriesFrom({entry("mon", "2025-06-02T09:00:00"),
                                                   entry("wed", "2025-06-04T09:00:00"),
                                                   entry("tue", "2025-06-03T09:00:00", QJsonValue::Undefined)});
  ASSERT_EQ(sorted.size(), 3);
  EXPECT_EQ(sorted[0].id, "wed");
  EXPECT_EQ(sorted[1].id, "tue");
  EXPECT_EQ(sorted[1].amount, 0);
  EXPECT_EQ(sorted[2].id, "mon");

  // A missing amount is accepted, but the text "12" is not; the last entry has no id.
  const QStringList broken{QStringLiteral("not json"), entry("x", "not a date"), entry("y", "2025-06-02", "12"),
                           QStringLiteral(R"({"type":"income","category":"c","date":"2025-06-02T09:00:00"})")};
  for (const QString& bad : broken) {
    QStringList texts;
    for (int i = 0; i < 10; ++i) texts << entry(QString::number(i), "2025-06-02T09:00:00");
    // Good entries stand on both sides, four before and six after, so neither part may survive.
    texts.insert(4, bad);
    EXPECT_TRUE(entriesFrom(texts).isEmpty()) << bad.toStdString();
  }
}

}  // namespace
}  // namespace tallimor
