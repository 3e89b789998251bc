#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>

class QWidget;

namespace tallimor {

// A file handed over from memory.
struct SharedFile {
  QString name;      // the name it is offered under ("KOT_1042.jpg")
  QString mimeType;  // "image/jpeg"
  QByteArray bytes;
};

struct ShareRequest {
  QString text;
  QString subject;
  QList<SharedFile> files;
  QWidget* anchor = nullptr;  // the screen the share starts from; may be gone when it ends
};

// A share that could not be made; its text is shown to the person.
class ShareFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system's way to send a text or a file to another program. The person
// may still decline: that is no failure.
class ShareService {
 public:
  enum class Outcome { Shared, Dismissed };
  virtual ~ShareService() = default;

  // Throws ShareFailed when the share cannot be made.
  virtual QCoro::Task<Outcome> share(ShareRequest request);

  static ShareService& instance();
  // Replaces the process service (start-up installs the desktop one, tests a
  // double); nullptr restores the built-in one, which can share nothing.
  static void setInstance(std::shared_ptr<ShareService> service);
};

}  // namespace tallimor
