#pragma once

#include "core/state/provider.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace tallimor {

class ApiException;
class ProviderContainer;

// The shop-wide records that are kept here and on the back end. The shop
// profile's edits carry only the fields they change.
enum class SettingsKind { Business, General, Receipt, Permissions, ShopProfile };
inline constexpr int kSettingsKindCount = 5;

// How one record reaches the back end, spelled once.
struct SettingsRoute {
  QString type;         // "business", "general", "receipt", "permissions"
  QString pendingKey;   // where the undelivered copy waits
  bool queueIsSecret;   // the copy holds PINs: it waits in the secret store
  QString failureLine;  // logged, followed by the error, when an edit's send fails
  QString queuedFailureLine;  // likewise when the queued copy's delivery fails
  // Each edit writes its copy to the queue before it is sent (the edit holds
  // only part of the record, so the copy is all that says what is unsent).
  bool queueWrittenFirst = false;
};
const SettingsRoute& settingsRoute(SettingsKind kind);
// The record whose route has `type`; none for a type no record has.
std::optional<SettingsKind> settingsKindOf(const QString& type);

// The "Not delivered" list's queue of the records the back end refused for
// good; an entry's key is its record's type, and its copy stays in the queue.
inline const QString kSettingsNotDeliveredQueue = QStringLiteral("settings");

// One settings record's way from a local edit to the back end: each edit is
// written locally first (by its notifier), then sent; a send that fails
// leaves its copy queued for the synchroniser.
//
// Sends of one record go one at a time, in the order of their edits, and an
// edit overtaken by a newer one while it waited is not sent at all; so the
// back end never ends with an older copy than the newest one that reached it.
// The queued copy is touched only between sends, and delivered only when no
// edit of the record is being written or sent. Each edit takes a revision
// number; a pull (or load) notes the revision before it asks and applies its
// answer only when the revision is unchanged and everything is delivered.
//
// The business, general and receipt records are taken by the back end a
// section at a time, so their edits carry only the fields they change (the
// queue too, several edits merged) and each send reads the section first and
// lays them over it: another till's change made meanwhile stands.
class SettingsRecord : public QObject {
  Q_OBJECT
 public:
  SettingsRecord(ProviderContainer& ref, SettingsKind kind);

  const SettingsRoute& route() const { return route_; }

  // A local edit begins: its revision. Every beginEdit ends in send or abandon.
  quint64 beginEdit();
  // The edit is written locally: send it (in the background).
  void send(quint64 revision, QJsonObject payload);
  // An edit a person waits for on its form, sent before anything of it is
  // kept here: refused for good, it is neither queued nor listed for a person
  // (editRefused says so to the form); any other failure queues it as an edit.
  void sendWaited(quint64 revision, QJsonObject payload);
  // The local write failed: nothing is sent.
  void abandon(quint64 revision);
  // Ends an edit begun at `revision`: awaits its local write and sends
  // `payload` once that succeeded. Answers the local write's error text.
  QCoro::Task<std::optional<QString>> complete(quint64 revision, QCoro::Task<std::optional<QString>> localWrite,
                                               QJsonObject payload);
  // Completes once nothing of this record is being sent.
  QCoro::Task<void> idle();

  // True once the shop's copy of the record is known here: stored by an
  // earlier run, or answered by the back end. An edit made before that would
  // be made on defaults the shop never chose.
  bool isRead() const { return read_; }
  void markRead() { read_ = true; }

  // The synchroniser's step: sends the queued copy unless an edit of the
  // record is on its way (it would then overwrite a newer copy), or the back
  // end refused it for good and it waits for a person. Never throws.
  QCoro::Task<void> deliverQueued();

  // The back end refused the queued copy for good: it is on the "Not
  // delivered" list, and nothing sends it until a person or a new edit does.
  bool refusedForGood() const;
  // "Send again": the copy leaves the list and is sent now. False when the
  // list could not be written.
  bool sendAgain();
  // "Let go": the copy and its entry go; what the back end holds is the
  // record's again at its next read. False when either could not be removed.
  bool letGo();

  // Nothing queued, being written or on its way: the back end has every edit.
  bool isDelivered() const;
  // The back end's words when it refused the newest edit for good: such an
  // edit is not queued (sent again it would meet the same answer) and this
  // till's copy goes back to the section the back end holds. Cleared by the
  // next edit.
  const std::optional<QString>& refusal() const { return refusal_; }
  // The copy waiting for the synchroniser, when there is one that reads as a JSON object.
  std::optional<QJsonObject> queuedCopy() const;
  // The revision of the newest edit; a pull notes it before it asks.
  quint64 revision() const { return edit_; }
  // True when an answer asked for at `asked` may be applied.
  bool answerIsCurrent(quint64 asked) const { return edit_ == asked && isDelivered(); }

  // The values of `after` that differ from `before`, key by key.
  static QJsonObject changedValues(const QJsonObject& before, const QJsonObject& after);

  // Writes `values` and removes `removals` in one preferences write, leaving
  // out values already stored. The error text when the write failed.
  static std::optional<QString> writePreferences(const QJsonObject& values, const QStringList& removals = {});

 signals:
  // The delivered state may have changed.
  void deliveryChanged();
  // The back end refused the newest edit for good, in `words` (see refusal()).
  void editRefused(const QString& words);

 private:
  struct Pending {
    quint64 revision = 0;
    QJsonObject payload;
    bool waited = false;
  };
  void enqueue(quint64 revision, QJsonObject payload, bool waited);
  QCoro::Task<void> pump();
  // Lists the queued copy with the back end's words when `e` refuses it for good.
  void noteRefusal(const ApiException& e);
  QCoro::Task<void> sendEdit(QJsonObject payload);
  QCoro::Task<void> sendQueued(QString text);
  // The whole section as the back end holds it now, this till's copy under
  // the fields it lacks, with `changes` laid over it.
  QCoro::Task<QJsonObject> laidOverRead(QJsonObject changes);
  // The edit's changes with what waits in the queue under them.
  QJsonObject withQueuedChanges(const QJsonObject& changes) const;
  bool queued() const;
  std::optional<QString> readQueue() const;
  void writeQueue(const QJsonObject& payload);
  void clearQueue();
  // A send went through: the queue goes, unless a newer edit already wrote its copy there.
  void delivered();
  void finishSending();
  // The refused edit leaves this till's copy: the section read before the send
  // (with what still waits in the queue over it) becomes the local record.
  void refused(const QString& words);

  ProviderContainer& ref_;
  SettingsKind kind_;
  const SettingsRoute& route_;
  std::optional<Pending> waiting_;
  bool sending_ = false;
  int writing_ = 0;
  bool queued_ = false;  // the secret store's copy only
  quint64 edit_ = 0;
  bool read_ = false;
  std::optional<QString> refusal_;
  // The section as the back end held it when the newest send read it.
  std::optional<QJsonObject> readSection_;
  // This till's copy before the edits now on their way.
  QJsonObject settled_;
};

// Awaits a local save that nobody waits for (a pull's) and logs its failure.
QCoro::Task<void> logLocalFailure(QCoro::Task<std::optional<QString>> save, QString what);

// The four records of the shop, one each for the run.
class SettingsRecords {
 public:
  explicit SettingsRecords(ProviderContainer& ref);
  SettingsRecord& of(SettingsKind kind);

 private:
  std::unique_ptr<SettingsRecord> records_[kSettingsKindCount];
};

extern const Provider<SettingsRecords> settingsRecordsProvider;

// The record `kind` of the container `ref`.
SettingsRecord& settingsRecord(ProviderContainer& ref, SettingsKind kind);

}  // namespace tallimor
