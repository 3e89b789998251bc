/*
 * Streams one web answer into a file and reports the outcome as an empty value or a reason. `run`
 * starts the request and waits, while the reply's signals write each chunk and restart the stall
 * timer. Success ends in `onFinished` and failure in `fail`; both set `done_`, so whichever comes
 * first settles the result. The timer, the reply and the queued `finished` all need a running Qt
 * event loop.
 */
#include "core/services/update_download.h"

#include "core/network/api_constants.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoro/QCoroSignal>

namespace tallimor {

// Applied to the first address and again to each redirect target. An address without a host, such
// as a local file URL, is refused whatever its scheme.
bool UpdateDownload::isAcceptableAddress(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  return scheme == QLatin1String("http") && ApiConstants::isLoopbackHost(url);
}

UpdateDownload::UpdateDownload(QUrl url, QString path, int stallMs, Progress progress, QObject* parent)
    : QObject(parent), url_(std::move(url)), path_(std::move(path)), stallMs_(stallMs), progress_(std::move(progress)) {
  stall_.setSingleShot(true);
  connect(&stall_, &QTimer::timeout, this, [this] {
    fail(QStringLiteral("the download stalled for %1 seconds").arg(stallMs_ / 1000));
  });
}

UpdateDownload::~UpdateDownload() {
  if (reply_) {
    // Disconnected first because `abort` emits `finished` synchronously, which would call back
    // into an object being destroyed.
    reply_->disconnect(this);
    reply_->abort();
    reply_->deleteLater();
  }
}

QCoro::Task<std::optional<QString>> UpdateDownload::run() {
  start();
  // `start` can fail at once, for instance when the file cannot be opened; the outcome is then
  // known and there is nothing to wait for.
  if (!done_) co_await qCoro(this, &UpdateDownload::finished);
  co_return failure_;
}

void UpdateDownload::start() {
  if (!isAcceptableAddress(url_)) {
    fail(QStringLiteral("the download address is not a secure web address"));
    return;
  }
  file_.setFileName(path_);
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    fail(QStringLiteral("cannot write the download: ") + file_.errorString());
    return;
  }
  QNetworkRequest request(url_);
  // Every hop is checked, so a redirect never leads to plain http elsewhere
  // or to another kind of address.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  reply_ = nam_.get(request);
  connect(reply_, &QNetworkReply::redirected, this, [this](const QUrl& to) {
    if (isAcceptableAddress(to)) {
      // Under the user-verified policy the reply holds each redirect until this signal arrives.
      emit reply_->redirectAllowed();
    } else {
      fail(QStringLiteral("the download was redirected to an address that is not secure"));
    }
  });
  connect(reply_, &QNetworkReply::readyRead, this, &UpdateDownload::onReadyRead);
  connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
    stall_.start(stallMs_);
    // A total of 0 is passed on as -1 too, so a receiver dividing by a positive total never meets
    // zero.
    if (progress_ && !done_) progress_(received, total > 0 ? total : -1);
  });
  connect(reply_, &QNetworkReply::finished, this, &UpdateDownload::onFinished);
  stall_.start(stallMs_);
}

void UpdateDownload::onReadyRead() {
  if (done_ || !reply_) return;
  stall_.start(stallMs_);
  const QByteArray chunk = reply_->readAll();
  if (file_.write(chunk) != chunk.size()) fail(QStringLiteral("cannot write the download: ") + file_.errorString());
}

void UpdateDownload::onFinished() {
  if (done_ || !reply_) return;
  // Takes any bytes still buffered in the reply. That last write can fail, hence the second look
  // at `done_`.
  onReadyRead();
  if (done_) return;
  const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply_->error() != QNetworkReply::NoError) {
    fail(reply_->errorString());
    return;
  }
  // Other success codes fail too: a 204 has no content and a 206 holds only a part.
  if (status != 200) {
    fail(QStringLiteral("the server answered %1").arg(status));
    return;
  }
  // `write` may have reached only QFile's buffer, so a full disk can first show up here.
  if (!file_.flush()) {
    fail(QStringLiteral("cannot write the download: ") + file_.errorString());
    return;
  }
  file_.close();
  done_ = true;
  stall_.stop();
  reply_->deleteLater();
  // Said from the event loop: the waiter may delete this object at once.
  QMetaObject::invokeMethod(this, &UpdateDownload::finished, Qt::QueuedConnection);
}

void UpdateDownload::fail(const QString& reason) {
  if (done_) return;
  done_ = true;
  failure_ = reason;
  stall_.stop();
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
    reply_->deleteLater();
  }
  // Closed before the removal, which Windows can refuse for an open file.
  if (file_.isOpen()) file_.close();
  QFile::remove(path_);
  // Said from the event loop, as on success.
  QMetaObject::invokeMethod(this, &UpdateDownload::finished, Qt::QueuedConnection);
}

}  // namespace tallimor
