#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace tallimor {

class PreferencesStore;

// Large cached data sets (orders, products, categories) and the receipt's logo
// and QR image live in files of the "cache" folder rather than in the
// preferences, so the preferences file stays small. Everything is static and
// runs on the caller's thread, except the products writes queued below; each
// write goes through the atomic write helper, so a crash leaves the old or the
// new file.
//
// Reads never fail towards the caller: a missing, blank or unreadable file reads
// as "[]" (lists) or nothing (images). The last text and list of each data set
// are remembered, so a file is read at most once per process unless it was
// missing. A failed write is logged; the remembered copy still holds the new
// value, and the save answers false.
class AppCacheService {
 public:
  AppCacheService() = delete;

  static QString getOrdersJsonString();
  static QJsonArray getOrdersList();
  static bool saveOrders(const QJsonArray& orders);
  static bool saveOrdersString(const QString& json);
  // Puts `order` first in the orders list; `orderBytes` is its compact JSON.
  // When the stored text is known to be a list, the bill's text goes in front
  // of it rather than the whole list being encoded again. The list is in
  // memory at once; the returned call writes its file and touches nothing
  // else, so it may run on another thread while the caller writes elsewhere.
  static std::function<bool()> ordersWithFirst(const QJsonObject& order, const QByteArray& orderBytes);

  static QString getProductsJsonString();
  static QJsonArray getProductsList();
  // The products file and its fields file are written by one queue on a
  // thread of its own, in the order the writes were asked: a later write
  // never lands before an earlier one. The list in memory is the new one at
  // once; the future answers whether the file was written. A read of either
  // file, and forgetCopies(), wait for the queue first. The save* calls
  // queue the same and wait for their own write.
  static QFuture<bool> queueProducts(const QJsonArray& products);
  // `json` is a products list already encoded (on a worker); it is kept as
  // bytes and parsed only when someone reads the list.
  static QFuture<bool> queueProductsBytes(QByteArray json);
  static QFuture<bool> queueProductFields(const QHash<qint64, QJsonObject>& fields);
  static bool saveProducts(const QJsonArray& products);
  static bool saveProductsString(const QString& json);
  static bool saveProductsBytes(QByteArray json);
  // Waits until every queued products write has reached the disk or failed.
  static void waitForProductWrites();
  // Fields of single products (counts and batches after a sale or a cancel),
  // keyed by product id, laid over the products list whenever it is read. They
  // live in a small file of their own until the list is next saved whole, so a
  // sale writes a few lines instead of the whole catalogue. The products text
  // (getProductsJsonString) is the list as last saved whole.
  static bool saveProductFields(const QHash<qint64, QJsonObject>& fields);
  // The products file's bytes, when the list was read from the file and
  // nothing has parsed it yet, so a reader of its own can take them straight;
  // nothing otherwise (getProductsList then answers from memory). The fields
  // to lay over it are productFields(), keyed by the product id as text.
  static std::optional<QByteArray> unparsedProductsBytes();
  static QJsonObject productFields();

  static QString getCategoriesJsonString();
  static QJsonArray getCategoriesList();
  static bool saveCategories(const QJsonArray& categories);
  static bool saveCategoriesString(const QString& json);

  // Base64 text of the receipt images; nothing when there is no file.
  static std::optional<QString> getLogoBase64();
  static std::optional<QString> getQrCodeBase64();
  // A non-empty text is written; an empty text or nothing deletes the file.
  // Answers false when the file could not be written or deleted.
  static bool saveLogoBase64(const std::optional<QString>& base64);
  static bool saveQrCodeBase64(const std::optional<QString>& base64);

  // Moves old copies of the data sets and images out of the preferences into
  // the cache files. A key is removed only once its file is on disk, so a
  // failure leaves it for the next start. Never throws.
  static void init(PreferencesStore& prefs);

  // Forgets the remembered folder and copies, as if the process had just
  // started: the files are read afresh (a logout removes them).
  static void forgetCopies();
  static void resetForTesting() { forgetCopies(); }
};

}  // namespace tallimor
