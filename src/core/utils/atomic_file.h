#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace tallimor {

// Writes `data` to `path` so that a crash at any moment leaves either the old
// content or the new one, never a mix: the bytes go to a temporary file of
// their own in the same folder, are flushed and fsynced, the temporary file is
// renamed over the target (never delete-then-rename), and the folder is fsynced
// so the rename itself survives a power cut. Writers of one path, in this
// process or another, take turns through an advisory lock on ".<name>.lock"
// beside it.
// The file is owner-only (0600), whatever mode an older copy had.
// Returns false and fills `error` when any step failed; the target is then untouched.
bool atomicWriteFile(const QString& path, const QByteArray& data, QString* error = nullptr);

// Runs `hook` with the target's path before each write of atomicWriteFile
// begins, in whichever thread writes; an empty one runs nothing. Tests stop
// the process there, one write after another, to see what a kill between two
// writes of a change leaves on disk.
void setBeforeWriteHook(std::function<void(const QString& path)> hook);

// Copies a file through atomicWriteFile, so the destination is never torn.
bool atomicCopyFile(const QString& from, const QString& to, QString* error = nullptr);

// The whole content of a file, or nothing (and `error` filled) when it could
// not be opened or read to its end.
std::optional<QByteArray> readWholeFile(const QString& path, QString* error = nullptr);

// Deletes the temporary files that writers killed half-way left in `dirPath`
// (never one a live writer is still filling: its target's lock is held).
void removeStaleTemporaryFiles(const QString& dirPath);

// fsyncs a folder so that renames and deletions in it are on the disk.
void syncDirectory(const QString& dirPath);

}  // namespace tallimor
