/*
 * Builds a two-column grid of language tiles and keeps it in step with the language provider. A
 * tap on a tile only calls changeLanguage; the change comes back through watch into refresh, which
 * sets the texts again and moves the selected mark. That mark is a dynamic property on the tiles,
 * read by both the style sheet and selectedIndex. The button at the foot leaves the screen:
 * settings mode pops it, a first run replaces it with the screen the account's route names.
 */
#include "features/settings/screens/language_selection_screen.h"

#include "core/platform/preferences_store.h"
#include "core/widgets/routes.h"
#include "features/auth/data/launch_routing.h"
#include "core/providers/language_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/navigator.h"
#include "features/auth/data/launch_routing.h"
#include "features/settings/data/language_choices.h"
#include "core/widgets/keyboard_rules.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include "core/widgets/finger_target.h"

#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

namespace {
QPushButton* makeTile(const LanguageChoice& choice, QWidget* parent) {
  auto* tile = new QPushButton(parent);
  tile->setObjectName(QStringLiteral("LanguageTile"));
  tile->setCursor(Qt::PointingHandCursor);
  tile->setMinimumHeight(72);
  // The button has no text of its own, since the labels carry it, so a screen reader needs the
  // name set here.
  tile->setAccessibleName(choice.shownName);
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(2);
  auto* native = new QLabel(choice.native, tile);
  native->setObjectName(QStringLiteral("LanguageNative"));
  auto* name = new QLabel(choice.shownName, tile);
  name->setObjectName(QStringLiteral("LanguageName"));
  auto* check = new QLabel(QStringLiteral("\u2714"), tile);
  check->setObjectName(QStringLiteral("LanguageCheck"));
  // Mouse events pass by the labels, so the button under them gets the press wherever on the tile
  // it lands.
  for (QLabel* l : {native, name, check}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* top = new QHBoxLayout;
  top->addWidget(native, 1);
  top->addWidget(check, 0, Qt::AlignTop);
  column->addLayout(top);
  column->addWidget(name);
  return tile;
}
}  // namespace

LanguageSelectionScreen::LanguageSelectionScreen(ProviderContainer& ref, Navigator& nav, bool isFirstRun,
                                                 QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), isFirstRun_(isFirstRun) {
  setObjectName(QStringLiteral("LanguageSelectionScreen"));
  // A plain QWidget subclass does not paint a style sheet background unless this attribute is set.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral(
                    "QWidget#LanguageSelectionScreen, QWidget#LanguageGrid { background: white; }"
                    "QPushButton#LanguageTile { background: white; border: 1px solid %1; border-radius: 12px; }"
                    "QPushButton#LanguageTile[selected=\"true\"] { background: %2; border: 2px solid #212121; }"
                    "QLabel#LanguageNative { font-size: 15px; font-weight: 700; color: #212121; }"
                    "QLabel#LanguageName { font-size: 11px; color: %3; }"
                    "QLabel#LanguageCheck { color: %4; font-size: 14px; }")
                    // The picked tile's tint under the name: the secondary grey would not read on it.
                    .arg(AppTheme::grey200.name(), QStringLiteral("#FDECEE"), QStringLiteral("#616161"),
                         AppTheme::brandRed.name()));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  bar_ = new AppBar(this);
  bar_->setMinimumHeight(56);  // the bar alone holds no height without its back arrow
  bar_->titleLabel()->setAlignment(Qt::AlignCenter);
  // On a first run there is no close button, so the button at the foot is this screen's way on.
  if (!isFirstRun) {
    auto* close = new QToolButton(bar_);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setText(QStringLiteral("\u2715"));
    sizeForFinger(close);
    bar_->addLeading(close);
    connect(close, &QToolButton::clicked, this, [this] { nav_.pop(); });
  }
  outer->addWidget(bar_);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* grid = new QWidget(scroll);
  grid->setObjectName(QStringLiteral("LanguageGrid"));
  auto* g = new QGridLayout(grid);
  g->setContentsMargins(16, 16, 16, 16);
  g->setSpacing(12);
  const auto& choices = languageChoices();
  // Tiles fill the grid row by row: index 5 lands in row 2, column 1. tiles_ keeps the order of
  // languageChoices, because refresh compares a tile's place in it with the selected index.
  for (int i = 0; i < choices.size(); ++i) {
    QPushButton* tile = makeTile(choices[i], grid);
    g->addWidget(tile, i / 2, i % 2);
    tiles_ << tile;
    const QString name = choices[i].name;
    connect(tile, &QPushButton::clicked, this, [this, name] { ref_.read(languageProvider).changeLanguage(name); });
  }
  scroll->setWidget(grid);
  outer->addWidget(scroll, 1);

  auto* foot = new QWidget(this);
  auto* footRow = new QVBoxLayout(foot);
  footRow->setContentsMargins(16, 8, 16, 16);
  button_ = new AppButton(QString(), AppButton::Variant::Primary, foot);
  button_->setFixedHeight(50);
  footRow->addWidget(button_);
  outer->addWidget(foot);
  connect(button_, &QPushButton::clicked, this, &LanguageSelectionScreen::onButton);
  focusWhenShown(this, button_);

  // refresh uses bar_, button_ and tiles_, so it may run only once all of them are built. The
  // direct call gives the bar and the button their first texts and marks the current tile.
  watch(ref_, languageProvider, this, [this] { refresh(); });
  refresh();
}

// Reads the mark back from the tiles instead of asking the provider, so it tells what the last
// refresh showed. A tile whose property was never set counts as not selected.
int LanguageSelectionScreen::selectedIndex() const {
  for (int i = 0; i < tiles_.size(); ++i)
    if (tiles_[i]->property("selected").toBool()) return i;
  return -1;
}

void LanguageSelectionScreen::refresh() {
  const auto& language = ref_.read(languageProvider);
  bar_->setTitle(language.tr(QStringLiteral("Select Language")));
  button_->setText(language.tr(isFirstRun_ ? QStringLiteral("Continue") : QStringLiteral("Save")));
  const int selected = selectedLanguageIndex(language.state());
  for (int i = 0; i < tiles_.size(); ++i) {
    QPushButton* tile = tiles_[i];
    tile->setProperty("selected", i == selected);
    // The label is found by the object name makeTile gives it and used without a null check, so
    // the two names must stay equal.
    tile->findChild<QLabel*>(QStringLiteral("LanguageCheck"))->setVisible(i == selected);
    // Qt does not evaluate property selectors again when a dynamic property changes; without this
    // pair the old border and tint would stay.
    tile->style()->unpolish(tile);
    tile->style()->polish(tile);
  }
}

// Settings mode has nothing left to store here, because the tap on a tile has already changed the
// language.
void LanguageSelectionScreen::onButton() {
  if (!isFirstRun_) {
    nav_.pop();
    return;
  }
  switch (accountRoute(*PreferencesStore::instance())) {
    case LaunchRoute::Home: nav_.replace(routes::home(ref_)); return;
    case LaunchRoute::Onboarding: nav_.replace(routes::onboarding(ref_)); return;
    case LaunchRoute::AuthSelection: break;
  }
  nav_.replace(routes::authSelection(ref_));
}

}  // namespace tallimor
