#pragma once

#include <QList>
#include <QString>
#include <QVector>

namespace tallimor::pass_codes {

// The bars of a Code 128 symbol (true = dark module), quiet zones excluded.
struct Code128 {
  QVector<bool> modules;
  QString error;  // why the text cannot be encoded; empty on success
  bool ok() const { return error.isEmpty(); }
};

// Takes 1 to 1000 characters, each of ASCII 0 to 127.
Code128 encodeCode128(const QString& text);

// "<name>_<Barcode|QR>_<code>.png" with every character but ASCII letters,
// digits, "_" and "-" made "_"; an empty name is "Customer".
QString fileName(const QString& name, bool barcode, const QString& code);

}  // namespace tallimor::pass_codes
