#include "core/widgets/placeholder_page.h"

#include "core/widgets/app_bar.h"
#include "core/widgets/navigator.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PlaceholderPage"));
  auto* column = new QVBoxLayout(this);
  // This stretch and the one at the end share the spare height, which keeps the texts in the
  // middle.
  column->addStretch();
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("PlaceholderTitle"));
  title_->setAlignment(Qt::AlignCenter);
  auto* note = new QLabel(QStringLiteral("Not available in this version yet."), this);
  note->setObjectName(QStringLiteral("PlaceholderNote"));
  note->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);
  column->addWidget(note);
  column->addStretch();
}

QWidget* PlaceholderPage::screen(Navigator& nav, const QString& title) {
  // Made without a parent, so the caller takes ownership.
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("PlaceholderScreen"));
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 0, 0, 0);
  auto* bar = new AppBar(w);
  bar->setFixedHeight(55);
  // `nav` is held by reference and must outlive the screen.
  QObject::connect(bar->addBackButton(), &QToolButton::clicked, w, [&nav] { nav.pop(); });
  bar->setTitle(title);
  column->addWidget(bar);
  // The stretch of 1 gives the page the height left under the bar.
  column->addWidget(new PlaceholderPage(title, w), 1);
  return w;
}

// Changes the page's label only; a bar made by `screen` keeps its title.
void PlaceholderPage::setTitle(const QString& title) { title_->setText(title); }
QString PlaceholderPage::title() const { return title_->text(); }

}  // namespace tallimor
