/*
 * Keeps unprinted jobs on disk as JSON files named after the job id, and reads them back. newId
 * makes the id, save writes the file that pathOf gives for it, and load and remove take only ids
 * that validId accepts. The print bytes are held as base64, since JSON text cannot carry raw
 * bytes.
 */
#include "features/settings/providers/kept_print_jobs.h"

#include "core/platform/app_paths.h"
#include "core/utils/atomic_file.h"
#include "core/utils/logging.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace tallimor {

namespace {
const QString kSuffix = QStringLiteral(".json");

QString pathOf(const QString& id) { return QDir(KeptPrintJobs::folder()).filePath(id + kSuffix); }

// The id becomes a file name, so a slash or a dot fails the match and remove stays inside the
// folder.
bool validId(const QString& id) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-f-]+$"));
  return pattern.match(id).hasMatch();
}
}  // namespace

QString KeptPrintJobs::folder() {
  const QString dir = QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("print_jobs"));
  QDir().mkpath(dir);
  return dir;
}

QString KeptPrintJobs::newId() {
  // Zero padding makes text order the same as time order: the first id of a run could be
  // "1700000000000-000001-00ab". The sequence number orders ids made in the same millisecond; the
  // random part helps to set apart those of two runs.
  static quint32 sequence = 0;
  return QStringLiteral("%1-%2-%3")
      .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
      .arg(++sequence, 6, 10, QLatin1Char('0'))
      .arg(QRandomGenerator::global()->generate() & 0xffff, 4, 16, QLatin1Char('0'));
}

QList<FailedPrintJob> KeptPrintJobs::load() {
  QList<FailedPrintJob> jobs;
  const QDir dir(folder());
  // The suffix is matched by hand: a name filter compiles a regular
  // expression, and this runs just after the first window.
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
    if (!name.endsWith(kSuffix, Qt::CaseInsensitive)) continue;
    QFile f(dir.filePath(name));
    const QJsonDocument doc = f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()) : QJsonDocument();
    const QJsonObject o = doc.object();
    const QString id = name.chopped(kSuffix.size());
    const QByteArray bytes = QByteArray::fromBase64(o.value(QStringLiteral("bytes")).toString().toLatin1());
    // Bytes that are absent or not a string skip the file; an empty string still loads, as a job
    // with no bytes.
    if (!doc.isObject() || !validId(id) || !o.value(QStringLiteral("bytes")).isString()) {
      TWARN(lcPrint) << "Skipped unreadable kept print job " << name;
      continue;
    }
    jobs.append({id, o.value(QStringLiteral("label")).toString(), o.value(QStringLiteral("error")).toString(), bytes,
                 QDateTime::fromString(o.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs),
                 o.value(QStringLiteral("uncertain")).toBool(false)});
  }
  return jobs;
}

bool KeptPrintJobs::save(const FailedPrintJob& job, QString* error) {
  QJsonObject o{{QStringLiteral("label"), job.label},
                {QStringLiteral("error"), job.error},
                {QStringLiteral("created_at"), job.createdAt.toString(Qt::ISODateWithMs)},
                {QStringLiteral("bytes"), QString::fromLatin1(job.bytes.toBase64())}};
  if (job.uncertain) o.insert(QStringLiteral("uncertain"), true);
  return atomicWriteFile(pathOf(job.id), QJsonDocument(o).toJson(QJsonDocument::Compact), error);
}

void KeptPrintJobs::remove(const QString& id) {
  if (!validId(id)) return;
  QFile::remove(pathOf(id));
  syncDirectory(folder());
}

}  // namespace tallimor
