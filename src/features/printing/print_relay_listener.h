#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QCoro/QCoroTask>

class QNetworkReply;

namespace tallimor {

class ProviderContainer;

// Cuts a byte stream into lines at "\n", carrying a partial line over to the
// next chunk. A line longer than the cap is dropped whole rather than held.
class NdjsonSplitter {
 public:
  explicit NdjsonSplitter(qsizetype maxLine = 1 << 20) : maxLine_(maxLine) {}

  template <typename OnLine>
  void feed(QByteArrayView chunk, OnLine&& onLine) {
    qsizetype from = 0;
    for (;;) {
      const qsizetype nl = chunk.indexOf('\n', from);
      if (nl < 0) break;
      const QByteArrayView piece = chunk.sliced(from, nl - from);
      if (carry_.isEmpty() && !skipping_) {
        onLine(piece);
      } else {
        if (!skipping_ && carry_.size() + piece.size() <= maxLine_) {
          carry_.append(piece);
          onLine(QByteArrayView(carry_));
        }
        carry_.clear();
        skipping_ = false;
      }
      from = nl + 1;
    }
    const QByteArrayView rest = chunk.sliced(from);
    if (skipping_ || rest.isEmpty()) return;
    if (carry_.size() + rest.size() > maxLine_) {
      carry_.clear();
      skipping_ = true;
      return;
    }
    carry_.append(rest);
  }
  void reset() {
    carry_.clear();
    skipping_ = false;
  }

 private:
  QByteArray carry_;
  qsizetype maxLine_;
  bool skipping_ = false;
};

struct PrintRelayListenerSettings {
  int startDelayMs = 5000;
  int firstRetryMs = 5000;
  int maxRetryMs = 5 * 60 * 1000;
  int restartAfterEndMs = 1000;
  int streamTimeoutMs = 3600 * 1000;
  int attachmentTimeoutMs = 30000;
  qint64 maxAttachmentBytes = 1 << 20;
};

// Listens on the relay's topic of this shop and prints every job announced
// there on this installation's printer, through the print-job queue.
class PrintRelayListener : public QObject {
  Q_OBJECT
 public:
  static inline const QString kLastEventKey = QStringLiteral("print_relay_last_event_id");

  PrintRelayListener(ProviderContainer& ref, PrintRelayListenerSettings settings = {}, QObject* parent = nullptr);

  void start();
  // The wait before the next subscription after a failure.
  int retryDelayMs() const { return retryMs_; }

 signals:
  void subscribed(const QUrl& url);
  void streamEnded(bool failed, int nextInMs);
  // A line was read to its end (its job, if any, handed to the queue).
  void lineDone();

 private:
  void subscribe();
  void scheduleSubscribe(int ms);
  // Ends the open stream and subscribes again shortly, on the topic as it is then.
  void endStream();
  void onStreamData();
  void onStreamFinished();
  // Splits what the stream sent into lines and drains them.
  void take(const QByteArray& chunk);
  QCoro::Task<void> drain();
  QCoro::Task<void> handleLine(QByteArray line);
  bool attachmentAllowed(const QUrl& url) const;
  void rememberId(const QString& id);

  QPointer<ProviderContainer> ref_;
  PrintRelayListenerSettings settings_;
  QNetworkAccessManager http_;
  QPointer<QNetworkReply> stream_;
  NdjsonSplitter splitter_;
  QList<QByteArray> lines_;
  bool draining_ = false;
  bool healthy_ = false;
  bool heard_ = false;  // a line came on the current stream
  QTimer next_;
  int retryMs_ = 0;
  QUrl base_;
  QString lastWaitReason_;
  QString announcedTopic_;
  QStringList recentIds_;
  QSet<QString> recentIdSet_;
};

}  // namespace tallimor
