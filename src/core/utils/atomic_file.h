#pragma once

#include <QByteArray>
#include <QString>

namespace tallimor {

// Writes `data` to `path` so that a crash at any moment leaves either the old
// content or the new one, never a mix: the bytes go to "<path>.tmp" in the same
// folder, are flushed and fsynced, the temporary file is renamed over the target
// (never delete-then-rename), and the folder is fsynced so the rename itself
// survives a power cut. Writes of the same path are serialised, even across
// threads, so two saves can never share one temporary file.
// Returns false and fills `error` when any step failed; the target is then untouched.
bool atomicWriteFile(const QString& path, const QByteArray& data, QString* error = nullptr);

// Copies a file through atomicWriteFile, so the destination is never torn.
bool atomicCopyFile(const QString& from, const QString& to, QString* error = nullptr);

// fsyncs a folder so that renames and deletions in it are on the disk.
void syncDirectory(const QString& dirPath);

}  // namespace tallimor
