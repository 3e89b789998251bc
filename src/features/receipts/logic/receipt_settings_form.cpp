/*
 * Carries the receipt settings between the stores and the settings page. fromStores fills the
 * form; toModel and shopDetailsBody turn it back into the two things saveReceiptSettingsForm
 * stores and sends. Picked pictures share one path of decoding, shrinking and encoding, and
 * prepareLogo and prepareQr differ only in the limits, format and name they hand to it. The save
 * is a coroutine whose notifiers may be gone after a co_await, so it holds them through QPointer
 * and looks again each time it resumes.
 */
#include "features/receipts/logic/receipt_settings_form.h"

#include "core/network/api_client.h"
#include "core/state/provider_container.h"
#include "core/utils/image_processing.h"
#include "core/utils/logging.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <variant>

namespace tallimor {

namespace {

// The fields the page shows as text; all of them are saved trimmed.
QString ReceiptSettingsModel::* const kTexts[] = {
    &ReceiptSettingsModel::businessName,   &ReceiptSettingsModel::phoneNumber,
    &ReceiptSettingsModel::chefPhoneNumber, &ReceiptSettingsModel::address,
    &ReceiptSettingsModel::gstin,          &ReceiptSettingsModel::website,
    &ReceiptSettingsModel::receiptTitle,   &ReceiptSettingsModel::thankYouNote,
    &ReceiptSettingsModel::smsTemplate,    &ReceiptSettingsModel::instagramUsername,
    &ReceiptSettingsModel::facebookPage,
};

// The own text is tested untrimmed, so one made of blanks counts as filled and keeps the profile's
// value out.
QString orFallback(const QString& own, const std::optional<ShopProfileModel>& profile, QString ShopProfileModel::*field) {
  if (own.isEmpty() && profile && !((*profile).*field).isEmpty()) return (*profile).*field;
  return own;
}

// The decoders a picked picture may go through; what else Qt can read
// (vector images among them) is no picture for a receipt.
bool isPictureFormat(const QByteArray& format) {
  static const QByteArray kFormats[] = {"jpeg", "jpg", "png", "gif", "webp", "tiff", "tif", "bmp", "tga", "ico"};
  for (const QByteArray& f : kFormats)
    if (format == f) return true;
  return false;
}

// Nothing when the bytes are no picture; throws when they are one that
// cannot or must not be decoded.
std::optional<QImage> decodePicked(const QByteArray& bytes) {
  if (bytes.size() > kMaxPickedImageBytes) throw ImageTooLarge();
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Turns the picture as its metadata asks while it is read, so the width compared with the limit
  // later is that of the upright picture.
  reader.setAutoTransform(true);
  reader.setAllocationLimit(kReceiptImageAllocationLimitMb);
  if (!reader.canRead() || !isPictureFormat(reader.format().toLower())) return std::nullopt;
  // The size the header claims is checked before a pixel is allocated.
  const QSize claimed = reader.size();
  // Counts four bytes a pixel in 64 bits, as the product can overflow an int: 30000 x 30000 claims
  // 3,600,000,000 bytes. A format that tells no size in advance skips this test and is held by the
  // reader's own allocation limit.
  if (claimed.isValid() && qint64(claimed.width()) * claimed.height() * 4 >
                               qint64(kReceiptImageAllocationLimitMb) * 1024 * 1024)
    throw ImageTooLarge();
  QImage image = reader.read();
  if (image.isNull()) throw std::runtime_error(reader.errorString().toStdString());
  return image;
}

QByteArray encode(const QImage& image, const char* format, int quality) {
  QByteArray out;
  QBuffer sink(&out);
  sink.open(QIODevice::WriteOnly);
  if (!image.save(&sink, format, quality)) throw std::runtime_error("the picture could not be encoded");
  return out;
}

// JPEG has no transparency: transparent parts become the paper's white, not black.
QImage onWhite(const QImage& image) {
  if (!image.hasAlphaChannel()) return image;
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter painter(&flat);
  painter.drawImage(0, 0, image);
  // Painting has to end before `flat` is handed out, because the return value is made before the
  // local painter is destroyed.
  painter.end();
  return flat;
}

std::optional<PreparedImage> prepare(const QByteArray& bytes, int maxWidth, bool png, int quality, QString uploadName) {
  std::optional<QImage> image = decodePicked(bytes);
  if (!image) return std::nullopt;
  // Only a wider picture is resized: with a limit of 600, one of 1200 px shrinks to 600 and one of
  // 500 px stays as it is.
  if (image->width() > maxWidth) *image = resizeNearest(*image, maxWidth);
  PreparedImage out;
  // PNG keeps its transparency, so only the JPEG branch is flattened; -1 leaves the PNG setting to
  // Qt's default.
  out.bytes = png ? encode(*image, "PNG", -1) : encode(onWhite(*image), "JPEG", quality);
  out.base64 = QString::fromLatin1(out.bytes.toBase64());
  out.uploadName = std::move(uploadName);
  out.size = image->size();
  return out;
}

}  // namespace

// `opened` keeps the settings without the profile's fallbacks. With an empty stored name and the
// profile name "Corner Cafe", `values` and `opened` differ, so the next save takes the filled-in
// name as an edit.
ReceiptSettingsFormState ReceiptSettingsFormState::fromStores(const ReceiptSettingsModel& settings,
                                                              const std::optional<ShopProfileModel>& profile) {
  ReceiptSettingsFormState s;
  s.values = settings;
  s.opened = settings;
  s.values.businessName = orFallback(settings.businessName, profile, &ShopProfileModel::name);
  s.values.phoneNumber = orFallback(settings.phoneNumber, profile, &ShopProfileModel::phone);
  s.values.address = orFallback(settings.address, profile, &ShopProfileModel::address);
  if (profile) s.logoUrl = profile->profileImage;
  s.hasLogo = !s.logoUrl.isEmpty() || settings.logoBase64.has_value();
  return s;
}

// Trims a copy, so the form keeps the text as typed. A stored text with blanks around it comes out
// different from `opened` and is therefore saved as an edit.
ReceiptSettingsModel ReceiptSettingsFormState::toModel() const {
  ReceiptSettingsModel m = values;
  for (QString ReceiptSettingsModel::*field : kTexts) m.*field = (m.*field).trimmed();
  return m;
}

// Reads the untrimmed `values`, hence its own trimming. After removeLogo the picture goes out as
// an empty string, not as a missing key.
QVariantMap ReceiptSettingsFormState::shopDetailsBody() const {
  return {{QStringLiteral("name"), values.businessName.trimmed()},
          {QStringLiteral("phone"), values.phoneNumber.trimmed()},
          {QStringLiteral("address"), values.address.trimmed()},
          {QStringLiteral("profile_image"), logoUrl}};
}

// Both sources of a logo are cleared, since either one alone makes fromStores set hasLogo again.
void ReceiptSettingsFormState::removeLogo() {
  hasLogo = false;
  values.logoBase64.reset();
  values.showLogo = false;
  logoUrl.clear();
}

// Name and type choose only the output format; decoding goes by the bytes. A JPEG picture named
// "shop.PNG" is still read and comes out as PNG.
std::optional<PreparedImage> prepareLogo(const QByteArray& bytes, const QString& fileName, const QString& mimeType) {
  const bool png = fileName.toLower().endsWith(QLatin1String(".png")) || mimeType == QLatin1String("image/png");
  return prepare(bytes, kLogoMaxWidth, png, 85, png ? QStringLiteral("logo.png") : QStringLiteral("logo.jpg"));
}

std::optional<PreparedImage> prepareQr(const QByteArray& bytes) { return prepare(bytes, kQrMaxWidth, false, 80, {}); }

bool isUsableImageAddress(const QString& address) {
  if (address.trimmed().isEmpty() || address != address.trimmed()) return false;
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  // Without a scheme, "/uploads/a.png" passes as a path, while "//host/a.png" names a host and is
  // refused.
  if (scheme.isEmpty()) return url.host().isEmpty();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

namespace {
QList<MultipartField> logoParts(QByteArray bytes, QString fileName) {
  return {MultipartField::file(QStringLiteral("image"), std::move(bytes), std::move(fileName))};
}
}  // namespace

// Bytes and name are taken by value so that they live in the coroutine across the wait; `ref` is a
// reference and must outlive it.
QCoro::Task<std::optional<QString>> uploadReceiptLogo(ProviderContainer& ref, QByteArray bytes, QString fileName) {
  QString failure;
  try {
    const ApiResponse r =
        co_await ref.read(apiClientProvider).postMultipart(QStringLiteral("/api/upload"), logoParts(bytes, fileName));
    if (r.statusCode != 200 && r.statusCode != 201) co_return std::nullopt;
    // An answer that is no JSON object becomes a null value, which fails the string test below
    // like a missing key. Those branches only set `failure`, so bad answers and exceptions meet at
    // the one log line.
    const QJsonValue url = r.data.isObject() ? r.data.toObject().value(QStringLiteral("imageUrl")) : QJsonValue();
    if (!url.isString()) failure = QStringLiteral("the answer holds no image address");
    else if (!isUsableImageAddress(url.toString())) failure = QStringLiteral("refused image address ") + url.toString();
    else co_return url.toString();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  TLOG(lcSettings) << "Upload failed: " << failure;
  co_return std::nullopt;
}

QCoro::Task<ReceiptSettingsSaveResult> saveReceiptSettingsForm(ProviderContainer& ref, ReceiptSettingsModel model,
                                                               QVariantMap shopDetails, ReceiptSettingsModel opened) {
  ReceiptSettingsSaveResult result;
  ReceiptSettingsNotifier& notifier = ref.read(receiptSettingsProvider);
  // Starts from the notifier's present state, not from `opened`, so the untouched fields go back
  // with their latest values.
  ReceiptSettingsModel edited = notifier.state();
  for (const auto& f : ReceiptSettingsModel::fields())
    std::visit([&](auto member) {
      // The fields have different types; the visit compares and copies each through a member
      // pointer of its own type.
      if (opened.*member != model.*member) edited.*member = model.*member;
    }, f.member);
  // The record can be destroyed during either wait below, which empties this pointer. The save
  // then returns without touching the shop details.
  QPointer<SettingsRecord> record(&notifier.record());
  // A refusal counts only for an edit this save made (an untouched one makes none).
  const quint64 before = record->revision();
  result.error = co_await notifier.saveSettings(edited);
  if (result.error || !record) co_return result;
  // The refusal is read only after this wait, since saveSettings returning without an error does
  // not yet tell whether one came.
  co_await record->idle();
  if (!record) co_return result;
  if (record->revision() != before && record->refusal()) {
    result.refused = record->refusal();
    co_return result;
  }
  ShopProfileNotifier& profile = ref.read(shopProfileProvider);
  QPointer<ShopProfileNotifier> alive(&profile);
  const ProfileUpdateResult sent = co_await profile.updateProfileWhileWaited(shopDetails);
  if (!alive) co_return result;
  result.error = sent.localError;
  result.shopDetailsRefused = sent.refused;
  // Waiting is what remains when the details were neither kept back by a local error, nor refused,
  // nor delivered. If the notifier vanished above, none of these fields is set.
  result.shopDetailsWaiting = !sent.localError && !sent.refused && !sent.delivered;
  // The reload is not awaited, so the result does not depend on it.
  if (sent.delivered) profile.fetchProfile();
  co_return result;
}

}  // namespace tallimor
