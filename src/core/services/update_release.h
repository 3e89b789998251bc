#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace tallimor {

// The release identity this program was built as.
struct AppRelease {
  static constexpr qint64 kBuild = 32;
  static QString version() { return QStringLiteral("1.2.4"); }
  // "v1.2.4 (Build 32)"
  static QString label();
};

// The back end's announcement of its latest release.
struct ReleaseInfo {
  bool hasUpdate = false;
  qint64 build = 0;  // 0 when absent, not a whole number or out of range
  QString version;
  QString downloadUrl;
  QString releaseNotes;
  QString signature;  // base64 Ed25519 signature; empty when the back end sends none

  static QString defaultNotes() { return QStringLiteral("Bug fixes and performance improvements."); }
  // Nothing when `answer` is not a JSON object.
  static std::optional<ReleaseInfo> fromJson(const QJsonValue& answer);
};

// Whether `version` is newer than this program's version, comparing the
// first three numeric parts; anything that cannot be read compares as 0.
bool isSemanticNewer(const QString& version);
// A higher build is newer; the same build is newer only with a newer version.
bool isNewerRelease(const ReleaseInfo& release);
// An announcement worth offering: flagged, newer and with somewhere to get it.
bool isOfferable(const ReleaseInfo& release);

}  // namespace tallimor
