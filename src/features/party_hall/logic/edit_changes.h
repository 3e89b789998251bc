#pragma once

#include <QJsonObject>

namespace tallimor::edit_changes {

// An edit sends what it changed, never the copy it was opened with: another
// till may have saved the rest since. Objects inside a record (a hall's
// settings) are compared and laid over key by key, so a changed price does
// not carry the opened copy of the other prices with it.

// The fields of `shown` whose value differs from `opened`; empty when nothing
// changed, and then nothing is to be sent.
QJsonObject since(const QJsonObject& opened, const QJsonObject& shown);

// `stored`, as read at the press, with `changes` laid over it.
QJsonObject laidOver(QJsonObject stored, const QJsonObject& changes);

}  // namespace tallimor::edit_changes
