#include "features/counter/widgets/kot_card.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace tallimor {

namespace {

// The platform's fixed font is not always fixed (some platforms hand out the
// default face): then the first installed fixed-pitch family.
QFont monospaced() {
  static const QFont font = [] {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontInfo(f).fixedPitch()) return f;
    for (const QString& family : QFontDatabase::families())
      if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family)) {
        f.setFamily(family);
        break;
      }
    return f;
  }();
  return font;
}

// Row text keeps off the card's border by this much; rules run across it.
constexpr int kRowInset = 12;

// A rule as the paper prints it: its character repeated from the card's left
// border to its right one, however wide the card is.
class KotRuleLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    const QString unit = text().left(1);
    if (unit.isEmpty()) return;
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const qreal step = std::max<qreal>(QFontMetricsF(font()).horizontalAdvance(unit), 1);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QString(int(width() / step) + 1, unit.at(0)));
  }
};

// A reference picture drawn whole inside its own row: narrowed to the card's
// width when it is wider, never spilling over the rows around it.
class KotPictureLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize sizeHint() const override { return {pixmap().width(), kKotImageHeight}; }
  QSize minimumSizeHint() const override { return {0, kKotImageHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QPixmap pm = pixmap();
    if (pm.isNull()) return;
    const QSize fitted = pm.size().scaled(size().boundedTo(pm.size()), Qt::KeepAspectRatio);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), pm);
  }
};

// A row's own layout, inset from the card's border.
QHBoxLayout* insetRow() {
  auto* line = new QHBoxLayout;
  line->setContentsMargins(kRowInset, 0, kRowInset, 0);
  return line;
}

}  // namespace

KotCard::KotCard(QWidget* parent) : Card(parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, kRowInset, 0, kRowInset);
  column_->setSpacing(2);
}

void KotCard::setRows(const QList<KotRow>& rows) {
  if (rows == rows_ && column_->count() > 0) return;
  rows_ = rows;
  // Hidden at once: until deleted, an old row would still be drawn under the new ones.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        if (QWidget* w = inner->widget()) {
          w->hide();
          w->deleteLater();
        }
        delete inner;
      }
    }
    delete item;
  }
  for (const KotRow& row : rows_) addRow(row);
}

void KotCard::addRow(const KotRow& row) {
  const auto label = [this](const QString& text, bool bold) {
    auto* l = new QLabel(text, this);
    l->setTextFormat(Qt::PlainText);
    // Set on each label: under the application's style sheet a font set on
    // the card does not reach its children.
    QFont f = monospaced();
    f.setBold(bold);
    l->setFont(f);
    return l;
  };
  switch (row.kind) {
    case KotRow::Kind::Text: {
      QLabel* l = label(row.left, row.bold);
      l->setWordWrap(true);
      QHBoxLayout* line = insetRow();
      line->addWidget(l);
      column_->addLayout(line);
      break;
    }
    case KotRow::Kind::Rule: {
      // Border to border, never wrapped and never widening the card.
      auto* l = new KotRuleLabel(row.left, this);
      l->setTextFormat(Qt::PlainText);
      l->setFont(monospaced());
      l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      column_->addWidget(l);
      break;
    }
    case KotRow::Kind::Amount: {
      QHBoxLayout* line = insetRow();
      QLabel* left = label(row.left, false);
      left->setWordWrap(true);
      line->addWidget(left, 1);
      QLabel* right = label(row.right, false);
      right->setAlignment(Qt::AlignRight | Qt::AlignTop);
      line->addWidget(right, 0, Qt::AlignTop);
      column_->addLayout(line);
      break;
    }
    case KotRow::Kind::Image: {
      auto* l = new KotPictureLabel(this);
      l->setPixmap(QPixmap::fromImage(row.image));
      l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      l->setFixedHeight(kKotImageHeight);
      QHBoxLayout* line = insetRow();
      line->addWidget(l);
      column_->addLayout(line);
      break;
    }
    case KotRow::Kind::Thanks: {
      QLabel* l = label(row.left, false);
      QFont f = l->font();
      f.setPointSizeF(f.pointSizeF() * 0.85);
      l->setFont(f);
      l->setAlignment(Qt::AlignCenter);
      QHBoxLayout* line = insetRow();
      line->addWidget(l);
      column_->addLayout(line);
      break;
    }
  }
}

}  // namespace tallimor
