/*
 * Moves the shop's contact texts and logo between the form, the back end and the preferences.
 * Texts reach the preferences only after the back end has answered with them or accepted them, so
 * the stored copy can stand in when a load fails. A logo takes two requests, the upload and then
 * the link to the shop, and touches no preference.
 */
#include "features/settings/data/shop_profile_editor.h"

#include "core/network/api_client.h"
#include "core/platform/picked_image.h"
#include "core/platform/preferences_store.h"
#include "core/utils/logging.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>

namespace tallimor {
namespace {

const QString kRoute = QStringLiteral("/api/shops/me");
const QString kUploadRoute = QStringLiteral("/api/upload");

struct NotAText : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A missing key reads as an empty text, but a key holding null or a number throws, which makes
// load() give up the whole answer and show the stored texts.
QString textOf(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined()) return {};
  if (!v.isString()) throw NotAText(std::string(key) + " is not a text");
  return v.toString();
}

ShopContact contactOf(const QJsonValue& answer) {
  if (!answer.isObject()) throw NotAText("the profile is not an object");
  const QJsonObject o = answer.toObject();
  return {textOf(o, "name"), textOf(o, "phone"), textOf(o, "email"), textOf(o, "address")};
}

// Compares with the texts the form opened with: if only the phone differs, the body holds just
// "phone". A text cleared by the user differs too and is sent as an empty string.
QJsonObject changedBody(const ShopContact& opened, const ShopContact& c) {
  QJsonObject body;
  const auto put = [&body](const char* key, const QString& before, const QString& now) {
    if (now != before) body.insert(QLatin1String(key), now);
  };
  put("name", opened.name, c.name);
  put("email", opened.email, c.email);
  put("phone", opened.phone, c.phone);
  put("address", opened.address, c.address);
  return body;
}

QList<MultipartField> logoForm(const PickedImage& image) {
  return {MultipartField::file(QStringLiteral("image"), ShopProfileEditor::fitWithin(image.bytes, ShopProfileEditor::kLogoSide),
                               image.fileName, image.mimeType.toUtf8())};
}

QJsonObject logoBody(const QString& url) {
  QJsonObject body;
  body.insert(QStringLiteral("profile_image"), url);
  return body;
}

}  // namespace

ShopContact ShopProfileEditor::stored() {
  auto prefs = PreferencesStore::instance();
  return {prefs->getString(kNameKey, {}), prefs->getString(kPhoneKey, {}), prefs->getString(kEmailKey, {}),
          prefs->getString(kAddressKey, {})};
}

void ShopProfileEditor::store(const ShopContact& c) {
  QJsonObject values;
  values.insert(kNameKey, c.name);
  values.insert(kPhoneKey, c.phone);
  values.insert(kAddressKey, c.address);
  values.insert(kEmailKey, c.email);
  // Handed over in one setMany call, so the four texts are stored together.
  PreferencesStore::instance()->setMany(values);
}

QCoro::Task<ShopContact> ShopProfileEditor::load() {
  // The local copy of the pointer keeps the client alive through the wait even if the editor is
  // destroyed meanwhile; save and uploadLogo do the same.
  auto api = api_;
  try {
    const ApiResponse r = co_await api->get(kRoute);
    // The answer is checked in full before store() runs, so a malformed one never overwrites the
    // stored texts.
    const ShopContact c = contactOf(r.data);
    store(c);
    co_return c;
  } catch (...) {
    qCWarning(lcSettings).noquote() << "Shop profile load failed, showing the stored texts:"
                                    << describeException(std::current_exception());
  }
  co_return stored();
}

QCoro::Task<void> ShopProfileEditor::save(ShopContact opened, ShopContact contact) {
  auto api = api_;
  const QJsonObject body = changedBody(opened, contact);
  if (body.isEmpty()) co_return;
  // A throw here skips store(), leaving the preferences with the earlier texts.
  co_await api->put(kRoute, body);
  store(contact);
}

QCoro::Task<ShopProfileEditor::LogoOutcome> ShopProfileEditor::uploadLogo(PickedImage image) {
  auto api = api_;
  const ApiResponse up = co_await api->postMultipart(kUploadRoute, logoForm(image));
  const QJsonValue url = up.data.toObject().value(QStringLiteral("imageUrl"));
  // Without a usable address the second request is not made, so the shop's current logo link is
  // not touched.
  if (up.statusCode != 200 || !url.isString() || url.toString().isEmpty()) co_return LogoOutcome::NotLinked;
  co_await api->put(kRoute, logoBody(url.toString()));
  co_return LogoOutcome::Linked;
}

QByteArray ShopProfileEditor::fitWithin(const QByteArray& bytes, int side) {
  QBuffer in;
  in.setData(bytes);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in);
  const QByteArray format = reader.format();
  const QSize size = reader.size();
  // With side 800, a 1600 × 1000 picture goes on to become 800 × 500, while an 800 × 600 one is
  // returned as it came. Bytes with no readable size end here too.
  if (!size.isValid() || (size.width() <= side && size.height() <= side)) return bytes;
  // Decode at the target size so a huge picture never sits in memory whole.
  reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
  const QImage img = reader.read();
  if (img.isNull()) return bytes;
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  const bool jpeg = format == "jpeg" || format == "jpg";
  // 90 is the JPEG quality; -1 leaves PNG at Qt's default. A failed save falls back to the
  // original bytes.
  if (!img.save(&buf, jpeg ? "JPEG" : "PNG", jpeg ? 90 : -1)) return bytes;
  return out;
}

}  // namespace tallimor
