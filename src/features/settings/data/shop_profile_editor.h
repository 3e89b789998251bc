#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace tallimor {

class ApiClient;
struct PickedImage;

// The four contact texts of the shop's account.
struct ShopContact {
  QString name;
  QString phone;
  QString email;
  QString address;
  bool operator==(const ShopContact&) const = default;
};

// Reads and writes the shop's contact fields and logo on the back end. The
// last texts loaded or saved stay in the preferences for an offline opening.
class ShopProfileEditor {
 public:
  static inline const QString kNameKey = QStringLiteral("shop_profile_name");
  static inline const QString kPhoneKey = QStringLiteral("shop_profile_phone");
  static inline const QString kAddressKey = QStringLiteral("shop_profile_address");
  static inline const QString kEmailKey = QStringLiteral("shop_profile_email");
  static constexpr int kLogoSide = 800;

  enum class LogoOutcome { Linked, NotLinked };

  explicit ShopProfileEditor(std::shared_ptr<ApiClient> api) : api_(std::move(api)) {}

  // The back end's texts, or the stored ones when it cannot be read. Never throws.
  QCoro::Task<ShopContact> load();
  // Sends the texts changed from `opened`, as typed, and stores `contact`
  // once the back end took them; nothing changed, nothing is sent. The back
  // end keeps the fields a request leaves out, so another till's change of
  // them stands, and a form opened without the shop's texts (nothing read,
  // nothing kept) sends no blanks over them. Throws what the request threw.
  QCoro::Task<void> save(ShopContact opened, ShopContact contact);
  // Uploads the picture (made to fit 800 × 800) and links it to the shop.
  // NotLinked: the upload answered something other than 200 with an address.
  // Throws what a request threw.
  QCoro::Task<LogoOutcome> uploadLogo(PickedImage image);

  static ShopContact stored();
  static void store(const ShopContact& contact);
  // The picture scaled down, aspect kept, to fit within `side` × `side`;
  // smaller ones and bytes that are no picture are handed on unchanged.
  static QByteArray fitWithin(const QByteArray& bytes, int side);

 private:
  std::shared_ptr<ApiClient> api_;
};

}  // namespace tallimor
