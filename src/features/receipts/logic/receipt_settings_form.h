#pragma once

#include "core/providers/receipt_settings_provider.h"
#include "core/providers/shop_profile_provider.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <stdexcept>

namespace tallimor {

class ProviderContainer;

// What the receipt settings page edits: the record's fields as typed (the
// texts untrimmed), plus the logo's address on the back end and whether a
// logo is shown.
struct ReceiptSettingsFormState {
  ReceiptSettingsModel values;
  // The settings as the page found them: what differs from them is the edit.
  ReceiptSettingsModel opened;
  QString logoUrl;
  bool hasLogo = false;

  // The page's values when it opens: the settings, with the profile's name,
  // phone and address filling the empty ones, and its picture as the logo's
  // address. `profile` is nothing while it loads or after it failed.
  static ReceiptSettingsFormState fromStores(const ReceiptSettingsModel& settings,
                                             const std::optional<ShopProfileModel>& profile);
  // The record to save: every text trimmed; choices kept as they are, even
  // one that matches none of the page's buttons.
  ReceiptSettingsModel toModel() const;
  // The four fields the shop profile takes from the page.
  QVariantMap shopDetailsBody() const;
  void removeLogo();
};

// A picture ready for the receipt: its encoded bytes and their base64 text.
struct PreparedImage {
  QByteArray bytes;
  QString base64;
  QString uploadName;  // "logo.png" or "logo.jpg"; empty for the QR image
  QSize size;
};

// The refusal of a picture that is too big to take.
class ImageTooLarge : public std::runtime_error {
 public:
  ImageTooLarge() : std::runtime_error("image too large") {}
};

inline constexpr qint64 kMaxPickedImageBytes = 20 * 1024 * 1024;
inline constexpr int kLogoMaxWidth = 600;
inline constexpr int kQrMaxWidth = 300;

// The logo: at most 600 px wide (nearest pixel, never enlarged), PNG when the
// file's name ends in ".png" (any case) or its type is "image/png", else JPEG
// at quality 85. Nothing when the bytes are no picture this program reads.
// Throws ImageTooLarge for a file over 20 MiB or a picture that would decode
// beyond the allocation limit, std::runtime_error when it cannot be read.
std::optional<PreparedImage> prepareLogo(const QByteArray& bytes, const QString& fileName, const QString& mimeType);
// The QR image: at most 300 px wide, JPEG at quality 80; otherwise as the logo.
std::optional<PreparedImage> prepareQr(const QByteArray& bytes);

// An http(s) address with a host, or a path on the back end; nothing else may
// become the logo's address.
bool isUsableImageAddress(const QString& address);

// Uploads the logo's bytes; the address the back end stored them under, or
// nothing. A failure or an unusable address is logged ("Upload failed: ");
// an answer other than 200 or 201 is no failure and changes nothing. Never throws.
QCoro::Task<std::optional<QString>> uploadReceiptLogo(ProviderContainer& ref, QByteArray bytes, QString fileName);

struct ReceiptSettingsSaveResult {
  std::optional<QString> error;     // something could not be kept on this computer
  std::optional<QString> refused;   // the back end's words: it refused the receipt settings for good
  bool shopDetailsWaiting = false;  // the shop details wait to be sent
  std::optional<QString> shopDetailsRefused;  // the back end's words: it refused the shop details for good
};

// Saves the page's record and the shop details, local first: the receipt
// settings are stored and sent; once the back end took them or they wait to
// be sent, the shop details are kept and sent, and after they arrived the
// profile is reloaded. Receipt settings refused for good stop it there: the
// shop details of the same page go with its mend. It needs
// nothing of the page, so closing the page changes nothing. Only the fields
// that differ from `opened` are taken: the others keep what arrived since the
// page opened. Never throws.
QCoro::Task<ReceiptSettingsSaveResult> saveReceiptSettingsForm(ProviderContainer& ref, ReceiptSettingsModel model,
                                                               QVariantMap shopDetails, ReceiptSettingsModel opened);

}  // namespace tallimor
