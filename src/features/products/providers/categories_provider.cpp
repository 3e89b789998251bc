#include "features/products/providers/categories_provider.h"

#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/state/provider_watch.h"
#include "core/utils/json_read.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <stdexcept>

namespace tallimor {
namespace {

using CategoriesState = AsyncValue<QList<Category>>;

const QString kCategoriesRoute = QStringLiteral("/api/categories");
const QString kAnError = QStringLiteral("An error occurred");

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A body that came as text is read as JSON when it is JSON.
QJsonValue decoded(const QJsonValue& body) {
  if (!body.isString()) return body;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(body.toString().toUtf8(), &err);
  if (err.error != QJsonParseError::NoError) return body;
  if (doc.isArray()) return doc.array();
  if (doc.isObject()) return doc.object();
  return body;
}

// The list itself, else an object's "categories" or "data" list, else nothing.
QJsonArray categoryList(const QJsonValue& body) {
  if (body.isArray()) return body.toArray();
  if (!body.isObject()) return {};
  const QJsonObject o = body.toObject();
  if (o.value(QLatin1String("categories")).isArray()) return o.value(QLatin1String("categories")).toArray();
  if (o.value(QLatin1String("data")).isArray()) return o.value(QLatin1String("data")).toArray();
  return {};
}

QList<Category> readCategories(const QJsonArray& list) {
  QList<Category> out;
  for (const QJsonValue& v : list)
    if (v.isObject()) out.append(Category::fromJson(v.toObject()));
  return out;
}

// Position of each listed id; ids not listed go after all listed ones.
struct OrderOf {
  explicit OrderOf(const QList<qint64>& ids) : last(ids.size()) {
    for (qsizetype i = 0; i < ids.size(); ++i) position.insert(ids[i], i);
  }
  qsizetype operator()(qint64 id) const { return position.value(id, last); }
  QHash<qint64, qsizetype> position;
  qsizetype last;
};

QList<Category> sortedBy(QList<Category> list, const QList<qint64>& ids) {
  const OrderOf at(ids);
  std::stable_sort(list.begin(), list.end(),
                   [&](const Category& a, const Category& b) { return at(a.id) < at(b.id); });
  return list;
}

// The fetched entries in the given order; entries that are not objects go last.
QJsonArray sortedBy(const QJsonArray& list, const QList<qint64>& ids) {
  const OrderOf at(ids);
  QList<std::pair<qsizetype, QJsonValue>> keyed;
  keyed.reserve(list.size());
  for (const QJsonValue& v : list)
    keyed.append({v.isObject() ? at(Category::fromJson(v.toObject()).id) : at.last + 1, v});
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QJsonArray out;
  for (const auto& [key, v] : keyed) out.append(v);
  return out;
}

enum class Op { Create, Update, Delete };

// The reason shown for a refused category change.
QString categoryError(const std::exception& e, Op op) {
  const auto* api = dynamic_cast<const ApiException*>(&e);
  if (!api) return kAnError;
  const QString fallback = op == Op::Create   ? QStringLiteral("Failed to create category")
                           : op == Op::Update ? QStringLiteral("Failed to update category")
                                              : QStringLiteral("Failed to delete category");
  const QJsonValue body = api->response.data;
  if (body.isObject() && body.toObject().contains(QLatin1String("error")))
    return jsonValueText(body.toObject().value(QLatin1String("error")));
  if (body.isString() && op == Op::Create) {
    const QJsonValue inner = decoded(body);
    if (inner.isObject() && inner.toObject().contains(QLatin1String("error")))
      return jsonValueText(inner.toObject().value(QLatin1String("error")));
    return body.toString();
  }
  return fallback;
}

QJsonObject categoryBody(const QString& name, double advancePayment, const std::optional<QString>& imageUrl) {
  QJsonObject body;
  body.insert(QLatin1String("name"), name);
  body.insert(QLatin1String("advance_payment"), advancePayment);
  body.insert(QLatin1String("image_url"), json::orNull(imageUrl));
  return body;
}

ApiRequest changeRequest(const QString& method, const QString& path, const QJsonValue& body) {
  ApiRequest r;
  r.method = method;
  r.path = path;
  r.body = body.isNull() ? QJsonValue(QJsonValue::Undefined) : body;
  return r;
}

}  // namespace

CategoriesNotifier::CategoriesNotifier(std::shared_ptr<ApiClient> api)
    : StateNotifier(CategoriesState::loading()), api_(std::move(api)) {
  fetchCategories();
}

QList<Category> CategoriesNotifier::currentCategories() const {
  return state().hasData() ? state().value() : QList<Category>();
}

QCoro::Task<void> CategoriesNotifier::fetchCategories() {
  QPointer<CategoriesNotifier> self(this);
  auto api = api_;
  const quint64 mine = ++fetchesStarted_;
  const quint64 reordersBefore = reorders_;
  const bool reorderUnsent = reordersInFlight_ > 0;
  // The back end may have answered before it took a reorder made (or still
  // being sent) while this fetch ran: the user's order is laid over the answer.
  const auto predatesReorder = [&] { return reorderUnsent || reorders_ != reordersBefore; };
  QString failure;
  try {
    const ApiResponse answer = co_await api->get(kCategoriesRoute);
    if (!self || mine < newestShownFetch_) co_return;
    QJsonArray list = categoryList(decoded(answer.data));
    if (predatesReorder()) list = sortedBy(list, localOrder_);
    // An empty answer says nothing about the categories: the cache keeps the last list.
    if (!list.isEmpty() && !AppCacheService::saveCategories(list))
      TWARN(lcStorage) << "Error saving to cache: the categories cache could not be written";
    newestShownFetch_ = mine;
    setState(CategoriesState::data(readCategories(list)));
    co_return;
  } catch (const std::exception& e) {
    failure = describe(e);
  }
  if (!self || mine < newestShownFetch_) co_return;
  TWARN(lcNetwork) << "Fetching categories failed, using the cache: " << failure;
  QList<Category> cached = readCategories(AppCacheService::getCategoriesList());
  if (predatesReorder()) cached = sortedBy(std::move(cached), localOrder_);
  if (!cached.isEmpty()) {
    setState(CategoriesState::data(cached));
  } else {
    setState(CategoriesState::error(failure));
  }
}

QCoro::Task<std::optional<QString>> CategoriesNotifier::createCategory(QString name, double advancePayment) {
  co_return co_await sendChange(changeRequest(QStringLiteral("POST"), kCategoriesRoute,
                                              categoryBody(name, advancePayment, std::nullopt)),
                                int(Op::Create));
}

QCoro::Task<std::optional<QString>> CategoriesNotifier::updateCategory(Category opened, Category edited) {
  const bool name = edited.name != opened.name;
  const bool advance = edited.advancePayment != opened.advancePayment;
  const bool image = edited.imageUrl != opened.imageUrl;
  if (!name && !advance && !image) co_return std::nullopt;
  auto api = api_;
  std::optional<Category> held;
  try {
    const ApiResponse r = co_await api->get(kCategoriesRoute);
    for (const Category& c : readCategories(categoryList(decoded(r.data))))
      if (c.id == opened.id) held = c;
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "The categories could not be read before an update: " << describe(e);
    co_return QStringLiteral("Could not read the shop's categories, so nothing was changed.");
  }
  if (!held) co_return QStringLiteral("This category is no longer on the server, so nothing was changed.");
  co_return co_await sendChange(
      changeRequest(QStringLiteral("PUT"), kCategoriesRoute + QLatin1Char('/') + QString::number(opened.id),
                    categoryBody(name ? edited.name : held->name, advance ? edited.advancePayment : held->advancePayment,
                                 image ? edited.imageUrl : held->imageUrl)),
      int(Op::Update));
}

QCoro::Task<std::optional<QString>> CategoriesNotifier::deleteCategory(qint64 id) {
  co_return co_await sendChange(
      changeRequest(QStringLiteral("DELETE"), kCategoriesRoute + QLatin1Char('/') + QString::number(id), {}),
      int(Op::Delete));
}

QCoro::Task<std::optional<QString>> CategoriesNotifier::sendChange(ApiRequest request, int op) {
  QPointer<CategoriesNotifier> self(this);
  auto api = api_;
  std::optional<QString> result;
  try {
    co_await api->send(request);
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << request.method << " " << request.path << " failed: " << describe(e);
    result = categoryError(e, Op(op));
  }
  // The list is fetched again whether the change went through or not.
  if (self) co_await fetchCategories();
  co_return result;
}

QCoro::Task<void> CategoriesNotifier::reorderCategories(QList<qint64> orderedIds) {
  QPointer<CategoriesNotifier> self(this);
  auto api = api_;
  ++reorders_;
  localOrder_ = orderedIds;
  if (state().hasData()) setState(CategoriesState::data(sortedBy(state().value(), orderedIds)));
  QJsonArray ids;
  for (qint64 id : orderedIds) ids.append(id);
  QJsonObject body;
  body.insert(QLatin1String("orderedIds"), ids);
  ++reordersInFlight_;
  try {
    co_await api->put(kCategoriesRoute + QStringLiteral("/reorder"), body);
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Reordering categories failed: " << describe(e);
  }
  if (self) --reordersInFlight_;
}

QCoro::Task<std::optional<QString>> CategoriesNotifier::uploadImage(QByteArray bytes, QString fileName,
                                                                    QString* refusal) {
  if (PreferencesStore::instance()->getBool(QStringLiteral("is_demo_mode"), false))
    co_return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
  auto api = api_;
  try {
    QList<MultipartField> fields;
    fields.append(MultipartField::file(QStringLiteral("image"), bytes, fileName));
    const ApiResponse answer = co_await api->postMultipart(QStringLiteral("/api/upload"), fields);
    const QJsonValue url = answer.data.toObject().value(QLatin1String("imageUrl"));
    if (!url.isString()) throw std::runtime_error("the answer holds no imageUrl");
    co_return url.toString();
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Upload error: " << describe(e);
    if (refusal) {
      const auto* api = dynamic_cast<const ApiException*>(&e);
      *refusal = api ? not_delivered::reasonOf(*api) : describe(e);
    }
  }
  co_return std::nullopt;
}

const Provider<CategoriesNotifier> categoriesProvider{
    QStringLiteral("categoriesProvider"), [](ProviderContainer& ref) {
      auto notifier = std::make_shared<CategoriesNotifier>(ref.readShared(apiClientProvider));
      rebuildWhenInvalidated(ref, apiClientProvider, categoriesProvider, notifier.get());
      return notifier;
    }};

}  // namespace tallimor
