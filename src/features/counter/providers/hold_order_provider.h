#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/counter/models/hold_order.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tallimor {

class CartNotifier;
class ProviderContainer;
class ShopSession;

// The parked bills. Every change shows at once and is written to the
// held-bills file before anything goes out, so a parked bill survives a
// restart and an absent back end; the back end's copy follows behind the
// caller's back. A save or delete it did not take waits in the file and goes
// out again before the next pull.
//
// A pull answer may predate a change made here: ids with a change still owed,
// or answered after the pull was asked, are left alone by that pull, and an id
// deleted here stays ignored until a later pull no longer lists it. So a
// billed hold never comes back and a local merge is never undone.
class HoldOrderNotifier : public StateNotifier<QList<HoldOrder>> {
 public:
  // Loads the held-bills file at once.
  explicit HoldOrderNotifier(ProviderContainer& ref);
  ~HoldOrderNotifier() override;

  // Parks a bill, or adds its lines and total to the parked bill it matches.
  void holdCart(const QList<CartItem>& lines, const QString& label, const QString& phone, double total,
                std::optional<qint64> onlineOrderId = std::nullopt, const QString& realCustomerName = {},
                std::optional<QString> tableNo = std::nullopt);
  // Puts the bill's lines into `cart` and its table, name, phone and online
  // order into the counter's providers read from `ref`, then takes the bill
  // off the strip; the file keeps it until `cart` is emptied, so a restart
  // before then brings it back. An id that is not parked does nothing.
  void resumeOrder(const QString& id, CartNotifier& cart, ProviderContainer& ref);
  void removeHold(const QString& id);
  // The bill resumed into the cart left the counter (billed, held again, or
  // deleted with every hold): an undo that brings its lines back does not
  // make it open again.
  void closeResumed();
  // An empty label does nothing.
  void removeHoldByCustomerName(const QString& label);
  void clearAll();

  // Takes in one bill of the back end's list; an id already taken in is ignored.
  void syncOnlineHoldOrder(const QString& id, const QList<CartItem>& lines, const QString& label,
                           const QDateTime& time, const QString& phone, double total);
  // Drops the bills taken in from the back end that its list no longer holds.
  // With `pull`, only ids taken in before that pull was asked count.
  void cleanupDeletedRemoteOrders(const QStringList& ids, std::optional<quint64> pull = std::nullopt);

  // The pull's side of the bargain: mark when it asks, skip what isUnsettled
  // says, and report the ids it saw when it ends.
  quint64 pullStarted();
  bool isUnsettled(const QString& id, quint64 pull) const;
  void pullFinished(quint64 pull, const QStringList& ids);
  // The whole of one pull's answer (the back end's list as decoded): every
  // bill taken in, then the clean-up, with one write of the file at the end.
  void takeInPulled(const QJsonArray& answer, quint64 pull, const QDateTime& now);

  // Sends the owed saves and deletes in order; stops at the first failure
  // that may pass. A change refused for good goes on the "Not delivered" list
  // and the bill's later changes wait behind it; other bills' go on. Never throws.
  QCoro::Task<void> flushOwed();
  // Where a refused change of a parked bill waits for a person, keyed by the bill's id.
  static constexpr const char* kNotDeliveredQueue = "held_bills";
  // A person's answer to the bill's listed change: sent again ahead of the
  // bill's later changes, or let go so that they go on. False when the list
  // could not be written (nothing changed).
  bool sendAgain(const QString& id);
  bool letGo(const QString& id);
  int owedCount() const { return int(owed_.size()); }
  bool isSending() const { return flushing_; }
  QSet<QString> remoteIds() const;

  // Where the held bills are kept: "<support>/cache/held_bills.json".
  static QString filePath();

 private:
  struct Owed {
    quint64 serial = 0;
    bool remove = false;  // a delete; else a save of the bill as it stands when sent
    QString id;
  };

  enum class Sent { Delivered, Waiting, Listed };

  void publish(QList<HoldOrder> list);
  void publishOwing(QList<HoldOrder> list, bool remove, const QStringList& ids);
  void persist();
  void load();
  // Adds the change to what the back end is owed; false when this till may not send it.
  bool noteOwed(bool remove, const QString& id);
  void startFlush();
  QCoro::Task<Sent> send(Owed op, const ShopSession& shop);
  bool listRefusal(const Owed& op, int status, const QByteArray& body);

  ProviderContainer& ref_;
  QHash<QString, quint64> remote_;     // remote id -> serial when taken in
  QList<Owed> owed_;
  QHash<QString, quint64> answered_;   // id -> serial of its last answered change
  QSet<QString> deleted_;              // deleted here, maybe still listed by the back end
  QList<HoldOrder> open_;              // resumed into the cart, kept until the cart is emptied
  // A resumed bill whose cart a person emptied line by line: an undo below
  // `emptiedDepth_` brings its lines back, and it is open again.
  std::optional<HoldOrder> emptied_;
  int emptiedDepth_ = 0;
  QMetaObject::Connection cartWatch_;
  quint64 serial_ = 0;
  quint64 inFlight_ = 0;               // serial of the change on its way
  bool flushing_ = false;
  bool holdWrites_ = false;  // while a pull is taken in, the file is written once at its end
  bool unwritten_ = false;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

extern const Provider<HoldOrderNotifier> holdOrderProvider;
// The table or label served at the counter now.
extern const Provider<StateNotifier<std::optional<QString>>> activeTableProvider;
// The customer of a resumed bill, until the counter copies it into its fields.
extern const Provider<StateNotifier<std::optional<QString>>> holdCustomerNameProvider;
extern const Provider<StateNotifier<std::optional<QString>>> holdCustomerPhoneProvider;
// The last online bill that arrived or grew.
extern const Provider<StateNotifier<std::optional<HoldOrder>>> onlineOrderNotificationProvider;

}  // namespace tallimor
