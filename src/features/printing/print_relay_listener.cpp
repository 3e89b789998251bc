#include "features/printing/print_relay_listener.h"
#include "core/utils/signal_or_gone.h"

#include "core/platform/preferences_store.h"
#include "core/services/print_relay.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "features/printing/print_job_queue.h"
#include "features/settings/providers/printer_provider.h"

#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrlQuery>

namespace tallimor {

namespace {

constexpr int kRecentIdCap = 2000;

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress a(host);
  return !a.isNull() && a.isLoopback();
}

std::optional<QString> utf8Text(QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

PrintRelayListener::PrintRelayListener(ProviderContainer& ref, PrintRelayListenerSettings settings, QObject* parent)
    : QObject(parent), ref_(&ref), settings_(settings), retryMs_(settings.firstRetryMs) {
  next_.setSingleShot(true);
  connect(&next_, &QTimer::timeout, this, &PrintRelayListener::subscribe);
  const QString last = PreferencesStore::instance()->getString(kLastEventKey, QString());
  if (!last.isEmpty()) rememberId(last);
  // A shop leaving (a logout, another account signing in) ends the stream of
  // its topic at once: it stays open for up to an hour and would print that
  // shop's jobs here after it left. A new relay key moves the topic, and the
  // old one must not be heard a moment longer either. The next subscription
  // reads the topic anew.
  connect(PreferencesStore::instance().get(), &PreferencesStore::changed, this, [this](const QString& key) {
    if (key == QLatin1String("shop_token")) endStream();
  });
  connect(&PrintRelayKeyNotice::instance(), &PrintRelayKeyNotice::changed, this, &PrintRelayListener::endStream);
}

void PrintRelayListener::endStream() {
  lines_.clear();
  if (QNetworkReply* reply = stream_) {
    stream_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  announcedTopic_.clear();
  retryMs_ = settings_.firstRetryMs;
  scheduleSubscribe(settings_.firstRetryMs);
}

void PrintRelayListener::start() { scheduleSubscribe(settings_.startDelayMs); }

void PrintRelayListener::scheduleSubscribe(int ms) { next_.start(std::max(0, ms)); }

void PrintRelayListener::subscribe() {
  if (!ref_) return;
  // Read again before every subscription: the relay address and the shop's
  // phone may arrive (or change) while the program runs. The shared default
  // topic is never used: it would carry every shop's jobs.
  // Without a signed-in shop there is no topic of this till's to listen on.
  const bool signedIn = !PreferencesStore::instance()->getString(QStringLiteral("shop_token"), QString()).isEmpty();
  const PrintRelay::BaseUrl base = PrintRelay::baseUrl();
  const PrintRelay::Topic topic = signedIn && base.error.isEmpty() ? PrintRelay::topic(*ref_) : PrintRelay::Topic{};
  const QString waitReason =
      !signedIn ? QStringLiteral("no shop is signed in") : !base.error.isEmpty() ? base.error : topic.error;
  if (!waitReason.isEmpty()) {
    if (waitReason != lastWaitReason_) TLOG(lcPrint) << "Cloud Print Listener waiting: " << waitReason;
    lastWaitReason_ = waitReason;
    scheduleSubscribe(settings_.firstRetryMs);
    return;
  }
  lastWaitReason_.clear();
  base_ = base.url;
  if (topic.topic != announcedTopic_) {
    TLOG(lcPrint) << "Starting Cloud Print Listener on " << base_.host() << "/" << topic.topic;
    announcedTopic_ = topic.topic;
  }
  QUrl url = base_.resolved(QUrl(topic.topic + QStringLiteral("/json")));
  const QString since = PreferencesStore::instance()->getString(kLastEventKey, QString());
  if (!since.isEmpty()) {
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("since"), since);
    url.setQuery(q);
  }
  QNetworkRequest request(url);
  request.setTransferTimeout(settings_.streamTimeoutMs);
  splitter_.reset();
  healthy_ = false;
  heard_ = false;
  QNetworkReply* reply = http_.get(request);
  stream_ = reply;
  connect(reply, &QNetworkReply::readyRead, this, &PrintRelayListener::onStreamData);
  connect(reply, &QNetworkReply::finished, this, &PrintRelayListener::onStreamFinished);
  emit subscribed(url);
}

void PrintRelayListener::onStreamData() {
  if (!stream_) return;
  take(stream_->readAll());
}

void PrintRelayListener::take(const QByteArray& chunk) {
  splitter_.feed(chunk, [this](QByteArrayView line) {
    if (line.trimmed().isEmpty()) return;
    heard_ = true;
    lines_.append(line.toByteArray());
  });
  if (!draining_) drain();
}

void PrintRelayListener::onStreamFinished() {
  QNetworkReply* reply = stream_;
  if (!reply) return;
  stream_ = nullptr;
  reply->deleteLater();
  if (reply->bytesAvailable() > 0) take(reply->readAll());
  // A stream that delivered events was healthy: the next failure starts the
  // back-off from the beginning again.
  if (healthy_) retryMs_ = settings_.firstRetryMs;
  // The relay opens every stream with an event of its own. One that ends
  // before a single line came was cut, whatever the reply says: a connection
  // dropped as its headers arrive can be reported as a clean end, and taking
  // it as one would resubscribe at the short pause in a tight loop.
  if (reply->error() != QNetworkReply::NoError || !heard_) {
    const int wait = retryMs_;
    TLOG(lcPrint) << "Cloud Print stream disconnected, reconnecting in " << (wait + 999) / 1000 << "s... "
                  << (heard_ ? reply->errorString() : QStringLiteral("the stream ended before its first event"));
    retryMs_ = std::min(settings_.maxRetryMs, retryMs_ * 2);
    scheduleSubscribe(wait);
    emit streamEnded(true, wait);
    return;
  }
  scheduleSubscribe(settings_.restartAfterEndMs);
  emit streamEnded(false, settings_.restartAfterEndMs);
}

QCoro::Task<void> PrintRelayListener::drain() {
  QPointer<PrintRelayListener> self(this);
  draining_ = true;
  while (!lines_.isEmpty()) {
    const QByteArray line = lines_.takeFirst();
    co_await handleLine(line);
    if (!self) co_return;
    emit lineDone();
  }
  draining_ = false;
}

void PrintRelayListener::rememberId(const QString& id) {
  if (recentIdSet_.contains(id)) return;
  recentIds_.append(id);
  recentIdSet_.insert(id);
  while (recentIds_.size() > kRecentIdCap) recentIdSet_.remove(recentIds_.takeFirst());
}

bool PrintRelayListener::attachmentAllowed(const QUrl& url) const {
  if (!url.isValid() || url.host().compare(base_.host(), Qt::CaseInsensitive) != 0) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

QCoro::Task<void> PrintRelayListener::handleLine(QByteArray line) {
  QPointer<PrintRelayListener> self(this);
  const std::optional<QString> text = utf8Text(line);
  if (!text) {
    TLOG(lcPrint) << "Cloud Print: skipped a line that is not UTF-8";
    co_return;
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    TLOG(lcPrint) << "Cloud Print: skipped a line that is not a JSON object";
    co_return;
  }
  healthy_ = true;
  const QJsonObject event = doc.object();
  const QJsonValue idValue = event.value(QStringLiteral("id"));
  if (idValue.isString() && !idValue.toString().isEmpty()) {
    const QString id = idValue.toString();
    if (recentIdSet_.contains(id)) co_return;  // already taken, before a resubscription
    rememberId(id);
    PreferencesStore::instance()->setString(kLastEventKey, id);
  }
  if (event.value(QStringLiteral("event")).toString() != QLatin1String("message")) co_return;
  const QJsonValue attachment = event.value(QStringLiteral("attachment"));
  if (!attachment.isObject()) co_return;
  const QString urlText = attachment.toObject().value(QStringLiteral("url")).toString();
  if (urlText.isEmpty()) co_return;
  const QUrl url(urlText);
  if (!attachmentAllowed(url)) {
    TLOG(lcPrint) << "Cloud Print: refused an attachment outside the relay: " << url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    co_return;
  }
  TLOG(lcPrint) << "Downloading cloud print attachment: " << url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);

  QNetworkRequest request(url);
  request.setTransferTimeout(settings_.attachmentTimeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = http_.get(request);
  const qint64 cap = settings_.maxAttachmentBytes;
  bool tooLarge = false;
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap, &tooLarge](qint64 received, qint64 total) {
    if (received > cap || total > cap) {
      tooLarge = true;
      reply->abort();
    }
  });
  QPointer<QNetworkReply> fetched(reply);
  co_await signalOrGone(reply, &QNetworkReply::finished);
  if (!fetched) co_return;
  reply->deleteLater();
  if (!self) co_return;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (tooLarge || reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
    TLOG(lcPrint) << "Cloud Print: attachment not fetched: "
                  << (tooLarge ? QStringLiteral("larger than the print job limit") : reply->errorString());
    co_return;
  }
  const QByteArray bytes = reply->readAll();
  if (bytes.isEmpty() || bytes.size() > cap || !ref_) co_return;
  if (ref_->read(printerProvider).state().connectionType == AppPrinterType::remote) {
    TLOG(lcPrint) << "Cloud Print: relayed print job dropped: this installation sends its own jobs elsewhere";
    co_return;
  }
  // Handed over without waiting: the queue keeps the order, and a job that
  // fails is kept with the printer's failed jobs.
  ref_->read(printJobQueueProvider).print(bytes, QStringLiteral("Relayed print job"), PrintJobOrigin::relayed);
}

}  // namespace tallimor
