/*
 * Carries out what follows once a bill is on disk: stock, the customer record, the counter's
 * reset, the receipt's figures and the wallet. runBillEffects drives it in that order, working
 * from the stored bill's own lines and totals while it empties the cart and the table, hold and
 * hall providers. Stock goes through moveStock, which has planStock work out the new figures
 * before they are handed to the notifiers. Errors thrown while stock moves or the customer record
 * is kept are logged and the run goes on. Customer sync, the credit reload and the wallet charge
 * are started without being awaited, so each catches its own exceptions.
 */
#include "features/checkout/logic/bill_effects.h"

#include "core/database/database_helper.h"
#include "core/platform/clock.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "core/utils/paise.h"
#include "features/checkout/logic/bill_record.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/counter/logic/counter_rules.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/customers/providers/customer_provider.h"
#include "features/loyalty/providers/loyalty_settings_provider.h"
#include "features/orders/providers/order_stock_effects.h"
#include "features/orders/providers/orders_provider.h"
#include "features/orders/providers/owed_stock_effects.h"
#include "features/products/models/category.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/modifiers_provider.h"
#include "features/products/providers/products_provider.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/providers/wallet_refunds.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QRegularExpression>
#include <cmath>
#include <exception>

namespace tallimor {

namespace {

const QString kWallet = QStringLiteral("Wallet");

QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

qint64 wholeNumber(const QJsonValue& v) {
  if (v.isDouble()) return qint64(v.toDouble());
  if (v.isString()) return qint64(v.toString().trimmed().toDouble());
  return 0;
}

double numberOf(const QVariant& v) {
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok ? d : 0;
}

// `changes` keeps the names in the order they first came, and `at` maps each name to its index
// there. The two must be passed together and nothing else may reorder the list.
void addTo(QList<QPair<QString, qint64>>& changes, QHash<QString, int>& at, const QString& name, qint64 by) {
  const auto found = at.constFind(name);
  if (found != at.cend()) {
    changes[*found].second += by;
  } else {
    // The size before the append is the index the new entry is about to get, so the insert has to
    // come first.
    at.insert(name, int(changes.size()));
    changes.append({name, by});
  }
}

// The shared stores report their own failures; a detached write must never
// take the program down with it.
QCoro::Task<void> addOrUpdateQuietly(ProviderContainer* ref, Customer customer) {
  // The caller drops the returned task, so an exception that left this coroutine would reach
  // nobody. The customer is taken by value because the caller's copy may be gone before the store
  // answers; the container itself must outlive the write.
  try {
    co_await ref->read(customerProvider).addOrUpdateCustomer(std::move(customer));
  } catch (const std::exception& e) {
    TWARN(lcSync) << "Customer sync after a bill failed: " << what(e);
  }
}

// A known customer: the bill changes a few of her fields, never the rest
// another till may have changed.
QCoro::Task<void> changeQuietly(ProviderContainer* ref, Customer before, Customer after) {
  try {
    co_await ref->read(customerProvider).saveChanges(std::move(before), std::move(after));
  } catch (const std::exception& e) {
    TWARN(lcSync) << "Customer sync after a bill failed: " << what(e);
  }
}

QCoro::Task<void> reloadCreditsQuietly(ProviderContainer* ref) {
  try {
    co_await ref->read(creditSettlementsProvider).loadCreditSettlements();
  } catch (const std::exception& e) {
    TWARN(lcSync) << "Credit list reload failed: " << what(e);
  }
}

// Built outside the coroutines: GCC 12 rejects braced temporaries inside one.
QVariantMap failedAnswer(const QString& error) {
  // Has the same "success" and "error" keys that chargeWallet reads from a normal answer, so a
  // thrown error and a reported one take the same path.
  return {{QStringLiteral("success"), false}, {QStringLiteral("error"), error}};
}

// One deduction from a wallet. The amount is in whole currency units and above zero when
// runBillEffects starts a charge; `reference` stays empty for a new bill and is filled only for an
// edit's difference.
struct WalletCharge {
  QString billNumber;
  std::optional<qint64> customerId;
  QString idNo;
  QString phone;
  double amount = 0;
  QString reference;
};

// Runs detached from the checkout, so the charge and the notice callback are held by value. The
// notifier is alive at the start, as the caller has just read it and nothing suspends before the
// first use; after that await the pointer has to be tested again.
QCoro::Task<void> chargeWallet(QPointer<WalletNotifier> wallet, WalletCharge charge,
                               std::function<void(QString, EffectNoticeKind)> notice) {
  QVariantMap answer;
  try {
    answer = co_await wallet->processPayment(charge.billNumber, charge.customerId, charge.idNo, charge.phone,
                                             charge.amount, charge.reference);
  } catch (const std::exception& e) {
    answer = failedAnswer(what(e));
  }
  if (answer.value(QStringLiteral("success")).toBool()) {
    // A queued payment also counts as a success: the cashier gets a warning, and the wallets are
    // still reloaded below.
    if (answer.value(QStringLiteral("pending")).toBool()) {
      if (notice) notice(QStringLiteral("Wallet payment queued for ") + charge.billNumber, EffectNoticeKind::Warning);
    }
    // The wallets may have been discarded meanwhile (a sign-out): nothing to reload then.
    if (!wallet) co_return;
    try {
      co_await wallet->fetchWallets();
    } catch (const std::exception& e) {
      // The payment itself has gone through by now, so a failed reload is only logged and not
      // shown as a failed payment.
      TWARN(lcSync) << "Wallet reload failed: " << what(e);
    }
    co_return;
  }
  const QString error = answer.value(QStringLiteral("error")).toString();
  TWARN(lcSync) << "Wallet deduction warning: " << error;
  if (notice)
    notice(QStringLiteral("Wallet payment failed for ") + charge.billNumber + QStringLiteral(": ") + error,
           EffectNoticeKind::Error);
}

// What the cashier is told of the refunds a bill now owes its wallet holder.
void tellRefund(const BillEffectsPrompts& prompts, const QString& bill, bool written) {
  if (!prompts.notice) return;
  if (!written) {
    prompts.notice(QStringLiteral("The wallet refund for ") + bill + QStringLiteral(" could not be recorded"),
                   EffectNoticeKind::Error);
    return;
  }
  // Adds up every refund listed as owed for this bill, not just the latest one, in whole cents so
  // that no rounding builds up. Refunds of 10050 and 2500 cents are shown as "125.50"; a sum of
  // zero shows nothing.
  qint64 cents = 0;
  for (const QJsonObject& owed : wallet_refunds::owedRefunds(bill)) cents += wallet_refunds::centsOf(owed);
  if (cents > 0)
    prompts.notice(QStringLiteral("Refund ") + QString::number(double(cents) / 100.0, 'f', 2) + QStringLiteral(" for ") +
                       bill + QStringLiteral(" waits on the Wallets screen"),
                   EffectNoticeKind::Warning);
}

// A booking in progress wins over the hall text kept from a bill under edit. It has to be called
// before the reset, which empties both providers.
std::optional<QString> hallTextFor(ProviderContainer& ref) {
  const auto& booking = ref.read(partyHallCartProvider).state();
  if (booking) return partyHallText(*booking);
  return ref.read(editedPartyHallDetailsProvider).state();
}

// The hash of a name's lower-cased form, without building it for plain ASCII
// names; any other name is lower-cased in full first (its length may change).
size_t lowerHash(const QString& name) {
  // Both paths must give the same hash for the same lower-cased name, which is why the ASCII path
  // adds 32 to capitals: "Tea" and "tea" hash alike. The first character above 0x7f drops what was
  // summed so far and starts over on the lowered copy. Equal hashes do not prove equal names, so
  // callers still have to compare.
  size_t h = 0;
  for (QChar c : name) {
    const char16_t u = c.unicode();
    if (u > 0x7f) {
      const QString lower = name.toLower();
      h = 0;
      for (QChar l : lower) h = h * 131 + l.unicode();
      return h;
    }
    h = h * 131 + ((u >= 'A' && u <= 'Z') ? u + 32 : u);
  }
  return h;
}

// Sends what the plan says; nothing here is awaited. The product movements
// settle the journal entry `owed` in the write that queues them.
QList<FilledText> moveStock(ProviderContainer& ref, const QList<QPair<QString, qint64>>& changes, const QString& owed) {
  IngredientsNotifier& ingredients = ref.read(ingredientsProvider);
  ProductsNotifier& products = ref.read(productsProvider);
  StockPlan plan = planStock(changes, products.productsForStock(),
                             ingredients.state().valueOrNull().value_or(QList<QVariantMap>{}));
  // Only the plan's products are moved out here; lowStock is a separate member and is still whole
  // for the return.
  moveOwedStock(products, ingredients, std::move(plan.products), plan.ingredients, owed);
  return plan.lowStock;
}

// What one bill adds to a customer. For an edited bill, points and spent are differences against
// the old bill and may be negative, and countsAsOrder is false so the order count stays as it was.
struct RecordInput {
  QString name;
  QString phone;
  CakeOccasion occasion;
  qint64 points = 0;
  double spent = 0;
  bool countsAsOrder = true;
  QDateTime now;
};

QString cakeNotes(const CakeOccasion& o) {
  return o.message.isEmpty() ? QString() : QStringLiteral("Cake Msg: ") + o.message;
}

QVariantMap newCustomerRow(const QString& name, const RecordInput& in) {
  const CakeOccasion& o = in.occasion;
  return {{QStringLiteral("full_name"), name},
          {QStringLiteral("mobile_number"), in.phone},
          {QStringLiteral("date_of_birth"), o.dateOfBirth},
          {QStringLiteral("anniversary"), o.anniversary},
          {QStringLiteral("notes"), cakeNotes(o)},
          {QStringLiteral("created_at"), in.now.toString(Qt::ISODateWithMs)},
          {QStringLiteral("loyalty_points"), in.points},
          {QStringLiteral("total_spent"), in.spent},
          {QStringLiteral("order_count"), in.countsAsOrder ? 1 : 0}};
}

// Values of the row that are absent or not numbers count as 0.
QVariantMap updatedCustomerRow(const QVariantMap& r, const QString& notes, const RecordInput& in) {
  // Holds just the notes and the three running figures, each being the stored value plus this
  // bill's share. A row with 120 points and a bill earning 15 gives 135; an edit that lowers the
  // bill brings a negative share and the figure drops.
  return {{QStringLiteral("notes"), notes},
          {QStringLiteral("loyalty_points"), qint64(numberOf(r.value(QStringLiteral("loyalty_points")))) + in.points},
          {QStringLiteral("total_spent"), numberOf(r.value(QStringLiteral("total_spent"))) + in.spent},
          {QStringLiteral("order_count"),
           qint64(numberOf(r.value(QStringLiteral("order_count")))) + (in.countsAsOrder ? 1 : 0)}};
}

bool samePersonWithoutPhone(const QVariantMap& row, const QString& name) {
  return row.value(QStringLiteral("mobile_number")).toString().trimmed().isEmpty() &&
         row.value(QStringLiteral("full_name")).toString().trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0;
}

// Throws the database's error; the caller reports it and goes on.
QCoro::Task<void> keepCustomerRecord(ProviderContainer* ref, RecordInput in) {
  // Finds the person's row, writes the local database first and awaits it, then starts the sync
  // without waiting. A database error therefore leaves before any sync is started.
  auto& db = DatabaseHelper::instance();
  std::optional<QVariantMap> row;
  if (!in.phone.isEmpty()) {
    row = co_await db.getCustomerByPhone(in.phone);
  } else {
    // Without a phone only the same name, with no phone of its own, is the same person.
    const QList<QVariantMap> rows = co_await db.getCustomers();
    // The first matching row wins; later rows with the same name and no phone are left alone.
    for (const QVariantMap& r : rows)
      if (samePersonWithoutPhone(r, in.name)) {
        row = r;
        break;
      }
  }
  const CakeOccasion& o = in.occasion;
  Customer c;
  c.mobileNumber = in.phone;
  if (!row) {
    const QString name = in.name.isEmpty() ? QStringLiteral("Customer") : in.name;
    c.fullName = name;
    c.dateOfBirth = o.dateOfBirth;
    c.anniversary = o.anniversary;
    c.notes = cakeNotes(o);
    // The row's own id names it in the send queue: two new customers without
    // a phone must not share one entry there.
    c.id = co_await customer_sync::keepNew(c, newCustomerRow(name, in));
  } else {
    const QVariantMap& r = *row;
    // Starts from the stored row so that fields this bill knows nothing of keep their values, then
    // overlays what the bill brings.
    c = Customer::fromMap(r);
    c.mobileNumber = in.phone;
    const QString rowNotes = r.value(QStringLiteral("notes")).toString();
    // A new cake message replaces the stored notes as a whole; without a message they stay as they
    // were.
    const QString notes = o.message.isEmpty() ? rowNotes : cakeNotes(o);
    const QVariantMap update = updatedCustomerRow(r, notes, in);
    co_await db.updateCustomer(r.value(QStringLiteral("id")).toLongLong(), update);
    c.id = r.value(QStringLiteral("id")).toLongLong();
    const QString rowName = r.value(QStringLiteral("full_name")).toString();
    c.fullName = (!in.name.isEmpty() && in.name != QLatin1String("Customer")) ? in.name
                 : rowName.isEmpty()                                           ? QStringLiteral("Customer")
                                                                               : rowName;
    c.dateOfBirth = o.dateOfBirth.isEmpty() ? r.value(QStringLiteral("date_of_birth")).toString() : o.dateOfBirth;
    c.anniversary = o.anniversary.isEmpty() ? r.value(QStringLiteral("anniversary")).toString() : o.anniversary;
    c.notes = notes;
  }
  // A known customer is passed as the row before and the record after, which is what tells the two
  // apart; a new one has no earlier state and goes whole.
  if (row) changeQuietly(ref, Customer::fromMap(*row), c);
  else addOrUpdateQuietly(ref, c);
}

QCoro::Task<void> awaitPrompt(const std::function<QCoro::Task<void>(QList<FilledText>)>& prompt, QList<FilledText> list) {
  if (prompt) co_await prompt(std::move(list));
}

}  // namespace

// Positive numbers leave the stock and negative ones return to it. With 3 teas on the new bill and
// 5 on the old, "tea" ends at -2, so two go back; a line dropped in the edit comes out wholly
// negative. Names are lower-cased so that the same product in another case adds to one entry. An
// unchanged line stays in the list with 0, which planStock skips.
QList<QPair<QString, qint64>> stockChangesByName(const QList<CartItem>& lines,
                                                 const std::optional<QString>& previousItemsJson) {
  QList<QPair<QString, qint64>> changes;
  QHash<QString, int> at;
  for (const CartItem& line : lines) addTo(changes, at, line.name.toLower(), line.quantity);
  if (!previousItemsJson || previousItemsJson->trimmed().isEmpty()) return changes;
  const QJsonDocument doc = QJsonDocument::fromJson(previousItemsJson->toUtf8());
  if (!doc.isArray()) {
    TWARN(lcUi) << "The edited bill's old lines could not be read; stock moves by the new lines";
    return changes;
  }
  for (const QJsonValue& v : doc.array()) {
    if (!v.isObject()) break;  // what was subtracted so far stays
    const QJsonObject old = v.toObject();
    addTo(changes, at, old.value(QStringLiteral("name")).toString().toLower(),
          -wholeNumber(old.value(QStringLiteral("quantity"))));
  }
  return changes;
}

// Returns the expiry text with the sold quantity taken from its batches. A record without a batch
// list comes back unchanged; text that is no JSON object gives nothing and fills `error` when the
// caller passed one.
std::optional<QString> deductBatches(const QString& expiryText, qint64 quantity, QString* error) {
  QJsonParseError parse;
  const QJsonDocument doc = QJsonDocument::fromJson(expiryText.toUtf8(), &parse);
  if (!doc.isObject()) {
    if (error) *error = parse.error != QJsonParseError::NoError ? parse.errorString() : QStringLiteral("not a record");
    return std::nullopt;
  }
  QJsonObject record = doc.object();
  const QJsonValue batchesValue = record.value(QStringLiteral("batches"));
  if (!batchesValue.isArray()) return expiryText;
  QJsonArray batches = batchesValue.toArray();
  qint64 remaining = quantity;
  // Batches are used in their stored order. Selling 4 from batches of 3 and 5 leaves 0 and 4; an
  // emptied batch stays in the list with quantity 0.
  for (int i = 0; i < batches.size() && remaining > 0; ++i) {
    QJsonObject batch = batches[i].toObject();
    const qint64 q = wholeNumber(batch.value(QStringLiteral("quantity")));
    if (q <= 0) continue;
    const qint64 take = std::min(q, remaining);
    batch.insert(QStringLiteral("quantity"), q - take);
    remaining -= take;
    // The array handed out a copy of the batch, so without this write-back the deduction would be
    // lost.
    batches[i] = batch;
  }
  record.insert(QStringLiteral("batches"), batches);
  return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

// Takes the first line that is a strict cake and carries a message, and ignores later ones. The
// date is the line's pickup date, or today when it has none.
CakeOccasion cakeOccasionOf(const QList<CartItem>& lines, const QList<Category>& categories, const QDate& today) {
  CakeOccasion o;
  for (const CartItem& line : lines) {
    const QString message = line.customText.value_or(QString()).trimmed();
    if (message.isEmpty() || !counter::isStrictCake(line, categories)) continue;
    o.message = message;
    const QString date = (line.pickupDate ? line.pickupDate->date() : today).toString(QStringLiteral("yyyy-MM-dd"));
    const QString lower = message.toLower();
    const bool birthday = lower.startsWith(QLatin1String("happy birthday"));
    const bool anniversary = lower.startsWith(QLatin1String("happy anniversary"));
    if (anniversary)
      o.anniversary = date;
    else
      o.dateOfBirth = date;
    o.namePart = message;
    if (birthday || anniversary) {
      static const QRegularExpression blanks(QStringLiteral("\\s+"));
      // The two greeting words are dropped to leave the name: "Happy Birthday Asha Rao" gives
      // "Asha Rao". A greeting with no third word keeps the full message as its name part.
      const QStringList words = message.split(blanks, Qt::SkipEmptyParts);
      if (words.size() >= 3) o.namePart = words.mid(2).join(QLatin1Char(' '));
    }
    break;
  }
  return o;
}

QString customerRecordName(const QString& displayName, const QString& nameField, const QString& namePart) {
  if (!displayName.isEmpty() && displayName != QLatin1String("Dine-in") && displayName != QLatin1String("Walk-in Customer"))
    return displayName;
  return nameField.isEmpty() ? namePart : nameField;
}

// Answers what the wallet still has to move. If the old bill charged 500 to the wallet, a new due
// of 650 gives 150 to charge and a due of 400 gives -100, a refund. A bill not paid by wallet
// before is charged in full.
double walletChargeFor(double amountDue, const std::optional<OrderModel>& previous) {
  if (!previous || previous->paymentMode.value_or(QString()) != kWallet) return amountDue;
  // A bill taken with an advance charged the wallet the advance only.
  const double advance = previous->advancePayment.value_or(0);
  return amountDue - (advance > 0 ? advance : previous->total);
}

// Works out the new stock figures without writing anything. It expects the names in `changes`
// already lower-cased, with one entry per name, as stockChangesByName makes them.
StockPlan planStock(const QList<QPair<QString, qint64>>& changes, const QList<Product>& products,
                    const QList<QVariantMap>& ingredients) {
  StockPlan plan;
  QHash<QString, int> wanted;
  QSet<size_t> hashes;
  for (const auto& c : changes)
    if (c.second != 0) {
      // -1 marks a name whose product has not been found yet; the search below replaces it with
      // the product's index.
      wanted.insert(c.first, -1);
      hashes.insert(lowerHash(c.first));
    }
  int open = int(wanted.size());
  for (int i = 0; i < products.size() && open > 0; ++i) {
    // Most of a large catalogue is ruled out without lower-casing a copy of its name.
    if (!hashes.contains(lowerHash(products[i].name))) continue;
    auto it = wanted.find(products[i].name.toLower());
    // Only the first product of a name is taken. Counting it off `open` once lets the search stop
    // as soon as the last wanted name is found.
    if (it != wanted.end() && *it < 0) {
      *it = i;
      --open;
    }
  }
  QHash<qint64, int> ingredientAt;
  for (int i = 0; i < ingredients.size(); ++i) {
    const qint64 id = ingredients[i].value(QStringLiteral("id")).toLongLong();
    if (!ingredientAt.contains(id)) ingredientAt.insert(id, i);
  }
  QHash<qint64, double> ingredientStock;
  for (const auto& [name, change] : changes) {
    if (change == 0) continue;
    const int index = wanted.value(name, -1);
    if (index < 0) {
      TWARN(lcUi) << "Stock not changed: no product named " << name;
      continue;
    }
    Product product = products[index];
    qint64 stock = product.stockAvailable;
    // A product that does not update its stock by itself still enters the plan, with its figure
    // unchanged, and its recipe still uses ingredients.
    if (product.autoUpdateStock) {
      stock -= change;
      // Stock of 7 with 3 sold leaves 4 and raises the alert; goods coming back do not, however
      // low the figure still is.
      if (stock <= 5 && change > 0)
        plan.lowStock << FilledText{QStringLiteral("%1 (Now: %2)"), {product.name, QString::number(stock)}};
      const QString expiry = product.expiryDate.value_or(QString());
      // The expiry field is read as a batch record only when it opens with a brace; other text is
      // left as it is. Returned goods are not put back into a batch. If the record cannot be read,
      // the old text stays and the stock figure still moves.
      if (product.trackExpiry && change > 0 && expiry.startsWith(QLatin1Char('{'))) {
        QString error;
        if (auto taken = deductBatches(expiry, change, &error))
          product.expiryDate = *taken;
        else
          TWARN(lcUi) << "Batch deduction error: " << error;
      }
    }
    plan.products.append({product, stock});
    const QString recipe = product.recipe.value_or(QString());
    if (!recipe.startsWith(QLatin1Char('['))) continue;
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(recipe.toUtf8(), &parse);
    if (!doc.isArray()) {
      TWARN(lcUi) << "Recipe deduction error: " << parse.errorString();
      continue;
    }
    for (const QJsonValue& entry : doc.array()) {
      if (!entry.isObject()) {
        TWARN(lcUi) << "Recipe deduction error: an entry is not a record";
        // Ingredients taken by the entries before this one stay in the plan.
        break;
      }
      const qint64 id = wholeNumber(entry.toObject().value(QStringLiteral("ingredient_id")));
      const double per = entry.toObject().value(QStringLiteral("quantity")).toDouble();
      const auto at = ingredientAt.constFind(id);
      if (at == ingredientAt.cend()) continue;
      const QVariantMap& row = ingredients[*at];
      // Two products sharing an ingredient both take from it.
      const double before = ingredientStock.contains(id) ? ingredientStock.value(id) : numberOf(row.value(QStringLiteral("stock")));
      // With 0.2 per piece, 3 sold and 10 in stock, 9.4 is left. A negative change adds the
      // ingredient back. The result is kept so that the next product using it goes on from 9.4 and
      // not from 10.
      const double next = before - per * double(change);
      ingredientStock.insert(id, next);
      if (next <= 0)
        plan.lowStock << FilledText{QStringLiteral("%1 (Ingredient Low Stock)"), {row.value(QStringLiteral("name")).toString()}};
      bool replaced = false;
      // Each ingredient has one entry with its latest figure; a second entry would carry an
      // outdated one. Low-stock texts are not merged this way, so a shared ingredient can be named
      // twice.
      for (auto& w : plan.ingredients)
        if (w.first == id) {
          w.second = next;
          replaced = true;
        }
      if (!replaced) plan.ingredients.append({id, next});
    }
  }
  return plan;
}

QCoro::Task<BillEffectsResult> runBillEffects(ProviderContainer& ref, BillEffectsInput input,
                                              BillEffectsPrompts prompts) {
  BillEffectsResult result;
  // `input` is held by value in the coroutine, so this reference stays good across every await
  // below. The lines are copied because the tracking step changes them.
  const CompletedBill& bill = input.bill;
  const QDateTime now = Clock::instance().now();
  auto& cart = ref.read(cartProvider);
  const CartTotals& totals = bill.totals;
  QList<CartItem> lines = bill.lines;
  const bool edited = bill.editedId.has_value();

  // Stock (steps 1-2) never holds the bill back.
  try {
    const std::optional<QString> oldLines = input.previousOrder ? input.previousOrder->itemsJson : std::nullopt;
    const auto owed = owed_stock::saleOf(bill.owedStock);
    // The movements written down with the bill come first, so the stock moved is what the journal
    // holds; they are worked out anew only when that entry cannot be read back.
    result.lowStock = moveStock(ref, owed ? *owed : stockChangesByName(lines, oldLines), owed_stock::refOf(bill.owedStock));
  } catch (const std::exception& e) {
    TWARN(lcUi) << "Stock update after a bill failed: " << what(e);
  }
  const GeneralSettingsModel general = ref.read(generalSettingsProvider).state();
  if (general.enableLowStockAlert && !result.lowStock.isEmpty()) co_await awaitPrompt(prompts.lowStockAlert, result.lowStock);

  if (general.enableItemTrackPopup && prompts.trackingEntry) {
    for (CartItem& line : lines) {
      if (!line.internalNotes.value_or(QString()).isEmpty()) continue;
      const std::optional<QString> entry = co_await prompts.trackingEntry(line);
      if (!entry || entry->trimmed().isEmpty()) continue;
      // The entry goes to the cart and to the local copy. The receipt is made from the copy, since
      // the cart is emptied before then. This is why tracking has to run ahead of the reset.
      cart.updateItemQuantity(line.id, line.quantity, entry->trimmed());
      line.internalNotes = entry->trimmed();
    }
  }

  const QList<Category> categories = ref.read(categoriesProvider).currentCategories();
  const CakeOccasion occasion = cakeOccasionOf(lines, categories, now.date());
  const QString phone = input.phoneField.trimmed();
  const QString recordName = customerRecordName(bill.displayName, input.nameField, occasion.namePart);
  const double grandTotal = totals.grandTotal;
  if (!recordName.isEmpty() || !phone.isEmpty()) {
    try {
      const bool roundOff = ref.read(businessSettingsProvider).state().roundOff;
      const LoyaltySettingsModel loyalty = ref.read(loyaltySettingsProvider).state();
      RecordInput record;
      record.name = recordName;
      record.phone = phone;
      record.occasion = occasion;
      record.now = now;
      record.points = earnedLoyaltyPoints(loyalty, grandTotal, general.enableLoyalty, roundOff);
      record.spent = grandTotal;
      if (edited) {
        // The old bill already counted: only the difference moves.
        const double oldTotal = input.previousOrder ? input.previousOrder->total : 0;
        // If the old bill was 500 and the new one is 650, spent becomes 150 and the points are the
        // difference between what each total earns. Both are worked out with today's loyalty
        // settings.
        record.points -= earnedLoyaltyPoints(loyalty, oldTotal, general.enableLoyalty, roundOff);
        record.spent -= oldTotal;
        record.countsAsOrder = false;
      }
      co_await keepCustomerRecord(&ref, record);
    } catch (const std::exception& e) {
      result.customerError = what(e);
      TWARN(lcDatabase) << "Customer record not saved: " << *result.customerError;
      if (prompts.notice)
        prompts.notice(QStringLiteral("Customer record not saved: ") + *result.customerError, EffectNoticeKind::Warning);
    }
  }

  // Reset of the counter.
  const std::optional<QString> hall = hallTextFor(ref);
  // From here the counter is free for the next bill. Whatever is still needed, such as the lines
  // and the hall text, has been copied out above.
  cart.clearCart();
  ref.read(draftCustomerProvider).clear();
  // The held bill resumed into this cart leaves the held-bills file as the
  // cart empties, for good; other bills held under the same table or name stay.
  ref.read(holdOrderProvider).closeResumed();
  ref.read(activeTableProvider).setState(std::nullopt);
  ref.read(holdCustomerNameProvider).setState(std::nullopt);
  ref.read(holdCustomerPhoneProvider).setState(std::nullopt);
  ref.read(partyHallCartProvider).setState(std::nullopt);
  ref.read(editedPartyHallDetailsProvider).setState(std::nullopt);

  // Filled from the stored bill and the sheet's input, as the providers are already empty.
  ReceiptArgs& r = result.receipt;
  r.items = lines;
  r.subtotal = totals.subtotal;
  r.grandTotal = grandTotal;
  r.discount = totals.discount;
  r.offerName = totals.appliedOfferName;
  r.gst = totals.gst;
  r.soldAt = readDateTime(bill.order.value(QStringLiteral("created_at")));
  r.paymentMode = bill.payment.mode;
  r.cashReceived = bill.payment.cashReceived;
  r.isCashEntered = input.isCashEntered;
  r.upiAmount = bill.payment.upiPart;
  r.customerName = input.nameField;
  r.customerPhone = phone;
  r.customerAddress = input.addressField.trimmed();
  r.orderNumber = bill.number;
  if (bill.payment.advance > 0) r.advancePaid = bill.payment.advance;
  const QString tags = bill.order.value(QStringLiteral("special_instructions")).toString();
  if (!tags.isEmpty()) r.specialInstructions = tags;
  r.partyHallText = hall;

  // After the store took the bill: the credit list and the wallet.
  if (edited) emit ref.read(ordersProvider).reportsInvalidated();
  if (!edited && bill.payment.mode == QLatin1String("Credit")) reloadCreditsQuietly(&ref);
  if (bill.payment.mode == kWallet) {
    // Above zero is charged, below zero is owed back, and exactly zero moves nothing, as when an
    // edit leaves a wallet bill's amount unchanged.
    const double amount = edited ? walletChargeFor(bill.payment.amountDue, input.previousOrder) : bill.payment.amountDue;
    WalletCharge charge;
    charge.billNumber = bill.number;
    charge.amount = amount;
    const WalletHolder holder = input.wallet ? *input.wallet : WalletHolder();
    if (holder.customerId > 0) charge.customerId = holder.customerId;
    // The holder that the sheet found comes first; the typed ID and the phone field fill in only
    // what the holder lacks.
    charge.idNo = holder.idNumber.isEmpty() ? input.walletIdField.trimmed() : holder.idNumber;
    charge.phone = holder.phone.isEmpty() ? phone : holder.phone;
    if (amount < 0) {
      // Lowered: the holder is owed the difference, paid from the Wallets screen.
      const bool owed = wallet_refunds::owe(
          bill.number, wallet_refunds::holderFields(charge.customerId.value_or(0), charge.idNo, charge.phone),
          paiseOf(-amount));
      tellRefund(prompts, bill.number, owed);
    } else if (amount > 0) {
      // An edit's difference is a move of its own, never mistaken for the first charge.
      if (edited) charge.reference = bill.number + QStringLiteral("-edit-") + QString::number(now.toMSecsSinceEpoch());
      // Not awaited, so the receipt does not wait for the wallet. The outcome reaches the cashier
      // later through the notice callback, not through the result.
      chargeWallet(QPointer<WalletNotifier>(&ref.read(walletProvider)), charge, prompts.notice);
    }
  } else if (edited && input.previousOrder && input.previousOrder->paymentMode.value_or(QString()) == kWallet) {
    // Paid another way now: what the wallet gave for the bill goes back.
    tellRefund(prompts, bill.number,
               wallet_refunds::giveBack(bill.number, true, wallet_refunds::holderOfBill(*input.previousOrder)));
  }
  co_return result;
}

}  // namespace tallimor
