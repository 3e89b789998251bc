#include "core/services/app_cache_service.h"

#include "core/utils/global_args.h"

#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/utils/atomic_file.h"
#include "core/utils/json_read.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"
#include "core/utils/worker_result.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <utility>

namespace tallimor {
namespace {

const QString kOrdersFile = QStringLiteral("cache_orders.json");
const QString kProductsFile = QStringLiteral("cache_products.json");
const QString kProductFieldsFile = QStringLiteral("cache_products_fields.json");
const QString kCategoriesFile = QStringLiteral("cache_categories.json");
const QString kLogoFile = QStringLiteral("rs_logo.dat");
const QString kQrCodeFile = QStringLiteral("rs_qrcode.dat");

// The remembered copies of one list data set.
struct ListSlot {
  QString fileName;
  std::optional<QString> text;
  std::optional<QJsonArray> list;
  // The file's bytes as read or written, until someone asks for them as
  // text: the list is parsed from them directly, and a whole save writes them
  // without a turn through UTF-16.
  std::optional<QByteArray> bytes;
  // The text (or the bytes) is known to be a JSON list: it was parsed as one
  // or written from one.
  bool textIsList = false;
  // The bytes stay beside the text once it is made: the orders list takes a
  // bill in front of its bytes on every press. Other lists let them go.
  bool keepsBytes = false;
};

struct ImageSlot {
  QString fileName;
  std::optional<QString> text;
};

struct Memory {
  QString cacheDir;
  ListSlot orders{kOrdersFile, {}, {}, {}, false, true};
  ListSlot products{kProductsFile, {}, {}, {}, false};
  // What saveProductFields laid over the products since the last whole save
  // ({"<id>": {field: value}}), and the list read with them. What the fields
  // file holds is the products queue's own (ProductsDisk): after a whole save
  // the disk refused it still holds the fields the older list there needs.
  std::optional<QJsonObject> productFields;
  std::optional<QJsonArray> productsWithFields;
  ListSlot categories{kCategoriesFile, {}, {}, {}, false};
  ImageSlot logo{kLogoFile, {}};
  ImageSlot qrCode{kQrCodeFile, {}};
};

Memory& memory() {
  static Memory m;
  return m;
}

std::optional<QString> cacheDirectory() {
  return AppPaths::supportSubfolder(QStringLiteral("cache"), memory().cacheDir,
                                    "AppCacheService: Error getting cache directory");
}

void waitForWritesOf(const QString& name);

std::optional<QByteArray> readCacheBytes(const QString& name) {
  // A file still being written would read as it was before.
  waitForWritesOf(name);
  const auto dir = cacheDirectory();
  if (!dir) return std::nullopt;
  const QString path = QDir(*dir).filePath(name);
  if (!QFileInfo::exists(path)) return std::nullopt;
  QString error;
  auto bytes = readWholeFile(path, &error);
  if (!bytes) {
    TWARN(lcStorage) << "AppCacheService: Failed to read " << name << ": " << error;
    return std::nullopt;
  }
  if (bytes->trimmed().isEmpty()) return std::nullopt;
  return bytes;
}

std::optional<QString> readCacheFile(const QString& name) {
  const auto bytes = readCacheBytes(name);
  if (!bytes) return std::nullopt;
  const QString text = QString::fromUtf8(*bytes);
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text;
}

// Touches nothing but the file, so it may run on another thread.
bool writeCacheBytesAt(const QString& path, const QByteArray& bytes) {
  QString error;
  if (!atomicWriteFile(path, bytes, &error)) {
    TWARN(lcStorage) << "AppCacheService: Failed atomic write for " << QFileInfo(path).fileName() << ": " << error;
    return false;
  }
  return true;
}

bool writeCacheBytes(const QString& name, const QByteArray& bytes) {
  const auto dir = cacheDirectory();
  if (!dir) return false;
  return writeCacheBytesAt(QDir(*dir).filePath(name), bytes);
}

bool writeCacheFile(const QString& name, const QString& text) { return writeCacheBytes(name, text.toUtf8()); }

QString jsonString(ListSlot& slot) {
  if (slot.text) return *slot.text;
  if (slot.bytes) {
    const QString text =
        QString::fromUtf8(slot.keepsBytes ? *slot.bytes : *std::exchange(slot.bytes, std::nullopt));
    if (!text.trimmed().isEmpty()) {
      slot.text = text;
      return text;
    }
  } else if (auto text = readCacheFile(slot.fileName)) {
    slot.text = *text;
    return *text;
  }
  return QStringLiteral("[]");
}

QJsonArray jsonList(ListSlot& slot) {
  if (slot.list) return *slot.list;
  // A large catalogue costs a conversion each way through text: the bytes go
  // to the parser as the file holds them.
  if (!slot.text && !slot.bytes) slot.bytes = readCacheBytes(slot.fileName);
  const QByteArray bytes = slot.bytes ? *slot.bytes : jsonString(slot).toUtf8();
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
  if (err.error != QJsonParseError::NoError || !doc.isArray()) return {};
  slot.list = doc.array();
  slot.textIsList = true;
  return *slot.list;
}

bool saveList(ListSlot& slot, const QJsonArray& list) {
  // Kept out of memory too: the dashboard shows the till's file, not its own copy.
  if (refuseSharedWrite(slot.fileName)) return false;
  slot.list = list;
  // The encoded bytes go to the file as they are; they become text only if
  // someone asks for the text.
  slot.text.reset();
  slot.bytes = QJsonDocument(list).toJson(QJsonDocument::Compact);
  slot.textIsList = true;
  return writeCacheBytes(slot.fileName, *slot.bytes);
}

bool saveListString(ListSlot& slot, const QString& json) {
  if (refuseSharedWrite(slot.fileName)) return false;
  slot.text = json;
  const QByteArray bytes = json.toUtf8();
  if (slot.keepsBytes)
    slot.bytes = bytes;
  else
    slot.bytes.reset();
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
  slot.textIsList = err.error == QJsonParseError::NoError && doc.isArray();
  if (slot.textIsList) slot.list = doc.array();
  return writeCacheBytes(slot.fileName, bytes);
}

std::optional<QString> image(ImageSlot& slot) {
  if (slot.text) return slot.text;
  slot.text = readCacheFile(slot.fileName);
  return slot.text;
}

bool saveImage(ImageSlot& slot, const std::optional<QString>& base64) {
  if (refuseSharedWrite(slot.fileName)) return false;
  slot.text = base64.value_or(QString());
  if (!base64 || base64->isEmpty()) {
    const auto dir = cacheDirectory();
    if (!dir) return false;
    QFile f(QDir(*dir).filePath(slot.fileName));
    if (f.exists() && !f.remove()) {
      TWARN(lcStorage) << "AppCacheService: Failed to delete " << slot.fileName << ": " << f.errorString();
      return false;
    }
    return true;
  }
  return writeCacheFile(slot.fileName, *base64);
}

// The text of a migrated key. Older builds stored the lists as JSON text; a
// value stored as a JSON array is taken as its text rather than lost.
QString preferenceText(const PreferencesStore& prefs, const QString& key) {
  const QJsonValue v = prefs.value(key);
  if (v.isString()) return v.toString();
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  return {};
}

}  // namespace

QString AppCacheService::getOrdersJsonString() { return jsonString(memory().orders); }
QJsonArray AppCacheService::getOrdersList() { return jsonList(memory().orders); }
bool AppCacheService::saveOrders(const QJsonArray& orders) { return saveList(memory().orders, orders); }
bool AppCacheService::saveOrdersString(const QString& json) { return saveListString(memory().orders, json); }

std::function<bool()> AppCacheService::ordersWithFirst(const QJsonObject& order, const QByteArray& orderBytes) {
  ListSlot& slot = memory().orders;
  if (refuseSharedWrite(slot.fileName)) return [] { return false; };
  jsonList(slot);
  if (!slot.textIsList || !slot.list || slot.list->isEmpty()) {
    QJsonArray list = slot.list.value_or(QJsonArray());
    list.prepend(order);
    const bool saved = saveList(slot, list);
    return [saved] { return saved; };
  }
  // Taken out while it changes, so the list is not copied for one more bill.
  QJsonArray list = *std::exchange(slot.list, std::nullopt);
  list.prepend(order);
  slot.list = std::move(list);
  // The file's bytes are made from the bytes before: the day's cache is not
  // turned into text and back on every bill.
  if (!slot.bytes) slot.bytes = jsonString(slot).toUtf8();
  slot.bytes = withFirstInJsonList(*slot.bytes, orderBytes);
  slot.text.reset();
  const auto dir = cacheDirectory();
  if (!dir) return [] { return false; };
  return [path = QDir(*dir).filePath(slot.fileName), bytes = *slot.bytes] { return writeCacheBytesAt(path, bytes); };
}

namespace {

// What the products queue's thread alone touches: the fields file as it last
// wrote or read it, and the folder that was of.
struct ProductsDisk {
  QString dir;
  std::optional<QJsonObject> fields;
};

// One thread, kept for the run: the writes land in the order they were
// queued, and a sale's few counts never wait for a thread to start.
class ProductsWriter {
 public:
  ProductsWriter() {
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
  }
  ~ProductsWriter() { pool_.waitForDone(); }
  QFuture<bool> queue(std::function<bool(ProductsDisk&)> write) {
    return QtConcurrent::run(&pool_, [this, write = std::move(write)] { return write(disk_); });
  }
  void wait() { pool_.waitForDone(); }
  // Nothing queued is left to land in a folder forgotten.
  void forget() {
    wait();
    disk_ = {};
  }

 private:
  ProductsDisk disk_;
  QThreadPool pool_;
};

ProductsWriter& productsWriter() {
  static ProductsWriter writer;
  return writer;
}

void waitForWritesOf(const QString& name) {
  if (name == kProductsFile || name == kProductFieldsFile) productsWriter().wait();
}

QJsonObject fieldsFileIn(const QString& dir) {
  if (!QFileInfo::exists(QDir(dir).filePath(kProductFieldsFile))) return {};
  QString error;
  const auto bytes = readWholeFile(QDir(dir).filePath(kProductFieldsFile), &error);
  if (!bytes) {
    TWARN(lcStorage) << "AppCacheService: Failed to read " << kProductFieldsFile << ": " << error;
    return {};
  }
  const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
  return doc.isObject() ? doc.object() : QJsonObject();
}

QJsonObject withFields(QJsonObject fields, const QHash<qint64, QJsonObject>& changed) {
  for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
    QJsonObject laid = fields.value(QString::number(it.key())).toObject();
    for (auto f = it->begin(); f != it->end(); ++f) laid.insert(f.key(), f.value());
    fields.insert(QString::number(it.key()), laid);
  }
  return fields;
}

// On the queue's thread. A whole list holds every field laid over the last
// one; the fields file goes only once the list is on disk: a failed write
// keeps the older list there, and the fields it needs.
bool writeWholeProducts(ProductsDisk& disk, const QString& dir, const QByteArray& bytes) {
  if (!writeCacheBytesAt(QDir(dir).filePath(kProductsFile), bytes)) return false;
  QFile f(QDir(dir).filePath(kProductFieldsFile));
  if (f.exists() && !f.remove())
    TWARN(lcStorage) << "AppCacheService: Failed to delete " << kProductFieldsFile << ": " << f.errorString();
  disk.dir = dir;
  disk.fields = QJsonObject();
  return true;
}

// On the queue's thread. Read as written, like the list: a failed write is
// logged and answered.
bool writeFields(ProductsDisk& disk, const QString& dir, const QHash<qint64, QJsonObject>& changed) {
  if (disk.dir != dir || !disk.fields) {
    disk.dir = dir;
    disk.fields = fieldsFileIn(dir);
  }
  disk.fields = withFields(*disk.fields, changed);
  return writeCacheBytesAt(QDir(dir).filePath(kProductFieldsFile),
                           QJsonDocument(*disk.fields).toJson(QJsonDocument::Compact));
}

QFuture<bool> answered(bool ok) { return QtFuture::makeReadyFuture(ok); }

QFuture<bool> queueWholeProducts(QByteArray bytes) {
  // The list shown is the new one: the fields laid over the last go with it.
  Memory& m = memory();
  m.productFields = QJsonObject();
  releaseOffThread(std::exchange(m.productsWithFields, std::nullopt));
  const auto dir = cacheDirectory();
  if (!dir) return answered(false);
  return productsWriter().queue([dir = *dir, bytes = std::move(bytes)](ProductsDisk& disk) {
    return writeWholeProducts(disk, dir, bytes);
  });
}

const QJsonObject& productFields() {
  Memory& m = memory();
  if (!m.productFields) {
    m.productFields = QJsonObject();
    if (const auto text = readCacheFile(kProductFieldsFile)) {
      const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
      if (doc.isObject()) m.productFields = doc.object();
    }
  }
  return *m.productFields;
}

}  // namespace

QString AppCacheService::getProductsJsonString() { return jsonString(memory().products); }

std::optional<QByteArray> AppCacheService::unparsedProductsBytes() {
  ListSlot& slot = memory().products;
  if (slot.list || slot.text) return std::nullopt;
  if (!slot.bytes) slot.bytes = readCacheBytes(slot.fileName);
  return slot.bytes;
}

QJsonObject AppCacheService::productFields() { return tallimor::productFields(); }

QJsonArray AppCacheService::getProductsList() {
  Memory& m = memory();
  const QJsonArray list = jsonList(m.products);
  const QJsonObject& fields = productFields();
  if (fields.isEmpty()) return list;
  if (m.productsWithFields) return *m.productsWithFields;
  QJsonArray out = list;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const auto id = json::readWhole(out.at(i).toObject().value(QLatin1String("id")));
    if (!id) continue;
    const auto found = fields.constFind(QString::number(*id));
    if (found == fields.constEnd()) continue;
    QJsonObject product = out.at(i).toObject();
    const QJsonObject laid = found->toObject();
    for (auto it = laid.begin(); it != laid.end(); ++it) product.insert(it.key(), it.value());
    out[i] = product;
  }
  m.productsWithFields = out;
  return out;
}

QFuture<bool> AppCacheService::queueProducts(const QJsonArray& products) {
  if (refuseSharedWrite(kProductsFile)) return answered(false);
  ListSlot& slot = memory().products;
  slot.list = products;
  slot.text.reset();
  slot.bytes = QJsonDocument(products).toJson(QJsonDocument::Compact);
  slot.textIsList = true;
  return queueWholeProducts(*slot.bytes);
}

QFuture<bool> AppCacheService::queueProductsBytes(QByteArray json) {
  if (refuseSharedWrite(kProductsFile)) return answered(false);
  ListSlot& slot = memory().products;
  // The list it replaces was parsed from a whole catalogue: freeing it costs
  // the till milliseconds, so it goes on a worker.
  releaseOffThread(std::exchange(slot.list, std::nullopt));
  slot.text.reset();
  slot.bytes = std::move(json);
  slot.textIsList = true;
  return queueWholeProducts(*slot.bytes);
}

QFuture<bool> AppCacheService::queueProductFields(const QHash<qint64, QJsonObject>& changed) {
  if (changed.isEmpty()) return answered(true);
  if (refuseSharedWrite(kProductFieldsFile)) return answered(false);
  Memory& m = memory();
  m.productFields = withFields(tallimor::productFields(), changed);
  m.productsWithFields.reset();
  const auto dir = cacheDirectory();
  if (!dir) return answered(false);
  return productsWriter().queue(
      [dir = *dir, changed](ProductsDisk& disk) { return writeFields(disk, dir, changed); });
}

bool AppCacheService::saveProducts(const QJsonArray& products) { return queueProducts(products).result(); }
bool AppCacheService::saveProductsBytes(QByteArray json) { return queueProductsBytes(std::move(json)).result(); }
bool AppCacheService::saveProductFields(const QHash<qint64, QJsonObject>& changed) {
  return queueProductFields(changed).result();
}

bool AppCacheService::saveProductsString(const QString& json) {
  if (refuseSharedWrite(kProductsFile)) return false;
  ListSlot& slot = memory().products;
  slot.text = json;
  slot.bytes.reset();
  const QByteArray bytes = json.toUtf8();
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
  slot.textIsList = err.error == QJsonParseError::NoError && doc.isArray();
  slot.list.reset();
  if (slot.textIsList) slot.list = doc.array();
  return queueWholeProducts(bytes).result();
}

void AppCacheService::waitForProductWrites() { productsWriter().wait(); }

QString AppCacheService::getCategoriesJsonString() { return jsonString(memory().categories); }
QJsonArray AppCacheService::getCategoriesList() { return jsonList(memory().categories); }
bool AppCacheService::saveCategories(const QJsonArray& categories) {
  return saveList(memory().categories, categories);
}
bool AppCacheService::saveCategoriesString(const QString& json) {
  return saveListString(memory().categories, json);
}

std::optional<QString> AppCacheService::getLogoBase64() { return image(memory().logo); }
std::optional<QString> AppCacheService::getQrCodeBase64() { return image(memory().qrCode); }
bool AppCacheService::saveLogoBase64(const std::optional<QString>& base64) { return saveImage(memory().logo, base64); }
bool AppCacheService::saveQrCodeBase64(const std::optional<QString>& base64) {
  return saveImage(memory().qrCode, base64);
}

void AppCacheService::init(PreferencesStore& prefs) {
  try {
    struct Migration {
      const char* key;
      bool (*save)(const QString&);
      bool skipEmptyList;
    };
    static const Migration migrations[] = {
        {"cache_orders", &AppCacheService::saveOrdersString, true},
        {"cache_products", &AppCacheService::saveProductsString, true},
        {"cache_categories", &AppCacheService::saveCategoriesString, true},
        {"rs_logoBase64", [](const QString& t) { return saveLogoBase64(t); }, false},
        {"rs_qrCodeBase64", [](const QString& t) { return saveQrCodeBase64(t); }, false},
    };
    bool anyExisted = false;
    for (const Migration& m : migrations) {
      const QString key = QString::fromLatin1(m.key);
      if (!prefs.contains(key)) continue;
      anyExisted = true;
      const QString text = preferenceText(prefs, key);
      const bool nothingToKeep = text.isEmpty() || (m.skipEmptyList && text == QStringLiteral("[]"));
      // The key goes only once its content is safely in the cache file.
      if (!nothingToKeep && !m.save(text)) continue;
      prefs.remove(key);
    }
    if (anyExisted) {
      TLOG(lcStorage) << "AppCacheService: Migrated large datasets out of PreferencesStore into the disk cache "
                         "(target: preferences store under 5 KB).";
    }
  } catch (const std::exception& e) {
    TWARN(lcStorage) << "AppCacheService: Error during init/migration: " << e.what();
  } catch (...) {
    TWARN(lcStorage) << "AppCacheService: Error during init/migration: unknown error";
  }
}

void AppCacheService::forgetCopies() {
  productsWriter().forget();
  memory() = Memory{};
}

}  // namespace tallimor
