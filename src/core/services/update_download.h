#pragma once

#include <QCoro/QCoroTask>
#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkReply;

namespace tallimor {

// Fetches an update's file straight to disk as it arrives, so even a large
// installer never sits in memory. No overall time limit (a slow line may take
// long), but a transfer that stays silent for `stallMs` fails.
class UpdateDownload : public QObject {
  Q_OBJECT
 public:
  using Progress = std::function<void(qint64 received, qint64 total)>;  // total -1 when unknown

  // Only https, or plain http to this machine, and redirects that keep to
  // those; the file is written at `path` (replaced).
  static bool isAcceptableAddress(const QUrl& url);

  UpdateDownload(QUrl url, QString path, int stallMs, Progress progress, QObject* parent = nullptr);
  ~UpdateDownload() override;

  // Completes with nothing when the whole answer is on disk, else the reason.
  // A partial file is removed.
  QCoro::Task<std::optional<QString>> run();

 signals:
  void finished();

 private:
  void start();
  void fail(const QString& reason);
  void onReadyRead();
  void onFinished();

  QUrl url_;
  QString path_;
  int stallMs_;
  Progress progress_;
  QNetworkAccessManager nam_;
  QPointer<QNetworkReply> reply_;
  QFile file_;
  QTimer stall_;
  bool done_ = false;
  std::optional<QString> failure_;
};

}  // namespace tallimor
