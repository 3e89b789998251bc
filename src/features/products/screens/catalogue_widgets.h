#pragma once

#include "core/widgets/card.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace tallimor {

// A card that answers a left click anywhere on it that no child button takes.
class TapCard : public Card {
 public:
  TapCard(std::function<void()> onTap, QWidget* parent) : Card(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  std::function<void()> onTap_;
};

// A picked picture as the back end takes it: "data:image/jpeg;base64," and
// the JPEG (quality 50) of the picture scaled down to fit `maxSide` square;
// none when the bytes are not a picture.
std::optional<QString> jpegDataUrl(const QByteArray& bytes, int maxSide);

// Lays out a full catalogue page: grey, with a white bar on top named
// `barName` (plus `barBorder` css, may be empty). Answers the bar's row; the
// page's own column, for what goes under the bar, is put in `*column`.
QHBoxLayout* pageWithBar(QWidget* page, const QString& barName, const QString& barBorder, QVBoxLayout** column);

// A round picture of a category: the service's address followed directly by
// the image path; empty without a path or when it does not load.
QWidget* categoryCircle(const std::optional<QString>& imagePath, int side, QWidget* parent);


}  // namespace tallimor
