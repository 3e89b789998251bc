#include "features/auth/screens/auth_widgets.h"

#include "core/widgets/routes.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/navigator.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QPixmap>

namespace tallimor::auth_ui {

QVBoxLayout* formPage(QWidget* screen, Navigator& nav, const QString& title, AppBar** barOut, QVBoxLayout** outerOut) {
  auto* outer = new QVBoxLayout(screen);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* bar = new AppBar(screen);
  bar->setMinimumHeight(56);  // the bar alone holds no height without its back arrow
  bar->setTitle(title);
  // The navigator adds a pushed screen only after building it, so whether
  // there is a screen below is known once it is on the stack.
  QToolButton* back = bar->addBackButton();
  back->hide();
  QObject::connect(back, &QToolButton::clicked, screen, [&nav] { nav.pop(); });
  QTimer::singleShot(0, back, [back, &nav] { back->setVisible(nav.canPop()); });
  outer->addWidget(bar);
  auto* scroll = new QScrollArea(screen);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 24, 24, 24);
  auto* form = new QWidget(body);
  form->setMaximumWidth(460);
  auto* f = new QVBoxLayout(form);
  f->setContentsMargins(0, 0, 0, 0);
  f->setSpacing(12);
  // Stretch on both sides rather than centring: a centred widget keeps its
  // size hint, and the fields would shrink to their shortest text.
  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  centre->addWidget(form, 4);
  centre->addStretch(1);
  column->addLayout(centre);
  column->addStretch();
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);
  if (barOut) *barOut = bar;
  if (outerOut) *outerOut = outer;
  return f;
}

QLabel* logo(int height, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QStringLiteral("Logo"));
  l->setAlignment(Qt::AlignCenter);
  const QPixmap image(QStringLiteral(":/images/logo.png"));
  if (!image.isNull()) {
    l->setPixmap(image.scaledToHeight(height, Qt::SmoothTransformation));
  } else {
    l->setText(QStringLiteral("\U0001F3EA"));
    l->setStyleSheet(QStringLiteral("font-size: %1px; color: %2;").arg(height * 3 / 4).arg(AppTheme::brandRed.name()));
  }
  l->setFixedHeight(height);
  return l;
}

QLabel* heading(const QString& text, int points, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 700; color: #212121;").arg(points));
  return l;
}

QLabel* subline(const QString& text, int points, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("font-size: %1px; color: %2;").arg(points).arg(AppTheme::grey600.name()));
  return l;
}

QPushButton* link(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  // A property, not the object name: callers name their links for look-ups.
  b->setProperty("link", true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFlat(true);
  b->setMinimumHeight(40);  // a target, though it reads as a line of text
  return b;
}

QHBoxLayout* linkedSentence(const QString& pattern, const QList<QPushButton*>& links, QWidget* parent) {
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  const auto words = [&](const QString& piece) {
    if (piece.isEmpty()) return;
    auto* l = new QLabel(piece, parent);
    showAsIs(l);  // already in the shown language: a piece is no text of its own
    row->addWidget(l);
  };
  const QString shown = shownText(pattern);
  qsizetype at = 0;
  for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
    const qsizetype index = shown[i] == QLatin1Char('%') ? shown[i + 1].digitValue() - 1 : -1;
    if (index < 0 || index >= links.size()) continue;
    words(shown.mid(at, i - at));
    row->addWidget(links[index]);
    at = i + 2;
  }
  words(shown.mid(at));
  row->addStretch();
  return row;
}

void showDemoHome(ProviderContainer& ref, Navigator& nav) {
  nav.setRoot(routes::home(ref));
  SnackBar::show(&nav, QStringLiteral("Offline Demo Mode Activated!"), SnackBar::Kind::Info, 3000);
}

}  // namespace tallimor::auth_ui
