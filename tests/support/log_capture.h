#pragma once

#include <QStringList>
#include <QtGlobal>

namespace tallimor::test {

// Collects every log line while it lives (they still reach stderr).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QStringList lines() const;
  bool contains(const QString& fragment) const;
  int count(const QString& fragment) const;
  void clear();

 private:
  QtMessageHandler previous_;
};

}  // namespace tallimor::test
