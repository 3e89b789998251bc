#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace tallimor {

class DownloadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Saves an exported file as documents/<fileName>, creating any folders named
// in it and replacing an earlier file. The name must stay inside the documents
// folder: an absolute name or one that climbs out with ".." is refused.
// Throws DownloadError on any failure; the caller reports it.
void downloadFileBytes(const QString& fileName, const QByteArray& bytes);

}  // namespace tallimor
