/*
 * Reads the back end's JSON announcement and decides whether it beats the running build.
 * `fromJson` is lenient about fields, giving missing ones defaults, and `isOfferable` then rejects
 * what those defaults leave unusable. Build numbers decide first; version texts matter only when
 * the builds are equal.
 */
#include "core/services/update_release.h"

#include <QJsonObject>
#include <QStringList>
#include <cmath>

namespace tallimor {
namespace {

// A build number as the back end may send it: a number or a text of digits.
// A build that does not fit, or is not whole, is no build at all (never a
// wrapped-around or rounded one).
qint64 buildOf(const QJsonValue& v) {
  if (v.isDouble()) {
    // Below 9.0e15 a double still holds every whole number exactly, so the cast loses nothing.
    // 33.0 gives 33, while 32.5, 0 and NaN give 0.
    const double d = v.toDouble();
    return d >= 1 && d < 9.0e15 && std::floor(d) == d ? qint64(d) : 0;
  }
  bool ok = false;
  const qint64 n = v.toString().trimmed().toLongLong(&ok);
  return ok && n > 0 ? n : 0;
}

// Keeps digits and dots only, so "v1.3" becomes "1.3" and then 1, 3, 0. At least three parts
// always come back, which lets the caller index 0 to 2 unchecked.
QList<qint64> numericParts(const QString& version) {
  QString kept;
  for (const QChar c : version)
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')) kept.append(c);
  QList<qint64> parts;
  for (const QString& p : kept.split(QLatin1Char('.'))) {
    bool ok = false;
    const qint64 n = p.toLongLong(&ok);
    parts.append(ok ? n : 0);
  }
  while (parts.size() < 3) parts.append(0);
  return parts;
}

}  // namespace

QString AppRelease::label() {
  return QStringLiteral("v%1 (Build %2)").arg(version()).arg(kBuild);
}

std::optional<ReleaseInfo> ReleaseInfo::fromJson(const QJsonValue& answer) {
  if (!answer.isObject()) return std::nullopt;
  const QJsonObject o = answer.toObject();
  ReleaseInfo r;
  r.hasUpdate = o.value(QLatin1String("has_update")).toBool(false);
  r.build = buildOf(o.value(QLatin1String("build_number")));
  r.version = o.value(QLatin1String("version")).toString();
  r.downloadUrl = o.value(QLatin1String("download_url")).toString().trimmed();
  const QJsonValue notes = o.value(QLatin1String("release_notes"));
  // Only notes that are not text get the default; an empty text stays empty.
  r.releaseNotes = notes.isString() ? notes.toString() : defaultNotes();
  r.signature = o.value(QLatin1String("signature")).toString().trimmed();
  return r;
}

bool isSemanticNewer(const QString& version) {
  const QList<qint64> mine = numericParts(AppRelease::version());
  const QList<qint64> theirs = numericParts(version);
  // Parts compare as numbers, the first difference deciding: against 1.2.4, "1.10.0" is newer
  // because 10 > 2. Equal versions are not newer, and a fourth part is ignored.
  for (int i = 0; i < 3; ++i) {
    if (theirs[i] > mine[i]) return true;
    if (theirs[i] < mine[i]) return false;
  }
  return false;
}

bool isNewerRelease(const ReleaseInfo& release) {
  // With `kBuild` 32, build 33 wins whatever its version, build 32 needs a version above 1.2.4,
  // and build 31 loses even with 2.0.0. An unreadable build is 0 and so loses too.
  if (release.build > AppRelease::kBuild) return true;
  return release.build == AppRelease::kBuild && isSemanticNewer(release.version);
}

bool isOfferable(const ReleaseInfo& release) {
  return release.hasUpdate && isNewerRelease(release) && !release.downloadUrl.isEmpty();
}

}  // namespace tallimor
