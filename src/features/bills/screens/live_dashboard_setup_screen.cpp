/*
 * Builds a scrolling page of four set-up steps and one button that starts this program a second
 * time for another display. The constructor lays everything out, with buildStepCard() making each
 * step, and the page's contents stay fixed after that. activate() holds the one decision: if the
 * new process starts, showRightDashboardProvider is set to false and the screen is popped; if not,
 * the page stays up with an error message. ref_ and nav_ are borrowed references, so both must
 * outlive the screen.
 */
#include "features/bills/screens/live_dashboard_setup_screen.h"

#include "core/platform/own_process_starter.h"
#include "core/state/provider_container.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/shell/providers/navigation_providers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

LiveDashboardInstructionScreen::LiveDashboardInstructionScreen(ProviderContainer& ref, Navigator& nav,
                                                               QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("LiveDashboardInstructionScreen"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* bar = new AppBar(this);
  bar->setTitle(QStringLiteral("Setup Live TV Dashboard"));
  // Going back only pops the page: no process is started and showRightDashboardProvider keeps its
  // value.
  connect(bar->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  root->addWidget(bar);

  auto* column = new QWidget;
  column->setMaximumWidth(800);
  auto* list = new QVBoxLayout(column);
  list->setContentsMargins(24, 24, 24, 24);
  list->setSpacing(14);
  auto* tv = new QLabel(QStringLiteral("📺"));
  tv->setAlignment(Qt::AlignCenter);
  tv->setStyleSheet(QStringLiteral("font-size:64px;"));
  list->addWidget(tv);
  auto* heading = new QLabel(QStringLiteral("Live Kitchen & Order Dashboard"));
  heading->setAlignment(Qt::AlignCenter);
  heading->setStyleSheet(QStringLiteral("font-size:24px; font-weight:700;"));
  list->addWidget(heading);
  auto* intro = new QLabel(QStringLiteral("Turn any secondary monitor or TV into a live, auto-updating dashboard. "
                                          "Perfect for your kitchen staff or customer waiting area."));
  intro->setWordWrap(true);
  intro->setAlignment(Qt::AlignCenter);
  intro->setStyleSheet(QStringLiteral("font-size:14px; color:#546e7a;"));
  list->addWidget(intro);
  // The parameters of buildStepCard() are all strings, so the compiler accepts them in a wrong
  // order: explanation first, then sign, number and title.
  list->addWidget(buildStepCard(
      QStringLiteral("Connect your secondary TV or Monitor to this PC using an HDMI cable."), QStringLiteral("🔌"),
      QStringLiteral("1"), QStringLiteral("Connect your Display")));
  list->addWidget(buildStepCard(QStringLiteral("On your keyboard, press Windows Key + P and select \"Extend\". "
                                               "This creates a second workspace."),
                                QStringLiteral("⌨"), QStringLiteral("2"), QStringLiteral("Extend the Display")));
  list->addWidget(buildStepCard(
      QStringLiteral("Open a second window of this app and drag it over to the TV screen."), QStringLiteral("🗔"),
      QStringLiteral("3"), QStringLiteral("Open a New Window")));
  list->addWidget(buildStepCard(
      QStringLiteral("On the TV screen, maximize the window and click the button below to start!"),
      QStringLiteral("⛶"), QStringLiteral("4"), QStringLiteral("Activate Dashboard")));
  auto* activateButton = new AppButton(QStringLiteral("▶  Activate Fullscreen Dashboard"));
  activateButton->setObjectName(QStringLiteral("activateDashboard"));
  activateButton->setMinimumHeight(48);
  connect(activateButton, &QPushButton::clicked, this, [this] { activate(); });
  list->addWidget(activateButton);
  list->addStretch();

  auto* centred = new QWidget;
  auto* h = new QHBoxLayout(centred);
  h->addStretch();
  // The column has the only stretch factor, so it takes the width first, up to its maximum of 800.
  // In an area 1200 wide the two spacers then share the rest, about 200 on each side, which keeps
  // the column centred.
  h->addWidget(column, 1);
  h->addStretch();
  auto* area = new QScrollArea;
  area->setWidget(centred);
  // Lets the content follow the width of the view, so the wrapped texts reflow when the window is
  // resized; otherwise the content would keep its own size.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  root->addWidget(area, 1);
}

// Returns a card without a parent. The layout it is added to hands it to its own widget, which
// then deletes it, so a caller that drops the result would leak it.
QWidget* LiveDashboardInstructionScreen::buildStepCard(const QString& description, const QString& icon,
                                                       const QString& number, const QString& title) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("stepCard"));
  // The #stepCard selector keeps the border on the card alone. A rule without a selector would
  // also reach the labels inside.
  card->setStyleSheet(QStringLiteral("#stepCard{background:white; border:1px solid #e0e0e0; border-radius:10px;}"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  auto* circle = new QLabel(number);
  circle->setFixedSize(32, 32);
  circle->setAlignment(Qt::AlignCenter);
  // The radius is half of the fixed 32 pixel side, which makes the square a circle; change both
  // together.
  circle->setStyleSheet(QStringLiteral("background:#1565c0; color:white; border-radius:16px; font-weight:700;"));
  row->addWidget(circle, 0, Qt::AlignTop);
  auto* glyph = new QLabel(icon);
  glyph->setStyleSheet(QStringLiteral("font-size:22px; color:#1e88e5;"));
  // One column for every step's sign, wider where a sign needs it: a sign
  // drawn from a fallback font can run wider than the column's own.
  glyph->setMinimumWidth(36);
  glyph->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  row->addWidget(glyph, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  auto* heading = new QLabel(title);
  heading->setStyleSheet(QStringLiteral("font-weight:700; font-size:15px;"));
  auto* body = new QLabel(description);
  body->setWordWrap(true);
  body->setStyleSheet(QStringLiteral("color:#546e7a; font-size:13px;"));
  texts->addWidget(heading);
  texts->addWidget(body);
  row->addLayout(texts, 1);
  return card;
}

void LiveDashboardInstructionScreen::activate() {
  // The panel beside the till goes only once the dashboard window is on its
  // way; a start that failed leaves everything as it was and says so.
  if (!OwnProcessStarter::instance().start({QStringLiteral("--dashboard")})) {
    SnackBar::show(this, QStringLiteral("Could not start the dashboard"), SnackBar::Kind::Error, 4000);
    return;
  }
  ref_.read(showRightDashboardProvider).setState(false);
  // Popping comes last, so no member is used once the screen has left the navigator.
  nav_.pop();
}

}  // namespace tallimor
