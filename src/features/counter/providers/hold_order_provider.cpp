/*
 * Keeps the parked bills in memory, in one JSON file and on the back end. A local operation
 * changes the list, notes the change in owed_ and writes both together; flushOwed() then sends the
 * owed changes one by one. Pulled lists enter through takeInPulled(), which leaves alone a bill
 * whose local change is unsettled. serial_ numbers owed changes, pulls and answers alike, so
 * comparing two numbers tells which came first. A refused change moves to the not-delivered list
 * and holds back that bill's later changes until sendAgain() or letGo().
 */
#include "features/counter/providers/hold_order_provider.h"

#include "core/network/api_client.h"
#include "core/network/api_constants.h"
#include "core/network/demo_http_client.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "core/network/shop_token.h"
#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/platform/till_id.h"
#include "core/state/provider_container.h"
#include "core/state/shop_session.h"
#include "core/utils/atomic_file.h"
#include "core/utils/global_args.h"
#include "core/utils/logging.h"
#include "features/counter/providers/cart_provider.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>
#include <algorithm>

namespace tallimor {
namespace {

const QString kFileName = QStringLiteral("held_bills.json");

struct ShopAccess {
  QString token;
  QString shopId;
};

// Nothing, with the reason in `why`, when the bills cannot go to the back end:
// no sign-in, or a token without a shop (demo mode).
std::optional<ShopAccess> shopAccess(QString* why) {
  const QString token = PreferencesStore::instance()->getString(QStringLiteral("shop_token"), QString());
  if (token.isEmpty()) {
    *why = QStringLiteral("not signed in");
    return std::nullopt;
  }
  const QString shopId = shopIdFromToken(token);
  if (shopId.isEmpty()) {
    *why = QStringLiteral("the sign-in token carries no shop id");
    return std::nullopt;
  }
  return ShopAccess{token, shopId};
}

// Without `id` this is the address a save posts to; with one it names the single bill a delete is
// for.
QString holdsAddress(const QString& shopId, const QString& id = {}) {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("shop_id"), shopId);
  QString address = ApiConstants::baseUrl() + QStringLiteral("/api/hold-orders");
  if (!id.isEmpty()) address += QLatin1Char('/') + ApiClient::segment(id);
  return address + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

// The stored phone goes before the one in the label, so a bill that has it only in its label can
// still be matched by phone.
QString phoneOf(const HoldOrder& h) {
  const QString own = h.customerPhone.trimmed();
  return own.isEmpty() ? hold_label::phone(h.customerName) : own;
}

std::optional<QString> nonEmpty(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

bool given(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// Lines of one product with different modifiers or custom texts stay apart when bills are merged;
// price and notes are not compared.
bool sameLine(const CartItem& a, const CartItem& b) {
  return a.id == b.id && a.selectedModifier == b.selectedModifier && a.customText == b.customText;
}

// This till's part of every held bill's id: two tills holding within one
// pull of each other's bills would otherwise both make H001, and billing one
// would delete the other's.
QString tillPart() { return tillId(); }

// "H<till part><number>": digits only after the H, as every till and the back
// end expect of a held bill's id; numbered after this till's own bills.
QString nextId(const QList<HoldOrder>& list) {
  const QString till = tillPart();
  // Four digits of till part, then the number. Ids of another form, such as H001, and those of
  // other tills do not count. For till part 0042 with H0042007 parked, the next id is H0042008.
  // Twelve digits at most keep the number within qint64.
  static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("H([0-9]{4})([0-9]{3,12})")));
  qint64 highest = 0;
  for (const HoldOrder& h : list) {
    const auto m = re.match(h.id);
    if (m.hasMatch() && m.captured(1) == till) highest = std::max(highest, m.captured(2).toLongLong());
  }
  return QStringLiteral("H") + till + QStringLiteral("%1").arg(highest + 1, 3, 10, QLatin1Char('0'));
}

QJsonArray idsJson(const QStringList& ids) {
  QJsonArray out;
  for (const QString& id : ids) out.append(id);
  return out;
}

}  // namespace

HoldOrderNotifier::HoldOrderNotifier(ProviderContainer& ref) : ref_(ref) { load(); }

HoldOrderNotifier::~HoldOrderNotifier() = default;

QString HoldOrderNotifier::filePath() {
  QString remembered;
  const auto dir = AppPaths::supportSubfolder(QStringLiteral("cache"), remembered, "Held bills");
  return QDir(dir.value_or(AppPaths::applicationSupportDir())).filePath(kFileName);
}

QSet<QString> HoldOrderNotifier::remoteIds() const {
  QSet<QString> out;
  for (auto it = remote_.cbegin(); it != remote_.cend(); ++it) out.insert(it.key());
  return out;
}

// --- The file ---------------------------------------------------------------

void HoldOrderNotifier::load() {
  const QString path = filePath();
  if (!QFile::exists(path)) return;
  QString error;
  const auto bytes = readWholeFile(path, &error);
  if (!bytes) {
    TWARN(lcStorage) << "Held bills: cannot read " << path << ": " << error;
    return;
  }
  QList<HoldOrder> list;
  bool sound = true;
  const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
  const QJsonObject root = doc.object();
  sound = doc.isObject() && root.value(QLatin1String("holds")).isArray();
  for (const QJsonValue& v : root.value(QLatin1String("holds")).toArray()) {
    const auto hold = HoldOrder::fromJson(v.toObject());
    if (!hold) {
      // One unreadable bill counts as damage to the whole file: going on with the rest would lose
      // that bill at the next write.
      sound = false;
      break;
    }
    list.append(*hold);
  }
  if (!sound) {
    if (refuseSharedWrite(path)) return;
    // Kept beside it for a person to look at; the counter starts with no bills.
    const QString aside = path + QStringLiteral(".corrupt_") + QString::number(Clock::instance().nowMs());
    const bool moved = QFile::rename(path, aside);
    TWARN(lcStorage) << "Held bills: " << path << " is damaged; "
                     << (moved ? QStringLiteral("moved aside to ") + aside : QStringLiteral("could not move it aside"))
                     << ", starting with no held bills";
    return;
  }
  // Loaded ids get the number 0, below that of any pull, so the first pull may already remove
  // those the back end no longer lists.
  for (const QJsonValue& v : root.value(QLatin1String("remote")).toArray())
    if (v.isString()) remote_.insert(v.toString(), 0);
  for (const QJsonValue& v : root.value(QLatin1String("deleted")).toArray())
    if (v.isString()) deleted_.insert(v.toString());
  for (const QJsonValue& v : root.value(QLatin1String("owed")).toArray()) {
    const QJsonObject o = v.toObject();
    const QString id = o.value(QLatin1String("id")).toString();
    if (id.isEmpty()) continue;
    // Serials are not stored but given anew in file order, which keeps the order of sending. Any
    // "op" other than "delete" is read as a save.
    owed_.append({++serial_, o.value(QLatin1String("op")).toString() == QLatin1String("delete"), id});
  }
  // A bill resumed but neither billed, held again nor emptied when the
  // program ended: it returns to the strip, and to the back end, which was
  // told to drop it when it was resumed.
  for (const QJsonValue& v : root.value(QLatin1String("open")).toArray()) {
    const auto hold = HoldOrder::fromJson(v.toObject());
    // A bill that is already among the loaded ones is skipped, so no id stands in the list twice.
    if (!hold || std::any_of(list.begin(), list.end(), [&](const HoldOrder& h) { return h.id == hold->id; })) continue;
    list.append(*hold);
    // The delete noted by resumeOrder() has to go together with its mark. Otherwise the bill would
    // still be removed at the back end, and pulls would keep passing it over.
    deleted_.remove(hold->id);
    owed_.removeIf([&](const Owed& op) { return op.id == hold->id; });
    owed_.append({++serial_, false, hold->id});
  }
  // Nothing is written yet. Until the next persist() the file still has such a bill under "open",
  // and another start would bring it back the same way.
  setState(std::move(list));
}

void HoldOrderNotifier::persist() {
  // While takeInPulled() runs, a write is only noted, so a pull that brings 30 new bills costs one
  // write instead of 30.
  if (holdWrites_) {
    unwritten_ = true;
    return;
  }
  unwritten_ = false;
  QJsonArray holds;
  for (const HoldOrder& h : state()) holds.append(h.toJson());
  QJsonArray owed;
  // Only the kind and the id are kept, as send() takes the bill itself from the list when its turn
  // comes.
  for (const Owed& op : std::as_const(owed_)) {
    owed.append(QJsonObject{{QStringLiteral("op"), op.remove ? QStringLiteral("delete") : QStringLiteral("save")},
                            {QStringLiteral("id"), op.id}});
  }
  QJsonObject root;
  root.insert(QLatin1String("holds"), holds);
  root.insert(QLatin1String("remote"), idsJson(remote_.keys()));
  root.insert(QLatin1String("deleted"), idsJson(deleted_.values()));
  root.insert(QLatin1String("owed"), owed);
  QJsonArray open;
  for (const HoldOrder& h : std::as_const(open_)) open.append(h.toJson());
  if (!open.isEmpty()) root.insert(QLatin1String("open"), open);
  QString error;
  // A failed write is only logged. The lists stay in memory, and the next persist() writes them
  // whole.
  if (!atomicWriteFile(filePath(), QJsonDocument(root).toJson(QJsonDocument::Compact), &error))
    TWARN(lcStorage) << "Held bills: could not save the held bills: " << error;
}

void HoldOrderNotifier::publish(QList<HoldOrder> list) {
  setState(std::move(list));
  persist();
}

// The bills and what the back end is owed for them go in one write: a stop
// between two would leave a bill parked here that no send ever carries, or a
// removal the back end never hears of.
void HoldOrderNotifier::publishOwing(QList<HoldOrder> list, bool remove, const QStringList& ids) {
  setState(std::move(list));
  bool owing = false;
  // noteOwed() stands left of the `||` so that it runs for each id; the other way round, the first
  // true would skip the rest.
  for (const QString& id : ids) owing = noteOwed(remove, id) || owing;
  persist();
  // Comes after the write, so the file has been given the change before it is sent.
  if (owing) startFlush();
}

// --- Local operations -------------------------------------------------------

void HoldOrderNotifier::holdCart(const QList<CartItem>& lines, const QString& label, const QString& phone,
                                 double total, std::optional<qint64> onlineOrderId, const QString& realCustomerName,
                                 std::optional<QString> tableNo) {
  // The phone and name handed in go before those in the label, which only fill the gaps.
  QString newPhone = phone.trimmed();
  if (newPhone.isEmpty()) newPhone = hold_label::phone(label);
  QString newName = realCustomerName.trimmed();
  if (newName.isEmpty()) newName = hold_label::name(label);

  QList<HoldOrder> list = state();
  qsizetype match = -1;
  // Looks for a parked bill to merge into; the first match wins, and an empty label never merges.
  for (qsizetype i = 0; !label.isEmpty() && i < list.size() && match < 0; ++i) {
    const HoldOrder& parked = list[i];
    if (!newPhone.isEmpty() && newPhone == phoneOf(parked)) {
      // The same phone at two different named tables stays two bills, and the tests below are not
      // tried for that pair. When either side has no table, the phone is enough.
      if (!given(tableNo) || !given(parked.tableNo) || *tableNo == *parked.tableNo) match = i;
    } else if (onlineOrderId && onlineOrderId == parked.onlineOrderId) {
      match = i;
    } else if (newPhone.isEmpty() && !onlineOrderId && !parked.onlineOrderId && parked.customerName == label) {
      match = i;
    }
  }

  QString id;
  if (match >= 0) {
    HoldOrder merged = list[match];
    for (const CartItem& line : lines) {
      auto same = std::find_if(merged.items.begin(), merged.items.end(),
                               [&line](const CartItem& p) { return sameLine(p, line); });
      if (same != merged.items.end())
        same->quantity += line.quantity;
      else
        merged.items.append(line);
    }
    // What the parked bill already has is kept; the new hold only fills what is missing.
    if (merged.realCustomerName.isEmpty()) merged.realCustomerName = newName;
    if (merged.customerPhone.isEmpty()) merged.customerPhone = newPhone;
    if (!merged.onlineOrderId) merged.onlineOrderId = onlineOrderId;
    if (!merged.tableNo) merged.tableNo = tableNo;
    // Adds the totals as they were handed in, without working them out from the lines: 200 parked
    // and 150 held now make 350.
    merged.totalAmount += total;
    id = merged.id;
    list[match] = std::move(merged);
  } else {
    HoldOrder fresh;
    fresh.id = nextId(list);
    fresh.customerName = label;
    fresh.realCustomerName = newName;
    fresh.customerPhone = newPhone;
    fresh.items = lines;
    fresh.totalAmount = total;
    fresh.createdAt = Clock::instance().now();
    fresh.onlineOrderId = onlineOrderId;
    fresh.tableNo = tableNo;
    id = fresh.id;
    // The number of a bill billed earlier comes round again; this is a new bill.
    deleted_.remove(id);
    list.append(std::move(fresh));
  }
  publishOwing(std::move(list), false, {id});
}

// Moves a parked bill into the cart and hands its table, name, phone and online order to their
// providers. The lines that were in the cart go, but clearCart() leaves them within reach of an
// undo.
void HoldOrderNotifier::resumeOrder(const QString& id, CartNotifier& cart, ProviderContainer& ref) {
  const auto found = std::find_if(state().begin(), state().end(), [&id](const HoldOrder& h) { return h.id == id; });
  if (found == state().end()) {
    TWARN(lcUi) << "Held bills: no held bill " << id << " to resume";
    return;
  }
  // A copy is needed, because removeHold() replaces the list that `found` points into.
  const HoldOrder bill = *found;
  // The bill stays in the file until the cart it went into is emptied: by
  // billing it, holding it again or clearing it. A crash before that brings
  // it back at the next start.
  if (!cartWatch_) {
    // Connected once, on the first resume, and tied to the cart passed then; later calls are
    // expected to pass the same cart.
    cartWatch_ = connect(&cart, &CartNotifier::changed, this, [this, c = &cart] {
      if (!open_.isEmpty() && c->state().isEmpty()) {
        emptied_ = open_.first();
        // The depth tells an undo from new lines. If it is 6 when the cart is emptied, adding a
        // line makes it 7 and the bill stays closed; an undo makes it 5 and the bill is open
        // again.
        emptiedDepth_ = c->undoDepth();
        open_.clear();
        persist();
      } else if (emptied_ && !c->state().isEmpty() && c->undoDepth() < emptiedDepth_) {
        // An undo brought the emptied lines back: the bill is in the cart again.
        open_ = {*emptied_};
        emptied_.reset();
        persist();
      }
    });
  }
  cart.clearCart();
  cart.restoreCart(bill.items);
  // clearCart() may just have made the watch record an earlier bill as emptied. That is forgotten
  // here, or a later undo would put it into open_ in place of this one.
  emptied_.reset();
  // Must be set before removeHold(), so that the one write which takes the bill out of "holds"
  // puts it under "open".
  open_ = {bill};
  ref.read(activeTableProvider).setState(given(bill.tableNo) ? bill.tableNo : nonEmpty(bill.customerName));
  const QString name = bill.realCustomerName.isEmpty() ? hold_label::name(bill.customerName) : bill.realCustomerName;
  if (!name.isEmpty()) ref.read(holdCustomerNameProvider).setState(name);
  const QString phone = bill.customerPhone.isEmpty() ? hold_label::phone(bill.customerName) : bill.customerPhone;
  if (!phone.isEmpty()) ref.read(holdCustomerPhoneProvider).setState(phone);
  if (bill.onlineOrderId) ref.read(editingOrderIdProvider).setState(bill.onlineOrderId);
  removeHold(id);
}

// Ends the resumed state without waiting for the cart to be emptied. Clearing emptied_ as well
// keeps a later undo from opening the bill again.
void HoldOrderNotifier::closeResumed() {
  emptied_.reset();
  if (open_.isEmpty()) return;
  open_.clear();
  persist();
}

void HoldOrderNotifier::removeHold(const QString& id) {
  QList<HoldOrder> list = state();
  list.removeIf([&id](const HoldOrder& h) { return h.id == id; });
  // The mark keeps a list drawn up before the delete from bringing the bill back; pullFinished()
  // lifts it. The id need not be in the list here: its removal is owed to the back end all the
  // same.
  deleted_.insert(id);
  publishOwing(std::move(list), true, {id});
}

// Takes out every bill under the label. An empty label removes none, so bills without a label are
// not swept away together.
void HoldOrderNotifier::removeHoldByCustomerName(const QString& label) {
  if (label.isEmpty()) return;
  QList<HoldOrder> list = state();
  QStringList removed;
  for (const HoldOrder& h : list)
    if (h.customerName == label) removed << h.id;
  list.removeIf([&label](const HoldOrder& h) { return h.customerName == label; });
  for (const QString& id : std::as_const(removed)) deleted_.insert(id);
  publishOwing(std::move(list), true, removed);
}

void HoldOrderNotifier::clearAll() {
  QStringList removed;
  // Each bill is marked and owed by its own id, because a delete request names a single bill.
  for (const HoldOrder& h : state()) {
    removed << h.id;
    deleted_.insert(h.id);
  }
  publishOwing({}, true, removed);
}

// --- Bills from the back end -------------------------------------------------

void HoldOrderNotifier::syncOnlineHoldOrder(const QString& id, const QList<CartItem>& lines, const QString& label,
                                            const QDateTime& time, const QString& phone, double total) {
  // A bill already taken in is not read again at later pulls, so they do not overwrite what was
  // changed here. It is read anew only once its id has left remote_.
  if (remote_.contains(id)) return;
  QString newPhone = phone.trimmed();
  if (newPhone.isEmpty()) newPhone = hold_label::phone(label);
  const QString name = hold_label::name(label);
  const std::optional<QString> table = nonEmpty(hold_label::table(label));

  QList<HoldOrder> list = state();
  const auto same = std::find_if(list.begin(), list.end(), [&id](const HoldOrder& h) { return h.id == id; });
  if (same != list.end()) {
    // Our own bill coming back: the back end's copy is the one both tills see.
    remote_.insert(id, ++serial_);
    HoldOrder back = *same;
    back.customerName = label;
    // An empty name or phone in the pulled copy does not erase the one known here; label, lines,
    // total and time are taken over as they come.
    if (!name.isEmpty()) back.realCustomerName = name;
    if (!newPhone.isEmpty()) back.customerPhone = newPhone;
    back.items = lines;
    back.totalAmount = total;
    back.createdAt = time;
    if (!back.tableNo) back.tableNo = table;
    *same = std::move(back);
    // Returns before the notification is set: a bill this till already had is not announced as a
    // new one.
    publish(std::move(list));
    return;
  }

  // A bill under another id but with the same label or phone is taken for the same customer and
  // merged.
  const auto found = std::find_if(list.begin(), list.end(), [&](const HoldOrder& h) {
    return h.customerName == label || (!newPhone.isEmpty() && phoneOf(h) == newPhone);
  });
  remote_.insert(id, ++serial_);
  HoldOrder announced;
  if (found == list.end()) {
    announced.id = id;
    announced.customerName = label;
    announced.realCustomerName = name;
    announced.customerPhone = newPhone;
    announced.items = lines;
    announced.totalAmount = total;
    announced.createdAt = time;
    announced.tableNo = table;
    list.append(announced);
  } else {
    // The merged bill keeps the id it was parked under, while remote_ records the incoming id.
    HoldOrder merged = *found;
    for (const CartItem& line : lines) {
      auto parked = std::find_if(merged.items.begin(), merged.items.end(),
                                 [&line](const CartItem& p) { return p.id == line.id; });
      if (parked != merged.items.end())
        parked->quantity += line.quantity;
      else
        merged.items.append(line);
    }
    // `total` covers only the incoming lines, so the sum is made afresh: 2 parked and 1 incoming
    // at 50 make 150.
    merged.totalAmount = 0;
    for (const CartItem& line : std::as_const(merged.items)) merged.totalAmount += line.price * double(line.quantity);
    merged.customerName = label;
    if (!name.isEmpty()) merged.realCustomerName = name;
    if (!newPhone.isEmpty()) merged.customerPhone = newPhone;
    if (!merged.tableNo) merged.tableNo = table;
    *found = merged;
    announced = std::move(merged);
  }
  // Published before the notification, so whoever reacts to it finds the bill in the list.
  publish(std::move(list));
  ref_.read(onlineOrderNotificationProvider).setState(announced);
}

// Drops bills the back end used to list and no longer does. Only ids in remote_ are looked at, so
// a bill parked here that no pull has brought back stays.
void HoldOrderNotifier::cleanupDeletedRemoteOrders(const QStringList& ids, std::optional<quint64> pull) {
  const QSet<QString> present(ids.begin(), ids.end());
  QSet<QString> stale;
  for (auto it = remote_.cbegin(); it != remote_.cend(); ++it) {
    // A bill another pull took in after this one asked is not in this answer.
    if (pull && it.value() > *pull) continue;
    if (!present.contains(it.key())) stale.insert(it.key());
  }
  if (stale.isEmpty()) return;
  for (const QString& id : std::as_const(stale)) remote_.remove(id);
  QList<HoldOrder> list = state();
  list.removeIf([&stale](const HoldOrder& h) { return stale.contains(h.id); });
  publish(std::move(list));
}

// If a pull gets 12, a change answered while it runs gets 13 or more, and isUnsettled() then
// passes over that bill in the pull's list.
quint64 HoldOrderNotifier::pullStarted() { return ++serial_; }

namespace {
// The bills whose change waits on a person: the list is the shop's, read
// afresh so that a logout's setting aside is never missed.
QSet<QString> listedIds() {
  QSet<QString> out;
  for (const NotDelivered& e : not_delivered::all(QLatin1String(HoldOrderNotifier::kNotDeliveredQueue))) out.insert(e.key);
  return out;
}
}  // namespace

// True when the back end's list may be behind this till for `id`: its removal is not confirmed, a
// change was answered after the pull began, or one is still listed or owed.
bool HoldOrderNotifier::isUnsettled(const QString& id, quint64 pull) const {
  if (deleted_.contains(id) || answered_.value(id, 0) > pull) return true;
  // A pull must not undo a change that waits on a person.
  if (listedIds().contains(id)) return true;
  return std::any_of(owed_.begin(), owed_.end(), [&id](const Owed& op) { return op.id == id; });
}

void HoldOrderNotifier::pullFinished(quint64 pull, const QStringList& ids) {
  const QSet<QString> present(ids.begin(), ids.end());
  bool changed = false;
  for (auto it = deleted_.begin(); it != deleted_.end();) {
    const bool owed = std::any_of(owed_.begin(), owed_.end(), [&it](const Owed& op) { return op.id == *it; });
    // A removal is forgotten once a pull that began after its answer no longer shows the bill; an
    // older list might still carry it. Answers are not stored, so after a restart the number is 0
    // and absence from the list is enough.
    if (!owed && !present.contains(*it) && answered_.value(*it, 0) < pull) {
      it = deleted_.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  if (changed) persist();
}

void HoldOrderNotifier::takeInPulled(const QJsonArray& answer, quint64 pull, const QDateTime& now) {
  holdWrites_ = true;
  QStringList seen;
  try {
    for (const QJsonValue& element : answer) {
      const RemoteHold bill = readRemoteHold(element.toObject(), now);
      // Noted before the checks below, so that a bill skipped as unsettled is not taken for one
      // the back end has dropped.
      seen << bill.id;
      if (!isValidHoldId(bill.id)) {
        TWARN(lcSync) << "SyncService: Ignoring a held bill with the id \"" << bill.id.left(40) << "\"";
        continue;
      }
      if (isUnsettled(bill.id, pull)) continue;
      TLOG(lcSync) << "SyncService: Received online order " << bill.id << " for " << bill.label << " with "
                   << bill.items.size() << " items.";
      syncOnlineHoldOrder(bill.id, bill.items, bill.label, bill.createdAt, bill.phone, bill.total);
    }
    cleanupDeletedRemoteOrders(seen, pull);
    pullFinished(pull, seen);
  } catch (const std::exception& e) {
    TWARN(lcSync) << "SyncService: Error in fetchHoldOrders: " << e.what();
  }
  // Reached after a caught exception too. Left true, the flag would keep later changes from
  // reaching the file.
  holdWrites_ = false;
  if (unwritten_) persist();
}

// --- The back end's copy ------------------------------------------------------

bool HoldOrderNotifier::noteOwed(bool remove, const QString& id) {
  QString why;
  // Without access nothing is owed and the bill stays on this till alone; false tells
  // publishOwing() that there is nothing to flush.
  if (!shopAccess(&why)) {
    if (!remove) TLOG(lcNetwork) << "Failed to sync hold order to server: " << why;
    return false;
  }
  // A change not yet on its way is folded into the newer one; the one in
  // flight may carry an older copy, so a save after it still goes out.
  auto waiting = [this](const Owed& op) { return op.serial != inFlight_; };
  if (remove) {
    // A delete makes the bill's waiting saves pointless. A waiting delete is not dropped by a
    // later save, though: it goes out first and the save follows.
    owed_.removeIf([&](const Owed& op) { return op.id == id && !op.remove && waiting(op); });
  }
  // Two holds of one bill before its turn comes leave a single save, because send() reads the bill
  // only then.
  const bool folded = std::any_of(owed_.begin(), owed_.end(), [&](const Owed& op) {
    return op.id == id && op.remove == remove && waiting(op);
  });
  if (!folded) owed_.append({++serial_, remove, id});
  return true;
}

void HoldOrderNotifier::startFlush() {
  if (!flushing_) flushOwed();
}

// Sends the owed changes oldest first until none may go or one has to wait. Only one run is active
// at a time; a second caller returns at once and does not wait for the first.
QCoro::Task<void> HoldOrderNotifier::flushOwed() {
  if (flushing_) co_return;
  flushing_ = true;
  std::weak_ptr<int> alive = life_;
  // A store kept alive past a logout (its flush awaited elsewhere) would
  // write its bills into the next shop's file.
  const ShopSession shop;
  while (true) {
    // A bill's changes arrive in the order made, so those behind a listed
    // one wait for the person; other bills' changes are not held up by it.
    const QSet<QString> listed = listedIds();
    const auto next = std::find_if(owed_.cbegin(), owed_.cend(), [&listed](const Owed& o) { return !listed.contains(o.id); });
    if (next == owed_.cend()) break;
    // A copy, because owed_ may change while send() is suspended. The entry is found again by its
    // serial, not by its place.
    const Owed op = *next;
    // Tells noteOwed() not to fold a newer change into this one, whose body may already be on its
    // way.
    inFlight_ = op.serial;
    Sent sent = Sent::Waiting;
    try {
      sent = co_await send(op, shop);
    } catch (...) {
      sent = Sent::Waiting;
    }
    // The notifier may have been destroyed during the wait, so this check comes before any member
    // is touched.
    if (alive.expired()) co_return;
    inFlight_ = 0;
    // A change that must wait keeps its place and ends the run; the next flush tries it again.
    // After a change of shop nothing more is written, even if the change was delivered.
    if (sent == Sent::Waiting || shop.left()) break;
    owed_.removeIf([&op](const Owed& o) { return o.serial == op.serial; });
    if (sent == Sent::Delivered) answered_.insert(op.id, ++serial_);
    persist();
    // The strip shows the list; it reads it again on a change.
    if (sent == Sent::Listed) setState(state());
  }
  inFlight_ = 0;
  flushing_ = false;
}

// Moves a refused change to the not-delivered list, where a person decides on it. False means the
// list could not be written; send() then answers Waiting and the change stays owed.
bool HoldOrderNotifier::listRefusal(const Owed& op, int status, const QByteArray& body) {
  ApiResponse answer;
  answer.statusCode = status;
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  // A proxy's page is the only words some refusals carry.
  answer.data = doc.isObject() ? QJsonValue(doc.object())
                               : QJsonValue(QJsonObject{{QStringLiteral("error"), QString::fromUtf8(body.left(2000))}});
  NotDelivered entry;
  entry.queue = QLatin1String(kNotDeliveredQueue);
  entry.key = op.id;
  const auto bill = std::find_if(state().begin(), state().end(), [&op](const HoldOrder& h) { return h.id == op.id; });
  // For a removal the bill has usually left the list already, so the id stands in for its label.
  const QString name = bill != state().end() && !bill->customerName.isEmpty() ? bill->customerName : op.id;
  entry.what = (op.remove ? QStringLiteral("Removal of held bill ") : QStringLiteral("Held bill ")) + name;
  entry.reason = not_delivered::reasonOf(ApiException(ApiErrorKind::BadResponse, QString(), {}, answer));
  entry.status = status;
  entry.at = Clock::instance().now();
  // sendAgain() reads "op" from here to build the owed change again.
  entry.body = QJsonObject{{QStringLiteral("op"), op.remove ? QStringLiteral("delete") : QStringLiteral("save")},
                           {QStringLiteral("id"), op.id}};
  if (!not_delivered::add(entry)) {
    TWARN(lcStorage) << "Held bills: the refused change of " << op.id << " stays owed: the list could not be written";
    return false;
  }
  TWARN(lcNetwork) << "Held bills: the change of " << op.id << " was refused (status " << status
                   << "); it waits on the Not delivered list";
  return true;
}

bool HoldOrderNotifier::sendAgain(const QString& id) {
  std::optional<NotDelivered> entry;
  for (const NotDelivered& e : not_delivered::all(QLatin1String(kNotDeliveredQueue)))
    if (e.key == id) entry = e;
  if (!entry) return true;  // resolved meanwhile
  const bool remove = entry->body.value(QStringLiteral("op")).toString() == QLatin1String("delete");
  // Ahead of the changes made while it waited; one of its own kind already
  // there carries the bill as it stands, which is what this one would send.
  const auto first = std::find_if(owed_.begin(), owed_.end(), [&id](const Owed& o) { return o.id == id; });
  const bool carried = first != owed_.end() && first->remove == remove;
  const quint64 serial = ++serial_;
  // Goes in front of the bill's other changes; when there are none, `first` is the end and this
  // appends.
  if (!carried) owed_.insert(first - owed_.begin(), {serial, remove, id});
  // Written before the entry leaves the not-delivered list: a stop in between finds the change in
  // both places rather than in neither. While it is still listed, flushOwed() passes it over.
  persist();
  if (!not_delivered::resolve(QLatin1String(kNotDeliveredQueue), id)) {
    if (!carried) {
      // The entry could not be taken off the list, so the change just added is withdrawn, found by
      // its serial. One that was already owed stays.
      owed_.removeIf([serial](const Owed& o) { return o.serial == serial; });
      persist();
    }
    return false;
  }
  setState(state());
  startFlush();
  return true;
}

// Gives up the refused change itself. Later changes of the same bill were waiting behind it, hence
// the flush.
bool HoldOrderNotifier::letGo(const QString& id) {
  if (!not_delivered::resolve(QLatin1String(kNotDeliveredQueue), id)) return false;
  setState(state());
  startFlush();
  return true;
}

// The result decides the fate of the owed entry: Delivered and Listed take it out, Waiting keeps
// it. `op` is copied into the coroutine, while `shop` is a reference and must outlive the wait, as
// the local in flushOwed() does.
QCoro::Task<HoldOrderNotifier::Sent> HoldOrderNotifier::send(Owed op, const ShopSession& shop) {
  QString why;
  const auto access = shopAccess(&why);
  if (!access) {
    TWARN(lcNetwork) << "Held bills: dropping the owed change of " << op.id << ": " << why;
    // Delivered here only means that the entry is to be dropped; nothing was sent.
    co_return Sent::Delivered;
  }
  if (!isValidHoldId(op.id)) {
    TWARN(lcNetwork) << "Held bills: refusing to send a held bill with the id " << op.id;
    co_return Sent::Delivered;
  }
  demo_http_client::Headers headers;
  headers.insert("Authorization", "Bearer " + access->token.toUtf8());
  try {
    HttpResponse answer;
    if (op.remove) {
      answer = co_await demo_http_client::del(holdsAddress(access->shopId, op.id), headers);
      // Gone already is what a delete wants.
      if (answer.statusCode == 404) co_return Sent::Delivered;
    } else {
      const auto bill =
          std::find_if(state().begin(), state().end(), [&op](const HoldOrder& h) { return h.id == op.id; });
      if (bill == state().end()) co_return Sent::Delivered;  // billed meanwhile; its delete follows
      headers.insert("Content-Type", "application/json");
      // Built before the wait from the bill as it stands now. `bill` must not be used after it,
      // since the list may have been replaced by then.
      const QByteArray body = QJsonDocument(bill->toBackendJson()).toJson(QJsonDocument::Compact);
      answer = co_await demo_http_client::post(holdsAddress(access->shopId), body, headers);
    }
    if (answer.statusCode >= 200 && answer.statusCode < 300) co_return Sent::Delivered;
    // The next shop's list is not where this shop's refusal goes.
    if (shop.left()) co_return Sent::Waiting;
    if (classifyRefusal(answer.statusCode) == RefusalClass::Refused)
      co_return listRefusal(op, answer.statusCode, answer.body) ? Sent::Listed : Sent::Waiting;
    // Thrown to reach the catch below, which logs it like a failed connection and lets the change
    // wait.
    throw std::runtime_error("status " + std::to_string(answer.statusCode) + ": " +
                             answer.body.left(200).toStdString());
  } catch (const std::exception& e) {
    if (op.remove)
      TLOG(lcNetwork) << "Held bills: delete of " << op.id << " not taken, kept for later: " << e.what();
    else
      TLOG(lcNetwork) << "Failed to sync hold order to server: " << e.what();
  }
  co_return Sent::Waiting;
}

const Provider<HoldOrderNotifier> holdOrderProvider{
    QStringLiteral("holdOrderProvider"),
    [](ProviderContainer& ref) { return std::make_shared<HoldOrderNotifier>(ref); }};

// resumeOrder() puts the bill's table here, or its label when it has no table.
const Provider<StateNotifier<std::optional<QString>>> activeTableProvider{
    QStringLiteral("activeTableProvider"),
    [](ProviderContainer&) { return std::make_shared<StateNotifier<std::optional<QString>>>(); }};

const Provider<StateNotifier<std::optional<QString>>> holdCustomerNameProvider{
    QStringLiteral("holdCustomerNameProvider"),
    [](ProviderContainer&) { return std::make_shared<StateNotifier<std::optional<QString>>>(); }};

const Provider<StateNotifier<std::optional<QString>>> holdCustomerPhoneProvider{
    QStringLiteral("holdCustomerPhoneProvider"),
    [](ProviderContainer&) { return std::make_shared<StateNotifier<std::optional<QString>>>(); }};

// Holds the latest bill syncOnlineHoldOrder() announced, new or merged into a parked one. Several
// in one pull replace each other, so a watcher that needs them all has to react to each change.
const Provider<StateNotifier<std::optional<HoldOrder>>> onlineOrderNotificationProvider{
    QStringLiteral("onlineOrderNotificationProvider"),
    [](ProviderContainer&) { return std::make_shared<StateNotifier<std::optional<HoldOrder>>>(); }};

}  // namespace tallimor
