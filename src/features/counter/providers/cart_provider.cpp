/*
 * Holds the lines of the bill being built and works out its money figures. An edit pushes the old
 * list on the undo history and then publishes a new one through setState(); restoreCart() and
 * undo() publish without pushing. No figure is stored: totals() works them out at each call from
 * the lines, the settings, the offers and the clock. computeCartTotals() does that work without
 * any state of its own, rounding to whole paise between its steps, so the order of those steps
 * matters.
 */
#include "features/counter/providers/cart_provider.h"

#include "core/platform/clock.h"
#include "core/providers/business_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/utils/paise.h"
#include "features/counter/utils/daily_product_helper.h"
#include "features/offers/providers/offers_provider.h"
#include "features/products/models/product.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tallimor {
namespace {

constexpr double kBalloonLetterPrice = 30;

// A value already kept wins even when it is an empty text or 0; only an unset one is filled.
template <typename T>
void fillFrom(std::optional<T>& kept, const std::optional<T>& added) {
  if (!kept) kept = added;
}

// The matched line keeps its identity, price and tax and gains one unit; the
// fields it lacks come from the added line.
CartItem merged(CartItem kept, const CartItem& added) {
  kept.name = added.name;
  // The quantity of `added` is not used: one addItem() call on a matching line means one more
  // unit.
  kept.quantity += 1;
  fillFrom(kept.mrp, added.mrp);
  fillFrom(kept.category, added.category);
  fillFrom(kept.customText, added.customText);
  fillFrom(kept.note, added.note);
  fillFrom(kept.pickupDate, added.pickupDate);
  fillFrom(kept.pickupTime, added.pickupTime);
  fillFrom(kept.designingCharge, added.designingCharge);
  fillFrom(kept.reference, added.reference);
  fillFrom(kept.referenceImageBase64, added.referenceImageBase64);
  fillFrom(kept.internalNotes, added.internalNotes);
  fillFrom(kept.voiceNoteUrl, added.voiceNoteUrl);
  fillFrom(kept.selectedModifier, added.selectedModifier);
  fillFrom(kept.modifierPrice, added.modifierPrice);
  fillFrom(kept.itemOffer, added.itemOffer);
  fillFrom(kept.dailySession, added.dailySession);
  return kept;
}

// Going through the integer count leaves no part of a paisa behind, so sums made later with
// paiseOf() agree with the stored figures.
double toPaise(double rupees) { return rupeesOf(paiseOf(rupees)); }

}  // namespace

bool isInclusiveLine(const CartItem& line) {
  if (line.internalNotes) {
    // When the notes hold both tags, the inclusive one wins because it is looked for first.
    if (line.internalNotes->contains(Product::kInclusiveTag)) return true;
    if (line.internalNotes->contains(Product::kExclusiveTag)) return false;
  }
  return line.isTaxInclusive;
}

double parseSettingAmount(const QString& setting, double base) {
  const QString trimmed = setting.trimmed();
  if (trimmed.isEmpty() || trimmed == QLatin1String("-")) return 0;
  // Stored texts are written by people: "1,000" and "1,00,000" group thousands.
  static const QRegularExpression number(QStringLiteral("\\d+(?:,\\d{2,3}(?!\\d))*(?:\\.\\d+)?|\\.\\d+"));
  // "1,00,000.50" matches whole and gives 100000.5 once the commas are gone. "1,5" gives 1, as a
  // comma counts only before a group of two or three digits. A minus sign is not part of the
  // match, which keeps the result from going below 0.
  const QRegularExpressionMatch m = number.match(setting);
  if (!m.hasMatch()) return 0;
  const double value = m.captured().remove(QLatin1Char(',')).toDouble();
  // The percent sign may stand anywhere in the text: "5% GST" on a base of 200 is 10, and "5"
  // alone is 5 on any base.
  return setting.contains(QLatin1Char('%')) ? base * (value / 100) : value;
}

// Works through lines, tax, offers, the setting's discount, fees and round-off, each step using
// figures fixed by the earlier ones. Percentage settings are taken on the subtotal before any
// discount. inclusiveGst is reported but not added to grandTotal, because the prices already
// contain it.
CartTotals computeCartTotals(const QList<CartItem>& lines, const BusinessSettingsModel& settings,
                             const QList<OfferModel>& offers, const QTime& now) {
  CartTotals t;
  // The word "customized" switches to each line's own tax rate. Otherwise the same setting text is
  // read further down as one rate or amount for the whole bill.
  const bool customizedTax =
      settings.enableGst && settings.taxSettings.contains(QLatin1String("customized"), Qt::CaseInsensitive);
  qint64 totalQuantity = 0;
  for (const CartItem& line : lines) {
    const double unit = line.price + line.modifierPrice.value_or(0);
    const double base = unit * double(line.quantity);
    // The designing charge counts once per line, not per unit, and stays out of `base`. Two units
    // at 100 with a modifier of 10 and a charge of 50 add 270 to the subtotal, and the line's tax
    // is worked out on 220.
    t.subtotal += base + line.designingCharge.value_or(0);
    totalQuantity += line.quantity;
    if (!customizedTax) continue;
    if (isInclusiveLine(line)) {
      // Takes the tax back out of the price: at 18 percent, a base of 118 contains 118 - 118 /
      // 1.18 = 18.
      if (line.taxPercentage != 0) t.inclusiveGst += base - base / (line.taxPercentage / 100 + 1);
    } else {
      t.exclusiveGst += unit * (line.taxPercentage / 100) * double(line.quantity);
    }
  }
  t.subtotal = toPaise(t.subtotal);
  if (settings.enableGst && !customizedTax) t.exclusiveGst = parseSettingAmount(settings.taxSettings, t.subtotal);
  t.exclusiveGst = toPaise(t.exclusiveGst);
  t.inclusiveGst = toPaise(t.inclusiveGst);
  t.gst = rupeesOf(paiseOf(t.exclusiveGst) + paiseOf(t.inclusiveGst));

  const OfferContext context{t.subtotal, totalQuantity, now};
  for (const OfferModel& offer : offers) {
    if (!offerAppliesNow(offer, context)) continue;
    // The discounts of all applying offers add up, but only the first one's title is kept.
    t.offersDiscount += offerDiscount(offer, t.subtotal);
    if (!t.appliedOfferName) t.appliedOfferName = offer.title;
  }
  // Offers together never take more than the goods are worth.
  t.offersDiscount = toPaise(std::min(t.offersDiscount, t.subtotal));

  // Every figure is whole paise before it is added, so the stored figures add
  // up to the total and round-off sees 227.50, never 227.4999….
  // The setting's share takes only what the offers left of the goods: a
  // discount above the bill would otherwise be stored whole while the total
  // stops at 0, and a receipt could not make the rows add up.
  const qint64 goodsLeft = std::max<qint64>(0, paiseOf(t.subtotal) - paiseOf(t.offersDiscount));
  // With goods of 500, offers of 450 and a setting worth 100, goodsLeft is 50, so the setting's
  // share is stored as 50 and the whole discount as 500.
  t.settingDiscount = rupeesOf(std::min(paiseOf(parseSettingAmount(settings.discountSettings, t.subtotal)), goodsLeft));
  t.discount = rupeesOf(paiseOf(t.settingDiscount) + paiseOf(t.offersDiscount));
  t.deliveryFee = toPaise(parseSettingAmount(settings.deliveryFeeSettings, t.subtotal));
  t.packingFee = toPaise(parseSettingAmount(settings.packingFeeSettings, t.subtotal));
  t.serviceFee = toPaise(parseSettingAmount(settings.serviceFeeSettings, t.subtotal));
  t.othersFee = toPaise(parseSettingAmount(settings.othersFeeSettings, t.subtotal));
  qint64 grand = paiseOf(t.subtotal) + paiseOf(t.exclusiveGst) - paiseOf(t.discount) + paiseOf(t.deliveryFee) +
                 paiseOf(t.packingFee) + paiseOf(t.serviceFee) + paiseOf(t.othersFee);
  // Rounds to the nearest rupee, halves away from zero: 22750 paise become 22800 and 22749 become
  // 22700. The negative branch mirrors this because integer division cuts towards zero.
  if (settings.roundOff) grand = grand >= 0 ? (grand + 50) / 100 * 100 : -((-grand + 50) / 100 * 100);
  t.grandTotal = rupeesOf(std::max<qint64>(0, grand));
  return t;
}

CartNotifier::CartNotifier(ProviderContainer* ref) : ref_(ref) {}

// Saves the lines as they are now, so it has to run before setState(). Beyond kMaxUndo the oldest
// step is lost.
void CartNotifier::snapshot() {
  history_.append(state());
  if (history_.size() > kMaxUndo) history_.removeFirst();
}

int CartNotifier::indexOf(const QString& id) const {
  const QList<CartItem>& lines = state();
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].id == id) return i;
  return -1;
}

// `change` works on a copy that watchers see only once it is published. It must not publish
// anything itself, as the copy would then overwrite that.
template <typename F>
void CartNotifier::editLine(const QString& id, F change) {
  snapshot();
  const int at = indexOf(id);
  if (at < 0) return;
  QList<CartItem> next = state();
  change(next[at]);
  setState(std::move(next));
}

// Adds a unit to a matching line or puts the line at the top of the cart. A match needs the same
// price as well as the same id or name, so one product at two prices makes two lines.
void CartNotifier::addItem(CartItem line) {
  snapshot();
  // Lines put in by restoreCart() keep their ids as they came, so a match is also tried with the
  // id before its trailing price is stripped.
  const QString originalId = line.id;
  line.id = daily::stripTrailingPrice(line.id);
  line.name = daily::stripTrailingPrice(line.name);
  if (!line.dailySession) {
    if (line.name.contains(QLatin1String("(Morning)"))) line.dailySession = daily::kMorning;
    else if (line.name.contains(QLatin1String("(Evening)"))) line.dailySession = daily::kEvening;
  }
  const QString lowerName = line.name.toLower();
  QList<CartItem> next = state();
  for (CartItem& existing : next) {
    if (existing.price != line.price) continue;
    if (existing.id == line.id || existing.id == originalId || existing.name.toLower() == lowerName) {
      existing = merged(existing, line);
      // `existing` refers into `next` and is dead after the move, so the loop must end here.
      setState(std::move(next));
      return;
    }
  }
  next.prepend(std::move(line));
  setState(std::move(next));
}

// Sets the quantity where addItem() adds to it. A line found by `id` keeps all its other fields
// and `line` is ignored; otherwise `line` goes to the end. Its id should equal `id`, or the next
// call will not find it and appends again.
void CartNotifier::setItemQuantity(const QString& id, CartItem line, qint64 quantity) {
  snapshot();
  if (quantity <= 0) {
    removeItem(id);
    return;
  }
  QList<CartItem> next = state();
  const int at = indexOf(id);
  if (at >= 0) {
    next[at].quantity = quantity;
  } else {
    line.quantity = quantity;
    next.append(std::move(line));
  }
  setState(std::move(next));
}

void CartNotifier::updateItemQuantity(const QString& id, qint64 quantity, std::optional<QString> internalNotes) {
  if (quantity <= 0) {
    snapshot();
    removeItem(id);
    return;
  }
  editLine(id, [&](CartItem& l) {
    l.quantity = quantity;
    // The notes may carry the tags isInclusiveLine() reads, so replacing them can change the
    // line's tax.
    if (internalNotes) l.internalNotes = internalNotes;
  });
}

void CartNotifier::decreaseQuantity(const QString& id) {
  snapshot();
  const int at = indexOf(id);
  if (at >= 0 && state()[at].quantity > 1) {
    QList<CartItem> next = state();
    next[at].quantity -= 1;
    setState(std::move(next));
    return;
  }
  removeItem(id);
}

void CartNotifier::removeItem(const QString& id) {
  snapshot();
  QList<CartItem> next = state();
  // Every line with the id goes, unlike editLine(), which touches the first one only. Watchers are
  // not told when nothing was removed.
  if (next.removeIf([&](const CartItem& l) { return l.id == id; }) > 0) setState(std::move(next));
}

void CartNotifier::clearCart() {
  snapshot();
  setState({});
}

void CartNotifier::restoreCart(QList<CartItem> lines) { setState(std::move(lines)); }

QSet<QString> CartNotifier::idsInHistory() const {
  QSet<QString> ids;
  for (const QList<CartItem>& step : history_)
    for (const CartItem& line : step) ids.insert(line.id);
  return ids;
}

void CartNotifier::undo() {
  if (history_.isEmpty()) return;
  // The step is off the history before the list is published, so a watcher already sees the
  // smaller undoDepth(). HoldOrderNotifier relies on this to tell an undo from an added line.
  setState(history_.takeLast());
}

void CartNotifier::updateNote(const QString& id, const QString& note) {
  editLine(id, [&](CartItem& l) { l.note = note; });
}

void CartNotifier::updateCustomText(const QString& id, const QString& text) {
  editLine(id, [&](CartItem& l) {
    l.customText = text;
    if (!l.name.toLower().contains(QLatin1String("foil balloon"))) return;
    // Letters are counted in UTF-16 units, as the shop's price list does.
    const qsizetype letters = QString(text).remove(QLatin1Char(' ')).size();
    if (letters == 0) {
      l.quantity = 1;
    } else {
      l.quantity = letters;
      l.price = kBalloonLetterPrice;
    }
  });
}

void CartNotifier::updatePickupDate(const QString& id, const QDateTime& date) {
  editLine(id, [&](CartItem& l) { l.pickupDate = date; });
}

void CartNotifier::updatePickupTime(const QString& id, const QString& time) {
  editLine(id, [&](CartItem& l) { l.pickupTime = time; });
}

void CartNotifier::updateDesigningCharge(const QString& id, double charge) {
  editLine(id, [&](CartItem& l) { l.designingCharge = charge; });
}

void CartNotifier::updateReference(const QString& id, const QString& reference) {
  editLine(id, [&](CartItem& l) { l.reference = reference; });
}

void CartNotifier::updateReferenceImageBase64(const QString& id, const QString& base64) {
  editLine(id, [&](CartItem& l) { l.referenceImageBase64 = base64; });
}

void CartNotifier::updateVoiceNoteUrl(const QString& id, const QString& url) {
  editLine(id, [&](CartItem& l) { l.voiceNoteUrl = url; });
}

// Both values are overwritten, so passing nothing clears them. updateVoiceDetails() differs: it
// leaves alone what it is not given.
void CartNotifier::updateModifiers(const QString& id, std::optional<QString> modifier, std::optional<double> price) {
  editLine(id, [&](CartItem& l) {
    l.selectedModifier = modifier;
    l.modifierPrice = price;
  });
}

void CartNotifier::updateVoiceDetails(const QString& id, const QString& customText,
                                      std::optional<double> designingCharge, std::optional<QDateTime> pickupDate,
                                      std::optional<QString> pickupTime) {
  editLine(id, [&](CartItem& l) {
    if (!customText.isEmpty()) l.customText = customText;
    if (pickupDate) l.pickupDate = pickupDate;
    if (designingCharge) l.designingCharge = designingCharge;
    if (pickupTime && !pickupTime->isEmpty()) l.pickupTime = pickupTime;
  });
}

void CartNotifier::updateDailySession(const QString& id, const QString& session) {
  snapshot();
  const int at = indexOf(id);
  if (at < 0) return;
  QList<CartItem> next = state();
  // Has to be a copy, because the merge below removes the line from `next`.
  const CartItem moved = next[at];
  const QString newId = daily::formatDailyProductId(moved.name, session);
  const QString newName = daily::formatDailyProductName(moved.name, session);
  const QString lowerNewName = newName.toLower();
  for (CartItem& other : next) {
    if (other.id == id) continue;
    if (other.id == newId || other.name.toLower() == lowerNewName) {
      // Only the quantity moves over; the line already there keeps its own price and notes. The
      // removal below may shift `other`, so it is not used afterwards.
      other.quantity += moved.quantity;
      next.removeIf([&](const CartItem& l) { return l.id == id; });
      setState(std::move(next));
      return;
    }
  }
  next[at] = moved.copyWith(session, newId, newName);
  setState(std::move(next));
}

// The single-figure getters each run this whole calculation. A caller needing several figures
// should take the result once, which also keeps them on one reading of the clock.
CartTotals CartNotifier::totals() const {
  const QTime now = Clock::instance().now().time();
  if (!ref_) return computeCartTotals(state(), BusinessSettingsModel::defaultSettings(), {}, now);
  return computeCartTotals(state(), ref_->read(businessSettingsProvider).state(),
                           ref_->read(offersProvider).currentOffers(), now);
}

const Provider<CartNotifier> cartProvider{
    QStringLiteral("cartProvider"), [](ProviderContainer& ref) { return std::make_shared<CartNotifier>(&ref); }};

const Provider<DraftCustomerNotifier> draftCustomerProvider{
    QStringLiteral("draftCustomerProvider"),
    [](ProviderContainer&) { return std::make_shared<DraftCustomerNotifier>(); }};

const Provider<StateNotifier<std::optional<qint64>>> editingOrderIdProvider{
    QStringLiteral("editingOrderIdProvider"),
    [](ProviderContainer&) { return std::make_shared<StateNotifier<std::optional<qint64>>>(); }};

}  // namespace tallimor
