#pragma once

#include <QByteArray>
#include <QString>

namespace tallimor {

// A picked picture with what its file says about it. Kept apart from the
// picker so the uploads that send one build without the widgets that pick it.
struct PickedImage {
  QByteArray bytes;
  QString fileName;  // the file's own name, without its folder
  QString mimeType;  // the type its name suggests ("image/png"), empty when unknown
};

}  // namespace tallimor
