/*
 * Starts the running executable again as a detached process, through a starter that can be
 * swapped. The starter sits in one static slot that is never null, which is why instance() can
 * dereference it unchecked.
 */
#include "core/platform/own_process_starter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace tallimor {
namespace {
std::shared_ptr<OwnProcessStarter>& current() {
  static std::shared_ptr<OwnProcessStarter> s = std::make_shared<OwnProcessStarter>();
  return s;
}
}  // namespace

bool OwnProcessStarter::start(const QStringList& arguments) {
  // The resolved path, so a start through a link still finds the program.
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
  // The canonical path is empty when the file no longer exists, for example after the program was
  // deleted while running.
  if (program.isEmpty()) return false;
  return QProcess::startDetached(program, arguments);
}

OwnProcessStarter& OwnProcessStarter::instance() { return *current(); }

void OwnProcessStarter::setInstance(std::shared_ptr<OwnProcessStarter> starter) {
  current() = starter ? std::move(starter) : std::make_shared<OwnProcessStarter>();
}

}  // namespace tallimor
