#pragma once

#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace tallimor {

class ProviderContainer;

// The shop's own record on the back end.
struct ShopProfileModel {
  QString name = QStringLiteral("My Shop");
  QString email;
  QString phone;
  QString address;
  QString profileImage;
  QString country;
  QString countryCode = QStringLiteral("IN");
  QString currencySymbol = QString::fromUtf8("\u20B9");
  QString timezone = QStringLiteral("Asia/Kolkata");
  QString taxLabel = QStringLiteral("GST");

  // Missing or null keys take the defaults; a value that is not a text throws
  // SettingsFormatError.
  static ShopProfileModel fromJson(const QJsonObject& o);
  QJsonObject toJson() const;

  bool operator==(const ShopProfileModel&) const = default;
};

// How an update of the profile ended.
struct ProfileUpdateResult {
  bool delivered = false;              // the back end has every change made so far
  std::optional<QString> localError;   // nothing was kept here (and nothing sent)
  // The back end refused the changes for good, in its words: sent by
  // updateProfile they wait on the "Not delivered" list for a person, not to
  // be sent on their own; by updateProfileWhileWaited they are kept nowhere.
  std::optional<QString> refused;
};

class ShopProfileNotifier : public StateNotifier<AsyncValue<ShopProfileModel>> {
 public:
  static inline const QString kCacheKey = QStringLiteral("cached_shop_profile");

  explicit ShopProfileNotifier(ProviderContainer& ref);

  // Takes the back end's profile, keeping over it the changes still waiting
  // to reach it. An answer to a request asked before a newer update is dropped.
  QCoro::Task<void> fetchProfile();
  // Local first: the changes go into the profile shown and its cached copy
  // and wait under `pending_shop_profile` (merged over what already waits
  // there) before they are sent. Completes when the send ended; a failed
  // send leaves the copy for the synchroniser. Never throws.
  QCoro::Task<ProfileUpdateResult> updateProfile(QVariantMap changes);
  // Changes a person waits for on a form: sent first, with what already
  // waits. Taken, or not answered (then queued), they are shown and cached as
  // above; refused for good, nothing of them is kept, queued or listed, and
  // `refused` holds the back end's words for the form.
  QCoro::Task<ProfileUpdateResult> updateProfileWhileWaited(QVariantMap changes);

 private:
  QCoro::Task<void> init();
  void applyAnswer(const QJsonObject& body);
  // The local half of an update: shown, cached and queued (`waiting` gets
  // what is to be sent). The error text when it could not be written.
  std::optional<QString> keepUpdate(const QVariantMap& changes, quint64 revision, QJsonObject& waiting,
                                    bool queue = true);
  ProviderContainer& ref_;
};

extern const Provider<ShopProfileNotifier> shopProfileProvider;

}  // namespace tallimor
