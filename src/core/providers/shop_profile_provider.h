#pragma once

#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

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

class ShopProfileNotifier : public StateNotifier<AsyncValue<ShopProfileModel>> {
 public:
  static inline const QString kCacheKey = QStringLiteral("cached_shop_profile");

  explicit ShopProfileNotifier(ProviderContainer& ref);

  QCoro::Task<void> fetchProfile();
  // Failures reach the caller; the state is then left as it was.
  QCoro::Task<void> updateProfile(QVariantMap changes);

 private:
  QCoro::Task<void> init();
  void applyAnswer(const QJsonObject& body);
  ProviderContainer& ref_;
};

extern const Provider<ShopProfileNotifier> shopProfileProvider;

}  // namespace tallimor
