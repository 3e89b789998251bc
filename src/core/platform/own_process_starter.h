#pragma once

#include <QStringList>
#include <memory>

namespace tallimor {

// Starts this program's own executable again as a child the caller does not
// wait for (the second-screen dashboard). Tests replace it to see the call
// without starting anything.
class OwnProcessStarter {
 public:
  virtual ~OwnProcessStarter() = default;

  // False when the system could not start it; nobody waits for the child.
  virtual bool start(const QStringList& arguments);

  static OwnProcessStarter& instance();
  // nullptr restores the system starter.
  static void setInstance(std::shared_ptr<OwnProcessStarter> starter);
};

}  // namespace tallimor
