#include "core/services/offline_vault_service.h"

#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/utils/atomic_file.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>
#include <exception>

namespace tallimor {
namespace {

const QString kPendingOrders = QStringLiteral("pending_orders");

QString& rememberedDir() {
  static QString dir;
  return dir;
}

bool hasValue(const QJsonObject& o, const QString& key) { return !isAbsentJson(o.value(key)); }

// Only letters, digits, "_" and "-" reach a file name, so an order number can
// never name a path outside the vault.
QString fileKey(const QString& key) {
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_\\-]"));
  QString k = key;
  return k.replace(unsafe, QStringLiteral("_"));
}

QString fileNameFor(const QString& key) { return QStringLiteral("order_") + fileKey(key) + QStringLiteral(".json"); }

// --- Rescue of bills from a damaged text ---------------------------------

bool looksLikeOrder(QStringView span) {
  const qsizetype at = span.indexOf(u"\"order_number\"");
  return at >= 0 && span.indexOf(u"\"total\"", at) >= 0;
}

// Decodes the body of a JSON string that starts after the opening quote at
// `from`; stops at the closing quote (returned through `end`) or at the end of
// a cut-off text. Broken escapes are kept as they are.
QString decodeString(QStringView text, qsizetype from, qsizetype* end) {
  QString out;
  qsizetype i = from;
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'"') break;
    if (c != u'\\' || i + 1 >= text.size()) {
      out.append(c);
      continue;
    }
    const QChar e = text[++i];
    switch (e.unicode()) {
      case u'"': out.append(u'"'); break;
      case u'\\': out.append(u'\\'); break;
      case u'/': out.append(u'/'); break;
      case u'b': out.append(u'\b'); break;
      case u'f': out.append(u'\f'); break;
      case u'n': out.append(u'\n'); break;
      case u'r': out.append(u'\r'); break;
      case u't': out.append(u'\t'); break;
      case u'u': {
        bool ok = false;
        const uint code = i + 4 < text.size() ? text.mid(i + 1, 4).toUInt(&ok, 16) : 0;
        if (ok) {
          out.append(QChar(static_cast<char16_t>(code)));
          i += 4;
        } else {
          out.append(u'\\').append(e);
        }
        break;
      }
      default: out.append(u'\\').append(e);
    }
  }
  *end = i;
  return out;
}

// One pass over the text that follows JSON's strings and braces. Every
// balanced object that holds "order_number" and "total" and parses is a bill;
// a bill found inside a larger one gives way to it. The queue is kept as JSON
// text inside the preferences object, so the text value of `pending_orders`
// is decoded and scanned the same way. Other texts are not: the demo store and
// older caches keep whole order lists there too, bills that were never waiting
// to be sent and would be posted a second time.
void scanForOrders(QStringView text, QList<QJsonObject>& out, bool topLevel) {
  // Each open object notes which of a bill's keys it holds itself (the
  // number before the total, as bills are written), so a
  // closing brace is judged without looking back over its text: the scan
  // stays linear however deep the nesting goes.
  struct Open {
    qsizetype at;
    qsizetype found;
    bool hasNumber = false;
    bool hasTotal = false;
  };
  QList<Open> open;
  QString valueOf;  // the key whose value comes next, right after its ":"
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'"') {
      qsizetype end = i;
      const QString body = decodeString(text, i + 1, &end);
      qsizetype next = end + 1;
      while (next < text.size() && text[next].isSpace()) ++next;
      if (next < text.size() && text[next] == u':') {
        valueOf = body;
        if (!open.isEmpty()) {
          if (body == QLatin1String("order_number")) open.last().hasNumber = true;
          else if (body == QLatin1String("total") && open.last().hasNumber) open.last().hasTotal = true;
        }
        i = next;
        continue;
      }
      if (topLevel && valueOf == kPendingOrders && looksLikeOrder(body)) scanForOrders(body, out, false);
      valueOf.clear();
      i = end;
      continue;
    }
    if (!c.isSpace()) valueOf.clear();
    if (c == u'{') {
      open.append({i, out.size()});
    } else if (c == u'}' && !open.isEmpty()) {
      const Open o = open.takeLast();
      if (!o.hasNumber || !o.hasTotal) continue;
      QJsonParseError err{};
      const QJsonDocument doc = QJsonDocument::fromJson(text.mid(o.at, i - o.at + 1).toUtf8(), &err);
      if (err.error != QJsonParseError::NoError || !doc.isObject()) continue;
      out.resize(o.found);
      out.append(doc.object());
    }
  }
}

}  // namespace

std::optional<QString> OfflineVaultService::getVaultDirectory() {
  return AppPaths::supportSubfolder(QStringLiteral("vault"), rememberedDir(), "OfflineVault: Error getting vault directory");
}

bool OfflineVaultService::savePendingOrder(const QJsonObject& order) {
  return savePendingOrder(order, QJsonDocument(order).toJson(QJsonDocument::Compact));
}

bool OfflineVaultService::savePendingOrder(const QJsonObject& order, const QByteArray& bytes) {
  const auto dir = getVaultDirectory();
  if (!dir) return false;
  const QString billK = billKey(order);
  const QString key = billK.isEmpty() ? QString::number(Clock::instance().nowMs()) : billK;
  const QString path = QDir(*dir).filePath(fileNameFor(key));
  // Start-up saves every queued bill again; a file that already holds exactly
  // this bill is left alone rather than rewritten and synced once more.
  if (QFileInfo(path).size() == bytes.size() && readWholeFile(path) == bytes) return true;
  QString error;
  if (!atomicWriteFile(path, bytes, &error)) {
    TWARN(lcSync) << "OfflineVault: Error saving order to vault: " << error;
    return false;
  }
  return true;
}

QList<QJsonObject> OfflineVaultService::getAllVaultOrders() {
  QList<QJsonObject> orders;
  const auto dir = getVaultDirectory();
  if (!dir) return orders;
  QDir vault(*dir);
  if (!vault.exists()) {
    TWARN(lcSync) << "OfflineVault: Error listing vault orders: " << *dir << " is gone";
    return orders;
  }
  const QFileInfoList entries = vault.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
  for (const QFileInfo& entry : entries) {
    if (!entry.fileName().endsWith(QStringLiteral(".json"))) continue;
    QString error;
    const auto read = readWholeFile(entry.absoluteFilePath(), &error);
    if (!read) {
      TWARN(lcSync) << "OfflineVault: Skipping unreadable vault file " << entry.absoluteFilePath() << ": " << error;
      continue;
    }
    const QByteArray& bytes = *read;
    if (bytes.trimmed().isEmpty()) continue;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError) {
      TWARN(lcSync) << "OfflineVault: Skipping unreadable vault file " << entry.absoluteFilePath() << ": "
                    << err.errorString();
      continue;
    }
    if (doc.isObject()) orders.append(doc.object());
  }
  return orders;
}

namespace {

// Deletes the files of the bill with this key among the folder's `names`;
// true when a file went and the folder needs a sync.
bool removeFiles(const QString& dir, const QSet<QString>& names, const QString& key) {
  const QString name = fileNameFor(key);
  // The lock file goes with the bill: each delivered bill would leave one behind.
  bool removed = false;
  for (const QString& n : {name, name + QStringLiteral(".tmp"), QLatin1Char('.') + name + QStringLiteral(".lock")}) {
    if (!names.contains(n)) continue;
    QFile f(QDir(dir).filePath(n));
    if (!f.remove() && f.exists()) {
      TWARN(lcSync) << "OfflineVault: Error removing order " << key << " from vault: " << f.errorString();
      return removed;
    }
    removed = true;
  }
  return removed;
}

// Deletes the bill's files, and the file an older version kept it under (its
// number alone) when that holds this very bill; true when a file went.
bool removeBillFiles(const QString& dir, const QSet<QString>& names, const QJsonObject& order) {
  const QString key = OfflineVaultService::billKey(order);
  bool removed = !key.isEmpty() && removeFiles(dir, names, key);
  // A file written before bills were keyed by number and id.
  const QString legacy = OfflineVaultService::queueKey(order);
  if (legacy.isEmpty() || legacy == key || !names.contains(fileNameFor(legacy))) return removed;
  const auto bytes = readWholeFile(QDir(dir).filePath(fileNameFor(legacy)));
  if (!bytes) return removed;
  const QJsonObject held = QJsonDocument::fromJson(*bytes).object();
  const bool same = hasValue(order, QStringLiteral("id"))
                        ? jsonValueText(held.value(QStringLiteral("id"))) == jsonValueText(order.value(QStringLiteral("id")))
                        : held == order;
  if (same) removed = removeFiles(dir, names, legacy) || removed;
  return removed;
}

// The names in the vault folder, its hidden lock and temporary files too:
// one listing serves any number of bills.
QSet<QString> namesIn(const QString& dir) {
  const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  return QSet<QString>(names.begin(), names.end());
}

}  // namespace

void OfflineVaultService::removePendingOrder(const QString& key) {
  const auto dir = getVaultDirectory();
  if (dir && removeFiles(*dir, namesIn(*dir), key)) syncDirectory(*dir);
}

void OfflineVaultService::removeBill(const QJsonObject& order) { removeBills({order}); }

void OfflineVaultService::removeBills(const QList<QJsonObject>& orders) {
  const auto dir = getVaultDirectory();
  if (!dir) return;
  const QSet<QString> names = namesIn(*dir);
  bool removed = false;
  for (const QJsonObject& order : orders) removed = removeBillFiles(*dir, names, order) || removed;
  if (removed) syncDirectory(*dir);
}

QString OfflineVaultService::billKey(const QJsonObject& order) {
  const QString number =
      hasValue(order, QStringLiteral("order_number")) ? jsonValueText(order.value(QStringLiteral("order_number"))).trimmed() : QString();
  const QString id = hasValue(order, QStringLiteral("id")) ? jsonValueText(order.value(QStringLiteral("id"))) : QString();
  if (!number.isEmpty() && !id.isEmpty()) return number + QLatin1Char('_') + id;
  return number.isEmpty() ? id : number;
}

QString OfflineVaultService::fileNameOf(const QJsonObject& order) { return fileNameFor(billKey(order)); }

QString OfflineVaultService::queueKey(const QJsonObject& order) {
  if (hasValue(order, QStringLiteral("order_number"))) return jsonValueText(order.value(QStringLiteral("order_number")));
  if (hasValue(order, QStringLiteral("id"))) return jsonValueText(order.value(QStringLiteral("id")));
  return {};
}

void OfflineVaultService::syncWithPreferences(PreferencesStore& prefs) {
  try {
    const QList<QJsonObject> vaultOrders = getAllVaultOrders();

    QJsonArray queue;
    const QJsonValue stored = prefs.value(kPendingOrders);
    if (stored.isArray()) {
      queue = stored.toArray();
    } else if (stored.isString()) {
      const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
      if (doc.isArray()) queue = doc.array();
    }

    // Queue order is kept; a bill queued twice keeps its first place and its
    // last content. A bill without a key stays in the queue (it only cannot
    // have a vault file): dropping it would lose a sale.
    QList<QJsonObject> merged;
    QHash<QString, qsizetype> placeOf;
    for (const QJsonValue& v : std::as_const(queue)) {
      if (!v.isObject()) continue;
      const QJsonObject order = v.toObject();
      const QString key = billKey(order);
      if (key.isEmpty()) {
        merged.append(order);
        continue;
      }
      const auto it = placeOf.constFind(key);
      if (it != placeOf.cend()) {
        merged[*it] = order;
      } else {
        placeOf.insert(key, merged.size());
        merged.append(order);
      }
    }

    int recovered = 0;
    for (const QJsonObject& order : vaultOrders) {
      const QString key = billKey(order);
      if (key.isEmpty() || placeOf.contains(key)) continue;
      placeOf.insert(key, merged.size());
      merged.append(order);
      ++recovered;
    }
    if (recovered > 0) {
      TLOG(lcSync) << "OfflineVault: Successfully recovered " << recovered << " unsynced bills from vault!";
    }

    QJsonArray list;
    for (const QJsonObject& order : std::as_const(merged)) {
      if (!billKey(order).isEmpty()) savePendingOrder(order);
      list.append(order);
    }
    // An unchanged queue is not written again: every start would otherwise
    // rewrite and sync the whole preferences file.
    if (stored.isString() || stored.isArray() ? queue == list : list.isEmpty()) return;
    const QString text = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    if (!prefs.setString(kPendingOrders, text)) throw std::runtime_error(prefs.lastError().toStdString());
  } catch (const std::exception& e) {
    TWARN(lcSync) << "OfflineVault: Error syncing with preferences: " << e.what();
  } catch (...) {
    TWARN(lcSync) << "OfflineVault: Error syncing with preferences: unknown error";
  }
}

QList<QJsonObject> OfflineVaultService::rescueOrdersFromCorruptedText(const QString& text) {
  QList<QJsonObject> out;
  if (text.isEmpty()) return out;
  try {
    scanForOrders(text, out, true);
  } catch (...) {
    // A rescue is best effort; what was found so far is still worth keeping.
  }
  return out;
}

void OfflineVaultService::resetForTesting() { rememberedDir().clear(); }

}  // namespace tallimor
