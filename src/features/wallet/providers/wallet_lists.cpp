#include "features/wallet/providers/wallet_lists.h"

#include "core/utils/json_read.h"

#include <QHash>
#include <algorithm>
#include <QJsonArray>
#include <QStringMatcher>

namespace tallimor::wallet_lists {
namespace {

// A field's text, or its alternative's when it holds nothing, handed to `use`.
// Read in place when stored as text, as most fields are: a search tests four
// fields of every customer and copies the texts of the few it hits only.
template <typename Use>
bool testText(const QVariantMap& row, const QString& key, const QString& alternative, Use use) {
  for (const QString* k : {&key, &alternative}) {
    if (k->isEmpty()) break;
    const auto it = row.constFind(*k);
    if (it == row.cend()) continue;
    if (it->typeId() == QMetaType::QString && !it->isNull()) return use(*static_cast<const QString*>(it->constData()));
    if (const auto t = json::readText(*it)) return use(*t);
  }
  return use(QString());
}

// The fields a search tests, found in one walk over the row: a row holds a
// handful of fields, and looking each up by name compared names over and
// over for every customer.
struct SearchedFields {
  const QVariant* phone = nullptr;
  const QVariant* phoneToo = nullptr;
  const QVariant* name = nullptr;
  const QVariant* nameToo = nullptr;
  const QVariant* idNo = nullptr;
  const QVariant* code = nullptr;
};

SearchedFields searchedFields(const QVariantMap& row) {
  SearchedFields f;
  for (auto it = row.cbegin(); it != row.cend(); ++it) {
    const QString& k = it.key();
    const QVariant* v = &it.value();
    switch (k.size()) {
      case 13: if (k == QLatin1String("mobile_number")) f.phone = v; break;
      case 12: if (k == QLatin1String("rfid_qr_code")) f.code = v; break;
      case 9: if (k == QLatin1String("full_name")) f.name = v; break;
      case 5:
        if (k == QLatin1String("phone")) f.phoneToo = v;
        else if (k == QLatin1String("id_no")) f.idNo = v;
        break;
      case 4: if (k == QLatin1String("name")) f.nameToo = v; break;
      default: break;
    }
  }
  return f;
}

// As testText, on fields already found: the first that holds a value, else
// nothing.
template <typename Use>
bool testField(const QVariant* field, const QVariant* alternative, Use use) {
  for (const QVariant* v : {field, alternative}) {
    if (!v) continue;
    if (v->typeId() == QMetaType::QString && !v->isNull()) return use(*static_cast<const QString*>(v->constData()));
    if (const auto t = json::readText(*v)) return use(*t);
  }
  return use(QString());
}

QString text(const QVariantMap& row, const QString& key, const QString& alternative = QString()) {
  QString out;
  testText(row, key, alternative, [&out](const QString& t) {
    out = t;
    return true;
  });
  return out;
}

// An id's text as text() reads it; ids are mostly stored as numbers, and
// indexing the wallets formatted each through JSON. Below 2^53 a number's
// text is its digits either way.
QString idText(const QVariantMap& row, const QString& key) {
  if (const auto it = row.constFind(key); it != row.cend() && !it->isNull()) {
    const int type = it->typeId();
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt) {
      const qint64 n = it->toLongLong();
      if (n > -(qint64(1) << 53) && n < (qint64(1) << 53)) return QString::number(n);
    }
  }
  return text(row, key);
}

}  // namespace

QJsonArray listOf(const QJsonValue& body) {
  if (body.isArray()) return body.toArray();
  if (body.isObject() && body.toObject().value(QStringLiteral("data")).isArray())
    return body.toObject().value(QStringLiteral("data")).toArray();
  return {};
}

QList<WalletCustomer> merge(const QList<WalletCustomer>& backend, const QList<QVariantMap>& localRows) {
  QList<WalletCustomer> out;
  out.reserve(backend.size() + localRows.size());
  QHash<WalletKey, qsizetype> at;
  at.reserve(backend.size() + localRows.size());
  for (const WalletCustomer& w : backend) {
    WalletKey key = walletKey(w);
    if (const auto it = at.constFind(key); it != at.constEnd()) {
      out[*it] = w;
      continue;
    }
    at.insert(std::move(key), out.size());
    out.append(w);
  }
  for (const QVariantMap& row : localRows) {
    // Most local rows mirror a holder already listed: only the others are decoded.
    WalletKey key = walletKey(row);
    if (at.contains(key)) continue;
    at.insert(std::move(key), out.size());
    out.append(WalletCustomer::fromJson(QJsonObject::fromVariantMap(row)));
  }
  return out;
}

QList<QJsonObject> searchLocal(const QList<QVariantMap>& customers, const QList<QVariantMap>& wallets,
                               const QString& query) {
  const QString q = query.trimmed().toLower();
  // One matcher for all the rows: a search builds its table once, not per field.
  // Most searches are phone or id numbers: without a letter in the query the
  // case of the text cannot matter, and folding every character of every
  // field would cost most of the search.
  const bool caseless = std::none_of(q.cbegin(), q.cend(), [](QChar c) { return c.unicode() > 0x7f || c.isLetter(); });
  const QStringMatcher matcher(q, caseless ? Qt::CaseSensitive : Qt::CaseInsensitive);
  // The wallets are indexed at the first hit: most searches hit a few rows of
  // many, and many hit none.
  QHash<QString, qsizetype> walletByCustomer;
  QHash<QString, qsizetype> walletByIdNo;
  bool indexed = false;
  const auto index = [&] {
    indexed = true;
    walletByCustomer.reserve(wallets.size());
    walletByIdNo.reserve(wallets.size());
    for (qsizetype i = wallets.size() - 1; i >= 0; --i) {
      walletByCustomer.insert(idText(wallets[i], QStringLiteral("customer_id")), i);
      const QString idNo = text(wallets[i], QStringLiteral("id_no")).toLower();
      if (!idNo.isEmpty()) walletByIdNo.insert(idNo, i);
    }
  };
  const auto has = [&matcher](const QString& field) { return matcher.indexIn(field) >= 0; };
  QList<QJsonObject> hits;
  for (const QVariantMap& row : customers) {
    const SearchedFields f = searchedFields(row);
    // The query is trimmed, so a hit in the untrimmed id number is one in the trimmed.
    if (!testField(f.phone, f.phoneToo, has) && !testField(f.name, f.nameToo, has) &&
        !testField(f.idNo, nullptr, has) && !testField(f.code, nullptr, has))
      continue;
    const QString phone = text(row, QStringLiteral("mobile_number"), QStringLiteral("phone"));
    const QString name = text(row, QStringLiteral("full_name"), QStringLiteral("name"));
    const QString idNo = text(row, QStringLiteral("id_no")).trimmed();
    const QString code = text(row, QStringLiteral("rfid_qr_code"));
    if (!indexed) index();
    const QVariantMap* wallet = nullptr;
    if (auto it = walletByCustomer.constFind(idText(row, QStringLiteral("id"))); it != walletByCustomer.constEnd())
      wallet = &wallets[*it];
    else if (auto byNo = walletByIdNo.constFind(idNo.toLower()); !idNo.isEmpty() && byNo != walletByIdNo.constEnd())
      wallet = &wallets[*byNo];
    double balance = 0;
    qint64 walletId = 0;
    QString walletIdNo;
    if (wallet) {
      balance = json::readReal(wallet->value(QStringLiteral("balance_after")))
                    .value_or(json::readReal(wallet->value(QStringLiteral("available_balance"))).value_or(0));
      walletId = json::readWhole(wallet->value(QStringLiteral("id"))).value_or(0);
      walletIdNo = text(*wallet, QStringLiteral("id_no"));
    }
    hits.append(QJsonObject{{QStringLiteral("id"), json::readWhole(row.value(QStringLiteral("id"))).value_or(0)},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("phone"), phone},
                            {QStringLiteral("id_no"), idNo.isEmpty() ? walletIdNo : idNo},
                            {QStringLiteral("email"), text(row, QStringLiteral("email_address"), QStringLiteral("email"))},
                            {QStringLiteral("rfid_qr_code"), code},
                            {QStringLiteral("available_balance"), balance},
                            {QStringLiteral("balance_after"), balance},
                            {QStringLiteral("wallet_id"), walletId}});
  }
  return hits;
}

}  // namespace tallimor::wallet_lists
