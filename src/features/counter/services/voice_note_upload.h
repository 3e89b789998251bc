#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

class QNetworkAccessManager;

namespace tallimor {

inline const QString kVoiceNoteRoute = QStringLiteral("/api/upload-voicenote");
inline constexpr int kVoiceNoteUploadTimeoutMs = 60000;

// The day a voice note may be deleted by the back end: the local date one day
// after `now`, as YYYY-MM-DD.
QString voiceNoteExpiry(const QDateTime& now);

// Sends the recording at `path` to the back end as "voicenote.m4a" with the
// stored sign-in token; the address the back end keeps it under, or none when
// it answered 200 without success. Other answers and failures throw, with
// "Server returned <status>: <body>" for a refused upload. A silence of
// `timeoutMs` in either direction ends the upload.
QCoro::Task<std::optional<QString>> uploadVoiceNote(QNetworkAccessManager& nam, QString path, QDateTime now,
                                                    int timeoutMs = kVoiceNoteUploadTimeoutMs);

}  // namespace tallimor
