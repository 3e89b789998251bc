#include "features/pos/widgets/kot_card.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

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

}  // namespace

KotCard::KotCard(QWidget* parent) : Card(parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(12, 12, 12, 12);
  column_->setSpacing(2);
}

void KotCard::setRows(const QList<KotRow>& rows) {
  if (rows == rows_ && column_->count() > 0) return;
  rows_ = rows;
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        if (QWidget* w = inner->widget()) w->deleteLater();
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
      column_->addWidget(l);
      break;
    }
    case KotRow::Kind::Rule: {
      // As long as the widest paper and cut by the card's edge, never wrapped.
      QLabel* l = label(row.left, false);
      l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      column_->addWidget(l);
      break;
    }
    case KotRow::Kind::Amount: {
      auto* line = new QHBoxLayout;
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
      auto* l = new QLabel(this);
      l->setPixmap(QPixmap::fromImage(row.image));
      l->setFixedHeight(kKotImageHeight);
      l->setAlignment(Qt::AlignCenter);
      column_->addWidget(l);
      break;
    }
    case KotRow::Kind::Thanks: {
      QLabel* l = label(row.left, false);
      QFont f = l->font();
      f.setPointSizeF(f.pointSizeF() * 0.85);
      l->setFont(f);
      l->setAlignment(Qt::AlignCenter);
      column_->addWidget(l);
      break;
    }
  }
}

}  // namespace tallimor
